#include "platform/ui/InputField.h"

#include <algorithm>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"

namespace mq {

namespace {
std::string Join(const std::vector<std::string>& cps) {
  std::string out;
  for (const auto& c : cps) out += c;
  return out;
}
bool IsDigit(std::string_view cp) { return cp.size() == 1 && cp[0] >= '0' && cp[0] <= '9'; }
bool IsControl(std::string_view cp) {
  return cp.size() == 1 && (static_cast<unsigned char>(cp[0]) < 0x20 || cp[0] == 0x7f);
}
}  // namespace

bool InputField::Accepts(std::string_view cp, const std::string& current, int position) const {
  if (cp.empty() || IsControl(cp)) return false;
  if (cp.size() == 1 && static_cast<unsigned char>(cp[0]) >= 0x80) return false;  // a stray byte, not UTF-8
  const bool leadingMinus = !current.empty() && current[0] == '-';
  switch (contentType) {
    case InputContentType::Standard:
    case InputContentType::Password:
      return true;
    case InputContentType::Alphanumeric:
      return cp.size() == 1 && ((cp[0] >= 'a' && cp[0] <= 'z') || (cp[0] >= 'A' && cp[0] <= 'Z') || IsDigit(cp));
    case InputContentType::IntegerNumber:
    case InputContentType::DecimalNumber: {
      if (position == 0 && leadingMinus) return false;  // nothing goes before the sign
      if (IsDigit(cp)) return true;
      if (cp == "-") return position == 0;
      if (contentType == InputContentType::DecimalNumber && cp == ".")
        return current.find('.') == std::string::npos;
      return false;
    }
  }
  return false;
}

std::string InputField::Filter(std::string_view value) const {
  std::vector<std::string> kept;
  for (const std::string& cp : utf8::CodePoints(value)) {
    if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
    const std::string current = Join(kept);
    if (Accepts(cp, current, static_cast<int>(kept.size()))) kept.push_back(cp);
  }
  return Join(kept);
}

void InputField::Set(std::string_view value, bool notify) {
  std::string filtered = Filter(value);
  caret = std::min(caret, utf8::Length(filtered));
  if (filtered == text) {
    UpdateLabel();
    return;
  }
  text = std::move(filtered);
  if (focused) caret = utf8::Length(text);
  UpdateLabel();
  if (notify) onValueChanged.Invoke(text);
}

void InputField::SetText(std::string_view value) { Set(value, true); }
void InputField::SetTextWithoutNotify(std::string_view value) { Set(value, false); }

void InputField::UpdateLabel() {
  if (Text* label = textComponent.Get()) {
    label->supportRichText = false;  // a field shows exactly what was typed
    label->text = contentType == InputContentType::Password ? std::string(static_cast<std::size_t>(utf8::Length(text)), '*')
                                                            : text;
  }
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty());
}

void InputField::ActivateInputField() {
  if (focused || !IsActiveAndEnabled() || !IsInteractable()) return;
  focused = true;
  textAtFocus = text;
  caret = utf8::Length(text);
  if (!readOnly) Input::StartTextInput();
  EventSystem* es = EventSystem::Current();
  if (es && es->SelectedGameObject() != &GetGameObject()) es->SetSelectedGameObject(&GetGameObject());
}

void InputField::DeactivateInputField() { EndEdit(false); }

void InputField::EndEdit(bool restore) {
  if (!focused) return;
  focused = false;
  if (!readOnly) Input::StopTextInput();
  if (restore) Set(textAtFocus, true);
  EventSystem* es = EventSystem::Current();
  if (es && es->SelectedGameObject() == &GetGameObject()) es->SetSelectedGameObject(nullptr);
  onEndEdit.Invoke(text);
}

void InputField::OnPointerClick(PointerEventData&) {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  ActivateInputField();
}

void InputField::OnSelect() {
  if (IsInteractable()) ActivateInputField();
}

void InputField::OnDeselect() { EndEdit(false); }

void InputField::OnTextInput(std::string_view utf8Text) {
  if (!focused || readOnly) return;
  std::vector<std::string> cps = utf8::CodePoints(text);
  bool changed = false;
  bool submit = false;
  for (const std::string& cp : utf8::CodePoints(utf8Text)) {
    if (cp == "\n" || cp == "\r") {
      submit = true;  // single line: a line break ends the edit
      break;
    }
    if (characterLimit > 0 && static_cast<int>(cps.size()) >= characterLimit) break;
    caret = std::clamp(caret, 0, static_cast<int>(cps.size()));
    if (!Accepts(cp, Join(cps), caret)) continue;
    cps.insert(cps.begin() + caret, cp);
    ++caret;
    changed = true;
  }
  if (changed) {
    text = Join(cps);
    UpdateLabel();
    onValueChanged.Invoke(text);
  }
  if (submit) EndEdit(false);
}

void InputField::OnKey(UiKey key) {
  if (!focused) return;
  std::vector<std::string> cps = utf8::CodePoints(text);
  const int n = static_cast<int>(cps.size());
  caret = std::clamp(caret, 0, n);
  switch (key) {
    case UiKey::Return: EndEdit(false); return;
    case UiKey::Escape: EndEdit(true); return;
    case UiKey::Left: caret = std::max(0, caret - 1); return;
    case UiKey::Right: caret = std::min(n, caret + 1); return;
    case UiKey::Home: caret = 0; return;
    case UiKey::End: caret = n; return;
    case UiKey::Backspace:
      if (readOnly || caret == 0) return;
      cps.erase(cps.begin() + (caret - 1));
      --caret;
      break;
    case UiKey::Delete:
      if (readOnly || caret >= n) return;
      cps.erase(cps.begin() + caret);
      break;
  }
  text = Join(cps);
  UpdateLabel();
  onValueChanged.Invoke(text);
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  UpdateLabel();
}

void InputField::OnDisable() {
  EndEdit(false);
  Selectable::OnDisable();
}

}  // namespace mq
