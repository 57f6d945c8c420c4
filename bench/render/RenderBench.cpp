// CPU cost per frame of drawing: the UI of a busy screen (a tuning page with a list of rows,
// tabs, sliders, a camera picture, a spinner) and a 3D scene with a few hundred objects, lit by a
// shadow-casting sun. Frames with a window run under Xvfb on Mesa's software renderer, so the
// figures include rasterising on the CPU; the "Build" and "Cull" figures are the renderer's own
// work, the same with any GPU.
//
//   xvfb-run -a bench/render/render_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/RenderQueue.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/StaticBatching.h"
#include "platform/render/UiRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

using namespace mq;

namespace {

// Both anchors are the same point, so the element keeps its given size, and position is the offset
// from that point of the parent to the element's centre. The header, 120 high and anchored at the
// top with offset -60, therefore ends flush with the parent's top edge.
GameObject* Element(GameObject* parent, Vec2 size, Vec2 anchor, Vec2 position = Vec2(0.0f)) {
  auto* go = GameObject::Create("Element", &parent->GetTransform());
  go->AddComponent<RectTransform>()->Set(anchor, anchor, Vec2(0.5f), size, position);
  return go;
}
// The image is returned so that a caller can go on to set its sprite or fill.
Image* Panel(GameObject* go, Color c, float radius = 0.0f) {
  auto* img = go->AddComponent<Image>();
  img->color = c;
  img->cornerRadius = radius;
  return img;
}
// The text goes on the object it is given, so that object's rectangle is the box it is aligned in.
Text* Label(GameObject* go, const std::string& s, float size, TextAnchor a = TextAnchor::MiddleLeft) {
  auto* t = go->AddComponent<Text>();
  t->text = s;
  t->fontSize = size;
  t->alignment = a;
  t->color = Color(0.93f, 0.95f, 0.97f, 1);
  return t;
}

// A tuning page: header, nine tabs, a clipped list of 40 rows (label, value with colour mark-up,
// slider with fill and handle, minus and plus buttons), a side picture from a camera, a spinner.
void BuildBusyScreen(std::shared_ptr<RenderTexture> picture) {
  // The layout below is in units of a 1920 x 1080 page, although the benchmarks open a 1280 x 720
  // screen.
  GameObject* root = GameObject::Create("Canvas");
  root->AddComponent<RectTransform>();
  root->AddComponent<Canvas>();
  GameObject* bg = Element(root, {1920, 1080}, {0.5f, 0.5f});
  Panel(bg, Color(0.05f, 0.06f, 0.09f, 1));
  GameObject* header = Element(root, {1920, 120}, {0.5f, 1.0f}, {0, -60});
  Panel(header, Color(0.1f, 0.11f, 0.16f, 1));
  Label(Element(header, {800, 100}, {0.0f, 0.5f}, {440, 0}), "<b>SUSPENSION</b>  <color=#FF8A2A>tgt86</color>", 56);
  for (int i = 0; i < 9; ++i) {
    // A step of 200 leaves 10 between tabs 190 wide: the first spans 25 to 215 and the ninth ends
    // at 1815, inside the page. Their top lies 130 below the page's top, clear of the 120 high
    // header.
    GameObject* tab = Element(root, {190, 80}, {0.0f, 1.0f}, {120.0f + i * 200.0f, -170});
    Panel(tab, i == 3 ? Color(1, 0.54f, 0.16f, 1) : Color(0.16f, 0.17f, 0.23f, 1), 18);
    Label(Element(tab, {190, 80}, {0.5f, 0.5f}), "Page " + std::to_string(i + 1), 30, TextAnchor::MiddleCenter);
  }
  GameObject* viewport = Element(root, {1100, 800}, {0.0f, 0.0f}, {600, 420});
  // The mask clips the rows to the 800 high viewport. Without it the list would run on far below
  // the page.
  viewport->AddComponent<RectMask2D>();
  Panel(viewport, Color(0.08f, 0.09f, 0.13f, 0.95f), 24);
  for (int r = 0; r < 40; ++r) {
    // Rows are 96 high with a gap of 8. Row 0 covers 12 to 108 below the viewport's top, row 7
    // covers 740 to 836 and is cut at 800, and rows 8 to 39 lie wholly outside, so most of the
    // list exercises the handling of clipped elements.
    GameObject* row = Element(viewport, {1060, 96}, {0.5f, 1.0f}, {0, -60.0f - r * 104.0f});
    Panel(row, Color(0.12f, 0.13f, 0.18f, 1), 14);
    Label(Element(row, {360, 80}, {0.0f, 0.5f}, {200, 0}), "Spring rate front " + std::to_string(r), 30);
    Label(Element(row, {200, 80}, {1.0f, 0.5f}, {-120, 0}), "<color=#7FD1FF>" + std::to_string(40 + r) + ".0</color> kN/m", 30,
          TextAnchor::MiddleRight);
    GameObject* track = Element(row, {300, 14}, {0.5f, 0.5f}, {60, 0});
    Panel(track, Color(0.25f, 0.27f, 0.33f, 1), 7);
    Image* fill = Panel(Element(track, {300, 14}, {0.5f, 0.5f}), Color(1, 0.54f, 0.16f, 1), 7);
    fill->type = ImageType::Filled;
    // The fill and the handle's anchor use the same fraction, so they must change together. Row 7
    // gives 0.7, which puts the handle 210 along the 300 wide track; rows 0, 10, 20 and 30 have an
    // empty fill.
    fill->fillAmount = (r % 10) / 10.0f;
    GameObject* handle = Element(track, {40, 40}, {(r % 10) / 10.0f, 0.5f});
    Panel(handle, Color(1, 1, 1, 1))->sprite.name = "Circle";
    Panel(Element(row, {60, 60}, {0.5f, 0.5f}, {-150, 0}), Color(0.2f, 0.22f, 0.3f, 1), 30)->sprite.name = "Ring";
    // A corner radius of 30 is half the side of 60, so this square is rounded into a full circle
    // without a named sprite.
    Panel(Element(row, {60, 60}, {0.5f, 0.5f}, {270, 0}), Color(0.2f, 0.22f, 0.3f, 1), 30);
  }
  GameObject* side = Element(root, {512, 512}, {1.0f, 0.5f}, {-300, -40});
  side->AddComponent<RawImage>()->texture = std::move(picture);
  GameObject* spinner = Element(root, {120, 120}, {1.0f, 0.0f}, {-100, 100});
  Panel(spinner, Color(1, 0.54f, 0.16f, 1))->sprite.name = "Spinner";
  spinner->GetTransform().SetLocalEulerAngles({0, 0, 30});
  auto* faded = Element(root, {600, 80}, {0.5f, 0.0f}, {0, 60});
  // The group's opacity sits on the object that also carries the text, so it applies to a label
  // whose own colour is opaque.
  faded->AddComponent<CanvasGroup>()->alpha = 0.6f;
  Label(faded, "Tap a value to change it. <i>Changes apply at once.</i>", 32, TextAnchor::MiddleCenter);
}

// `count` boxes and wheels on a grid around the origin, with a few materials, on a ground.
Camera* BuildScene(int count, float spacing, GameObject* parent = nullptr) {
  auto* camGo = GameObject::Create("Camera");
  camGo->tag = "MainCamera";
  camGo->GetTransform().SetPosition({0, 12, -40});
  camGo->GetTransform().LookAt({0, 0, 20});
  auto* cam = camGo->AddComponent<Camera>();
  // This matters for the widest grid: 5000 objects 12 apart reach z = 840, and the rows beyond
  // about z = 570 fall behind the far plane. The grids with a spacing of 3 end well before it.
  cam->farClipPlane = 600;
  auto* sun = GameObject::Create("Sun");
  // The sun stays at the origin, so the point it looks at is also its direction: down, ahead and a
  // little to the right.
  sun->GetTransform().LookAt({0.4f, -1.0f, 0.6f});
  sun->AddComponent<Light>();
  auto ground = GameObject::Create("Ground");
  ground->AddComponent<MeshRenderer>(Mesh::Plane(2000.0f, 8), Material::Create(ShadingModel::Standard, Color(0.4f, 0.42f, 0.38f, 1)));
  // Meshes and materials are shared between objects. As 3 and 4 have no common factor, the two
  // remainders below give all 12 pairings; object 7, for example, is a translucent cylinder. One
  // object in four is translucent.
  std::shared_ptr<Mesh> meshes[] = {Mesh::Cube(), Mesh::Cylinder(24), Mesh::Sphere(20, 14)};
  std::shared_ptr<Material> mats[] = {
      Material::Create(ShadingModel::Standard, Color(0.8f, 0.1f, 0.1f, 1)),
      Material::Create(ShadingModel::Standard, Color(0.1f, 0.3f, 0.8f, 1)),
      Material::Create(ShadingModel::Standard, Color(0.9f, 0.9f, 0.9f, 1)),
      Material::Create(ShadingModel::Translucent, Color(0.3f, 0.6f, 1.0f, 0.4f)),
  };
  mats[0]->SetFloat("_Metallic", 0.6f);
  mats[0]->SetFloat("_Glossiness", 0.8f);
  // Rounding up makes the square grid large enough for any count: 300 objects give 18 columns and
  // 17 rows, the last holding 12.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  for (int i = 0; i < count; ++i) {
    // Only the grid objects go under the parent. The camera, sun and ground stay outside it, so
    // batching the parent leaves them alone.
    auto* go = parent ? GameObject::Create("Object", &parent->GetTransform()) : GameObject::Create("Object");
    // Columns are centred on x = 0, while rows start at z = 0 and run away from the camera, which
    // stands at z = -40.
    const float x = (i % side - side * 0.5f) * spacing, z = (i / side) * spacing;
    go->GetTransform().SetPosition({x, 0.6f, z});
    go->GetTransform().SetEulerAngles({0, static_cast<float>(i * 37 % 360), 0});
    go->AddComponent<MeshRenderer>(meshes[i % 3], mats[i % 4]);
  }
  return cam;
}

// Returns null after marking the benchmark as skipped, so callers must return at once. They
// declare the engine first, which means the render system is destroyed before the engine it was
// created with.
std::unique_ptr<RenderSystem> Open(Engine& engine, bool window, benchmark::State& state) {
  RenderOptions o;
  o.width = 1280;
  o.height = 720;
  o.hidden = true;
  // A hidden window cannot be counted on to have the focus, and a pause would stop the frames
  // being measured.
  o.pauseOnFocusLoss = false;
  o.headless = !window;
  Screen::SetNative(1280, 720);
  Screen::SetResolution(1280, 720, false);
  std::string error;
  auto render = RenderSystem::Create(engine, o, &error, window);
  if (!render) state.SkipWithError(("no window: " + error).c_str());
  return render;
}

void BM_UiBusyScreen_Build(benchmark::State& state) {
  Engine engine;
  auto render = Open(engine, false, state);
  if (!render) return;
  BuildBusyScreen(RenderTexture::Create(256, 256));
  // One frame runs untimed, so that the first-frame work of the new objects stays out of the
  // figures.
  engine.Frame(1.0f / 60.0f);
  UiCanvas& canvas = render->Canvas();
  UiDrawStats stats;
  for (auto _ : state) {
    canvas.Begin(1280, 720);
    // The result is overwritten on each pass, so the graphics counter describes one build and not
    // the sum of all iterations.
    stats = DrawUiTree(canvas);
    benchmark::DoNotOptimize(canvas.VertexCount());
  }
  state.counters["graphics"] = stats.items;
  state.counters["vertices"] = static_cast<double>(canvas.VertexCount());
}
BENCHMARK(BM_UiBusyScreen_Build)->Unit(benchmark::kMicrosecond);

// The part of that spent walking the UI tree (the toolkit's collection of what to draw).
void BM_UiBusyScreen_Collect(benchmark::State& state) {
  Engine engine;
  auto render = Open(engine, false, state);
  if (!render) return;
  BuildBusyScreen(RenderTexture::Create(256, 256));
  engine.Frame(1.0f / 60.0f);
  // Passing the size on keeps the compiler from dropping the call. Nothing is drawn here, so the
  // gap to the build benchmark is the cost of turning the items into vertices.
  for (auto _ : state) benchmark::DoNotOptimize(CollectUiDrawItems().size());
}
BENCHMARK(BM_UiBusyScreen_Collect)->Unit(benchmark::kMicrosecond);

void BM_UiBusyScreen_Frame(benchmark::State& state) {
  Engine engine;
  auto render = Open(engine, true, state);
  if (!render) return;
  auto picture = RenderTexture::Create(256, 256);
  BuildBusyScreen(picture);
  auto* camGo = GameObject::Create("UiCamera");
  auto* cam = camGo->AddComponent<Camera>();
  cam->clearFlags = CameraClear::SolidColor;
  // An empty mask leaves this camera no objects to draw, only a plain clear, so the frame's cost
  // is that of the UI.
  cam->cullingMask = 0;
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
  for (auto _ : state) {
    render->RenderNow();
    // Waiting for the drawing to end charges each frame's rasterising to its own iteration instead
    // of letting it pile up behind the loop.
    render->Finish();
  }
  state.counters["drawCalls"] = render->Stats().drawCalls;
}
// Wall time is needed because a software renderer may rasterise on worker threads, whose work the
// main thread's CPU time would miss.
BENCHMARK(BM_UiBusyScreen_Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Scene_Frame(benchmark::State& state) {
  Engine engine;
  auto render = Open(engine, true, state);
  if (!render) return;
  BuildScene(static_cast<int>(state.range(0)), 3.0f);
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
  for (auto _ : state) {
    render->RenderNow();
    render->Finish();
  }
  // The counters are those of the last frame drawn. Camera and objects stand still, so it
  // represents the others.
  state.counters["visible"] = render->Stats().objectsVisible;
  state.counters["drawCalls"] = render->Stats().drawCalls;
  state.counters["shadowCasters"] = render->Stats().shadowCasters;
}
BENCHMARK(BM_Scene_Frame)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scenery after static batching (what a track builder does once its scenery stands).
void BM_Scene_Frame_Batched(benchmark::State& state) {
  Engine engine;
  auto render = Open(engine, true, state);
  if (!render) return;
  GameObject* scenery = GameObject::Create("Scenery");
  BuildScene(static_cast<int>(state.range(0)), 3.0f, scenery);
  // Batching has to follow the building of the grid, since it combines what is under the parent at
  // that moment. Count and spacing match the unbatched benchmark, so the draw calls of the two can
  // be compared directly.
  CombineStaticMeshes(*scenery);
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
  for (auto _ : state) {
    render->RenderNow();
    render->Finish();
  }
  state.counters["visible"] = render->Stats().objectsVisible;
  state.counters["drawCalls"] = render->Stats().drawCalls;
}
BENCHMARK(BM_Scene_Frame_Batched)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Gathering and culling alone, for a track's worth of scenery spread far and wide.
void BM_Scene_GatherAndCull(benchmark::State& state) {
  Engine engine;
  const int n = static_cast<int>(state.range(0));
  Camera* cam = BuildScene(n, 12.0f);
  // Both vectors live outside the loop so that later passes can reuse their storage, and so that
  // their sizes can be reported afterwards. No render system is opened, as these two steps need
  // only the scene's objects.
  std::vector<SceneItem> items;
  std::vector<int> visible;
  for (auto _ : state) {
    GatherScene(items);
    CullForCamera(items, *cam, visible);
    benchmark::DoNotOptimize(visible.data());
  }
  state.counters["objects"] = static_cast<double>(items.size());
  state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_Scene_GatherAndCull)->Arg(300)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
