// Editing inside an input field: the selection (keys, pointer, double tap), what replaces or
// removes it under the limit and content rules, the clipboard, and held keys repeating.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/input/Input.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"

using namespace mq;
using namespace mq::test;

namespace {

// Drives one input field through key, text and pointer events and checks its text, selection and
// notifications. SetUp builds the field with its label and records onValueChanged and onEndEdit in
// two lists that the tests compare or count. Most tests send events straight to the event system;
// the held-key test injects raw input and polls it itself. Positions count code points, and the
// pointer tests turn them into screen points with Boundary. Input and the clipboard are static
// state shared between tests, so SetUp resets both before the field is built.
class TextEditTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Input::Reset();
    // The backend goes before the text is cleared, so that the empty text lands in the process's
    // own copy and not in a backend left by another test.
    UiClipboard::SetBackend(nullptr, nullptr);
    UiClipboard::SetText("");
    GameObject* go = Element("Field", nullptr, Vec2(400, 60));
    go->AddComponent<Image>();
    label = Element("Text", go, Vec2(400, 60))->AddComponent<Text>();
    // The label covers the whole field, so as a raycast target it would be hit in place of the
    // field's image.
    label->raycastTarget = false;
    field = go->AddComponent<InputField>();
    field->textComponent = label;
    // The listeners capture this, so they write into the fixture of the running test.
    // SetTextWithoutNotify is used for start texts to keep them out of the list.
    field->onValueChanged.AddListener([this](const std::string& s) { changed.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
  }
  void TearDown() override {
    // Keys still held when a test stops early are let go here, so they do not reach the next test.
    Input::Reset();
    UiFixture::TearDown();
  }
  // Screen x of the boundary before code point k: the label starts at the field's left edge
  // (x 760) and, headless, each code point is half of the 36-unit font size wide.
  static Vec2 Boundary(int k) { return Vec2(760.0f + 18.0f * static_cast<float>(k), 540.0f); }

  Text* label = nullptr;
  InputField* field = nullptr;
  std::vector<std::string> changed, ended;
};

// One editing step: a key (with or without Shift) or typed text.
struct Step {
  // The key counts only while typed is null; T leaves it at End merely to fill the field.
  UiKey key = UiKey::End;
  bool shift = false;
  const char* typed = nullptr;
};
Step K(UiKey k) { return Step{k, false, nullptr}; }
Step S(UiKey k) { return Step{k, true, nullptr}; }
Step T(const char* text) { return Step{UiKey::End, false, text}; }

TEST_F(TextEditTest, SelectionIsExtendedReplacedAndRemovedUnderTheFieldsRules) {
  using enum UiKey;
  struct Case {
    const char* name;
    InputContentType type;
    // Zero means no limit, as the cases that set 0 type and paste freely.
    int limit;
    const char* start;
    const char* clipboard;
    std::vector<Step> steps;
    const char* expect;
    // Equal values mean a bare caret at that position; different ones mean the selection must
    // still be there after the last step.
    int selectionStart, selectionEnd;
    int changes;  // onValueChanged calls
  };
  // Each case starts with the caret at the end of the text. With a limit of 5, "abcde" with "bc"
  // selected leaves room for two, so "WXYZ" gives "aWXde". The rules judge the text as it would be
  // after the replacement: over the selected "1." a point is accepted and gives ".5", but over "1"
  // alone it would be the second and is refused. In "héllo" the accented letter is one position
  // although it takes two bytes in UTF-8.
  const Case cases[] = {
      {"shift+left twice, then typing replaces", InputContentType::Standard, 0, "hello", "",
       {S(Left), S(Left), T("p!")}, "help!", 5, 5, 1},
      {"shift+home from the middle, shift+end flips over the anchor", InputContentType::Standard, 0, "abcd", "",
       {K(Home), K(Right), K(Right), S(Home), S(End)}, "abcd", 2, 4, 0},
      {"backspace removes the selection only", InputContentType::Standard, 0, "hello", "",
       {K(Home), S(Right), S(Right), K(Backspace)}, "llo", 0, 0, 1},
      {"delete removes the selection only", InputContentType::Standard, 0, "hello", "",
       {S(Left), S(Left), S(Left), K(Delete)}, "he", 2, 2, 1},
      {"plain left collapses to the start, plain right to the end", InputContentType::Standard, 0, "abcd", "",
       {S(Left), S(Left), K(Left), T("Z"), S(Right), K(Right), T("Y")}, "abZcYd", 5, 5, 2},
      {"keys without a selection still act on one code point", InputContentType::Standard, 0, "héllo", "",
       {K(Home), K(Delete), K(End), K(Backspace), K(Left), K(Backspace)}, "él", 1, 1, 3},
      {"select all, type", InputContentType::Standard, 0, "hello", "", {K(SelectAll), T("x")}, "x", 1, 1, 1},
      {"typing what was selected changes nothing", InputContentType::Standard, 0, "hello", "",
       {K(Left), S(Left), T("l")}, "hello", 4, 4, 0},
      {"limit: only what fits replaces the selection", InputContentType::Standard, 5, "abcde", "",
       {K(Home), K(Right), S(Right), S(Right), T("WXYZ")}, "aWXde", 3, 3, 1},
      {"integer: a digit may replace the selected sign", InputContentType::IntegerNumber, 0, "-123", "",
       {K(Home), S(Right), T("5")}, "5123", 1, 1, 1},
      {"integer: refused text keeps the text and the selection", InputContentType::IntegerNumber, 0, "-123", "",
       {K(Home), K(Right), S(Right), S(Right), T("a.")}, "-123", 1, 3, 0},
      {"decimal: a second point is refused even over a selection", InputContentType::DecimalNumber, 0, "1.5", "",
       {K(Home), S(Right), T(".")}, "1.5", 0, 1, 0},
      {"decimal: the point may replace the selected point", InputContentType::DecimalNumber, 0, "1.5", "",
       {K(Home), S(Right), S(Right), T(".")}, ".5", 1, 1, 1},
      {"paste: line breaks become spaces, the filter drops them", InputContentType::Alphanumeric, 0, "xy", "a\r\nb c",
       {K(Paste)}, "xyabc", 5, 5, 1},
      {"paste over everything, cut to the limit", InputContentType::Standard, 4, "ab", "123456",
       {K(SelectAll), K(Paste)}, "1234", 4, 4, 1},
      {"paste of nothing the field takes changes nothing", InputContentType::IntegerNumber, 0, "12", "abc",
       {K(SelectAll), K(Paste)}, "12", 0, 2, 0},
      {"cut then paste moves text", InputContentType::Standard, 0, "hello", "",
       {K(Home), S(Right), S(Right), K(Cut), K(End), K(Paste)}, "llohe", 5, 5, 2},
      {"a password is never cut", InputContentType::Password, 0, "abc", "keep", {K(SelectAll), K(Copy), K(Cut)}, "abc", 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The field is shared by the cases, so editing ends before its type, limit and text change,
    // and each case begins with a fresh activation.
    field->DeactivateInputField();
    field->contentType = c.type;
    field->characterLimit = c.limit;
    field->SetTextWithoutNotify(c.start);
    // A start text altered by the type or limit would make the expected positions meaningless, so
    // the test stops here.
    ASSERT_EQ(field->GetText(), c.start);
    UiClipboard::SetText(c.clipboard);
    field->ActivateInputField();
    ASSERT_TRUE(field->IsFocused());
    // Both lists are emptied after activation, so whatever the switch between cases recorded is
    // not counted as editing.
    changed.clear();
    ended.clear();
    for (const Step& s : c.steps) {
      if (s.typed)
        events.TypeText(s.typed);
      else
        events.PressKey(s.key, UiKeyModifiers{s.shift});
    }
    EXPECT_EQ(field->GetText(), c.expect);
    EXPECT_EQ(field->SelectionStart(), c.selectionStart);
    EXPECT_EQ(field->SelectionEnd(), c.selectionEnd);
    EXPECT_EQ(static_cast<int>(changed.size()), c.changes);
    // Calling back() on an empty vector is undefined, hence the guard. The last notification must
    // carry the final text, not an intermediate one.
    if (!changed.empty()) {
      EXPECT_EQ(changed.back(), c.expect);
    }
    EXPECT_TRUE(ended.empty()) << "editing inside the field ends no edit";
  }
  // This relies on the password case being the last in the table, since each case sets the
  // clipboard anew.
  EXPECT_EQ(UiClipboard::GetText(), "keep") << "a password is never copied out";
}

TEST_F(TextEditTest, CopyLeavesTheTextAndReadOnlyFieldsOnlyCopy) {
  field->SetTextWithoutNotify("gear 4");
  field->readOnly = true;
  field->ActivateInputField();
  changed.clear();
  // Home and four Rights put the caret before the space, so Shift+End selects " 4", the last two
  // of six characters.
  for (UiKey k : {UiKey::Home, UiKey::Right, UiKey::Right, UiKey::Right, UiKey::Right}) events.PressKey(k);
  events.PressKey(UiKey::End, UiKeyModifiers{true});
  events.PressKey(UiKey::Copy);
  EXPECT_EQ(UiClipboard::GetText(), " 4");
  // The selection is still in place and the clipboard holds " 4", so each of these keys would have
  // something to do in an editable field.
  for (UiKey k : {UiKey::Cut, UiKey::Backspace, UiKey::Delete, UiKey::Paste}) events.PressKey(k);
  events.TypeText("x");
  EXPECT_EQ(field->GetText(), "gear 4");
  EXPECT_TRUE(changed.empty());
}

TEST_F(TextEditTest, ClipboardUsesThePlatformsWhenItHasOne) {
  std::string system = "from the system";
  bool systemHasText = true;
  // The getter returns no value when the system has no text, which is what makes GetText fall back
  // to the process's copy. Both lambdas hold references to the locals above.
  UiClipboard::SetBackend([&]() -> std::optional<std::string> { return systemHasText ? std::optional(system) : std::nullopt; },
                          [&](std::string_view v) {
                            system = std::string(v);
                            return true;
                          });
  EXPECT_EQ(UiClipboard::GetText(), "from the system");
  UiClipboard::SetText("copied");
  // One SetText has to reach both places: the system now, and the process's own copy that is read
  // once the system has none.
  EXPECT_EQ(system, "copied");
  systemHasText = false;
  EXPECT_EQ(UiClipboard::GetText(), "copied") << "the process keeps its own copy";
  // The backend must be removed before the function returns, or it would keep references to locals
  // that no longer exist.
  UiClipboard::SetBackend(nullptr, nullptr);
}

TEST_F(TextEditTest, PointerPlacesTheCaretDragSelectsDoubleTapSelectsAll) {
  field->SetTextWithoutNotify("abcdefgh");
  // Four units past the boundary is less than half of an 18-unit character, so the nearest
  // boundary is still 2.
  Tap(Boundary(2) + Vec2(4.0f, 0.0f));
  ASSERT_TRUE(field->IsFocused());
  EXPECT_EQ(field->CaretPosition(), 2) << "the caret goes where the tap landed";
  EXPECT_FALSE(field->HasSelection());

  // A drag from before 'b' to before 'f'; the selection follows the pointer, then back
  // across the anchor.
  engine.Frame(0.5f);  // not a double tap
  events.PointerDown(0, Boundary(1));
  events.PointerMove(0, Boundary(3));
  // This is 84 units from the label's left edge, or 4.67 characters, and rounds to 5.
  events.PointerMove(0, Boundary(5) - Vec2(6.0f, 0.0f));
  // The anchor stays where the press landed while the caret follows the pointer, so the order of
  // the two tells the direction of the drag.
  EXPECT_EQ(field->SelectionAnchor(), 1);
  EXPECT_EQ(field->CaretPosition(), 5);
  events.PointerUp(0, Boundary(5));
  EXPECT_EQ(field->SelectionStart(), 1);
  EXPECT_EQ(field->SelectionEnd(), 5);
  EXPECT_TRUE(field->IsFocused());
  events.TypeText("X");
  // Positions 1 to 5 held "bcde". The five characters left set the upper clamp checked next.
  EXPECT_EQ(field->GetText(), "aXfgh");

  // Far past the end and before the start clamp to the text.
  engine.Frame(0.5f);
  events.PointerDown(0, Boundary(3));
  events.PointerMove(0, Boundary(40));
  EXPECT_EQ(field->CaretPosition(), 5);
  // At x 700 the pointer is left of the label's edge at 760, so the caret stops at 0. The anchor
  // stays at 3 and now forms the end of the selection.
  events.PointerMove(0, Vec2(700.0f, 540.0f));
  EXPECT_EQ(field->CaretPosition(), 0);
  EXPECT_EQ(field->SelectionEnd(), 3);
  events.PointerUp(0);

  engine.Frame(0.5f);
  Tap(Boundary(1));
  EXPECT_FALSE(field->HasSelection());
  // No frame runs between these two taps, so no time passes and they count as a double tap.
  Tap(Boundary(1));
  EXPECT_EQ(field->SelectionStart(), 0);
  EXPECT_EQ(field->SelectionEnd(), 5) << "a double tap selects all";
  EXPECT_TRUE(ended.empty());
}

TEST_F(TextEditTest, DoubleTapThatFocusesTheFieldOnlyPlacesTheCaret) {
  field->SetTextWithoutNotify("abc");
  Tap(Boundary(1));
  // Only the focus is dropped; no time passes, so by timing alone the next tap would complete a
  // double tap and select all.
  field->DeactivateInputField();
  Tap(Boundary(1));  // quick, but the field was not being edited when it began
  EXPECT_TRUE(field->IsFocused());
  EXPECT_FALSE(field->HasSelection());
  EXPECT_EQ(field->CaretPosition(), 1);
}

TEST_F(TextEditTest, HeldEditingKeysRepeatWithThePlatformsRepeat) {
  field->SetTextWithoutNotify("abcdef");
  field->ActivateInputField();
  // The fixture turns off the event system's own input reading, so the test polls by hand. Polling
  // comes before BeginFrame so that an injected press is read in the frame it belongs to; the next
  // call then finds the key merely held.
  auto frame = [&] {
    events.PollInput();
    Input::BeginFrame(1.0f / 60.0f);
  };
  Input::InjectKey(Key::Backspace, true);
  frame();
  EXPECT_EQ(field->GetText(), "abcde");
  frame();  // still held, no repeat yet
  EXPECT_EQ(field->GetText(), "abcde");
  // Each injected repeat removes one more character, "abcde" to "abcd" to "abc"; holding the key
  // without one removes nothing.
  Input::InjectKeyRepeat(Key::Backspace);
  frame();
  Input::InjectKeyRepeat(Key::Backspace);
  frame();
  EXPECT_EQ(field->GetText(), "abc");
  Input::InjectKey(Key::Backspace, false);

  // Shift held with a repeating Left grows the selection one code point per repeat.
  Input::InjectKey(Key::LeftShift, true);
  Input::InjectKey(Key::Left, true);
  frame();
  Input::InjectKeyRepeat(Key::Left);
  frame();
  // The caret starts at 3, the end of "abc". The press moves it to 2 and the repeat to 1, while
  // the anchor stays at 3.
  EXPECT_EQ(field->SelectionStart(), 1);
  EXPECT_EQ(field->SelectionEnd(), 3);
  Input::InjectKey(Key::Left, false);
  Input::InjectKey(Key::LeftShift, false);
  // The releases are polled on their own, so Shift is no longer down when the Ctrl chord begins.
  frame();

  // Keys that act once: a held Return does not end the next edit; Ctrl+A selects all and types
  // no letter.
  Input::InjectKey(Key::LeftCtrl, true);
  Input::InjectKey(Key::A, true);
  // The letter arrives together with the chord and has to be dropped; typed, it would replace the
  // selection and change the text.
  Input::InjectText("a");
  frame();
  EXPECT_EQ(field->GetText(), "abc");
  EXPECT_EQ(field->SelectionEnd() - field->SelectionStart(), 3);
  Input::InjectKey(Key::A, false);
  Input::InjectKey(Key::LeftCtrl, false);
  Input::InjectKey(Key::Return, true);
  frame();
  EXPECT_FALSE(field->IsFocused());
  // Return was never released, so the field is edited again while the key is still down, and only
  // the repeat could end it.
  field->ActivateInputField();
  Input::InjectKeyRepeat(Key::Return);
  frame();
  EXPECT_TRUE(field->IsFocused()) << "a repeat of Return is not a new press";
  // One entry shows that the first Return ended the edit once and the repeat added nothing.
  EXPECT_EQ(ended, (std::vector<std::string>{"abc"}));
}

TEST_F(TextEditTest, DragOnAFieldInAScrollViewScrollsUntilTheFieldIsBeingEdited) {
  GameObject* view = Element("Scroll View", nullptr, Vec2(600, 300), Vec2(0.0f, 200.0f));
  view->AddComponent<Image>();
  auto* scroll = view->AddComponent<ScrollRect>();
  // Without inertia the list stops where the drag leaves it, so the offset can be compared with
  // exactly 60.
  scroll->inertia = false;
  scroll->horizontal = false;
  GameObject* contentObject = GameObject::Create("Content", &view->GetTransform());
  RectTransform* content = contentObject->AddComponent<RectTransform>();
  // The content is as wide as the view and 1000 high against the view's 300, which leaves room to
  // scroll by 60.
  content->Set(Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.0f, 1000.0f));
  scroll->content = content;
  // The field moves into the list, its left edge at x 760 and its middle at y 690.
  GameObject* fieldObject = &field->GetGameObject();
  // The parent changes before the rect is set, because the anchors are fractions of the new
  // parent.
  fieldObject->GetTransform().SetParent(&contentObject->GetTransform());
  RectOf(*fieldObject)->Set(Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.5f), Vec2(400, 60), Vec2(0.0f, -200.0f));
  field->SetTextWithoutNotify("abcdefgh");
  // Boundary assumes the field's middle at y 540; here it is at 690, so every point is raised by
  // 150.
  const Vec2 y(0.0f, 150.0f);
  // Confirms the layout before any drag, so that a wrong position is not mistaken for a wrong
  // gesture.
  ASSERT_EQ(field->PositionAtScreenPoint(Boundary(3) + y), 3);

  events.PointerDown(0, Boundary(2) + y);
  events.PointerMove(0, Boundary(2) + y + Vec2(0.0f, 60.0f));
  events.PointerUp(0);
  EXPECT_NEAR(content->AnchoredPosition().y, 60.0f, 0.01f) << "the list moved with the drag";
  EXPECT_FALSE(field->HasSelection());

  engine.Frame(0.5f);
  // The field moved up by 60 with the list, so the points do too. This drag runs sideways over
  // four characters, 72 units, and must leave the list where it is.
  events.PointerDown(0, Boundary(2) + y + Vec2(0.0f, 60.0f));
  events.PointerMove(0, Boundary(6) + y + Vec2(0.0f, 60.0f));
  events.PointerUp(0);
  EXPECT_NEAR(content->AnchoredPosition().y, 60.0f, 0.01f);
  EXPECT_EQ(field->SelectionStart(), 2) << "the field being edited selects";
  EXPECT_EQ(field->SelectionEnd(), 6);
}

// Entries built when the list opens take their colour at once instead of fading in from the
// untinted white of a new graphic.
TEST_F(TextEditTest, DropdownEntriesOpenInTheirOwnColour) {
  GameObject* go = Element("Drive", nullptr, Vec2(300, 60), Vec2(0.0f, 200.0f));
  go->AddComponent<Image>();
  auto* dropdown = go->AddComponent<Dropdown>();
  dropdown->AddOptions(std::vector<std::string>{"FR", "FF", "FWD"});
  dropdown->Show();
  ASSERT_TRUE(dropdown->IsExpanded());
  for (int i = 0; i < 3; ++i) {
    auto* bg = dropdown->ItemObject(i)->GetComponent<Image>();
    ASSERT_NE(bg, nullptr);
    // Checked before any frame has run, so an entry that still had a fade ahead of it would show
    // the wrong alpha here.
    EXPECT_FLOAT_EQ(bg->DrawColor().a, dropdown->itemColor.a) << "entry " << i;
    EXPECT_FALSE(bg->TintFading());
  }
  // One frame later the alpha must be the same, which rules out a fade that starts only with the
  // first update.
  Frame();
  EXPECT_FLOAT_EQ(dropdown->ItemObject(0)->GetComponent<Image>()->DrawColor().a, dropdown->itemColor.a);
}

}  // namespace
