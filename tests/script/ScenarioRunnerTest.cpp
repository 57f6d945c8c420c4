// The scenario runner against a small screen built here: gestures reach controls only through
// the event system, state is printed, and failures name what is missing and what is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/script/ScenarioRunner.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"

using namespace mq;
using mq::script::RunResult;
using mq::script::ScenarioRunner;

namespace {

// Records the frames a press lasted and the pressure it had.
struct PressRecorder : Component, IPointerDownHandler, IPointerUpHandler {
  // -1 means the event has not come yet, which lets a test tell a finger still down from one that
  // was lifted.
  int downFrame = -1, upFrame = -1;
  float pressure = 0.0f;
  void OnPointerDown(PointerEventData& e) override {
    downFrame = Time::FrameCount();
    pressure = e.PressureRate();
  }
  void OnPointerUp(PointerEventData&) override { upFrame = Time::FrameCount(); }
};

// Shows its object's first child after a number of frames.
struct ShowChildLater : Component {
  int frames = 30;
  void Update() override {
    // Equals zero on one update only, so the child is shown once and the counter then runs on
    // below zero. The object must have a child by that time.
    if (--frames == 0) GetTransform().Children().front()->GetGameObject().SetActive(true);
  }
};

// Sizes and positions are in layout units, and the position is the offset from the parent's centre
// with y upwards.
GameObject* Element(const std::string& name, GameObject* parent, Vec2 size, Vec2 position) {
  GameObject* go = GameObject::Create(name, &parent->GetTransform());
  go->AddComponent<RectTransform>()->Set(Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), size, position);
  return go;
}

Text* Label(GameObject* parent, const std::string& text) {
  GameObject* go = GameObject::Create("Label", &parent->GetTransform());
  go->AddComponent<RectTransform>()->Stretch();
  auto* t = go->AddComponent<Text>();
  t->text = text;
  // The label covers its whole parent, so as a raycast target it would take the taps meant for the
  // button below it.
  t->raycastTarget = false;
  return t;
}

}  // namespace

// SetUp builds one screen with a control of each kind the scripts can use. Listeners write what
// the controls report into counters and logs, so a test can compare a script's effect on the
// control with the notifications it caused. Sizes and positions matter: several tests rely on what
// overlaps, what needs scrolling and the exact coordinates printed.
class ScenarioRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiScreen::SetSizeOverride(Vec2(1280.0f, 720.0f));  // the 1920 x 1080 layout at 2/3 scale
    // Keeps real input out, so the pointers in these tests come from the runner.
    events.readInput = false;
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();

    // The popup's centre is 250 above the canvas centre and the OK button 100 below that, which
    // puts the button at (0, 150). The test that covers it uses this position.
    GameObject* popup = Element("Popup", canvas, Vec2(600, 400), Vec2(0, 250));
    popup->AddComponent<Image>();
    popupGroup = popup->AddComponent<CanvasGroup>();
    auto* title = Element("Title", popup, Vec2(500, 80), Vec2(0, 120))->AddComponent<Text>();
    title->text = "<color=#FF0000>Hello</color> world";
    title->raycastTarget = false;
    GameObject* ok = Element("OkButton", popup, Vec2(200, 80), Vec2(0, -100));
    ok->AddComponent<Image>();
    okButton = ok->AddComponent<Button>();
    okButton->onClick.AddListener([this] { ++okClicks; });
    Label(ok, "OK");

    GameObject* volume = Element("Volume", canvas, Vec2(500, 40), Vec2(-500, -100));
    volume->AddComponent<Image>();
    GameObject* area = GameObject::Create("Handle Area", &volume->GetTransform());
    // Insets both ends by 20, half the handle's width, so the handle's centre travels 460 units.
    // Over the 80 steps of the range that is 5.75 units each, or nearly 4 pixels at this scale,
    // enough for a drag to hit a chosen whole number.
    area->AddComponent<RectTransform>()->Stretch(Vec2(20, 0), Vec2(20, 0));
    GameObject* handle = Element("Handle", area, Vec2(40, 60), Vec2(0, 0));
    handle->AddComponent<Image>();
    volumeSlider = volume->AddComponent<Slider>();
    volumeSlider->handleRect = RectOf(*handle);
    // The range is set first, so that -40 is a legal value when it is assigned.
    volumeSlider->SetRange(-80.0f, 0.0f);
    volumeSlider->SetWholeNumbers(true);
    // Set silently and before the listener is added, so `volumeLog` begins empty.
    volumeSlider->SetValueWithoutNotify(-40.0f);
    volumeSlider->onValueChanged.AddListener([this](float v) { volumeLog.push_back(v); });

    GameObject* clutch = Element("Clutch", canvas, Vec2(80, 80), Vec2(-500, -250));
    clutch->AddComponent<Image>();
    clutchToggle = clutch->AddComponent<Toggle>();

    GameObject* drive = Element("Drive", canvas, Vec2(300, 60), Vec2(400, 350));
    drive->AddComponent<Image>();
    driveDropdown = drive->AddComponent<Dropdown>();
    driveDropdown->captionText = Label(drive, "");
    std::vector<std::string> gears;
    for (int i = 0; i < 12; ++i) gears.push_back("Gear " + std::to_string(i));
    driveDropdown->AddOptions(gears);
    driveDropdown->onValueChanged.AddListener([this](int v) { driveLog.push_back(v); });

    GameObject* name = Element("Name", canvas, Vec2(400, 60), Vec2(-500, 100));
    name->AddComponent<Image>();
    nameField = name->AddComponent<InputField>();
    nameField->textComponent = Label(name, "");
    nameField->characterLimit = 8;
    nameField->onEndEdit.AddListener([this](const std::string& s) { endEdits.push_back(s); });

    GameObject* list = Element("List", canvas, Vec2(300, 300), Vec2(0, -300));
    list->AddComponent<Image>();
    listScroll = list->AddComponent<ScrollRect>();
    GameObject* viewport = GameObject::Create("Viewport", &list->GetTransform());
    viewport->AddComponent<RectTransform>()->Stretch();
    viewport->AddComponent<RectMask2D>();
    GameObject* content = GameObject::Create("Content", &viewport->GetTransform());
    // Stretched along the viewport's top edge with the pivot at the top and no height yet, so the
    // layout group makes it grow downwards.
    content->AddComponent<RectTransform>()->Set(Vec2(0, 1), Vec2(1, 1), Vec2(0.5f, 1), Vec2(0, 0));
    auto* layout = content->AddComponent<VerticalLayoutGroup>();
    layout->childHeight = 100.0f;
    for (int i = 0; i < 8; ++i) {
      GameObject* row = GameObject::Create("Row" + std::to_string(i), &content->GetTransform());
      row->AddComponent<RectTransform>();
      row->AddComponent<Image>();
      row->AddComponent<Button>();
    }
    // Layout is done by hand because no frame has run yet. Eight rows of 100 units need at least
    // 800, against a view of 300, so there is something to scroll.
    layout->LayoutNow();
    listScroll->viewport = RectOf(*viewport);
    listScroll->content = RectOf(*content);

    GameObject* cars = Element("Cars", canvas, Vec2(500, 120), Vec2(-600, 400));
    cars->AddComponent<Image>();
    // Unlike the list above, this one has no viewport object: its strip sits directly under it,
    // and `viewport` is left unset.
    carsScroll = cars->AddComponent<ScrollRect>();
    carsScroll->horizontal = true;
    carsScroll->vertical = false;
    GameObject* strip = GameObject::Create("Content", &cars->GetTransform());
    // Anchored to the left edge with the pivot there, so the strip grows to the right. Six cars of
    // 200 units are wider than the 500 visible.
    strip->AddComponent<RectTransform>()->Set(Vec2(0, 0), Vec2(0, 1), Vec2(0, 0.5f), Vec2(0, 0));
    auto* row = strip->AddComponent<HorizontalLayoutGroup>();
    row->childWidth = 200.0f;
    for (int i = 0; i < 6; ++i) {
      GameObject* car = GameObject::Create("Car" + std::to_string(i), &strip->GetTransform());
      car->AddComponent<RectTransform>();
      car->AddComponent<Image>();
    }
    row->LayoutNow();
    carsScroll->content = RectOf(*strip);

    GameObject* pedal = Element("Pedal", canvas, Vec2(150, 250), Vec2(750, -300));
    pedal->AddComponent<Image>();
    pedalRecorder = pedal->AddComponent<PressRecorder>();
    GameObject* steer = Element("Steer", canvas, Vec2(150, 150), Vec2(750, 0));
    steer->AddComponent<Image>();
    steerRecorder = steer->AddComponent<PressRecorder>();

    GameObject* later = Element("LaterHolder", canvas, Vec2(10, 10), Vec2(0, 0));
    // The counter sits on the holder, which stays active; on the hidden child itself it would get
    // no updates and never show it.
    later->AddComponent<ShowChildLater>();
    Element("Later", later, Vec2(10, 10), Vec2(0, 0))->SetActive(false);

    // A root object without a RectTransform: it has a position to print, appears among the roots,
    // and cannot be tapped.
    GameObject* car = GameObject::Create("Car");
    car->GetTransform().localPosition = Vec3(1.5f, 0.25f, -3.0f);
  }
  // The override is static and would otherwise reach into later tests.
  void TearDown() override { UiScreen::SetSizeOverride(Vec2(0.0f)); }

  // The second argument is the name that error messages put before the line number, as in
  // "test:1:".
  RunResult Run(const std::string& script) { return runner.RunText(script, "test"); }

  // The order of these members matters: the event system and the runner are built on the engine,
  // and the runner on `out`, so they come after what they use and are destroyed before it.
  Engine engine;
  EventSystem events{engine};
  std::ostringstream out;
  ScenarioRunner runner{engine, out};
  GameObject* canvas = nullptr;
  CanvasGroup* popupGroup = nullptr;
  Button* okButton = nullptr;
  int okClicks = 0;
  Slider* volumeSlider = nullptr;
  std::vector<float> volumeLog;
  Toggle* clutchToggle = nullptr;
  Dropdown* driveDropdown = nullptr;
  std::vector<int> driveLog;
  InputField* nameField = nullptr;
  std::vector<std::string> endEdits;
  ScrollRect* listScroll = nullptr;
  ScrollRect* carsScroll = nullptr;
  PressRecorder* pedalRecorder = nullptr;
  PressRecorder* steerRecorder = nullptr;
};

TEST_F(ScenarioRunnerTest, ScriptPlaysTheControlsAndPrintsState) {
  const RunResult r = Run(R"(
    # a comment line
    tap "Canvas/Popup/OkButton"
    print Canvas/Popup/Title text
    print Canvas/Popup/Title richtext
    slider Canvas/Volume -12
    toggle Canvas/Clutch on
    toggle Canvas/Clutch on          # already on: no tap
    dropdown Canvas/Drive "Gear 10"  # beyond the list's view: scrolled to first
    dropdown Canvas/Drive 2
    type Canvas/Name "Racer_01_extra"
    scroll Canvas/List 0
    expect Canvas/List value 0
    scroll Canvas/Cars 0.75          # a sideways list
    expect Canvas/Cars value 0.75
    expect Canvas/Drive option "Gear 2"
    print Car position
    print Canvas/Clutch
    echo done
  )");
  ASSERT_TRUE(r) << r.error;
  // Counts the commands, without the comment line and including the second toggle that had nothing
  // to do.
  EXPECT_EQ(r.steps, 17);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(volumeSlider->Value(), -12.0f);
  ASSERT_FALSE(volumeLog.empty());
  // Only the last entry is fixed, since a drag may report values it passes on the way.
  EXPECT_EQ(volumeLog.back(), -12.0f);
  EXPECT_TRUE(clutchToggle->IsOn());
  // Exactly one report per choice, so scrolling the open list to reach entry 10 did not select
  // another entry on the way.
  EXPECT_EQ(driveLog, (std::vector<int>{10, 2}));
  EXPECT_EQ(nameField->GetText(), "Racer_01") << "typed through the field's limit";
  EXPECT_EQ(endEdits, (std::vector<std::string>{"Racer_01"}));
  EXPECT_FLOAT_EQ(listScroll->VerticalNormalizedPosition(), 0.0f);
  // A drag ends on a point of the screen, so the position is near the wanted one and not exact.
  EXPECT_NEAR(carsScroll->HorizontalNormalizedPosition(), 0.75f, 0.002f);
  const std::string expected =
      "Canvas/Popup/Title text: Hello world\n"
      "Canvas/Popup/Title richtext: <color=#FF0000>Hello</color> world\n"
      "Car position: (1.5, 0.25, -3)\n"
      "Canvas/Clutch: active=true screen=(306.667, 193.333) size=(80, 80) on=true interactable=true\n"
      "done\n";
  // Compares the whole output, so it also shows that expect and the gestures print nothing. The
  // clutch is at (-500, -250) from the canvas centre: (960 - 500) * 2/3 = 306.667 and (540 - 250)
  // * 2/3 = 193.333. The position is in pixels, while the size stays in layout units.
  EXPECT_EQ(out.str(), expected);
}

TEST_F(ScenarioRunnerTest, GesturesGoThroughTheEventSystemOnly) {
  // A non-interactable button is tapped like a player would: no click, no error.
  okButton->SetInteractable(false);
  ASSERT_TRUE(Run("tap Canvas/Popup/OkButton"));
  EXPECT_EQ(okClicks, 0);

  // A held pedal stays down for the time asked, at the pressure asked.
  const int before = engine.FrameCount();
  ASSERT_TRUE(Run("hold Canvas/Pedal 0.5 0.25"));
  // Half a second is 30 frames at 60 a second. Both numbers are taken inside the handlers, so
  // frames the step spends before or after the press do not count.
  EXPECT_EQ(pedalRecorder->upFrame - pedalRecorder->downFrame, 30);
  EXPECT_FLOAT_EQ(pedalRecorder->pressure, 0.25f);
  EXPECT_GE(engine.FrameCount() - before, 31);

  // A fully faded element is still active in the tree; the two properties must be told apart.
  popupGroup->alpha = 0.0f;
  ASSERT_TRUE(Run("expect Canvas/Popup/Title visible false\nexpect Canvas/Popup/Title active true"));
  popupGroup->alpha = 1.0f;

  // Waiting for an object that appears later.
  ASSERT_TRUE(Run("waitfor Canvas/LaterHolder/Later timeout 5\nexpect Canvas/LaterHolder/Later active true"));
}

TEST_F(ScenarioRunnerTest, FailuresNameTheElementAndWhatIsThere) {
  // Each text in `mentions` must occur somewhere in the error, so the wording around them can
  // change freely.
  struct Case {
    const char* script;
    std::vector<const char*> mentions;
  };
  const std::vector<Case> cases = {
      {"tap Canvas/Popup/CancelButton",
       {"test:1: tap Canvas/Popup/CancelButton: ", "no 'CancelButton' under 'Canvas/Popup'",
        "its children are: Title, OkButton"}},
      {"tap Canvs/Popup", {"no root object 'Canvs'", "the roots are: Canvas, Car"}},
      {"tap Canvas/popup", {"did you mean 'Popup'?"}},
      {"tap Canvas/Popup/OkButton/Label/Deeper", {"no 'Deeper' under 'Canvas/Popup/OkButton/Label'; it has no children"}},
      {"dropdown Canvas/Drive \"Gear 99\"", {"has no entry \"Gear 99\"", "\"Gear 0\", \"Gear 1\""}},
      {"dropdown Canvas/Drive 12", {"has no entry 12", "11 \"Gear 11\""}},
      {"slider Canvas/Clutch 3", {"'Canvas/Clutch' has no Slider", "it has RectTransform, Image, Toggle"}},
      {"print Canvas/Volume colour", {"has no property 'colour'", "color", "value"}},
      {"expect Canvas/Volume value -20", {"expected 'Canvas/Volume' value to be \"-20\", it is \"-40\""}},
      {"waitfor Canvas/Nowhere timeout 0.1", {"after 0.1 s: no 'Nowhere' under 'Canvas'"}},
      {"hold Canvas/Pedal soon", {"expected a number for SECONDS, got 'soon'"}},
      {"wiggle Canvas", {"unknown command 'wiggle'", "commands: tap"}},
      {"\n\ntype Canvas/Name \"unclosed", {"test: line 3: the quote is not closed"}},
      {"tap Car", {"'Car' is not a UI element"}},
  };
  // The cases share one screen, so a failed command must leave it as it was: the volume case, for
  // example, still expects the starting value of -40.
  for (const Case& c : cases) {
    const RunResult r = Run(c.script);
    ASSERT_FALSE(r) << c.script;
    for (const char* m : c.mentions) EXPECT_NE(r.error.find(m), std::string::npos) << r.error << "\n  lacks: " << m;
  }
  // Empty lines count, so the reported number matches the line in the script's text.
  EXPECT_EQ(Run("echo a\n\nexpect Car active false").line, 3);
}

TEST_F(ScenarioRunnerTest, UnreachableElementsSayWhy) {
  // Centred on the OK button and larger than it, 300 x 120 against 200 x 80. It is also created
  // after the popup, so it lies on top and leaves no free spot to tap.
  GameObject* cover = Element("Cover", canvas, Vec2(300, 120), Vec2(0, 150));
  cover->AddComponent<Image>();
  struct Case {
    const char* what;
    std::function<void()> setup;
    const char* mention;
  };
  // The order matters: each setup works on the state the previous one left, first removing the old
  // obstacle and then adding its own, so that the error can name just one cause.
  const std::vector<Case> cases = {
      {"covered", [] {}, "'Canvas/Cover' is on top of it"},
      {"fade group lets touches through",
       [&] {
         cover->SetActive(false);
         popupGroup->blocksRaycasts = false;
       },
       "a fade group above it lets touches through"},
      {"hidden",
       [&] {
         // Touches are blocked again first, so the fade group is no longer a reason and the
         // inactive popup must be the one reported.
         popupGroup->blocksRaycasts = true;
         popupGroup->GetGameObject().SetActive(false);
       },
       "is hidden: 'Canvas/Popup' is inactive"},
  };
  for (const Case& c : cases) {
    c.setup();
    const RunResult r = Run("tap Canvas/Popup/OkButton");
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error.find(c.mention), std::string::npos) << c.what << ": " << r.error;
  }
  EXPECT_EQ(okClicks, 0);
}

TEST_F(ScenarioRunnerTest, CppStepsAndScriptFiles) {
  // Steps called from C++ report failure by throwing a ScriptError, as the Find below shows, while
  // RunText and RunFile return it in their result.
  runner.Tap("Canvas/Popup/OkButton");
  runner.WaitFrames(3);
  runner.SelectOption("Canvas/Drive", "Gear 4");
  EXPECT_EQ(runner.Property("Canvas/Drive", "value"), "4");
  EXPECT_THROW(runner.Find("Canvas/Missing"), mq::script::ScriptError);
  EXPECT_EQ(okClicks, 1);

  const auto path = std::filesystem::temp_directory_path() / "mq_runner_test.mqs";
  {
    // The inner block closes the stream, so the text is on disk before the runner opens the file.
    std::ofstream f(path);
    f << "toggle Canvas/Clutch on\nprint Canvas/Clutch on\n";
  }
  const RunResult ok = runner.RunFile(path);
  // Removed before the assertion, so a failure leaves nothing behind, and the second RunFile meets
  // a path that no longer exists.
  std::filesystem::remove(path);
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_NE(out.str().find("Canvas/Clutch on: true"), std::string::npos);
  const RunResult missing = runner.RunFile(path);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("no such file"), std::string::npos);
}

TEST_F(ScenarioRunnerTest, StoredPreferencesAndGameCommands) {
  const auto file = std::filesystem::temp_directory_path() / "mq_runner_prefs_test.db";
  // A file left by an interrupted run would bring old values into the test.
  std::filesystem::remove(file);
  Prefs::SetPath(file);
  Prefs::SetInt("Agreed", 1);
  Prefs::SetString("Password", "p4ss");
  Prefs::SetFloat("Volume", 0.5f);
  Prefs::Save();
  runner.AddCommand("double", "double N", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    // The arguments come without the command's own name, so "double 21" gives one. An error thrown
    // here ends up in the result of Run like that of a built-in command.
    if (args.size() != 1) throw mq::script::ScriptError("usage: double N");
    r.Out() << std::stoi(args[0]) * 2 << "\n";
  });
  const RunResult r = Run("pref Agreed\npref Password\npref Volume\npref Missing\ndouble 21");
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(out.str(), "pref Agreed: 1\npref Password: p4ss\npref Volume: 0.5\npref Missing: (none)\n42\n");
  EXPECT_NE(Run("double").error.find("usage: double N"), std::string::npos);
  EXPECT_NE(Run("triple 2").error.find("double N"), std::string::npos) << "game commands are listed";
  // The store is closed before its file is deleted.
  Prefs::Close();
  std::filesystem::remove(file);
}

TEST_F(ScenarioRunnerTest, SeveralFingersStayDownUntilReleased) {
  runner.Press("Canvas/Pedal", 0.5f);
  runner.Press("Canvas/Steer");
  runner.WaitFrames(10);
  ASSERT_EQ(events.ActivePointers().size(), 2u);
  EXPECT_FLOAT_EQ(pedalRecorder->pressure, 0.5f);
  // Pressing an element that is already held changes the pressure of its finger and adds no second
  // one.
  runner.Press("Canvas/Pedal", 0.75f);  // harder
  bool sawPressure = false;
  // The recorder keeps the pressure of the first press, so the new one is read from the live
  // pointers. 0.75 has an exact float value, so == is enough.
  for (const PointerEventData* p : events.ActivePointers()) sawPressure |= p->pressure == 0.75f;
  EXPECT_TRUE(sawPressure);
  runner.Release("Canvas/Pedal");
  EXPECT_EQ(events.ActivePointers().size(), 1u);
  // Ten frames of waiting, and three for the press on Steer, the harder press and the release.
  // Counting from the first press also shows that the harder one sent no new pointer-down.
  EXPECT_EQ(pedalRecorder->upFrame - pedalRecorder->downFrame, 13);
  EXPECT_EQ(steerRecorder->upFrame, -1);
  try {
    runner.Release("Canvas/Pedal");
    // Reached only if the second release does not throw.
    ADD_FAILURE() << "released twice";
  } catch (const mq::script::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("is not pressed; pressed: Canvas/Steer"), std::string::npos) << e.what();
  }
  // Steer was pressed from C++ and is released by a script: the runner remembers its fingers
  // between calls. The pedal is left pressed on purpose.
  ASSERT_TRUE(Run("release Canvas/Steer\npress Canvas/Pedal\nwait 5"));
  EXPECT_TRUE(events.ActivePointers().empty()) << "a script lifts its fingers when it ends";
  // The new press moved `downFrame` past the earlier release, so this holds only if the finger was
  // lifted again.
  EXPECT_GT(pedalRecorder->upFrame, pedalRecorder->downFrame);
}

TEST_F(ScenarioRunnerTest, AControlDestroyedByItsOwnGestureIsReported) {
  GameObject* once = Element("Once", canvas, Vec2(80, 80), Vec2(-200, -250));
  once->AddComponent<Image>();
  // The listener runs in the middle of the runner's own step, which then must not use the toggle
  // again, not even to check its state.
  once->AddComponent<Toggle>()->onValueChanged.AddListener([once](bool) { Destroy(once); });
  const RunResult r = Run("toggle Canvas/Once on");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error.find("'Canvas/Once' is gone: it was destroyed during the step"), std::string::npos) << r.error;
}

TEST_F(ScenarioRunnerTest, ScrollingDragsTheViewNotTheSlidersInIt) {
  std::vector<Slider*> sliders;
  for (Transform* row : RectOf(*GameObject::Find("Canvas/List"))->GetTransform().Find("Viewport/Content")->Children()) {
    GameObject* go = GameObject::Create("Slider", row);
    // Covers the right half of its row at full height, so a drag begun there would move the slider
    // and not the list.
    go->AddComponent<RectTransform>()->Set(Vec2(0.5f, 0.0f), Vec2(1.0f, 1.0f), Vec2(0.5f), Vec2(0.0f));
    go->AddComponent<Image>();
    sliders.push_back(go->AddComponent<Slider>());
  }
  // Goes to one end and then back to the middle, so the list is dragged in both directions across
  // the sliders.
  const RunResult r = Run("scroll Canvas/List 0\nscroll Canvas/List 0.5");
  ASSERT_TRUE(r) << r.error;
  EXPECT_NEAR(listScroll->VerticalNormalizedPosition(), 0.5f, 0.002f);
  for (Slider* s : sliders) EXPECT_EQ(s->Value(), 0.0f);
}
