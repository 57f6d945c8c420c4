#pragma once
// A one-line text field. A tap focuses it (the platform's text entry starts) and puts the caret
// where it landed; typed text goes in at the caret; Return, or a tap anywhere else, ends the
// edit; Escape ends it and restores the text it had when the edit began.
//
// Selection: a range between an anchor and the caret (code points). Shift with Left, Right,
// Home or End moves the caret and keeps the anchor; a drag across the field selects; a double
// tap or SelectAll selects everything. Typing or pasting replaces the selection, Backspace and
// Delete remove it; the character limit and content type apply to what goes in. Copy and Cut
// put the selection on the clipboard (never a password's).
//
// Notification: onValueChanged runs whenever the text changes, from the player or from code
// (SetText), as with every control; onEndEdit runs only when a player's edit ends, never when
// code sets the text.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Color.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace mq {

enum class InputContentType {
  Standard,       // anything
  IntegerNumber,  // digits, a leading minus sign
  DecimalNumber,  // digits, one decimal point, a leading minus sign
  Alphanumeric,   // ASCII letters and digits
  Password,       // anything, shown as asterisks
};

// The text clipboard that fields cut, copy and paste through. The platform layer installs the
// system's; without one (headless runs, tests) a clipboard inside the process serves.
class UiClipboard {
 public:
  static std::string GetText();
  static void SetText(std::string_view text);
  // get: the system's text, or nullopt when it has none to offer (the process's is used then);
  // set: whether the system took the text (else the process's keeps it). Empty functions
  // restore the process's own clipboard.
  using Getter = std::function<std::optional<std::string>()>;
  using Setter = std::function<bool(std::string_view)>;
  static void SetBackend(Getter get, Setter set);
};

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public ITextInputHandler,
                   public IBeginDragHandler,
                   public IDragHandler {
 public:
  // Shows the text (or its masked form); the placeholder shows while the text is empty.
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  InputContentType contentType = InputContentType::Standard;
  // In code points; 0: no limit.
  int characterLimit = 0;
  bool readOnly = false;
  // Drawn behind the selected text.
  Color selectionColor{0.26f, 0.55f, 1.0f, 0.55f};
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  const std::string& GetText() const { return text; }
  // Filtered and cut to the limit; onValueChanged runs when the text changes.
  void SetText(std::string_view value);
  void SetTextWithoutNotify(std::string_view value);

  bool IsFocused() const { return focused; }
  // Caret position in code points.
  int CaretPosition() const { return caret; }
  // The selection: from the anchor to the caret, in code points (empty when they meet).
  int SelectionAnchor() const { return anchor; }
  int SelectionStart() const { return std::min(anchor, caret); }
  int SelectionEnd() const { return std::max(anchor, caret); }
  bool HasSelection() const { return anchor != caret; }
  std::string SelectedText() const;
  // Both clamped to the text; the caret ends at `caretPosition`.
  void SetSelection(int anchorPosition, int caretPosition);
  void SetCaretPosition(int position) { SetSelection(position, position); }
  void SelectAll() { SetSelection(0, utf8::Length(text)); }

  void ActivateInputField();
  void DeactivateInputField();

  // Whether a code point may join the text at `position` (content type rules).
  bool Accepts(std::string_view codePoint, const std::string& current, int position) const;
  // The caret position (code points) nearest a screen point, on the shown text's line.
  int PositionAtScreenPoint(Vec2 screen) const;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(std::string_view utf8) override;
  void OnKey(UiKey key, UiKeyModifiers modifiers) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::string Filter(std::string_view value) const;
  void Set(std::string_view value, bool notify);
  void UpdateLabel();
  void EndEdit(bool restore);
  // Puts `typed` in place of the selection; returns whether the text changed.
  bool Insert(std::string_view typed);
  // Removes the selection; returns whether there was one.
  bool DeleteSelection();
  void Changed();

  std::string text;
  std::string textAtFocus;
  bool focused = false;
  int caret = 0;
  int anchor = 0;
  bool pressWhileFocused = false;  // the current press began on the field being edited
};

}  // namespace mq
