/*
 * Edits a single line of text with a caret and a selection, filtering what goes in and reporting
 * changes. `caret` and `anchor` are positions in code points, not bytes, and the text between them
 * is selected. Text set from code passes through Set and Filter, typed and pasted text through
 * Insert, and both routes test code points with Accepts. ActivateInputField opens an edit and
 * EndEdit closes it; typing and keys are ignored outside that span. The clipboard functions keep a
 * local copy for when no system clipboard answers.
 */
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cmath>
#include <utility>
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
  // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
  // control characters.
  return cp.size() == 1 && (static_cast<unsigned char>(cp[0]) < 0x20 || cp[0] == 0x7f);
}

// One clipboard for all fields. `get` and `set` are tested separately, so a backend may supply
// just one of them.
struct ClipboardState {
  std::string local;
  UiClipboard::Getter get;
  UiClipboard::Setter set;
};
ClipboardState& Clip() {
  static ClipboardState state;
  return state;
}
}  // namespace

std::string UiClipboard::GetText() {
  ClipboardState& c = Clip();
  if (c.get)
    if (std::optional<std::string> system = c.get()) return *system;
  return c.local;
}

void UiClipboard::SetText(std::string_view value) {
  ClipboardState& c = Clip();
  c.local = std::string(value);
  if (c.set) c.set(value);
}

void UiClipboard::SetBackend(Getter get, Setter set) {
  Clip().get = std::move(get);
  Clip().set = std::move(set);
}

// `current` is the text without the selection being replaced, and `position` is where cp would be
// inserted, in code points.
bool InputField::Accepts(std::string_view cp, const std::string& current, int position) const {
  if (cp.empty() || IsControl(cp)) return false;
  if (cp.size() == 1 && static_cast<unsigned char>(cp[0]) >= 0x80) return false;  // a stray byte, not UTF-8
  const bool leadingMinus = !current.empty() && current[0] == '-';
  switch (contentType) {
    case InputContentType::Standard:
    case InputContentType::Password:
      return true;
    case InputContentType::Alphanumeric:
      // ASCII only: an accented letter is longer than one byte and is refused.
      return cp.size() == 1 && ((cp[0] >= 'a' && cp[0] <= 'z') || (cp[0] >= 'A' && cp[0] <= 'Z') || IsDigit(cp));
    case InputContentType::IntegerNumber:
    case InputContentType::DecimalNumber: {
      // With the caret before "-5", a typed 1 would give "1-5". This also refuses a second minus,
      // so the rule below allows one at most.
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
    // The limit counts what was kept, not what was read: "1a2b3c4" in an integer field limited to
    // 3 gives "123". Zero or less means no limit.
    if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
    // The rules for signs and points depend on what was kept so far: "1.2.3" becomes "1.23" in a
    // decimal field.
    const std::string current = Join(kept);
    if (Accepts(cp, current, static_cast<int>(kept.size()))) kept.push_back(cp);
  }
  return Join(kept);
}

void InputField::Set(std::string_view value, bool notify) {
  std::string filtered = Filter(value);
  const int n = utf8::Length(filtered);
  caret = std::min(caret, n);
  anchor = std::min(anchor, n);
  if (filtered == text) {
    // The text is the same, but the label or the content type may have changed since it was last
    // shown.
    UpdateLabel();
    return;
  }
  text = std::move(filtered);
  // During an edit the caret goes to the end of the new text; otherwise it keeps its clamped
  // position.
  if (focused) caret = n;
  anchor = caret;  // a new text from code keeps no selection
  UpdateLabel();
  // Listeners run last, so one that calls back into the field finds text, caret and label in step.
  if (notify) onValueChanged.Invoke(text);
}

void InputField::SetText(std::string_view value) { Set(value, true); }
void InputField::SetTextWithoutNotify(std::string_view value) { Set(value, false); }

std::string InputField::SelectedText() const {
  const std::vector<std::string> cps = utf8::CodePoints(text);
  const int n = static_cast<int>(cps.size());
  const int a = std::clamp(SelectionStart(), 0, n), b = std::clamp(SelectionEnd(), 0, n);
  std::string out;
  // Copies whole code points: positions 1 to 3 of "héllo" give "él", although the é takes two
  // bytes.
  for (int i = a; i < b; ++i) out += cps[static_cast<std::size_t>(i)];
  return out;
}

void InputField::SetSelection(int anchorPosition, int caretPosition) {
  const int n = utf8::Length(text);
  // The anchor may lie after the caret, as when selecting leftwards; the caret is the end that
  // moves.
  anchor = std::clamp(anchorPosition, 0, n);
  caret = std::clamp(caretPosition, 0, n);
}

void InputField::UpdateLabel() {
  if (Text* label = textComponent.Get()) {
    label->supportRichText = false;  // a field shows exactly what was typed
    // One star per code point keeps positions in the label equal to positions in the text, which
    // PositionAtScreenPoint depends on.
    label->text = contentType == InputContentType::Password ? std::string(static_cast<std::size_t>(utf8::Length(text)), '*')
                                                            : text;
  }
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty());
}

int InputField::PositionAtScreenPoint(Vec2 screen) const {
  const Text* label = textComponent.Get();
  RectTransform* rect = label ? label->GetRectTransform() : nullptr;
  Vec2 local;
  // With no label, or a point that cannot be mapped, the caret stays where it is.
  if (!rect || !rect->ScreenPointToLocal(screen, local) || !std::isfinite(local.x)) return caret;
  const std::string shown = label->PlainText();
  const int n = utf8::Length(shown);
  const Rect r = rect->GetRect();
  const float full = label->LineWidth(shown);
  // TextAnchor lists its values in rows of three, so the remainder is the column: MiddleRight is
  // 5, and 5 % 3 is 2. Reordering that enum would break this.
  const int column = static_cast<int>(label->alignment) % 3;  // left, centre, right
  const float lineStart = column == 0 ? r.x : column == 1 ? r.x + (r.width - full) * 0.5f : r.x + r.width - full;
  const float x = local.x - lineStart;
  auto widthOf = [&](int k) { return label->LineWidth(utf8::Prefix(shown, k)); };
  // Widths grow with the prefix: find the first boundary at or right of x, then the nearer one.
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (widthOf(mid) < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  // With characters 10 wide and x at 14, the search stops at boundary 2. Boundary 1 is 4 away and
  // boundary 2 is 6 away, so the result is 1. A tie goes to the right-hand boundary.
  if (lo > 0 && x - widthOf(lo - 1) < widthOf(lo) - x) --lo;
  return std::clamp(lo, 0, n);
}

void InputField::ActivateInputField() {
  if (focused || !IsActiveAndEnabled() || !IsInteractable()) return;
  // Set before the event system is told, because selecting the object can lead back here through
  // OnSelect; the guard above then returns.
  focused = true;
  // Kept so that Escape can bring it back.
  textAtFocus = text;
  caret = anchor = utf8::Length(text);
  if (!readOnly) Input::StartTextInput();
  EventSystem* es = EventSystem::Current();
  if (es && es->SelectedGameObject() != &GetGameObject()) es->SetSelectedGameObject(&GetGameObject());
}

void InputField::DeactivateInputField() { EndEdit(false); }

void InputField::EndEdit(bool restore) {
  if (!focused) return;
  // Cleared first, so that an OnDeselect caused by the deselection below returns at the guard and
  // onEndEdit is raised once.
  focused = false;
  anchor = caret;
  if (!readOnly) Input::StopTextInput();
  // Raises onValueChanged if the text really differs, ahead of onEndEdit.
  if (restore) Set(textAtFocus, true);
  EventSystem* es = EventSystem::Current();
  if (es && es->SelectedGameObject() == &GetGameObject()) es->SetSelectedGameObject(nullptr);
  onEndEdit.Invoke(text);
}

void InputField::OnPointerDown(PointerEventData& e) {
  // Has to be read before the base call, which may start the edit and set `focused`.
  pressWhileFocused = focused;
  Selectable::OnPointerDown(e);  // selects the field, which starts the edit
  // Comes after the edit has started, because ActivateInputField puts the caret at the end.
  if (focused && IsInteractable()) SetCaretPosition(PositionAtScreenPoint(e.position));
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  ActivateInputField();
  // A double tap on the field being edited selects all of it.
  if (focused && pressWhileFocused && !e.dragging && e.clickCount >= 2) SelectAll();
}

void InputField::OnBeginDrag(PointerEventData& e) {
  if (!pressWhileFocused) {
    // A drag that begins on a field not being edited moves what holds it (a scroll view), as
    // on a phone; the drag selects once the field is being edited.
    Transform* parent = GetGameObject().GetTransform().Parent();
    // The search starts at the parent because the field itself handles drags and would be found
    // first.
    if (GameObject* holder = parent ? ui_events::GetEventHandler<IDragHandler>(&parent->GetGameObject()) : nullptr) {
      // The holder becomes the drag's target. It missed the two opening calls, so they are passed
      // on below in their usual order.
      e.pointerDrag = holder;
      ui_events::Execute<IInitializePotentialDragHandler>(
          holder, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
      ui_events::Execute<IBeginDragHandler>(holder, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
      return;
    }
  }
  OnDrag(e);
}

void InputField::OnDrag(PointerEventData& e) {
  if (!focused || !IsInteractable()) return;
  // The anchor stays where the press put it while the caret follows the pointer.
  SetSelection(anchor, PositionAtScreenPoint(e.position));
}

void InputField::OnSelect() {
  if (IsInteractable()) ActivateInputField();
}

void InputField::OnDeselect() { EndEdit(false); }

void InputField::Changed() {
  UpdateLabel();
  onValueChanged.Invoke(text);
}

// Replaces the selection with the acceptable part of `typed`, working on a copy so that a refusal
// changes nothing. With "abcd", a limit of 5 and positions 1 to 3 selected, "xyz" gives "axyzd"
// and caret 4. Returns whether the text differs, so replacing "a" with "a" reports no change.
bool InputField::Insert(std::string_view typed) {
  std::vector<std::string> cps = utf8::CodePoints(text);
  const int n = static_cast<int>(cps.size());
  const int from = std::clamp(SelectionStart(), 0, n), to = std::clamp(SelectionEnd(), 0, n);
  // The selection goes first, so that the limit and Accepts judge the text without it.
  cps.erase(cps.begin() + from, cps.begin() + to);
  int at = from;
  bool accepted = false;
  for (const std::string& cp : utf8::CodePoints(typed)) {
    if (characterLimit > 0 && static_cast<int>(cps.size()) >= characterLimit) break;
    // A refused code point is skipped and the rest still goes in: "1a2" puts "12" into an integer
    // field.
    if (!Accepts(cp, Join(cps), at)) continue;
    cps.insert(cps.begin() + at, cp);
    ++at;
    accepted = true;
  }
  // Nothing the field takes: the text and the selection stay as they were.
  if (!accepted) return false;
  std::string edited = Join(cps);
  const bool differs = edited != text;
  text = std::move(edited);
  caret = anchor = at;
  return differs;
}

bool InputField::DeleteSelection() {
  if (!HasSelection()) return false;
  std::vector<std::string> cps = utf8::CodePoints(text);
  const int n = static_cast<int>(cps.size());
  const int from = std::clamp(SelectionStart(), 0, n), to = std::clamp(SelectionEnd(), 0, n);
  cps.erase(cps.begin() + from, cps.begin() + to);
  text = Join(cps);
  caret = anchor = from;
  // Clamping can leave an empty range, in which case nothing was removed and no change is
  // reported.
  return to > from;
}

void InputField::OnTextInput(std::string_view utf8Text) {
  if (!focused || readOnly) return;
  // Single line: a line break ends the edit; what came before it goes in.
  const std::size_t lineBreak = utf8Text.find_first_of("\r\n");
  const bool submit = lineBreak != std::string_view::npos;
  // Without a line break the position is npos and substr takes everything. Changed runs before
  // EndEdit, so listeners hear of the new value before the end of the edit.
  if (Insert(utf8Text.substr(0, lineBreak))) Changed();
  if (submit) EndEdit(false);
}

void InputField::OnKey(UiKey key, UiKeyModifiers modifiers) {
  if (!focused) return;
  const int n = utf8::Length(text);
  caret = std::clamp(caret, 0, n);
  anchor = std::clamp(anchor, 0, n);
  // Moves the caret; with Shift the anchor stays and the selection grows or shrinks.
  auto move = [&](int to) {
    caret = std::clamp(to, 0, n);
    if (!modifiers.shift) anchor = caret;
  };
  switch (key) {
    case UiKey::Return: EndEdit(false); return;
    case UiKey::Escape: EndEdit(true); return;
    case UiKey::Left:
      // Without Shift a selection collapses to its start.
      move(HasSelection() && !modifiers.shift ? SelectionStart() : caret - 1);
      return;
    case UiKey::Right: move(HasSelection() && !modifiers.shift ? SelectionEnd() : caret + 1); return;
    case UiKey::Home: move(0); return;
    case UiKey::End: move(n); return;
    case UiKey::SelectAll: SelectAll(); return;
    case UiKey::Copy:
      // A password never leaves its field.
      if (HasSelection() && contentType != InputContentType::Password) UiClipboard::SetText(SelectedText());
      return;
    case UiKey::Cut:
      // Cut on a read-only field does not even copy, whereas Copy still works there.
      if (readOnly || !HasSelection() || contentType == InputContentType::Password) return;
      UiClipboard::SetText(SelectedText());
      if (DeleteSelection()) Changed();
      return;
    case UiKey::Paste: {
      if (readOnly) return;
      // One line: pasted line breaks become spaces (which the content type may still refuse).
      std::string pasted = UiClipboard::GetText();
      // Removed before the replacement below, so "\r\n" turns into one space instead of two.
      std::erase(pasted, '\r');
      std::replace_if(pasted.begin(), pasted.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
      if (Insert(pasted)) Changed();
      return;
    }
    case UiKey::Backspace:
    case UiKey::Delete: {
      if (readOnly) return;
      if (!HasSelection()) {
        if (key == UiKey::Backspace && caret == 0) return;
        if (key == UiKey::Delete && caret >= n) return;
        // Selects the one code point to remove and lets DeleteSelection do the work. With the
        // caret at 3, Backspace selects 2 to 3 and the caret ends at 2; Delete selects 3 to 4 and
        // it stays at 3.
        anchor = key == UiKey::Backspace ? caret - 1 : caret + 1;
      }
      if (DeleteSelection()) Changed();
      return;
    }
  }
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  UpdateLabel();
}

void InputField::OnDisable() {
  // A field disabled during an edit keeps what was typed and still raises onEndEdit.
  EndEdit(false);
  Selectable::OnDisable();
}

}  // namespace mq
