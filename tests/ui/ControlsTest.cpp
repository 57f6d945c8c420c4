// Notification rules of the controls, driven through code and through the event system.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"

using namespace mq;
using mq::test::UiFixture;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

class ControlsTest : public UiFixture {};

// ----- slider -----

struct SliderStep {
  const char* what;
  std::function<void(Slider&)> act;
  // What Value() must return after act, given the state that the earlier steps left.
  float value;
  std::vector<float> notified;  // what this step notified
};

// The steps form one script on a single slider, so the order of the table matters: each step
// begins with the value, range and rounding that the steps above it set up.
TEST_F(ControlsTest, SliderClampsRoundsAndNotifiesOnlyOnChange) {
  auto* slider = Element("Slider", nullptr, Vec2(400, 40))->AddComponent<Slider>();
  slider->SetRange(0.0f, 10.0f);
  std::vector<float> got;
  slider->onValueChanged.AddListener([&](float v) { got.push_back(v); });

  // Rounding sends halves to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Changes of range
  // or rounding notify only if they move the value, so shrinking the maximum to 3 reports 3, while
  // raising it to 20 leaves 5 alone and stays silent. In the last step half of the range 5 to 20
  // is 12.5, which rounds to 12.
  const std::vector<SliderStep> steps = {
      {"in range", [](Slider& s) { s.SetValue(5.0f); }, 5.0f, {5.0f}},
      {"same value", [](Slider& s) { s.SetValue(5.0f); }, 5.0f, {}},
      {"above max", [](Slider& s) { s.SetValue(15.0f); }, 10.0f, {10.0f}},
      {"above max again", [](Slider& s) { s.SetValue(99.0f); }, 10.0f, {}},
      {"below min", [](Slider& s) { s.SetValue(-3.0f); }, 0.0f, {0.0f}},
      {"NaN ignored", [](Slider& s) { s.SetValue(kNaN); }, 0.0f, {}},
      {"silent set", [](Slider& s) { s.SetValueWithoutNotify(7.25f); }, 7.25f, {}},
      {"whole numbers round", [](Slider& s) { s.SetWholeNumbers(true); }, 7.0f, {7.0f}},
      {"half to even", [](Slider& s) { s.SetValue(2.5f); }, 2.0f, {2.0f}},
      {"half up to even", [](Slider& s) { s.SetValue(3.5f); }, 4.0f, {4.0f}},
      {"range shrinks under value", [](Slider& s) { s.SetMaxValue(3.0f); }, 3.0f, {3.0f}},
      {"range moves above value", [](Slider& s) { s.SetRange(5.0f, 8.0f); }, 5.0f, {5.0f}},
      {"range change keeping value", [](Slider& s) { s.SetMaxValue(20.0f); }, 5.0f, {}},
      {"normalised", [](Slider& s) { s.SetNormalizedValue(0.5f); }, 12.0f, {12.0f}},
  };
  for (const SliderStep& step : steps) {
    // Emptying the record first means that an empty expected list really demands silence from this
    // step.
    got.clear();
    step.act(*slider);
    EXPECT_FLOAT_EQ(slider->Value(), step.value) << step.what;
    EXPECT_EQ(got, step.notified) << step.what;
  }
}

TEST_F(ControlsTest, SliderFollowsThePlayersFingerUnlessNotInteractable) {
  GameObject* go = Element("Slider", nullptr, Vec2(400, 40));
  auto* slider = go->AddComponent<Slider>();
  slider->SetRange(0.0f, 100.0f);
  slider->SetWholeNumbers(true);
  go->AddComponent<Image>();
  std::vector<float> got;
  slider->onValueChanged.AddListener([&](float v) { got.push_back(v); });

  const Vec2 at30 = slider->ScreenPointForValue(30.0f);
  // The slider is 400 wide and centred at x = 960, so its left end is at 760 and value 30 lies 120
  // further on, at 880.
  EXPECT_NEAR(at30.x, 960.0f - 200.0f + 0.3f * 400.0f, 0.01f);
  events.PointerDown(0, at30);
  EXPECT_FLOAT_EQ(slider->Value(), 30.0f);
  events.PointerMove(0, slider->ScreenPointForValue(80.0f));
  // 900 right of the centre is well beyond the half width of 200. The drag goes on outside the
  // slider's own rectangle and the value stops at 100.
  events.PointerMove(0, At(Vec2(900.0f, 0.0f)));  // past the end: clamps
  events.PointerUp(0);
  EXPECT_EQ(got, (std::vector<float>{30.0f, 80.0f, 100.0f}));

  // The slider's own flag is left on here. The group on the same object is enough to block the
  // press and to put the slider in the Disabled state.
  go->AddComponent<CanvasGroup>()->interactable = false;
  got.clear();
  events.PointerDown(0, slider->ScreenPointForValue(10.0f));
  events.PointerUp(0);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(slider->CurrentState(), SelectionState::Disabled);
}

// ----- button -----

TEST_F(ControlsTest, ButtonClicksOnlyWhenReleasedOverItAndInteractable) {
  GameObject* go = Element("Button", nullptr, Vec2(200, 100));
  auto* image = go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  button->targetGraphic = image;
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });

  Tap(At(Vec2(0.0f)));
  EXPECT_EQ(clicks, 1);

  // The press starts on the button, but the release is 500 from its centre, where the button
  // reaches only 100, so no click results.
  events.PointerDown(0, At(Vec2(0.0f)));
  events.PointerMove(0, At(Vec2(500.0f, 0.0f)));
  events.PointerUp(0);
  EXPECT_EQ(clicks, 1) << "released elsewhere";

  button->SetInteractable(false);
  Tap(At(Vec2(0.0f)));
  // The button's own flag is restored before the group is switched off, so each of the two taps
  // meets exactly one reason to be refused.
  button->SetInteractable(true);
  auto* group = go->AddComponent<CanvasGroup>();
  group->interactable = false;
  Tap(At(Vec2(0.0f)));
  EXPECT_EQ(clicks, 1) << "own flag and fade group both disable";
  // Turning the group back on is enough; the button keeps no memory of having been disabled.
  group->interactable = true;
  Tap(At(Vec2(0.0f)));
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, ButtonTintsItsGraphicWithTheFourStates) {
  GameObject* go = Element("Button", nullptr, Vec2(200, 100));
  auto* image = go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  button->targetGraphic = image;
  ColorBlock block;
  block.normalColor = Color(1, 0, 0, 1);
  block.highlightedColor = Color(0, 1, 0, 1);
  block.pressedColor = Color(0, 0, 1, 1);
  block.disabledColor = Color(0.5f, 0.5f, 0.5f, 0.5f);
  // Without a fade the tint reaches its target at once, so one frame per case suffices and no
  // blended colour is compared.
  block.fadeDuration = 0.0f;
  button->SetColors(block);

  struct Case {
    const char* what;
    std::function<void()> act;
    Color tint;
  };
  // The cases build on each other. Pointer 0 acts as a touch, which leaves nothing hovering once
  // it is lifted, so the tint returns to normal and not to highlighted. Pointer 5 moves without
  // ever pressing and therefore hovers. It is still over the button when the button is disabled,
  // and the disabled tint wins.
  const std::vector<Case> cases = {
      {"normal", [] {}, block.normalColor},
      {"pressed", [&] { events.PointerDown(0, At(Vec2(0.0f))); }, block.pressedColor},
      {"released: the touch left the screen", [&] { events.PointerUp(0); }, block.normalColor},
      {"a mouse hovering over it", [&] { events.PointerMove(5, At(Vec2(0.0f))); }, block.highlightedColor},
      {"disabled", [&] { button->SetInteractable(false); }, block.disabledColor},
  };
  for (const Case& c : cases) {
    c.act();
    Frame();
    EXPECT_EQ(image->Tint(), c.tint) << c.what;
  }
}

// ----- toggles -----

TEST_F(ControlsTest, ToggleNotifiesOnChangeAndGroupKeepsOneOn) {
  GameObject* groupObject = Element("Group", nullptr, Vec2(600, 100));
  auto* group = groupObject->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> log;
  for (int i = 0; i < 3; ++i) {
    // The centres lie at x = -200, 0 and 200, which is why the taps at the origin below hit toggle
    // 1.
    GameObject* go = Element("T" + std::to_string(i), groupObject, Vec2(100, 100), Vec2(-200.0f + 200.0f * i, 0.0f));
    go->AddComponent<Image>();
    auto* t = go->AddComponent<Toggle>();
    t->onValueChanged.AddListener([&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(t);
  }
  // Toggle 0 is on before the group is assigned, so the group starts with one toggle on. The log
  // is cleared afterwards to drop what the setup notified.
  toggles[0]->SetIsOn(true);
  for (Toggle* t : toggles) t->SetGroup(group);
  log.clear();

  toggles[0]->SetIsOn(true);
  EXPECT_TRUE(log.empty()) << "unchanged";
  Tap(At(Vec2(0.0f)));  // the middle one
  // The toggle that loses its place reports before the one that was tapped.
  EXPECT_EQ(log, (std::vector<std::string>{"0-", "1+"}));
  log.clear();
  Tap(At(Vec2(0.0f)));
  EXPECT_TRUE(toggles[1]->IsOn()) << "the group keeps one toggle on";
  EXPECT_TRUE(log.empty());
  // From here on the group may be left with no toggle on, so the same tap that was refused above
  // now switches toggle 1 off.
  group->allowSwitchOff = true;
  Tap(At(Vec2(0.0f)));
  EXPECT_EQ(log, (std::vector<std::string>{"1-"}));
  EXPECT_FALSE(group->AnyTogglesOn());
  toggles[2]->SetIsOnWithoutNotify(true);
  // The one entry is the earlier "1-"; the silent set has added nothing.
  EXPECT_EQ(log.size(), 1u);
}

// ----- dropdown -----

TEST_F(ControlsTest, DropdownValueRulesAndThePlayersList) {
  GameObject* go = Element("Drive", nullptr, Vec2(300, 60), Vec2(0.0f, 200.0f));
  go->AddComponent<Image>();
  auto* caption = Element("Label", go, Vec2(300, 60))->AddComponent<Text>();
  // The label covers the whole dropdown, so it must not catch the taps meant for the object
  // beneath it.
  caption->raycastTarget = false;
  auto* dropdown = go->AddComponent<Dropdown>();
  dropdown->captionText = caption;
  std::vector<int> got;
  dropdown->onValueChanged.AddListener([&](int v) { got.push_back(v); });

  dropdown->SetValue(2);
  EXPECT_EQ(dropdown->Value(), 0) << "no entries: nothing to choose";
  dropdown->AddOptions(std::vector<std::string>{"FR", "FF", "FWD"});
  // The value was 0 all along; adding the first entries brings the caption in line with it.
  EXPECT_EQ(caption->text, "FR");
  dropdown->SetValue(2);
  dropdown->SetValue(2);
  dropdown->SetValue(9);  // clamps to 2: unchanged
  // Of the four SetValue calls only the first that moved the value is recorded: the one on the
  // empty list, the repeat and the clamped 9 leave no trace.
  EXPECT_EQ(got, (std::vector<int>{2}));
  EXPECT_EQ(caption->text, "FWD");
  // The value falls from 2 back to 0, a real change that listeners still do not hear about.
  dropdown->ClearOptions();
  EXPECT_EQ(dropdown->Value(), 0);
  EXPECT_EQ(got.size(), 1u) << "clearing is silent";
  dropdown->AddOptions(std::vector<std::string>{"Open", "Locked", "LSD"});
  got.clear();

  Tap(At(Vec2(0.0f, 200.0f)));
  ASSERT_TRUE(dropdown->IsExpanded());
  // Items are found by index, and their object names carry both the index and the entry's text.
  // They sit under an object called Content, so lookups by path depend on these names.
  GameObject* item = dropdown->ItemObject(1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Name(), "Item 1: Locked");
  EXPECT_EQ(item->GetTransform().Parent()->GetGameObject().Name(), "Content");
  // One tap on an item does three things: it closes the list, notifies the new index and updates
  // the caption.
  Tap(RectOf(*item)->ScreenCenter());
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(got, (std::vector<int>{1}));
  EXPECT_EQ(caption->text, "Locked");
  Frame();

  Tap(At(Vec2(0.0f, 200.0f)));
  ASSERT_TRUE(dropdown->IsExpanded());
  Tap(At(Vec2(-800.0f, -400.0f)));  // outside the list: the blocker closes it
  EXPECT_FALSE(dropdown->IsExpanded());
  // Closing from outside is not a choice, so the count stays at the single notification from the
  // item.
  EXPECT_EQ(got.size(), 1u);
  Frame();
  // Looked up one frame after closing, by which time the blocker must be gone, or it would go on
  // covering the screen.
  EXPECT_EQ(GameObject::Find("Canvas/Blocker"), nullptr);

  // Near the bottom of the screen the list opens upward, inside the screen.
  RectOf(*go)->SetAnchoredPosition(Vec2(0.0f, -480.0f));
  dropdown->Show();
  ASSERT_TRUE(dropdown->IsExpanded());
  const Rect list = RectOf(*dropdown->ListObject())->ScreenBounds();
  // Screen y grows upwards. The dropdown is centred at 540 - 480 = 60 and is 60 high, so its top
  // edge is at 90, and the list's lower edge must not be below that.
  EXPECT_GE(list.y, RectOf(*go)->ScreenBounds().Max().y);
  EXPECT_LE(list.Max().y, 1080.0f);
}

// ----- input field -----

class InputFieldTest : public UiFixture {
 protected:
  // Builds a centred field with its label and records both notifications in order of arrival. The
  // base setup comes first because the elements are made with the base fixture's helper.
  void SetUp() override {
    UiFixture::SetUp();
    GameObject* go = Element("Field", nullptr, Vec2(400, 60));
    go->AddComponent<Image>();
    label = Element("Text", go, Vec2(400, 60))->AddComponent<Text>();
    // The label is as large as the field and would otherwise take the tap that Focus sends to the
    // centre.
    label->raycastTarget = false;
    field = go->AddComponent<InputField>();
    field->textComponent = label;
    field->onValueChanged.AddListener([this](const std::string& s) { changed.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
  }
  void Focus() { Tap(At(Vec2(0.0f))); }
  Text* label = nullptr;
  InputField* field = nullptr;
  // Texts received from onValueChanged and onEndEdit. They pile up over a whole test, so
  // expectations list everything since SetUp.
  std::vector<std::string> changed, ended;
};

TEST_F(InputFieldTest, CodeSetsTextWithChangeButNeverEndEdit) {
  field->SetText("4.05");
  field->SetText("4.05");
  field->SetTextWithoutNotify("3.1");
  // The repeated text changes nothing and the silent one notifies nobody, yet the label below
  // still follows the silent one.
  EXPECT_EQ(changed, (std::vector<std::string>{"4.05"}));
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(label->text, "3.1");
}

TEST_F(InputFieldTest, PlayersEditEndsOnReturnTapElsewhereOrEscape) {
  Focus();
  ASSERT_TRUE(field->IsFocused());
  // Two characters that arrive in one call make one change notification, not two.
  events.TypeText("ab");
  events.TypeText("c");
  events.PressKey(UiKey::Backspace);
  EXPECT_EQ(changed, (std::vector<std::string>{"ab", "abc", "ab"}));
  EXPECT_TRUE(ended.empty()) << "not on every keystroke";
  events.PressKey(UiKey::Return);
  EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));
  EXPECT_FALSE(field->IsFocused());

  // Focusing again keeps the text, and typing continues at its end: "ab" becomes "abx".
  Focus();
  events.TypeText("x");
  Tap(At(Vec2(700.0f, 400.0f)));  // nothing there
  EXPECT_EQ(ended, (std::vector<std::string>{"ab", "abx"}));

  Focus();
  events.TypeText("yz");
  // Escape restores the text the field had when it gained focus, so "abxyz" goes back to "abx" and
  // not to empty.
  events.PressKey(UiKey::Escape);
  EXPECT_EQ(field->GetText(), "abx");
  EXPECT_EQ(ended.back(), "abx");
  events.TypeText("q");
  EXPECT_EQ(field->GetText(), "abx") << "typing reaches only a focused field";
}

TEST_F(InputFieldTest, ContentTypesAndCharacterLimit) {
  struct Case {
    InputContentType type;
    int limit;
    const char* typed;
    const char* expect;
  };
  // A limit of 0 means no limit. The limit counts characters and not bytes: "héll" is four
  // characters but five bytes in UTF-8. Number types keep a minus only at the front and drop a
  // second decimal point, so "-12-3a4" gives "-1234" and "3.1.4x" gives "3.14". Characters that do
  // not fit are skipped and the rest still goes in.
  const Case cases[] = {
      {InputContentType::Standard, 0, "Ab c_1", "Ab c_1"},
      {InputContentType::Standard, 4, "héllo", "héll"},
      {InputContentType::IntegerNumber, 0, "-12-3a4", "-1234"},
      {InputContentType::DecimalNumber, 0, "3.1.4x", "3.14"},
      {InputContentType::DecimalNumber, 0, "1-.5", "1.5"},
      {InputContentType::Alphanumeric, 0, "ab_C 9!", "abC9"},
      {InputContentType::Password, 3, "secret", "sec"},
  };
  for (const Case& c : cases) {
    // Emptied before the type and limit change, so that text from the previous case neither uses
    // up the limit nor decides where a minus is allowed.
    field->SetTextWithoutNotify("");
    field->contentType = c.type;
    field->characterLimit = c.limit;
    Focus();
    events.TypeText(c.typed);
    events.PressKey(UiKey::Return);
    EXPECT_EQ(field->GetText(), c.expect) << c.typed;
    field->SetText(c.typed);
    EXPECT_EQ(field->GetText(), c.expect) << "code goes through the same rules: " << c.typed;
  }
  // The last case was the password: GetText returns the real "sec", while the label shows one
  // asterisk per character.
  EXPECT_EQ(label->text, "***");
}

// ----- scroll view -----

class ScrollTest : public UiFixture {
 protected:
  // Builds a view 300 high over ten rows of 100, which leaves 1000 - 300 = 700 of scrolling. The
  // tests below take their numbers from these sizes.
  void SetUp() override {
    UiFixture::SetUp();
    GameObject* view = Element("Scroll View", nullptr, Vec2(400, 300));
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    scroll = view->AddComponent<ScrollRect>();
    // With inertia the content would drift on after the release, and the positions could not be
    // compared exactly.
    scroll->inertia = false;
    GameObject* contentObject = GameObject::Create("Content", &view->GetTransform());
    content = contentObject->AddComponent<RectTransform>();
    // The content hangs from the top edge of the view, so its anchored y is simply the distance
    // scrolled: 0 at the top and 700 at the bottom.
    content->Set(Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.0f, 0.0f));
    auto* layout = contentObject->AddComponent<VerticalLayoutGroup>();
    layout->childHeight = 100.0f;
    for (int i = 0; i < 10; ++i) {
      GameObject* row = GameObject::Create("Row" + std::to_string(i), &contentObject->GetTransform());
      row->AddComponent<RectTransform>();
      row->AddComponent<Image>();
      rowButtons.push_back(row->AddComponent<Button>());
    }
    // Sizes the content at once, as no frame has run yet that could do it.
    layout->LayoutNow();
    scroll->content = content;
  }
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  std::vector<Button*> rowButtons;
};

TEST_F(ScrollTest, NormalisedPositionAndClampedDrag) {
  EXPECT_FLOAT_EQ(content->Size().y, 1000.0f);
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.0f) << "starts at the top";
  std::vector<Vec2> notified;
  scroll->onValueChanged.AddListener([&](Vec2 v) { notified.push_back(v); });
  // The normalised position runs from 1 at the top to 0 at the bottom, so y = (1 - position) *
  // 700. Position 0 gives 700 and 0.5 gives 350.
  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 700.0f);
  EXPECT_EQ(notified.size(), 1u);
  scroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 350.0f);
  scroll->SetVerticalNormalizedPosition(1.0f);

  // Drag the list up by 200: row 0's button is pressed but the drag takes the press.
  int clicks = 0;
  rowButtons[0]->onClick.AddListener([&] { ++clicks; });
  // The view reaches from -150 to 150 around the centre, so row 0 covers 50 to 150 and this press
  // lands on its button.
  events.PointerDown(0, At(Vec2(0.0f, 100.0f)));
  for (int i = 1; i <= 4; ++i) events.PointerMove(0, At(Vec2(0.0f, 100.0f + 50.0f * i)));
  events.PointerUp(0);
  EXPECT_EQ(clicks, 0);
  // The content moves by the full 200, including the part of the movement that came before the
  // drag was recognised.
  EXPECT_NEAR(content->AnchoredPosition().y, 200.0f, 0.01f);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1.0f - 200.0f / 700.0f, 1e-4f);

  // Far past the end: stops at the bottom.
  events.PointerDown(0, At(Vec2(0.0f, -100.0f)));
  events.PointerMove(0, At(Vec2(0.0f, 2000.0f)));
  events.PointerUp(0);
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0.0f);

  // Rows scrolled out of the viewport take no taps.
  events.PointerDown(0, At(Vec2(0.0f, 200.0f)));
  EXPECT_EQ(events.Pointer(0)->pointerCurrentRaycast.gameObject.Get(), nullptr);
  events.PointerUp(0);
}

TEST_F(ScrollTest, ShortContentCannotMove) {
  // Three rows remain, 300 in all, exactly the height of the view. With nothing to scroll, both
  // ways of moving must leave the content at 0, and the position reads as 1 instead of the result
  // of dividing by zero.
  for (int i = 3; i < 10; ++i) rowButtons[static_cast<std::size_t>(i)]->GetGameObject().SetActive(false);
  content->GetGameObject().GetComponent<VerticalLayoutGroup>()->LayoutNow();
  scroll->SetVerticalNormalizedPosition(0.0f);
  scroll->ScrollBy(Vec2(0.0f, 150.0f));
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0.0f);
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.0f);
}

TEST_F(ScrollTest, EntryAddedThisFrameCountsWhenScrollingToTheEnd) {
  GameObject* row = GameObject::Create("Row10", &content->GetTransform());
  row->AddComponent<RectTransform>();
  row->AddComponent<Image>();
  // No layout call precedes this. The setter has to bring the content's height up to date itself;
  // with the old height it would stop at 700 and leave the new row out of sight.
  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 800.0f) << "eleven rows of 100 in a view of 300";
  Frame();
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0.0f);
}

TEST_F(ControlsTest, FitterSizesTheElementToItsText) {
  GameObject* go = Element("Message", nullptr, Vec2(100, 10));
  auto* text = go->AddComponent<Text>();
  text->text = "<color=#FF0000>abcd</color>ef";
  text->fontSize = 20.0f;
  auto* fitter = go->AddComponent<ContentSizeFitter>();
  fitter->horizontalFit = FitMode::PreferredSize;
  fitter->verticalFit = FitMode::PreferredSize;
  fitter->FitNow();
  // Six visible characters at half of 20 make 60, and one line is as high as the font size.
  EXPECT_EQ(RectOf(*go)->Size(), Vec2(60.0f, 20.0f)) << "estimate: six characters at half an em, tags left out";

  // From here on a character is 7 wide, and the height tells whether a wrap width was passed: 99
  // if so, 30 if not.
  Text::SetMeasure([](const Text& t, float wrap) { return Vec2(7.0f * static_cast<float>(t.PlainText().size()), wrap > 0 ? 99.0f : 30.0f); });
  // With the horizontal fit off, the width stays at the 60 left by the previous fit, and that
  // width is handed to the measure.
  fitter->horizontalFit = FitMode::Unconstrained;
  fitter->FitNow();
  EXPECT_EQ(RectOf(*go)->Size(), Vec2(60.0f, 99.0f)) << "height wrapped at the element's width";
  fitter->horizontalFit = FitMode::PreferredSize;
  // No FitNow this time: an ordinary frame has to apply the changed mode. The width becomes 6 * 7
  // = 42, and the height is again measured against a wrap width.
  Frame();
  EXPECT_EQ(RectOf(*go)->Size(), Vec2(42.0f, 99.0f));
  // The measure is set on the class and not on this element, so leaving it in place would change
  // text sizes in later tests.
  Text::SetMeasure(nullptr);
}
