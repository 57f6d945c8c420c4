// Renders known scenes through the real window and GL renderer (Mesa's software renderer under
// Xvfb in CI) and checks pixels, so a broken renderer fails the build.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <SDL.h>

#include "RenderFixture.h"
#include "platform/render/StaticBatching.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"

using namespace mq;

using namespace mq::test;

namespace {

TEST_F(PixelTest, LitCubeOnGroundUnderSky) {
  Camera* cam = MakeCamera({0, 3, -6}, {0, 0.5f, 0});
  MakeSun({0.3f, -1.0f, 0.5f});
  MakeGround();
  MakeBox("Red", {0, 0.5f, 0}, Vec3(1.0f), Color(0.85f, 0.1f, 0.1f, 1));
  Bitmap img = Frame();
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  EXPECT_EQ(render->RenderWidth(), kW);

  // The unit cube is centred at height 0.5, so this point is on the face at z -0.5 that looks
  // towards the camera.
  Color cube = At(img, *cam, {0, 0.6f, -0.5f});
  EXPECT_GT(cube.r, cube.g + 0.25f) << cube.r << " " << cube.g << " " << cube.b;
  EXPECT_GT(cube.r, cube.b + 0.25f);

  // Bitmap row 0 is the top of the picture, so row 2 is above the scene.
  Color sky = img.GetPixel(kW / 2, 2);
  EXPECT_GT(sky.b, sky.r) << "sky should be blue";
  EXPECT_GT(Luma(sky), 0.4f);

  Color ground = At(img, *cam, {-2.5f, 0, -1.0f});
  EXPECT_NEAR(ground.r, ground.g, 0.08f) << "ground is grey";
  EXPECT_GT(Luma(ground), 0.2f);
  // The cube's top faces the sun and is brighter than its shaded side face.
  Color top = At(img, *cam, {0, 1.0f, 0.0f});
  Color side = At(img, *cam, {0.0f, 0.5f, -0.5f});
  EXPECT_GT(Luma(top), Luma(side) * 0.9f);
}

TEST_F(PixelTest, SunCastsShadowOnGround) {
  Camera* cam = MakeCamera({0, 6, -8}, {0, 0, 0});
  MakeSun({1.0f, -1.0f, 0.0f});  // the sun shines towards +x
  MakeGround();
  // Centred at 1.5 with a height of 3, the pillar stands on the ground. Light falling at 45
  // degrees carries its top to x 3, so the point at x 1.5 is in the middle of the shadow and the
  // one at -1.5 is on the sunny side.
  MakeBox("Pillar", {0, 1.5f, 0}, Vec3(0.4f, 3.0f, 0.4f), Color(0.9f, 0.9f, 0.9f, 1));
  Bitmap img = Frame();
  Color shaded = At(img, *cam, {1.5f, 0, 0});
  Color lit = At(img, *cam, {-1.5f, 0, 0});
  EXPECT_LT(Luma(shaded), Luma(lit) * 0.8f) << "shaded " << Luma(shaded) << " lit " << Luma(lit);

  // Switching shadows off on the light removes it.
  Light::Sun()->shadows = false;
  img = Frame();
  // Both points must now match, which shows that the earlier difference came from the shadow and
  // not from their places on the ground.
  Color noShadow = At(img, *cam, {1.5f, 0, 0});
  EXPECT_NEAR(Luma(noShadow), Luma(At(img, *cam, {-1.5f, 0, 0})), 0.05f);
}

TEST_F(PixelTest, LayerMaskHidesObjectsFromOneCamera) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  MakeSun({0, -0.5f, 1});
  // Unlit, so white stays white whatever the sun does. With a side of 2, its near face is at z -1,
  // where the samples are taken.
  MeshRenderer* box = MakeBox("Hidden", {0, 0, 0}, Vec3(2.0f), Color(1, 1, 1, 1), ShadingModel::Unlit);
  box->GetGameObject().layer = 5;
  Bitmap img = Frame();
  EXPECT_GT(Luma(At(img, *cam, {0, 0, -1})), 0.9f);
  // The box stays active and enabled. Only this camera stops drawing layer 5, and its black
  // background shows instead.
  cam->cullingMask = ~Layers::Mask(5);
  img = Frame();
  EXPECT_LT(Luma(At(img, *cam, {0, 0, -1})), 0.05f);
}

TEST_F(PixelTest, CameraRendersIntoTextureShownByUi) {
  Camera* main = MakeCamera({0, 0, -5}, {0, 0, 0});
  main->clearFlags = CameraClear::SolidColor;
  main->backgroundColor = Color(0, 0, 0, 1);
  // A top-down camera sees a green box and draws into a texture.
  auto* mapGo = GameObject::Create("MapCamera");
  // The camera hangs 50 above the marker, and the pitch of 90 points it straight down. Pixel (2,
  // 2) of its picture falls outside the marker and shows the blue background.
  mapGo->GetTransform().SetPosition({0, 50, 20});
  mapGo->GetTransform().SetEulerAngles({90, 0, 0});
  auto* map = mapGo->AddComponent<Camera>();
  map->orthographic = true;
  map->orthographicSize = 4;
  map->clearFlags = CameraClear::SolidColor;
  map->backgroundColor = Color(0, 0, 1, 1);
  map->targetTexture = RenderTexture::Create(64, 64);
  MakeBox("Marker", {0, 0, 20}, Vec3(3, 1, 3), Color(0, 1, 0, 1), ShadingModel::Unlit);
  // The lambda runs while a frame is drawn and reads the local map by reference, so frames with
  // this layer must be drawn before the test returns.
  render->AddUiLayer(0, [&](UiCanvas& ui) { ui.DrawImage(map->targetTexture.get(), UiRect{0, 0, 400, 400}); });
  Bitmap img = Frame();

  Bitmap tex = render->ReadTexture(*map->targetTexture);
  ASSERT_EQ(tex.width, 64);
  Color centre = tex.GetPixel(32, 32), edge = tex.GetPixel(2, 2);
  EXPECT_GT(centre.g, 0.9f);
  EXPECT_LT(centre.b, 0.1f);
  EXPECT_GT(edge.b, 0.9f);
  // The UI shows it in the top-left corner (400 reference units = 1/2.7 of the height).
  Color shown = img.GetPixel(33, 33);
  EXPECT_GT(shown.g, 0.8f);
  Color shownEdge = img.GetPixel(2, 2);
  EXPECT_GT(shownEdge.b, 0.8f);
  EXPECT_GT(map->targetTexture->lastRenderedFrame, 0u);
}

TEST_F(PixelTest, MultisampledRenderTexturesHaveSmoothEdges) {
  // The window's own camera draws no objects, so the pictures below depend on the second camera
  // alone.
  MakeCamera({0, 0, -5}, {0, 0, 0})->cullingMask = 0;
  auto* go = GameObject::Create("PictureCamera");
  go->GetTransform().SetPosition({0, 0, 40});
  auto* cam = go->AddComponent<Camera>();
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  MeshRenderer* diamond = MakeBox("Diamond", {0, 0, 45}, Vec3(2.0f), Color(0, 1, 0, 1), ShadingModel::Unlit);
  // Turned by 45 degrees so that its edges cross the pixel grid at a slant. Edges parallel to the
  // grid could fall between pixels and show no blending even with several samples.
  diamond->GetTransform().SetEulerAngles({0, 0, 45});
  // Each call gives the camera a new texture with the wanted sample count, draws one frame and
  // counts the pixels that are neither background nor full green.
  auto partial = [&](int samples) {
    cam->targetTexture = RenderTexture::Create(64, 64, samples);
    Frame();
    Bitmap pic = render->ReadTexture(*cam->targetTexture);
    EXPECT_GT(pic.GetPixel(32, 32).g, 0.95f) << samples << " samples";
    int n = 0;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const float g = pic.GetPixel(x, y).g;
        // The comparison adds 0 or 1. With four samples coverage comes in quarters, and 0.25, 0.5
        // and 0.75 all lie between these bounds.
        n += g > 0.15f && g < 0.85f;
      }
    return n;
  };
  EXPECT_EQ(partial(1), 0) << "one sample: every pixel is in or out";
  EXPECT_GT(partial(4), 20) << "edge pixels are blends";
}

TEST_F(PixelTest, TranslucentBodyBlendsWithWhatIsBehind) {
  Camera* cam = MakeCamera({0, 0, -6}, {0, 0, 0});
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  MakeSun({0, -0.3f, 1});
  MakeBox("Back", {0, 0, 2}, Vec3(6, 6, 0.2f), Color(1, 0, 0, 1), ShadingModel::Standard);
  MeshRenderer* ghost = MakeBox("Ghost", {0, 0, 0}, Vec3(1.5f), Color(0.2f, 0.4f, 1.0f, 0.35f), ShadingModel::Translucent);
  // The first point is on the ghost's near face, half of 1.5 in front of its centre. The second is
  // on the wall's near face at z 1.9, inside the wall's edge at 3 but clear of the ghost.
  const Vec3 throughGhost{0, 0, -0.75f}, besideGhost{2.5f, -2.5f, 1.9f};
  Bitmap with = Frame();
  // The wall, light and camera stay as they were, so any difference between the two pictures is
  // due to the ghost.
  ghost->GetGameObject().SetActive(false);
  Bitmap without = Frame();

  // The same pixel as in the picture with the ghost. With the ghost gone, it shows the wall
  // behind.
  Color bare = At(without, *cam, throughGhost);
  EXPECT_GT(bare.r, bare.b + 0.4f) << "the wall is red";
  Color c = At(with, *cam, throughGhost);
  EXPECT_GT(c.r, 0.3f) << "the red wall shows through";
  EXPECT_GT(c.b, bare.b + 0.1f) << "the ghost tints it blue";
  EXPECT_LT(c.r, bare.r - 0.05f) << "and covers part of it";
  // Outside its silhouette the ghost changes nothing.
  Color w1 = At(with, *cam, besideGhost), w0 = At(without, *cam, besideGhost);
  EXPECT_GT(w0.r, w0.b + 0.4f);
  EXPECT_NEAR(w1.r, w0.r, 0.02f);
  EXPECT_NEAR(w1.b, w0.b, 0.02f);
}

TEST_F(PixelTest, PaintPropertiesChangeTheLook) {
  Camera* cam = MakeCamera({0, 0.5f, -4}, {0, 0, 0});
  MakeSun({0.2f, -0.6f, 1});
  auto* go = GameObject::Create("Ball");
  auto mat = Material::Create(ShadingModel::Standard, Color(0.1f, 0.3f, 0.8f, 1));
  auto* r = go->AddComponent<MeshRenderer>(Mesh::Sphere(32, 24), mat);
  (void)r;
  // The ball's renderer was given this same material, so a value set here shows in the next frame
  // without touching the component.
  mat->SetFloat("_Metallic", 0.0f);
  mat->SetFloat("_Glossiness", 0.2f);
  Bitmap matte = Frame();
  mat->SetFloat("_Metallic", 1.0f);
  mat->SetFloat("_Glossiness", 0.95f);
  Bitmap shiny = Frame();
  // A metal reflects the sky instead of scattering its own colour: the picture changes.
  Color a = At(matte, *cam, {0.1f, 0.1f, -0.45f}), b = At(shiny, *cam, {0.1f, 0.1f, -0.45f});
  EXPECT_GT(std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b), 0.08f);
  // The outer sheen brightens the silhouette of a matte rim.
  mat->SetFloat("_Metallic", 0.0f);
  // Back to the first, matte values, so that the colour set after the next frame is the only thing
  // that differs between before and after.
  mat->SetFloat("_Glossiness", 0.2f);
  Bitmap before = Frame();
  mat->SetColor("_ColOut", Color(1, 1, 1, 1));
  Bitmap after = Frame();
  // Close to the ball's outline as seen from the camera, where the sheen is expected to show.
  Vec3 edge = {0.47f, 0.0f, -0.1f};
  EXPECT_GT(Luma(At(after, *cam, edge)), Luma(At(before, *cam, edge)) + 0.03f);
}

TEST_F(PixelTest, UiShapesAndTextAreDrawnOverTheScene) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  render->AddUiLayer(0, [](UiCanvas& ui) {
    // Positions are in canvas units, six to a pixel in this window. The rectangle is set against
    // the right edge, and the sampled pixel is far enough in to miss the rounded corner.
    ui.FillRect(UiRect{ui.Size().x - 300, 0, 300, 300}, Color(1, 1, 0, 1), 20);
    TextStyle st;
    st.size = 120;
    st.color = Color(1, 1, 1, 1);
    // The tag colours the first word only. After it closes, the text returns to the white of the
    // style, so both colours must be found.
    ui.DrawText(UiRect{0, 600, 1000, 200}, "<color=#00FF00>GO</color> GO", st);
    // Half-transparent group.
    ui.PushOpacity(0.5f);
    // Covers the lowest 80 units, about 13 pixels, so the sample five rows from the bottom is
    // inside. White at opacity 0.5 over black gives 0.5.
    ui.FillRect(UiRect{0, 1000, 200, 80}, Color(1, 1, 1, 1));
    ui.PopOpacity();
  });
  Bitmap img = Frame();
  Color corner = img.GetPixel(kW - 20, 20);
  EXPECT_GT(corner.r, 0.9f);
  EXPECT_GT(corner.g, 0.9f);
  EXPECT_LT(corner.b, 0.1f);
  // Text: some green and some white pixels in its box (y 600..800 of 1080 -> 100..133 px).
  int green = 0, white = 0;
  for (int y = 100; y < 134; ++y)
    for (int x = 0; x < 166; ++x) {
      Color c = img.GetPixel(x, y);
      if (c.g > 0.6f && c.r < 0.3f) ++green;
      if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++white;
    }
  EXPECT_GT(green, 20);
  EXPECT_GT(white, 20);
  Color half = img.GetPixel(10, kH - 5);
  EXPECT_NEAR(half.r, 0.5f, 0.08f);
}

TEST_F(PixelTest, WorldTextAndSmokeAppear) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  auto* tgo = GameObject::Create("Name");
  tgo->GetTransform().SetPosition({-1.2f, 0.8f, 0});
  auto* text = tgo->AddComponent<TextMesh>();
  text->text = "HELLO";
  text->characterSize = 0.8f;
  text->faceCamera = true;
  text->color = Color(1, 1, 1, 1);
  auto* sgo = GameObject::Create("Exhaust");
  sgo->GetTransform().SetPosition({1.5f, -1.0f, 0});
  // Turns the emitter's forward direction straight up, so the smoke rises into the region checked
  // above it.
  sgo->GetTransform().LookAt({1.5f, 1.0f, 0});
  auto* smoke = sgo->AddComponent<ParticleEmitter>();
  smoke->startColor = Color(1, 1, 1, 0.9f);
  smoke->endColor = Color(1, 1, 1, 0.6f);
  smoke->emissionRate = 60;
  // Twenty frames last a third of a second, enough for about 20 particles at 60 per second, well
  // over the five asked for below.
  for (int i = 0; i < 20; ++i) engine.Frame(1.0f / 60.0f);
  EXPECT_TRUE(smoke->IsPlaying());
  Bitmap img = render->ReadFrame();
  // Counts bright pixels in the screen rectangle spanned by two world points. The corners may be
  // given in either order, as the loops take the smaller and larger coordinate of each.
  auto brightIn = [&](Vec3 a, Vec3 b) {
    Vec3 sa = cam->WorldToScreenPoint(a), sb = cam->WorldToScreenPoint(b);
    int n = 0;
    for (int y = int(std::min(sa.y, sb.y)); y < int(std::max(sa.y, sb.y)); ++y)
      for (int x = int(std::min(sa.x, sb.x)); x < int(std::max(sa.x, sb.x)); ++x)
        if (Luma(img.GetPixel(x, img.height - 1 - y)) > 0.3f) ++n;
    return n;
  };
  EXPECT_GT(brightIn({-1.5f, 0.1f, 0}, {-0.9f, 0.8f, 0}), 10) << "text";
  EXPECT_GT(brightIn({1.0f, -1.0f, 0}, {2.0f, 0.5f, 0}), 10) << "smoke";
  EXPECT_GT(render->Stats().particles, 5);
  EXPECT_EQ(render->Stats().texts, 1);
}

TEST_F(PixelTest, AdditiveParticlesBrightenWhileSmokeCovers) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0.6f, 1);
  // Builds two emitters that differ only in place and blending, so the colours compared below can
  // be put down to the blending.
  auto make = [&](float x, bool additive) {
    auto* go = GameObject::Create(additive ? "Sparks" : "Smoke");
    go->GetTransform().SetPosition({x, 0, 0});
    auto* e = go->AddComponent<ParticleEmitter>();
    // Automatic emission is off, so the particles come from the Emit call below.
    e->playOnAwake = false;
    e->additive = additive;
    // Without speed, spread or gravity the particles stay piled up at the emitter, where the
    // sample is taken.
    e->startSpeed = 0;
    e->spread = 0;
    e->gravity = Vec3(0.0f);
    e->startSize = e->endSize = 1.0f;
    e->startColor = e->endColor = Color(1, 0, 0, 0.8f);
    e->Emit(20);
    return e;
  };
  make(-1.2f, false);
  make(1.2f, true);
  // A sixth of a second of frames, short enough for the particles still to be there when the
  // picture is read.
  for (int i = 0; i < 10; ++i) engine.Frame(1.0f / 60.0f);
  Bitmap img = render->ReadFrame();
  Color smoke = At(img, *cam, {-1.2f, 0, 0}), sparks = At(img, *cam, {1.2f, 0, 0});
  EXPECT_GT(smoke.r, 0.4f);
  // Each layer of alpha 0.8 lets through a fifth of what is behind. Two layers already bring the
  // background's blue from 0.6 down to about 0.02.
  EXPECT_LT(smoke.b, 0.3f) << "smoke hides what is behind it";
  EXPECT_GT(sparks.r, 0.4f);
  // Red light adds nothing to blue, so the background's 0.6 has to survive.
  EXPECT_GT(sparks.b, 0.55f) << "additive light keeps what is behind it";
}

TEST_F(PixelTest, ASecondRendererUploadsSharedMeshesAndTexturesAgain) {
  // The white texture and a shared mesh outlive the first renderer; the second one must not
  // use GL names from the first context.
  auto mesh = Mesh::Cube();
  auto makeScene = [&] {
    Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
    cam->clearFlags = CameraClear::SolidColor;
    cam->backgroundColor = Color(0, 0, 0, 1);
    auto* go = GameObject::Create("Box");
    go->GetTransform().localScale = Vec3(2.0f);
    go->AddComponent<MeshRenderer>(mesh, Material::Create(ShadingModel::Unlit, Color(0, 1, 0, 1)));
    return cam;
  };
  Camera* cam = makeScene();
  Color first = At(Frame(), *cam, {0, 0, -1});
  EXPECT_GT(first.g, 0.9f);
  // Copied by value, because the renderer that holds the options is destroyed on the next line.
  RenderOptions o = render->Options();
  // The first renderer has to go before the second is created. The scene belongs to the engine and
  // lives on, so cam is still valid and the same box is drawn again.
  render.reset();
  std::string error;
  render = RenderSystem::Create(engine, o, &error, true);
  ASSERT_TRUE(render) << error;
  // A mesh still tied to the first context would leave the box missing or wrongly coloured here.
  Color second = At(Frame(), *cam, {0, 0, -1});
  EXPECT_GT(second.g, 0.9f);
  EXPECT_LT(second.r + second.b, 0.1f);
}

TEST_F(PixelTest, MinimisingOrLosingFocusPausesTheApplication) {
  RenderOptions o = render->Options();
  // The option is passed when a renderer is created, so the fixture's renderer is replaced by one
  // that has it.
  o.pauseOnFocusLoss = true;
  render.reset();
  std::string error;
  render = RenderSystem::Create(engine, o, &error, true);
  ASSERT_TRUE(render) << error;
  struct Watcher : Component {
    std::vector<bool> calls;
    void OnApplicationPause(bool paused) override { calls.push_back(paused); }
  };
  auto* watcher = GameObject::Create("Watcher")->AddComponent<Watcher>();
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  // The texture records the last frame in which it was drawn, which gives the test a way to see
  // whether a frame was rendered.
  cam->targetTexture = RenderTexture::Create(16, 16);
  // Puts a window event in SDL's queue as the system would, then runs a frame so that the engine
  // takes it up. The checks can therefore follow each call directly.
  auto send = [&](SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    SDL_PushEvent(&e);
    engine.Frame(1.0f / 60.0f);
  };
  engine.Frame(1.0f / 60.0f);
  send(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(engine.ApplicationPaused());
  send(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_FALSE(engine.ApplicationPaused());
  send(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_TRUE(engine.ApplicationPaused());
  // Read after the frame that handled the minimising, so the next frame is one that begins while
  // minimised.
  const auto drawn = cam->targetTexture->lastRenderedFrame;
  engine.Frame(1.0f / 60.0f);
  EXPECT_EQ(cam->targetTexture->lastRenderedFrame, drawn) << "nothing is drawn while minimised";
  send(SDL_WINDOWEVENT_RESTORED);
  EXPECT_FALSE(engine.ApplicationPaused());
  EXPECT_GT(cam->targetTexture->lastRenderedFrame, drawn);
  // Four events give four calls, one for each change of state. The extra frame while minimised
  // must not report the pause a second time.
  EXPECT_EQ(watcher->calls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(PixelTest, F11SwitchesBetweenWindowAndFullScreen) {
  auto press = [&](SDL_Scancode key) {
    // The press and the release each get a frame of their own. The release matters because the
    // second F11 must count as a new press and not as a key still held.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.scancode = key;
      SDL_PushEvent(&e);
      engine.Frame(1.0f / 60.0f);
    }
  };
  ASSERT_FALSE(render->FullScreen());
  press(SDL_SCANCODE_F11);
  EXPECT_TRUE(render->FullScreen());
  // A second press also leaves the window in its usual mode at the end of the test.
  press(SDL_SCANCODE_F11);
  EXPECT_FALSE(render->FullScreen());
}

TEST_F(PixelTest, StaticBatchingDrawsTheSameWithFewerDraws) {
  Camera* cam = MakeCamera({0, 6, -14}, {0, 0, 6});
  MakeSun({0.4f, -1.0f, 0.5f});
  auto* scenery = GameObject::Create("Scenery");
  scenery->GetTransform().SetPosition({-6.5f, 0, 0});  // cells are squares of the root's space
  auto red = Material::Create(ShadingModel::Standard, Color(0.8f, 0.1f, 0.1f, 1));
  auto white = Material::Create(ShadingModel::Standard, Color(0.9f, 0.9f, 0.9f, 1));
  auto ghost = Material::Create(ShadingModel::Translucent, Color(0.2f, 0.4f, 1.0f, 0.4f));
  auto cube = Mesh::Cube();
  for (int i = 0; i < 60; ++i) {
    auto* go = GameObject::Create("Post", &scenery->GetTransform());
    // Local x runs from 0.5 to 14 and z from 0 to 12.5. The two batches expected below, one for
    // each material, need all the posts to share a cell.
    go->GetTransform().localPosition = Vec3((i % 10) * 1.5f + 0.5f, 0.5f, (i / 10) * 2.5f);
    // Each post has a different angle, so the combined mesh matches the first picture only if
    // every post's own rotation has been worked into it.
    go->GetTransform().SetLocalEulerAngles({0, i * 17.0f, 0});
    go->AddComponent<MeshRenderer>(cube, i % 2 ? red : white);
  }
  auto* glass = GameObject::Create("Glass", &scenery->GetTransform());
  glass->GetTransform().localPosition = Vec3(7, 2, 0);
  glass->AddComponent<MeshRenderer>(cube, ghost);
  Bitmap before = Frame();
  // The statistics describe the last frame drawn, so they are read before another one runs.
  const int drawsBefore = render->Stats().drawCalls;

  StaticBatchResult result = CombineStaticMeshes(*scenery);
  EXPECT_EQ(result.renderersCombined, 60) << "the translucent one stays on its own";
  EXPECT_EQ(result.batches, 2);
  Bitmap after = Frame();
  // Turning 60 draws into 2 saves 58 in one pass. A saving above 100 means that a second pass over
  // the posts, such as the one for shadows, benefits too.
  EXPECT_LT(render->Stats().drawCalls, drawsBefore - 100);
  // The same picture, give or take the odd edge pixel.
  int differ = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      Color a = before.GetPixel(x, y), b = after.GetPixel(x, y);
      if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.1f) ++differ;
    }
  // Allows half a percent of the picture, 288 of its 57600 pixels.
  EXPECT_LT(differ, before.width * before.height / 200);
  (void)cam;
}

TEST_F(PixelTest, ScreenshotWritesTheRequestedFrame) {
  RenderOptions o = render->Options();
  render.reset();
  auto path = (std::filesystem::temp_directory_path() / "mq_render_shot.png").string();
  // A picture left by an earlier run would otherwise satisfy the read below even if nothing were
  // written.
  std::filesystem::remove(path);
  o.screenshotPath = path;
  o.screenshotFrame = 3;
  std::string error;
  render = RenderSystem::Create(engine, o, &error, true);
  ASSERT_TRUE(render) << error;
  MakeCamera({0, 3, -6}, {0, 0, 0});
  MakeGround();
  // Ten frames are allowed, but the loop must end at the third, the one named in the options.
  RunMainLoop(engine, *render, 10);
  EXPECT_EQ(engine.FrameCount(), 3) << "the loop stops once the picture is written";
  Bitmap img;
  std::string readError;
  ASSERT_TRUE(ReadPng(path, img, &readError)) << readError;
  EXPECT_EQ(img.width, kW);
  EXPECT_EQ(img.height, kH);
  EXPECT_GT(img.GetPixel(kW / 2, 2).b, 0.5f);
  std::filesystem::remove(path);
}

TEST_F(PixelTest, ScreenshotOnRequestIsTakenAtTheEndOfTheFrame) {
  MakeCamera({0, 3, -6}, {0, 0, 0});
  MakeGround();
  const auto dir = std::filesystem::temp_directory_path();
  const std::string first = (dir / "mq_shot_a.png").string(), second = (dir / "mq_shot_b.png").string();
  std::vector<std::string> results;
  render->RequestScreenshot(first, [&](const std::string& e) { results.push_back("a:" + e); });
  render->RequestScreenshot(second, [&](const std::string& e) { results.push_back("b:" + e); });
  // An empty path is turned down without displacing the request that is waiting, so the second
  // picture is still written.
  render->RequestScreenshot("", [&](const std::string& e) { results.push_back(e.empty() ? "none" : "refused"); });
  engine.Frame(1.0f / 60.0f);
  // One request waits at a time. The first is told that it was replaced, and the second reports an
  // empty error, meaning success, after the frame in which it is written.
  EXPECT_EQ(results, (std::vector<std::string>{"a:replaced by a later screenshot request", "refused", "b:"}));
  Bitmap img;
  EXPECT_TRUE(ReadPng(second, img));
  EXPECT_EQ(img.width, kW);
  // A picture asked for while running must not end the program, unlike one asked for through the
  // options.
  EXPECT_FALSE(engine.QuitRequested());
  render->RequestScreenshot((dir / "no_such_dir" / "x.png").string(), [&](const std::string& e) { results.push_back(e); });
  engine.Frame(1.0f / 60.0f);
  EXPECT_FALSE(results.back().empty()) << "a path that cannot be written is reported";
  std::filesystem::remove(second);
}

TEST_F(PixelTest, RenderResolutionRatioAppliesToTheWindow) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  (void)cam;
  Screen::SetNative(1600, 900);
  // Both sides are 65 percent of the native size. The ratio is what carries over to the test's
  // small window: 320 by 180 becomes 208 by 117.
  Screen::SetResolution(1040, 585, false);  // 65 percent
  engine.Frame(1.0f / 60.0f);
  EXPECT_EQ(render->RenderWidth(), 208);  // 320 x 0.65
  EXPECT_EQ(render->RenderHeight(), 117);
  EXPECT_EQ(Screen::RenderWidth(), 208);
  EXPECT_EQ(render->ReadSceneFrame().width, 208);
  EXPECT_EQ(render->ReadFrame().width, kW) << "the picture is shown at the window's size";
  // A resized window keeps the ratio.
  render->SetWindowSize(400, 200);
  engine.Frame(1.0f / 60.0f);
  EXPECT_EQ(render->WindowWidth(), 400);
  // 65 percent of the new window, 400 by 200, gives 260 by 130, without setting the resolution
  // again.
  EXPECT_EQ(render->RenderWidth(), 260);
  EXPECT_EQ(render->RenderHeight(), 130);
  EXPECT_EQ(render->ReadFrame().width, 400);
}

TEST_F(PixelTest, SelectedTextShowsAHighlightBehindItsLetters) {
  Camera* cam = MakeCamera({0, 0, -5}, {0, 0, 0});
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  EventSystem events(engine);
  // Keeps real mouse and keyboard input from moving the caret or the selection during the test.
  events.readInput = false;
  auto* root = GameObject::Create("Canvas");
  root->AddComponent<RectTransform>();
  root->AddComponent<Canvas>();
  auto* fieldGo = GameObject::Create("Field", &root->GetTransform());
  fieldGo->AddComponent<RectTransform>()->Set(Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(1400, 240));
  auto* labelGo = GameObject::Create("Text", &fieldGo->GetTransform());
  labelGo->AddComponent<RectTransform>()->Stretch();
  auto* label = labelGo->AddComponent<Text>();
  label->fontSize = 180;
  label->color = Color(1, 1, 1, 1);
  label->alignment = TextAnchor::MiddleLeft;
  auto* field = fieldGo->AddComponent<InputField>();
  field->textComponent = label;
  field->selectionColor = Color(0, 0, 1, 1);
  // Four equal letters each take a quarter of the line, so the first two end at its middle.
  field->SetText("MMMM");
  field->ActivateInputField();
  // The end is exclusive: 0 to 2 selects the first two letters.
  field->SetSelection(0, 2);

  // Blue (highlight) and white (letter) pixels in a column band of the text's line, as
  // fractions of the line's width from its start (placed once a frame has sized the screen).
  Bitmap img = Frame();
  const Rect box = RectOf(*labelGo)->ScreenBounds();
  // LineWidth is in canvas units. The field is 240 units high, so its height in pixels divided by
  // 240 gives pixels per unit, which is a sixth in this window.
  const float lineWidth = label->LineWidth("MMMM") * box.height / 240.0f;
  // A missing or tiny width would make the bands below too narrow to hold any pixels, and the zero
  // counts would prove nothing.
  ASSERT_GT(lineWidth, box.width * 0.3f) << "the renderer measures lines in its font";
  // Clears both counters first, so they can be reused from call to call. Pixels that mix letter
  // and highlight at the edges count as neither colour.
  auto count = [&](const Bitmap& picture, float from, float to, int& blue, int& white) {
    blue = white = 0;
    for (int x = static_cast<int>(box.x + lineWidth * from); x < static_cast<int>(box.x + lineWidth * to); ++x)
      for (int y = static_cast<int>(box.y); y < static_cast<int>(box.Max().y); ++y) {
        const Color c = picture.GetPixel(x, picture.height - 1 - y);
        if (c.b > 0.8f && c.r < 0.3f && c.g < 0.3f) ++blue;
        if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++white;
      }
  };
  int blue = 0, white = 0;
  // The bands stop short of the line's middle at 0.45 and start again at 0.55, which keeps the
  // highlight's border out of both counts.
  count(img, 0.05f, 0.45f, blue, white);
  EXPECT_GT(blue, 20) << "the first two letters sit on the highlight";
  EXPECT_GT(white, 10) << "and are drawn over it";
  count(img, 0.55f, 0.95f, blue, white);
  EXPECT_EQ(blue, 0) << "the others do not";
  EXPECT_GT(white, 10);

  // Placing the caret after the last letter replaces the selection with an empty one.
  field->SetCaretPosition(4);
  img = Frame();
  count(img, 0.05f, 0.95f, blue, white);
  EXPECT_EQ(blue, 0) << "no selection, no highlight";

  // The fields' clipboard is the system's while a window runs.
  UiClipboard::SetText("to the system");
  char* got = SDL_GetClipboardText();
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "to the system");
  // SDL hands over an allocated string that the caller has to release.
  SDL_free(got);
  ASSERT_EQ(SDL_SetClipboardText("from the system"), 0);
  EXPECT_EQ(UiClipboard::GetText(), "from the system");
}

TEST(OpenUrl, OnlyWebAddressesReachTheBrowser) {
  std::vector<std::string> opened;
  // Stands in for the browser. It accepts whatever it is given, so a false result below must come
  // from OpenURL's own check, made before the handler is called.
  RenderSystem::SetUrlHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(RenderSystem::OpenURL("https://example.org/docs?a=1"));
  EXPECT_TRUE(RenderSystem::OpenURL("http://example.org"));
  // Covers other schemes, a plain path, a space, a line break and an empty string.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "https://a b", "https://x\n", ""})
    EXPECT_FALSE(RenderSystem::OpenURL(bad)) << bad;
  EXPECT_FALSE(RenderSystem::OpenURL(std::string("https://x\x01y")));
  // The handler is held statically and refers to the local list, so it must be removed before the
  // test returns.
  RenderSystem::SetUrlHandler(nullptr);
  // Exactly the two accepted addresses, unchanged and in order, which shows that no refused one
  // reached the handler.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/docs?a=1", "http://example.org"}));
}

}  // namespace
