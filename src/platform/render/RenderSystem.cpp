/*
 * Runs the application's frames from the window's side: opens SDL and OpenGL, feeds events to
 * Input, keeps the sizes in step, has the picture drawn, then saves or shows it. Create builds the
 * object and adds it to the engine; RunMainLoop then calls Engine::Frame, and the On... hooks
 * handle events and sizes, particles, UI and cameras, and last the screenshots and the swap. A
 * null `gl` is what headless means here. Drawing and input share the window and render sizes, so
 * UpdateSizes runs at the start of a frame and again before drawing.
 */
#include "platform/render/RenderSystem.h"

#include <SDL.h>
#include <epoxy/gl.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Environment.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Painter.h"
#include "platform/render/UiRenderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"

namespace mq {

// Built on the first call and shared by the whole process afterwards.
Environment& Environment::Current() {
  static Environment env;
  return env;
}

// Owns the SDL handles and the video subsystem, and releases them in reverse order of creation:
// the context, the window, then video. Either handle may still be null when opening failed
// halfway. It must be created only after SDL_InitSubSystem succeeded, because the destructor gives
// back that one start.
struct RenderSystem::Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ~Window() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

namespace {
void StartSdlText() { SDL_StartTextInput(); }

// The window's icon: a wheel on a dark rounded square, painted here rather than loaded.
void SetIcon(SDL_Window* window) {
  constexpr int kSize = 64;
  Bitmap icon(kSize, kSize, Color(0, 0, 0, 0));
  Painter p(icon);
  p.FillRect({2, 2}, {62, 62}, Color(0.07f, 0.08f, 0.12f, 1), 14);
  const Vec2 c(32, 32);
  p.StrokeCircle(c, 19, 7, Color(1.0f, 0.54f, 0.16f, 1));
  // Five spokes, 72 degrees (1.2566 rad) apart. The first starts at -90 degrees, which points up
  // because y runs down: for i = 0 the line goes from (32, 32) to (32, 15).
  for (int i = 0; i < 5; ++i) {
    const float a = -1.5707963f + i * 1.2566371f;
    p.Line(c, c + Vec2(std::cos(a), std::sin(a)) * 17.0f, 4, Color(0.93f, 0.95f, 0.97f, 1));
  }
  p.FillCircle(c, 5, Color(0.93f, 0.95f, 0.97f, 1));
  // The surface borrows the bitmap's pixels instead of copying them, with rows of 64 * 4 = 256
  // bytes, so `icon` has to outlive it. SDL_SetWindowIcon takes its own copy, which is why both
  // can go right after.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), kSize, kSize, 32, kSize * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}
void StopSdlText() { SDL_StopTextInput(); }
// The sanitizer build's leak report names the library a block was allocated in only while that
// library is loaded. The GL driver is unloaded when the window closes, before the report, so
// its blocks would show as coming from an unknown place that no suppression can name. In that
// build the driver's libraries are kept loaded until the process ends.
void KeepGraphicsDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  // Visits every library loaded at this moment, so it has to run once the context exists and the
  // driver is in memory. Returning 0 keeps the walk going to the next library.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        for (const char* part : {"/dri/", "libGLX_mesa", "libEGL_mesa", "libgallium", "libglapi"})
          if (path.find(part) != std::string::npos) {
            // RTLD_NOLOAD only finds a library that is already loaded, and RTLD_NODELETE marks it
            // to stay for good.
            dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // pins; the handle stays
            break;
          }
        return 0;
      },
      nullptr);
#endif
}

}  // namespace

RenderSystem::RenderSystem(Engine& e, const RenderOptions& o) : engine(e), options(o) {}

std::unique_ptr<RenderSystem> RenderSystem::Create(Engine& engine, const RenderOptions& options, std::string* error,
                                                   bool requireWindow) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<RenderSystem> rs(new RenderSystem(engine, options));
  if (!options.headless) {
    std::string why;
    if (!rs->OpenWindow(why)) {
      rs->window.reset();
      rs->gl.reset();
      // The reason is handed over even when the call goes on to succeed without a window, so a
      // filled `error` alone does not mean that nothing was created.
      if (error) *error = why;
      if (requireWindow) return nullptr;
      Log::Warning("no window (" + why + "); running headless");
      // Changes the system's own copy of the options, so Options() reports how it really runs and
      // not what the caller asked for.
      rs->options.headless = true;
    }
  }
  rs->UpdateSizes();
  InstallTextMeasure();
  InstallClipboard();
  // The UI toolkit's screens; layers added later with higher orders draw over them.
  RenderSystem* self = rs.get();
  // The raw pointer is good for as long as the layer exists: the layer is stored in the object it
  // points to, and moving the unique_ptr does not move that object.
  rs->AddUiLayer(0, [self](UiCanvas& ui) { self->uiStats = DrawUiTree(ui); });
  engine.AddSystem(rs.get(), 100);
  return rs;
}

RenderSystem::~RenderSystem() {
  engine.RemoveSystem(this);
  if (window) {
    Input::CloseDevices();
    Input::SetTextInputHooks(nullptr, nullptr);
    // Deleting GL objects needs their context to be current. The renderer therefore goes first,
    // while the context is still there, and the window, which deletes the context, goes after it.
    SDL_GL_MakeCurrent(window->window, window->context);
  }
  gl.reset();
  window.reset();
}

// Steps follow what SDL and GL require of each other: video first, then the context attributes,
// the window, the context, and only then GL calls. A false return can leave `window` or `gl` set;
// Create clears both.
bool RenderSystem::OpenWindow(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start video: ") + SDL_GetError();
    return false;
  }
  window = std::make_unique<Window>();
  // SDL reads these attributes when the window and its context are created; setting them later
  // would have no effect on either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) Screen::SetNative(mode.w, mode.h);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w = std::clamp(options.width, 64, 16384), h = std::clamp(options.height, 64, 16384);
  window->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window->window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window->window, 320, 180);
  SetIcon(window->window);
  window->context = SDL_GL_CreateContext(window->window);
  if (!window->context) {
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(window->window, window->context);
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  KeepGraphicsDriverLoaded();
  // epoxy gives the version as major * 10 + minor, so 3.3 is 33. It asks the current context,
  // hence the place after SDL_GL_MakeCurrent.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is not available";
    return false;
  }
  gl = std::make_unique<GlRenderer>();
  if (!gl->Ok()) {
    error = gl->Error();
    return false;
  }
  gl->antiAliasing = options.antiAliasing;
  appliedFullScreen = options.fullScreen;
  // SDL can start with text input already on. It is switched off here so that text entry begins
  // only when Input calls the start hook.
  SDL_StopTextInput();
  Input::SetTextInputHooks(&StartSdlText, &StopSdlText);
  Input::OpenDevices();
  return true;
}

// Goes by the renderer and not by options.headless, so it also holds after a failed window.
bool RenderSystem::IsHeadless() const { return !gl; }

std::string RenderSystem::GlInfo() const { return gl ? gl->GlInfo() : "headless"; }

int RenderSystem::AddUiLayer(int order, UiLayer draw) {
  int id = nextLayerId++;
  layers.push_back(Layer{id, order, std::move(draw)});
  // The stable sort keeps layers of equal order in the order they were added: with orders 0, 5, 5
  // the later 5 draws on top. Ids come from a counter and are not given out again after a removal.
  std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.order < b.order; });
  return id;
}

void RenderSystem::RemoveUiLayer(int id) {
  std::erase_if(layers, [id](const Layer& l) { return l.id == id; });
}

void RenderSystem::SetFullScreen(bool fs) {
  if (!window) return;
  SDL_SetWindowFullscreen(window->window, fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Must be set before UpdateSizes, which compares this flag with Screen's and calls SetFullScreen
  // again when they differ. With the old value still in place, following Screen's flag would
  // recurse without end.
  appliedFullScreen = fs;
  UpdateSizes();
}

bool RenderSystem::FullScreen() const { return window ? appliedFullScreen : Screen::FullScreen(); }

void RenderSystem::SetWindowSize(int w, int h) {
  if (!window) return;
  SDL_SetWindowSize(window->window, std::clamp(w, 64, 16384), std::clamp(h, 64, 16384));
  UpdateSizes();
}

// Without a window the sizes come straight from Screen. With one, the window decides and Screen is
// written back, so code that reads Screen sees the size really rendered.
void RenderSystem::UpdateSizes() {
  if (!window) {
    renderW = Screen::RenderWidth();
    renderH = Screen::RenderHeight();
    windowW = renderW;
    windowH = renderH;
    Input::SetScreenSize(renderW, renderH, windowW, windowH);
    return;
  }
  if (options.followScreenFullScreen && Screen::FullScreen() != appliedFullScreen) SetFullScreen(Screen::FullScreen());
  int dw = 0, dh = 0, lw = 0, lh = 0;
  // The drawable size is in pixels and is what GL draws to; the window size is in SDL's own units,
  // in which mouse positions arrive. The two differ on high-density displays.
  SDL_GL_GetDrawableSize(window->window, &dw, &dh);
  SDL_GetWindowSize(window->window, &lw, &lh);
  windowW = std::max(1, dw);
  windowH = std::max(1, dh);
  // The game asks for a render resolution against the native display size (Screen); the same
  // ratio is applied to the window, so a window keeps its shape and the game its pixel budget.
  // A request is a value in Screen that differs from what a render system last wrote there;
  // until the game asks, the scene renders at the window's size.
  static int writtenW = -1, writtenH = -1, requestW = -1;
  if (writtenW < 0) {
    writtenW = Screen::RenderWidth();
    writtenH = Screen::RenderHeight();
  }
  // Only the width of a request is kept, as the ratio comes from it alone. It must outlive this
  // call, because Screen is overwritten below with the resulting size.
  if (Screen::RenderWidth() != writtenW || Screen::RenderHeight() != writtenH) requestW = Screen::RenderWidth();
  // With a native width of 1920, a request for 1280 gives 0.667, so a 1600 x 900 window renders at
  // 1067 x 600. Requests above the native width stop at 1, and the ratio does not fall under 0.1.
  float ratio = requestW < 0 ? 1.0f : std::clamp(float(requestW) / float(std::max(1, Screen::NativeWidth())), 0.1f, 1.0f);
  renderW = std::max(1, static_cast<int>(std::lround(windowW * ratio)));
  renderH = std::max(1, static_cast<int>(std::lround(windowH * ratio)));
  Screen::SetResolution(renderW, renderH, Screen::FullScreen());
  // Remembers what was just written, so the next call does not take 1067 for a new request and
  // shrink the picture again.
  writtenW = renderW;
  writtenH = renderH;
  Input::SetScreenSize(renderW, renderH, std::max(1, lw), std::max(1, lh));
}

void RenderSystem::HandleWindowEvents() {
  SDL_Event e;
  // The state before the events is compared with the state after them, so the engine hears only of
  // a real change. Focus lost and regained within one poll makes no call.
  bool wasPaused = minimised || (options.pauseOnFocusLoss && !focused);
  while (SDL_PollEvent(&e)) {
    // An event that Input claims does not reach the switch below.
    if (Input::HandleEvent(e)) continue;
    switch (e.type) {
      case SDL_QUIT:
        engine.RequestQuit();
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        minimised = true;
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        minimised = false;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_MINIMIZED:
            minimised = true;
            break;
          case SDL_WINDOWEVENT_HIDDEN:
            // A window opened hidden (tests) still draws.
            if (!options.hidden) minimised = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            minimised = false;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focused = false;
            // Whatever was held (a pedal key, the mouse on a pedal) is let go.
            Input::ReleaseAll();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused = true;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            engine.RequestQuit();
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  bool paused = minimised || (options.pauseOnFocusLoss && !focused);
  if (paused != wasPaused) engine.SetApplicationPaused(paused, Engine::PauseCause::Window);
}

void RenderSystem::OnFrameBegin() {
  Input::BeginFrame(engine.UnscaledFrameTime());
  if (window) {
    HandleWindowEvents();
    // F11 and Alt+Return switch between a window and the full screen, as desktop games do.
    const bool alt = Input::GetKey(Key::LeftAlt) || Input::GetKey(Key::RightAlt);
    // Read after the events were polled, so a key pressed since the last frame already counts in
    // this one.
    if (Input::GetKeyDown(Key::F11) || (alt && Input::GetKeyDown(Key::Return))) SetFullScreen(!FullScreen());
  }
  UpdateSizes();
}

// Returns early unless a field with a RectTransform is selected while text input is active.
void RenderSystem::PlaceTextInput() {
  // The platform's text entry (an input method's candidates, a phone's keyboard) goes next to
  // the field being edited.
  if (!window || !Input::TextInputActive()) return;
  EventSystem* events = EventSystem::Current();
  GameObject* selected = events ? events->SelectedGameObject() : nullptr;
  InputField* field = selected ? selected->GetComponent<InputField>() : nullptr;
  RectTransform* rect = field ? RectOf(field->GetGameObject()) : nullptr;
  if (!rect || renderW <= 0 || renderH <= 0) return;
  int lw = 0, lh = 0;
  SDL_GetWindowSize(window->window, &lw, &lh);
  const Rect b = rect->ScreenBounds();
  const float sx = static_cast<float>(lw) / renderW, sy = static_cast<float>(lh) / renderH;
  SDL_Rect r;
  r.x = static_cast<int>(b.x * sx);
  // ScreenBounds counts y upwards from the bottom in render pixels, while SDL wants the top edge
  // counted downwards in window units. With renderH 1080, a window 720 high, b.y 100 and height
  // 60: (1080 - 100 - 60) * 0.667 = 613.
  r.y = static_cast<int>((renderH - b.y - b.height) * sy);
  r.w = std::max(1, static_cast<int>(b.width * sx));
  r.h = std::max(1, static_cast<int>(b.height * sy));
  // SDL is told only when the rectangle changes. The stored one starts at -1, which no clamped
  // width or height can equal, so the first is always sent.
  if (r.x != textRect[0] || r.y != textRect[1] || r.w != textRect[2] || r.h != textRect[3]) {
    SDL_SetTextInputRect(&r);
    textRect = {r.x, r.y, r.w, r.h};
  }
}

void RenderSystem::OnAfterUpdate(float dt) {
  // An emitter whose object was switched off goes on being simulated until its last particle has
  // gone.
  for (ParticleEmitter* e : ParticleEmitter::Registry())
    if (e->GetGameObject().ActiveInHierarchy() || !e->Particles().empty()) e->Simulate(dt);
}

void RenderSystem::DrawUi() {
  // Laid out on the render resolution (the input's space), rasterised at the window's.
  canvas.Begin(renderW, renderH);
  // A window 1440 high over a render height of 720 gives 2: the layout stays in render units, and
  // shapes and text are rasterised twice as fine.
  canvas.SetRasterScale(renderH > 0 ? static_cast<float>(windowH) / static_cast<float>(renderH) : 1.0f);
  // Walks by index and reads the size anew on each pass, since a layer that adds or removes others
  // can move the vector's storage. The copy keeps the running function alive meanwhile.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    UiLayer draw = layers[i].draw;  // a layer may add or remove layers
    if (draw) draw(canvas);
  }
  PlaceTextInput();
}

// The UI is recorded into the canvas before the renderer is called, because RenderFrame takes the
// filled canvas along with the cameras.
void RenderSystem::RenderNow() {
  UpdateSizes();
  DrawUi();
  if (gl) {
    gl->RenderFrame(renderW, renderH, windowW, windowH, &canvas, static_cast<std::uint64_t>(engine.FrameCount()));
    stats = gl->Stats();
  } else {
    // Headless: the same culling runs, so statistics and visibility can be tested.
    stats = RenderStats{};
    GatherScene(headlessItems);
    for (Camera* c : Camera::AllCameras()) {
      ++stats.cameras;
      // Adds to the same stats for each camera, so an object seen by two cameras counts twice in
      // objectsVisible.
      CullForCamera(headlessItems, *c, headlessVisible, &stats);
      if (c->targetTexture) c->targetTexture->lastRenderedFrame = static_cast<std::uint64_t>(engine.FrameCount());
    }
    stats.uiVertices = static_cast<int>(canvas.VertexCount());
  }
}

void RenderSystem::Finish() {
  if (gl) glFinish();
}

void RenderSystem::OnRender() {
  // Without a window the minimised flag plays no part, so headless runs go through RenderNow each
  // time.
  if (window && minimised) return;
  RenderNow();
}

void RenderSystem::OnFrameEnd() {
  if (gl && window && !minimised) {
    // Present comes before the screenshots and the swap comes last, since a swap leaves the
    // contents of the back buffer undefined.
    gl->Present(windowW, windowH);
  }
  if (!options.screenshotPath.empty() && engine.FrameCount() == options.screenshotFrame) {
    std::string err = SaveScreenshot(options.screenshotPath);
    if (err.empty()) Log::Info("screenshot written to " + options.screenshotPath);
    else Log::Error(err);
    // Set even when saving failed, and headless runs always fail here; the engine is asked to quit
    // either way, so a scripted run ends and can read the outcome.
    screenshotOutcome = err;
    engine.RequestQuit();
  }
  if (!pendingShot.empty()) {
    // The request is taken out and cleared before `done` runs, so the callback may ask for another
    // screenshot; that one waits for the end of a later frame.
    const std::string path = std::move(pendingShot);
    auto done = std::move(pendingShotDone);
    pendingShot.clear();
    pendingShotDone = nullptr;
    const std::string err = SaveScreenshot(path);
    if (done) done(err);
  }
  if (gl && window && !minimised) SDL_GL_SwapWindow(window->window);
}

void RenderSystem::RequestScreenshot(std::string path, std::function<void(const std::string&)> done) {
  // An empty pendingShot means that nothing is waiting, so an empty path could never be served and
  // is turned down at once.
  if (path.empty()) {
    if (done) done("no file name given for the screenshot");
    return;
  }
  // Called straight away, inside the new request, because the older path is about to be
  // overwritten.
  if (pendingShotDone) pendingShotDone("replaced by a later screenshot request");
  pendingShot = std::move(path);
  pendingShotDone = std::move(done);
}

Bitmap RenderSystem::ReadFrame() { return gl ? gl->ReadFrame() : Bitmap{}; }
Bitmap RenderSystem::ReadSceneFrame() { return gl ? gl->ReadSceneFrame() : Bitmap{}; }
Bitmap RenderSystem::ReadTexture(const RenderTexture& t) { return gl ? gl->ReadTexture(t) : Bitmap{}; }

std::string RenderSystem::SaveScreenshot(const std::string& path) {
  if (!gl) return "cannot take a screenshot: running headless";
  Bitmap img = ReadFrame();
  if (img.IsEmpty()) return "cannot take a screenshot: nothing drawn yet";
  return WritePng(path, img);
}

namespace {
// The one handler shared by SetUrlHandler and OpenURL, created on first use so that it is ready
// even for calls made during static initialisation.
std::function<bool(const std::string&)>& UrlHandler() {
  static std::function<bool(const std::string&)> handler;
  return handler;
}
}  // namespace

void RenderSystem::SetUrlHandler(std::function<bool(const std::string&)> handler) { UrlHandler() = std::move(handler); }

bool RenderSystem::OpenURL(const std::string& url) {
  // Only web addresses: anything else could start a local program.
  if (!(url.starts_with("https://") || url.starts_with("http://"))) {
    Log::Warning("not opening " + url + ": only http and https addresses are opened");
    return false;
  }
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ') {
      Log::Warning("not opening an address with spaces or control characters");
      return false;
    }
  if (UrlHandler()) return UrlHandler()(url);
  // A headless run has no video started, so it is started here before SDL is asked to open the
  // address.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  return SDL_OpenURL(url.c_str()) == 0;
}

void RunMainLoop(Engine& engine, RenderSystem& render, int maxFrames) {
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  int frames = 0;
  while (!engine.QuitRequested() && (maxFrames <= 0 || frames < maxFrames)) {
    // Read again on every pass, so a changed target takes effect with the next frame; zero or a
    // negative target means 60.
    const int fps = engine.TargetFrameRate() > 0 ? engine.TargetFrameRate() : 60;
    const double frameTime = 1.0 / fps;
    float dt;
    if (render.IsHeadless()) {
      // A fixed step, 1/60 s at 60 frames per second, makes headless runs independent of the
      // machine's speed.
      dt = static_cast<float>(frameTime);
    } else {
      // Wait for the frame's slot, then advance by the real time that passed.
      auto next = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(frameTime));
      auto now = clock::now();
      // At 60 frames per second a slot lasts 16.7 ms. A frame that took 10 ms sleeps for the rest;
      // one that took 30 ms does not sleep and passes on 0.03 s.
      if (now < next) {
        std::this_thread::sleep_until(next);
        now = clock::now();
      }
      dt = std::chrono::duration<float>(now - last).count();
      // Counts the next slot from the actual wake-up and not from the planned time, so a slow
      // frame is not followed by a burst of short ones to catch up.
      last = now;
    }
    engine.Frame(dt);
    ++frames;
  }
}

}  // namespace mq
