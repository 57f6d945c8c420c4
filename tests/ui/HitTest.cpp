// Layout on the canvas, hit testing in drawing order, and colour mark-up.
#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/ScrollRect.h"

using namespace mq;
using mq::test::UiFixture;

// Checks the canvas's layout maths, which element a screen point hits, how colour tags split text,
// and where layout groups put their entries. The tests are tables of cases whose expected values
// were worked out by hand from the sizes given. The fixture supplies a 1920 x 1080 screen, a
// canvas and an event system; hit points are measured from the canvas centre and turned into
// screen points by At. The hit-test cases share one scene and change it as they go, so their order
// matters.
class HitTest : public UiFixture {
 protected:
  // A miss comes back as null and is reported as "-", so one string comparison covers hits and
  // misses; no element here may take that name.
  std::string TopAt(Vec2 fromCentre) {
    GameObject* top = events.RaycastTop(At(fromCentre));
    return top ? top->Name() : "-";
  }
};

TEST_F(HitTest, CanvasScalesTheReferenceLayoutToTheScreen) {
  struct Case {
    Vec2 screen;
    float scale;
    Vec2 size;
  };
  // The scale is the smaller of width / 1920 and height / 1080, and the canvas size is the screen
  // divided by it. For 960 x 1080 that is min(0.5, 1) = 0.5, giving 1920 x 2160, so the reference
  // area fits in each case.
  const Case cases[] = {
      {{1920, 1080}, 1.0f, {1920, 1080}},
      {{1280, 720}, 2.0f / 3.0f, {1920, 1080}},
      {{2400, 1080}, 1.0f, {2400, 1080}},  // wider screen: the canvas grows sideways
      {{1920, 1440}, 1.0f, {1920, 1440}},  // taller: it grows upward
      {{960, 1080}, 0.5f, {1920, 2160}},
  };
  GameObject* corner = Element("Corner", nullptr, Vec2(100, 100));
  // Anchors and pivot all at (1, 1) pin the element's own top-right corner to the canvas's, so its
  // bounds must end exactly where the screen does at each size.
  RectOf(*corner)->Set(Vec2(1.0f), Vec2(1.0f), Vec2(1.0f), Vec2(100, 100));  // top-right corner
  for (const Case& c : cases) {
    // The canvas is read straight after the override with no frame in between, so its scale and
    // size must follow the screen at once.
    UiScreen::SetSizeOverride(c.screen);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), c.scale) << c.screen.x << "x" << c.screen.y;
    EXPECT_FLOAT_EQ(canvas->Size().x, c.size.x);
    EXPECT_FLOAT_EQ(canvas->Size().y, c.size.y);
    const Rect b = RectOf(*corner)->ScreenBounds();
    EXPECT_NEAR(b.Max().x, c.screen.x, 0.01f) << "anchored to the screen's corner";
    EXPECT_NEAR(b.Max().y, c.screen.y, 0.01f);
    EXPECT_NEAR(b.width, 100.0f * c.scale, 0.01f);
  }
}

TEST_F(HitTest, TopmostInDrawOrderWithGroupsMasksAndTransforms) {
  GameObject* panel = Element("Panel", nullptr, Vec2(800, 600));
  panel->AddComponent<Image>();
  Box("Back", panel, Vec2(400, 400));
  Box("Front", panel, Vec2(200, 200), Vec2(150.0f, 0.0f));  // later sibling: drawn over Back
  Image* ghost = Box("Ghost", panel, Vec2(100, 100), Vec2(-150.0f, 0.0f));
  // Ghost spans x -200 to -100, wholly over Back, so the touch at -150 finds Back only if Ghost is
  // skipped.
  ghost->raycastTarget = false;
  GameObject* faded = Element("Faded", panel, Vec2(100, 100), Vec2(0.0f, 250.0f));
  faded->AddComponent<Image>();
  auto* fadedGroup = faded->AddComponent<CanvasGroup>();
  GameObject* spun = Element("Spun", nullptr, Vec2(200, 200), Vec2(-600.0f, 0.0f));
  spun->AddComponent<Image>();
  // Turned by 45 degrees, the square reaches 100 * sqrt(2) = 141 along the axes. A point 135 above
  // the centre is now inside, while the offset (90, 90), inside the unrotated square, falls
  // outside.
  spun->GetTransform().SetLocalEulerAngles(Vec3(0.0f, 0.0f, 45.0f));
  GameObject* big = Element("Big", nullptr, Vec2(100, 100), Vec2(600.0f, 0.0f));
  big->AddComponent<Image>();
  // The half size grows from 50 to 100, so the offset (90, 90) hits and 110 to the side misses.
  big->GetTransform().localScale = Vec3(2.0f, 2.0f, 1.0f);
  GameObject* clip = Element("Clip", nullptr, Vec2(100, 100), Vec2(0.0f, -400.0f));
  // Clip spans 50 to each side of its centre and its child 150, so x = 120 is on the child but
  // outside the mask. Clip has no graphic and cannot be the hit itself.
  clip->AddComponent<RectMask2D>();
  Box("Clipped", clip, Vec2(300, 100));

  // Another canvas drawn over the first where they overlap.
  GameObject* over = GameObject::Create("Over");
  over->AddComponent<RectTransform>();
  // Popup covers (150, 50), a point also inside Front, so the two canvases compete there and the
  // higher sort order has to win.
  over->AddComponent<Canvas>()->sortOrder = 5;
  over->AddComponent<GraphicRaycaster>();
  Box("Popup", over, Vec2(50, 50), Vec2(150.0f, 50.0f));

  struct Case {
    const char* what;
    std::function<void()> setup;
    Vec2 point;
    const char* expect;
  };
  // Changes made by a setup last for the cases after it. The block flag is switched back on before
  // alpha and interactable are tested, and the second canvas loses its raycaster last because an
  // earlier case needs Popup to be hit.
  const std::vector<Case> cases = {
      {"sibling order", [] {}, {150, 0}, "Front"},
      {"under the front one", [] {}, {-50, 0}, "Back"},
      {"a graphic that is no target passes touches on", [] {}, {-150, 0}, "Back"},
      {"parent behind its children", [] {}, {0, 280}, "Faded"},
      {"canvas sort order", [] {}, {150, 50}, "Popup"},
      {"nothing", [] {}, {0, 450}, "-"},
      {"fade group that does not block", [&] { fadedGroup->blocksRaycasts = false; }, {0, 280}, "Panel"},
      {"transparent and non-interactable groups still block",
       [&] {
         fadedGroup->blocksRaycasts = true;
         fadedGroup->alpha = 0.0f;
         fadedGroup->interactable = false;
       },
       {0, 280}, "Faded"},
      {"inactive object", [&] { faded->SetActive(false); }, {0, 280}, "Panel"},
      {"rotated: inside the diamond", [] {}, {-600, 135}, "Spun"},
      {"rotated: the unrotated corner is outside", [] {}, {-510, 90}, "-"},
      {"scaled: twice the size", [] {}, {690, 90}, "Big"},
      {"scaled: beyond", [] {}, {710, 0}, "-"},
      {"clipped by a mask", [] {}, {120, -400}, "-"},
      {"inside the mask", [] {}, {30, -400}, "Clipped"},
      {"a canvas without raycaster takes nothing",
       [&] { over->GetComponent<GraphicRaycaster>()->SetEnabled(false); }, {150, 50}, "Front"},
  };
  for (const Case& c : cases) {
    c.setup();
    EXPECT_EQ(TopAt(c.point), c.expect) << c.what;
  }
}

TEST_F(HitTest, ColourMarkupSplitsIntoRuns) {
  const Color base(1, 1, 1, 1);
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, Color>> runs;
  };
  // Closing a tag returns to the colour around it, not to the base: in the nested case "d" is
  // green again after the blue "c". Eight digits carry alpha, so 80 gives 128 / 255. A closing tag
  // without an opening one stays as text.
  const std::vector<Case> cases = {
      {"plain", {{"plain", base}}},
      {"<color=#FF0000>red</color> rest", {{"red", Color(1, 0, 0, 1)}, {" rest", base}}},
      {"a<color=#00FF0080>b<color=#0000FF>c</color>d</color>e",
       {{"a", base}, {"b", Color(0, 1, 0, 128.0f / 255.0f)}, {"c", Color(0, 0, 1, 1)}, {"d", Color(0, 1, 0, 128.0f / 255.0f)}, {"e", base}}},
      {"<color=#GG>x</color>", {{"<color=#GG>x</color>", base}}},  // malformed stays as text
      {"x</color>", {{"x</color>", base}}},
  };
  for (const Case& c : cases) {
    const auto runs = ParseRichText(c.text, base, 36.0f);
    // This must stop the test on a mismatch, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].first) << c.text;
      // The tolerance is finer than one 8-bit colour step, 1 / 255 or about 0.004, so a channel
      // off by one still fails.
      EXPECT_NEAR(runs[i].color.r, c.runs[i].second.r, 1e-3f) << c.text;
      EXPECT_NEAR(runs[i].color.g, c.runs[i].second.g, 1e-3f) << c.text;
      EXPECT_NEAR(runs[i].color.b, c.runs[i].second.b, 1e-3f) << c.text;
      EXPECT_NEAR(runs[i].color.a, c.runs[i].second.a, 1e-3f) << c.text;
    }
  }
  EXPECT_EQ(StripRichText("<color=#FF0000>1</color>/<b>2</b>"), "1/2");
}

TEST_F(HitTest, LayoutGroupsPlaceEntriesAndSizeTheirContent) {
  struct Case {
    const char* what;
    std::function<void(GameObject&)> add;  // adds and configures the group, then lays out
    std::vector<Vec2> centres;             // of the first entries, from the content's top-left corner
    Vec2 contentSize;
  };
  // Centres have negative y because they are measured downwards from the top edge. In the vertical
  // case the second entry is at 5 + 50 + 10 + 25 = 90. The last grid sets no column count: two
  // 150-wide cells fit in 400, so five entries take three rows of 50.
  const std::vector<Case> cases = {
      {"vertical",
       [](GameObject& go) {
         auto* g = go.AddComponent<VerticalLayoutGroup>();
         g->spacing = 10.0f;
         g->paddingTop = 5.0f;
         g->LayoutNow();
       },
       {{200, -30}, {200, -90}}, {400, 5 + 5 * 50 + 4 * 10}},
      {"horizontal",
       [](GameObject& go) {
         auto* g = go.AddComponent<HorizontalLayoutGroup>();
         g->spacing = 10.0f;
         g->childWidth = 60.0f;
         g->LayoutNow();
       },
       {{30, -150}, {100, -150}}, {5 * 60 + 4 * 10, 300}},
      {"grid of three columns",
       [](GameObject& go) {
         auto* g = go.AddComponent<GridLayoutGroup>();
         g->cellSize = Vec2(100, 80);
         g->spacing = Vec2(20, 10);
         g->columns = 3;
         g->LayoutNow();
       },
       {{50, -40}, {170, -40}, {290, -40}, {50, -130}}, {400, 80 * 2 + 10}},
      {"grid fitting the width",
       [](GameObject& go) {
         auto* g = go.AddComponent<GridLayoutGroup>();
         g->cellSize = Vec2(150, 50);
         g->LayoutNow();
       },
       {{75, -25}, {225, -25}, {75, -75}}, {400, 150}},
  };
  for (const Case& c : cases) {
    GameObject* content = Element(c.what, nullptr, Vec2(400, 300));
    RectOf(*content)->pivot = Vec2(0.5f, 0.5f);
    std::vector<RectTransform*> entries;
    // The entries exist before the group is added, because each add function lays out at once and
    // its expected size counts all five.
    for (int i = 0; i < 5; ++i) entries.push_back(Element("E" + std::to_string(i), content, Vec2(80, 50))->GetComponent<RectTransform>());
    c.add(*content);
    EXPECT_EQ(RectOf(*content)->Size(), c.contentSize) << c.what;
    const Rect box = RectOf(*content)->GetRect();
    const Vec2 topLeft(box.x, box.Max().y);
    for (std::size_t i = 0; i < c.centres.size(); ++i) {
      // The position is synced first because the check reads the transform, not the rect's
      // anchored values.
      entries[i]->SyncPosition();
      const Vec3 p = entries[i]->GetTransform().localPosition;
      // The local position is that of the entry's pivot; adding the centre of its own rect gives
      // the middle whatever pivot the group has set.
      const Vec2 centre = Vec2(p.x, p.y) + entries[i]->GetRect().Center() - topLeft;
      EXPECT_NEAR(centre.x, c.centres[i].x, 0.01f) << c.what << " entry " << i;
      EXPECT_NEAR(centre.y, c.centres[i].y, 0.01f) << c.what << " entry " << i;
    }
    // The next case puts its content in the same place on the same canvas, so this one is switched
    // off first.
    content->SetActive(false);
  }
}
