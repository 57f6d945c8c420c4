// The UI toolkit's screens drawn by the renderer: shapes, rounded corners, rotation, fades,
// clipping, rich text, pictures from cameras and fills, checked in the picture.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "platform/render/UiRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

#include <SDL.h>

using namespace mq;
using namespace mq::test;

namespace {

class UiDrawTest : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop by itself
    // before it builds a scene without a renderer.
    if (!render) return;
    Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
    cam->clearFlags = CameraClear::SolidColor;
    // Black behind the screens, so a bright channel in a sample comes from an element and
    // half-transparent white reads as 0.5.
    cam->backgroundColor = Color(0, 0, 0, 1);
    root = GameObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>();
  }

  // An element of `size` reference units centred on `anchor` (fractions of the canvas).
  GameObject* Element(GameObject* parent, Vec2 size, Vec2 anchor, Vec2 position = Vec2(0.0f)) {
    auto* go = GameObject::Create("Element", &parent->GetTransform());
    // Equal minimum and maximum anchors pin the element to one point, so `size` is its full size
    // and not an addition to a stretched one. The pivot in the middle centres it there.
    go->AddComponent<RectTransform>()->Set(anchor, anchor, Vec2(0.5f), size, position);
    return go;
  }
  Image* Panel(GameObject* go, Color color, float radius = 0.0f) {
    auto* image = go->AddComponent<Image>();
    image->color = color;
    image->cornerRadius = radius;
    return image;
  }
  // The picture's pixel at a point of an element's local space.
  Color AtLocal(const Bitmap& img, GameObject* go, Vec2 local) {
    // Goes through the element's own matrix, so a sample point follows its rotation and scale. The
    // layout is 1920 x 1080 in a 320 x 180 picture, which makes 6 units one pixel; keep sample
    // points several units away from edges.
    Vec4 s = RectOf(*go)->LocalToScreenMatrix() * Vec4(local, 0, 1);
    return img.GetPixel(static_cast<int>(s.x), img.height - 1 - static_cast<int>(s.y));
  }

  GameObject* root = nullptr;
};

TEST_F(UiDrawTest, PanelsRoundedCornersRotationAndFades) {
  GameObject* rounded = Element(root, {600, 600}, {0.2f, 0.5f});
  Panel(rounded, Color(1, 0, 0, 1), 200);
  GameObject* bar = Element(root, {900, 90}, {0.7f, 0.5f});
  Panel(bar, Color(0, 1, 0, 1));
  bar->GetTransform().SetLocalEulerAngles({0, 0, 45});
  GameObject* faded = Element(root, {300, 300}, {0.9f, 0.85f});
  faded->AddComponent<CanvasGroup>()->alpha = 0.5f;
  GameObject* inner = Element(faded, {300, 300}, {0.5f, 0.5f});
  Panel(inner, Color(1, 1, 1, 1));
  Bitmap img = Frame();

  EXPECT_GT(AtLocal(img, rounded, {0, 0}).r, 0.9f);
  // This point is 50 units inside the left edge, level with the middle, where the arcs of the
  // corners do not reach.
  EXPECT_GT(AtLocal(img, rounded, {-250, 0}).r, 0.9f) << "straight edges are filled";
  // The corner's arc has its centre at (-100, 100) and a radius of 200. The sample is 185 units
  // away from it on both axes, about 262 in all, so it lies outside the arc but inside the square.
  EXPECT_LT(AtLocal(img, rounded, {-285, 285}).r, 0.1f) << "the corner is rounded off";

  // Along the turned bar there is green; where the unturned bar would be, there is not.
  EXPECT_GT(AtLocal(img, bar, {350, 0}).g, 0.9f);
  Vec2 centre = RectOf(*bar)->ScreenCenter();
  // The bar is 150 x 15 pixels in the picture. Unturned it would reach 75 pixels to the right and
  // cover this point; turned by 45 degrees its axis passes about 39 pixels away, far more than its
  // half thickness of 7.5.
  Color off = img.GetPixel(static_cast<int>(centre.x + 55), img.height - 1 - static_cast<int>(centre.y));
  EXPECT_LT(off.g, 0.1f);

  // The fade group halves what is under it.
  EXPECT_NEAR(AtLocal(img, inner, {0, 0}).r, 0.5f, 0.06f);
  // The alpha is changed on the parent, which has no graphic of its own, so the white panel can
  // vanish only through the group.
  faded->GetComponent<CanvasGroup>()->alpha = 0.0f;
  img = Frame();
  EXPECT_LT(AtLocal(img, inner, {0, 0}).r, 0.05f);
}

TEST_F(UiDrawTest, ScrollViewportClipsItsContent) {
  GameObject* viewport = Element(root, {400, 400}, {0.5f, 0.5f});
  // The viewport gets a mask but no image, so it adds nothing to the item count checked below.
  viewport->AddComponent<RectMask2D>();
  GameObject* content = Element(viewport, {1400, 200}, {0.5f, 0.5f});
  Panel(content, Color(0, 0, 1, 1));
  Bitmap img = Frame();
  EXPECT_GT(AtLocal(img, content, {0, 0}).b, 0.9f);
  // The viewport ends 200 units from its centre and the content 700, so 180 is inside both while
  // 300 is on the content but clipped.
  EXPECT_GT(AtLocal(img, content, {180, 0}).b, 0.9f);
  EXPECT_LT(AtLocal(img, content, {300, 0}).b, 0.1f) << "outside the viewport";
  EXPECT_LT(AtLocal(img, content, {-300, 0}).b, 0.1f);
  // A long list: entries scrolled out of the viewport cost nothing to draw.
  const int before = render->UiStats().drawn;
  for (int i = 0; i < 40; ++i) Panel(Element(viewport, {300, 80}, {0.5f, 1.0f}, {0, -50.0f - i * 100.0f}), Color(1, 0, 0, 1));
  // The picture is not needed, but the frame must run for UiStats to describe the longer list.
  Frame();
  // The 40 entries plus the blue content: clipped elements still count as items, and `drawn` is
  // what has to stay low.
  EXPECT_EQ(render->UiStats().items, 41);
  // Entries hang from the viewport's top edge, 100 units apart and 80 tall. Entry 3 spans 310 to
  // 390 units down and fits in the 400; entry 4 starts at 410. Four are visible, and the limit
  // leaves room for one more.
  EXPECT_LE(render->UiStats().drawn, before + 5) << "only the entries inside the viewport";
}

TEST_F(UiDrawTest, RichTextShowsItsColoursInTheFont) {
  GameObject* label = Element(root, {1200, 300}, {0.5f, 0.5f});
  auto* text = label->AddComponent<Text>();
  text->text = "<color=#00FF00>GO</color> <b>GO</b>";
  text->fontSize = 200;
  text->color = Color(1, 1, 1, 1);
  text->alignment = TextAnchor::MiddleCenter;
  Bitmap img = Frame();
  Rect box = RectOf(*label)->ScreenBounds();
  int green = 0, white = 0;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
      Color c = img.GetPixel(x, img.height - 1 - y);
      // Smoothed edges of the white word are grey, with equal red and green, so they can never
      // pass as green here.
      if (c.g > 0.6f && c.r < 0.3f) ++green;
      if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++white;
    }
  EXPECT_GT(green, 40);
  EXPECT_GT(white, 40);
  // The tags themselves are not drawn: the green word is the left one.
  int greenLeft = 0;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.Center().x); ++x) {
      Color c = img.GetPixel(x, img.height - 1 - y);
      if (c.g > 0.6f && c.r < 0.3f) ++greenLeft;
    }
  // The line is centred and the bold word is the second, so the green one ends left of the middle.
  // Tag characters drawn as text would shift the words or put green pixels in the right half.
  EXPECT_EQ(greenLeft, green);
}

TEST_F(UiDrawTest, RawImageShowsACameraPicture) {
  auto* mapGo = GameObject::Create("MapCamera");
  mapGo->GetTransform().SetPosition({0, 50, 20});
  // Looking straight down from z = 20 puts z = 20 on the picture's middle line. The marker spans z
  // 20 to 24, so it begins there and goes up, leaving the lower half to the blue background.
  mapGo->GetTransform().SetEulerAngles({90, 0, 0});
  auto* map = mapGo->AddComponent<Camera>();
  map->orthographic = true;
  map->orthographicSize = 4;
  map->clearFlags = CameraClear::SolidColor;
  map->backgroundColor = Color(0, 0, 1, 1);
  // With a target texture this camera draws there and not into the window, which stays with the
  // main camera.
  map->targetTexture = RenderTexture::Create(64, 64);
  // A green box on the upper half of the map's view (north is up).
  MakeBox("Marker", {0, 0, 22}, Vec3(8, 1, 4), Color(0, 1, 0, 1), ShadingModel::Unlit);
  GameObject* panel = Element(root, {600, 600}, {0.5f, 0.5f});
  panel->AddComponent<RawImage>()->texture = map->targetTexture;
  // A single frame has to be enough: the map must be rendered into its texture before the panel
  // showing it is drawn.
  Bitmap img = Frame();
  Color top = AtLocal(img, panel, {0, 150}), bottom = AtLocal(img, panel, {0, -150});
  // A flipped picture would swap the two samples, giving blue at the top and green below.
  EXPECT_GT(top.g, 0.8f) << "the picture is upright";
  EXPECT_LT(top.b, 0.2f);
  EXPECT_GT(bottom.b, 0.8f);
}

TEST_F(UiDrawTest, FillsShowTheirAmount) {
  // Each case names one point that must be painted and one that must not. Radial example: origin 2
  // is the top, so a clockwise quarter fills the upper right and the reverse the upper left.
  // Origin 0 is the bottom, and three quarters clockwise from there pass left, top and right,
  // leaving the lower right empty. Vertical with origin 1 fills from the top: 0.25 of 600 reaches
  // down to y = 150.
  struct Case {
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    Vec2 filled, empty;  // local points (the element is 600 x 600)
    float radius = 0.0f;
  } cases[] = {
      {FillMethod::Horizontal, 0, true, 0.5f, {-150, 0}, {150, 0}},
      {FillMethod::Vertical, 1, true, 0.25f, {0, 250}, {0, 0}},
      {FillMethod::Radial360, 2, true, 0.25f, {150, 150}, {-150, 150}},
      {FillMethod::Radial360, 2, false, 0.25f, {-150, 150}, {150, 150}},
      {FillMethod::Radial360, 0, true, 0.75f, {-150, 150}, {150, -150}},
      // A round image fills as a disc: its square corners stay empty.
      {FillMethod::Radial360, 2, true, 0.78f, {-150, -150}, {-285, -285}, 300.0f},
      {FillMethod::Horizontal, 0, true, 0.5f, {-150, 0}, {-285, 285}, 300.0f},
  };
  GameObject* go = Element(root, {600, 600}, {0.5f, 0.5f});
  Image* image = Panel(go, Color(1, 1, 0, 1));
  image->type = ImageType::Filled;
  for (const Case& c : cases) {
    // One image serves all the cases, so each pass sets every fill field again, the radius
    // included; a value left out would leak from the case before.
    image->fillMethod = c.method;
    image->fillOrigin = c.origin;
    image->fillClockwise = c.clockwise;
    image->fillAmount = c.amount;
    image->cornerRadius = c.radius;
    Bitmap img = Frame();
    SCOPED_TRACE(::testing::Message() << "method " << static_cast<int>(c.method) << " origin " << c.origin);
    EXPECT_GT(AtLocal(img, go, c.filled).r, 0.9f);
    EXPECT_LT(AtLocal(img, go, c.empty).r, 0.1f);
  }
}

TEST_F(UiDrawTest, FieldBeingEditedShowsACaretAfterItsText) {
  // Lives inside the test body, so it is gone before the fixture's engine is destroyed.
  EventSystem events(engine);
  GameObject* fieldGo = Element(root, {1200, 200}, {0.5f, 0.5f});
  // Black, so that only letters and the caret pass the brightness test in `columns`.
  Panel(fieldGo, Color(0, 0, 0, 1));
  GameObject* labelGo = Element(fieldGo, {1200, 200}, {0.5f, 0.5f});
  auto* label = labelGo->AddComponent<Text>();
  label->fontSize = 150;
  label->color = Color(1, 1, 1, 1);
  // Left alignment keeps the start of the text in place, so the last lit column moves only when
  // letters or the caret are added at the end.
  label->alignment = TextAnchor::MiddleLeft;
  auto* field = fieldGo->AddComponent<InputField>();
  field->textComponent = label;
  field->SetText("II");
  // Columns with any bright pixel, left to right.
  auto columns = [&](const Bitmap& img) {
    std::vector<int> out;
    Rect box = RectOf(*labelGo)->ScreenBounds();
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
      bool lit = false;
      for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
        lit = lit || Luma(img.GetPixel(x, img.height - 1 - y)) > 0.5f;
      if (lit) out.push_back(x);
    }
    return out;
  };
  std::vector<int> idle = columns(Frame());
  ASSERT_FALSE(idle.empty());
  field->ActivateInputField();
  std::vector<int> editing = columns(Frame());
  ASSERT_FALSE(editing.empty());
  EXPECT_GT(editing.back(), idle.back()) << "a caret after the last letter";
  // Hands the letter straight to the field, without a window event or the event system's choice of
  // a focused control.
  field->OnTextInput("I");
  std::vector<int> typed = columns(Frame());
  EXPECT_GT(typed.back(), editing.back()) << "the caret moves on with the text";
  field->DeactivateInputField();
  std::vector<int> done = columns(Frame());
  // Compared with `typed` and not `idle`, since the text is now one letter longer than it was at
  // the start.
  EXPECT_LT(done.back(), typed.back()) << "no caret once the edit ends";
}

TEST_F(UiDrawTest, OpenDropdownListIsDrawnOverLaterElements) {
  GameObject* ddGo = Element(root, {500, 80}, {0.3f, 0.8f});
  Panel(ddGo, Color(0.2f, 0.2f, 0.2f, 1));
  auto* dd = ddGo->AddComponent<Dropdown>();
  dd->listColor = Color(0, 0, 1, 1);
  dd->AddOptions(std::vector<std::string>{"One", "Two", "Three", "Four"});
  // A later sibling under where the list opens would normally be drawn over it.
  GameObject* later = Element(root, {500, 300}, {0.3f, 0.8f}, {0, -200});
  Panel(later, Color(1, 0, 0, 1));
  Bitmap closed = Frame();
  // Proves that the sample point shows the later element while the list is closed; otherwise the
  // check after opening would say nothing about drawing order. The point is 150 units below the
  // dropdown's centre, 110 below its lower edge.
  EXPECT_GT(AtLocal(closed, later, {0, 50}).r, 0.9f);
  dd->Show();
  ASSERT_TRUE(dd->IsExpanded());
  for (int i = 0; i < 12; ++i) engine.Frame(1.0f / 60.0f);  // entries fade to their resting tint
  Bitmap open = Frame();
  Color c = AtLocal(open, later, {0, 50});
  EXPECT_LT(c.r, 0.2f) << "the list covers it";
  EXPECT_GT(c.b, 0.5f);
}

TEST_F(UiDrawTest, WorldSpaceCanvasAppearsWhereTheMainCameraSeesIt) {
  // A name tag: a 2 m wide canvas at the origin, seen by the main camera from 5 m.
  auto* tag = GameObject::Create("NameTag");
  // 200 units stand for 2 m here, so the tag covers x from 0 to 2 once it is placed at x = 1, and
  // the sample at x = -1 falls beside it.
  tag->AddComponent<RectTransform>()->sizeDelta = Vec2(200, 100);
  tag->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
  tag->layer = 7;
  tag->GetTransform().SetPosition({1.0f, 0.5f, 0.0f});
  GameObject* plate = Element(tag, {200, 100}, {0.5f, 0.5f});
  Panel(plate, Color(1, 0, 1, 1));
  // Found through the "MainCamera" tag that MakeCamera sets.
  Camera* cam = Camera::Main();
  ASSERT_NE(cam, nullptr);
  Bitmap img = Frame();
  Color on = At(img, *cam, {1.0f, 0.5f, 0.0f}), beside = At(img, *cam, {-1.0f, 0.5f, 0.0f});
  EXPECT_GT(on.r, 0.9f);
  EXPECT_GT(on.b, 0.9f);
  EXPECT_LT(beside.r, 0.1f);
  // Its size follows the distance: 2 m across at 5 m with a 60 degree view.
  int wide = 0;
  Vec3 centre = cam->WorldToScreenPoint({1.0f, 0.5f, 0.0f});
  for (int x = 0; x < img.width; ++x)
    if (img.GetPixel(x, img.height - 1 - static_cast<int>(centre.y)).b > 0.5f) ++wide;
  // At 5 m the view is 2 * 5 * tan(30°) = 5.77 m high, so 2 m take 2 / 5.77 * 180, about 62
  // pixels.
  const float expected = 2.0f / (2.0f * 5.0f * std::tan(glm::radians(30.0f))) * img.height;
  EXPECT_NEAR(wide, expected, 3.0f);
  cam->cullingMask = ~Layers::Mask(7);
  img = Frame();
  EXPECT_LT(At(img, *cam, {1.0f, 0.5f, 0.0f}).r, 0.1f) << "hidden from a camera that leaves out its layer";
  cam->cullingMask = Layers::kAll;
  // The camera keeps looking towards +Z, so from z = 5 the tag at z = 0 is at its back.
  cam->GetTransform().SetPosition({0, 0, 5});  // now the tag is behind the camera
  img = Frame();
  int lit = 0;
  // The whole picture is searched, because a tag wrongly projected from behind could turn up
  // anywhere, and At rejects points behind the camera.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) lit += img.GetPixel(x, y).b > 0.5f;
  EXPECT_EQ(lit, 0);
  // Screens are drawn over name tags, whatever order their canvases came in.
  cam->GetTransform().SetPosition({0, 0, -5});
  // Fills the whole canvas. That canvas was created before the tag's, so drawing by creation order
  // would leave the tag on top.
  GameObject* hud = Element(root, {1920, 1080}, {0.5f, 0.5f});
  Panel(hud, Color(0, 1, 0, 1));
  img = Frame();
  Color covered = At(img, *cam, {1.0f, 0.5f, 0.0f});
  EXPECT_GT(covered.g, 0.9f);
  EXPECT_LT(covered.r, 0.1f);
}

TEST(TextMeasure, TextsMeasureThemselvesInTheBakedFonts) {
  // Gives Text its measuring function without a window or renderer, so this test also runs where
  // the pixel tests are skipped. It must come before the first PreferredSize.
  InstallTextMeasure();
  Engine engine;
  auto* go = GameObject::Create("Label");
  auto* text = go->AddComponent<Text>();
  text->fontSize = 40;
  text->text = "iiii";
  const Vec2 narrow = text->PreferredSize();
  text->text = "MMMM";
  const Vec2 wide = text->PreferredSize();
  EXPECT_GT(wide.x, narrow.x * 2.0f) << "a proportional font";
  EXPECT_NEAR(wide.y, 40.0f, 1.0f);
  text->text = "<b>MMMM</b>";
  EXPECT_GT(text->PreferredSize().x, wide.x) << "bold is wider";
  text->text = "one two three four five six";
  const Vec2 line = text->PreferredSize();
  const Vec2 wrapped = text->PreferredSize(line.x / 2.5f);
  // Two lines can hold at most 2 / 2.5 = 0.8 of the text's length, so it needs three or more, at
  // 40 units each.
  EXPECT_GE(wrapped.y, 3 * 40.0f - 1.0f);
  EXPECT_LE(wrapped.x, line.x / 2.5f + 0.5f);
}

TEST_F(UiDrawTest, WindowClicksAndTouchesReachTheButtonsUnderThem) {
  EventSystem events(engine);
  GameObject* go = Element(root, {400, 200}, {0.75f, 0.25f});
  Panel(go, Color(1, 1, 1, 1));
  int clicks = 0;
  go->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  // The canvas needs a raycaster for pointers to find the button's image.
  root->AddComponent<GraphicRaycaster>();
  Frame();
  // The button's centre in window coordinates (top-left origin; the window is the screen here).
  const Vec2 c = RectOf(*go)->ScreenCenter();
  // Each event gets a frame of its own, so the press is handled before the release is queued.
  auto mouse = [&](Uint32 type, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(at.x);
    // Turns y over for SDL: the button's centre is at (240, 45) on the screen, which is y = 135 in
    // the window.
    e.button.y = static_cast<Sint32>(kH - at.y);
    SDL_PushEvent(&e);
    engine.Frame(1.0f / 60.0f);
  };
  mouse(SDL_MOUSEBUTTONDOWN, c);
  mouse(SDL_MOUSEBUTTONUP, c);
  engine.Frame(1.0f / 60.0f);
  EXPECT_EQ(clicks, 1);
  mouse(SDL_MOUSEBUTTONDOWN, {20, 20});  // elsewhere
  mouse(SDL_MOUSEBUTTONUP, {20, 20});
  engine.Frame(1.0f / 60.0f);
  EXPECT_EQ(clicks, 1);
  // A finger: SDL gives 0..1 of the window from its top-left corner.
  auto finger = [&](Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 3;
    e.tfinger.x = c.x / kW;
    e.tfinger.y = 1.0f - c.y / kH;
    e.tfinger.pressure = 1.0f;
    SDL_PushEvent(&e);
    engine.Frame(1.0f / 60.0f);
  };
  finger(SDL_FINGERDOWN);
  finger(SDL_FINGERUP);
  engine.Frame(1.0f / 60.0f);
  // One click from the mouse and one from the finger; a tap also counted as a mouse click would
  // make it 3.
  EXPECT_EQ(clicks, 2);
}

}  // namespace
