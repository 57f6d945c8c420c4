#pragma once
// A one-line text field. A tap focuses it (the platform's text entry starts); typed text goes
// in at the caret; Return, or a tap anywhere else, ends the edit; Escape ends it and restores
// the text it had when the edit began.
//
// Notification: onValueChanged runs whenever the text changes, from the player or from code
// (SetText), as with every control; onEndEdit runs only when a player's edit ends, never when
// code sets the text.
#include <string>
#include <string_view>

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

class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
 public:
  // Shows the text (or its masked form); the placeholder shows while the text is empty.
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  InputContentType contentType = InputContentType::Standard;
  // In code points; 0: no limit.
  int characterLimit = 0;
  bool readOnly = false;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  const std::string& GetText() const { return text; }
  // Filtered and cut to the limit; onValueChanged runs when the text changes.
  void SetText(std::string_view value);
  void SetTextWithoutNotify(std::string_view value);

  bool IsFocused() const { return focused; }
  // Caret position in code points.
  int CaretPosition() const { return caret; }
  void ActivateInputField();
  void DeactivateInputField();

  // Whether a code point may join the text at `position` (content type rules).
  bool Accepts(std::string_view codePoint, const std::string& current, int position) const;

  void OnPointerClick(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(std::string_view utf8) override;
  void OnKey(UiKey key) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::string Filter(std::string_view value) const;
  void Set(std::string_view value, bool notify);
  void UpdateLabel();
  void EndEdit(bool restore);

  std::string text;
  std::string textAtFocus;
  bool focused = false;
  int caret = 0;
};

}  // namespace mq
