// Event delivery: the order of pointer and drag events, who gets the click, and touches that
// come from the input layer.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/input/Input.h"

using namespace mq;
using mq::test::UiFixture;

namespace {
// Handles both pointer and drag events, so it can be the pressed, clicked and dragged object at
// once. The field out must be set before the first event, since Add uses it unchecked.
struct EventLog : Component,
             IPointerDownHandler,
             IPointerUpHandler,
             IPointerClickHandler,
             IBeginDragHandler,
             IDragHandler,
             IEndDragHandler {
  std::vector<std::string>* out = nullptr;
  std::string name;
  void Add(const char* what) { out->push_back(name + "." + what); }
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData&) override { Add("click"); }
  void OnBeginDrag(PointerEventData&) override { Add("begin"); }
  void OnDrag(PointerEventData&) override { Add("drag"); }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
};
// Takes presses but no drags, so a drag that starts on it goes to an ancestor. Its click has a
// text of its own to tell it from the one ClickOnly writes.
struct Pressable : Component, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
  std::vector<std::string>* out = nullptr;
  void OnPointerDown(PointerEventData&) override { out->push_back("button.down"); }
  void OnPointerUp(PointerEventData&) override { out->push_back("button.up"); }
  void OnPointerClick(PointerEventData&) override { out->push_back("button.press-click"); }
};
// Has no down handler, so a press on its object is passed up to the list while the click would
// still belong here.
struct ClickOnly : Component, IPointerClickHandler {
  std::vector<std::string>* out = nullptr;
  void OnPointerClick(PointerEventData&) override { out->push_back("button.click"); }
};
}  // namespace

class EventsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Input state is static and outlives a test, so it is reset both before and after.
    Input::Reset();
    GameObject* list = Element("List", nullptr, Vec2(600, 600));
    list->AddComponent<Image>();
    auto* l = list->AddComponent<EventLog>();
    l->out = &log;
    l->name = "list";
    GameObject* button = Element("Button", list, Vec2(200, 100));
    button->AddComponent<Image>();
    button->AddComponent<ClickOnly>()->out = &log;
  }
  void TearDown() override {
    Input::Reset();
    UiFixture::TearDown();
  }
  std::vector<std::string> log;
};

TEST_F(EventsTest, PressDragAndClickDelivery) {
  struct Case {
    const char* what;
    std::vector<Vec2> path;  // down at the first point, moves, up at the last
    bool cancel;
    std::vector<std::string> expect;
  };
  // A click needs the same object to own the press and the click. On the button they differ, the
  // list taking the down and the button the click, so neither is clicked. A wobble of about 6
  // stays below the drag threshold, 30 exceeds it. A drag released over the list still clicks it,
  // while 800 lies outside its half width of 300.
  const std::vector<Case> cases = {
      {"tap on the button: the list has the down handler, the button the click", {{0, 0}, {0, 0}}, false,
       {"list.down", "list.up"}},
      {"tap beside the button", {{0, 200}, {0, 200}}, false, {"list.down", "list.up", "list.click"}},
      {"small wobble stays a tap", {{0, 200}, {5, 203}, {0, 200}}, false, {"list.down", "list.up", "list.click"}},
      {"drag past the threshold", {{0, 200}, {0, 230}, {0, 260}}, false,
       {"list.down", "list.begin", "list.drag", "list.drag", "list.up", "list.click", "list.end"}},
      {"released elsewhere: no click", {{0, 200}, {800, 200}}, false,
       {"list.down", "list.begin", "list.drag", "list.up", "list.end"}},
      {"cancelled", {{0, 200}, {0, 200}}, true, {"list.down", "list.up"}},
  };
  for (const Case& c : cases) {
    log.clear();
    events.PointerDown(0, At(c.path.front()));
    // Stops before the last point, because PointerUp carries that one. A release at a new place
    // counts as a move first, which is where the last drag entry comes from.
    for (std::size_t i = 1; i + 1 < c.path.size(); ++i) events.PointerMove(0, At(c.path[i]));
    if (c.cancel)
      events.PointerCancel(0);
    else
      events.PointerUp(0, At(c.path.back()));
    EXPECT_EQ(log, c.expect) << c.what;
  }
}

TEST_F(EventsTest, ButtonUnderADragHandlerLosesThePressToTheDrag) {
  // The button's object also takes downs, so it is the pressed object; the list drags.
  GameObject* button = GameObject::Find("Canvas/List/Button");
  button->AddComponent<Pressable>()->out = &log;
  events.PointerDown(0, At(Vec2(0, 0)));
  events.PointerMove(0, At(Vec2(0, 40)));
  events.PointerUp(0, At(Vec2(0, 0)));
  // When the drag begins the button gets its up early and loses the press, so the release sends it
  // nothing more. The second drag comes from the release at a new position.
  EXPECT_EQ(log, (std::vector<std::string>{"button.down", "list.begin", "button.up", "list.drag", "list.drag", "list.end"}))
      << "no click for the button once the drag took its press";
}

TEST_F(EventsTest, TouchesFromTheInputLayerArriveOnTheNextFrame) {
  events.readInput = true;
  // BeginFrame has to run first, so that the touches injected since the last frame are there when
  // the event system reads them.
  auto frame = [&] {
    Input::BeginFrame(1.0f / 60.0f);  // what the window's system does at the start of a frame
    Frame();
  };
  // Begin and end are both queued before any frame runs. The log is read after two frames, by
  // which time the whole tap must have come through.
  Input::InjectTouchBegin(7, At(Vec2(0, 200)), 0.5f, 1.0f);
  Input::InjectTouchEnd(7);  // a tap quicker than a frame is not lost
  frame();
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"list.down", "list.up", "list.click"}));
  log.clear();
  Input::InjectTouchBegin(8, At(Vec2(0, 200)));
  frame();
  Input::InjectTouchMove(8, At(Vec2(0, 260)));
  frame();
  // The quick tap's pointer must be gone by now. The id is taken from the active pointer, so the
  // test does not assume that it equals the touch's number 8.
  ASSERT_EQ(events.ActivePointers().size(), 1u);
  EXPECT_TRUE(events.IsPointerOverGameObject(events.ActivePointers().front()->pointerId));
  Input::InjectTouchEnd(8);
  frame();
  frame();
  // The touch ends where it last moved to, so there is only one drag entry.
  EXPECT_EQ(log, (std::vector<std::string>{"list.down", "list.begin", "list.drag", "list.up", "list.click", "list.end"}));
  EXPECT_TRUE(events.ActivePointers().empty());
}
