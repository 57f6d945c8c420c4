#pragma once
// The renderer as the frame loop sees it. Created once by the app:
//
//   mq::Engine engine;
//   mq::RenderOptions options;             // window size, full screen, headless...
//   options.headless = cli.headless;
//   options.screenshotPath = cli.screenshot;  options.screenshotFrame = cli.frames;
//   auto render = mq::RenderSystem::Create(engine, options);   // adds itself to the engine
//   render->AddUiLayer(order, [](mq::UiCanvas& ui) { ... draw ... });
//   mq::RunMainLoop(engine, *render, maxFrames);
//
// With a window it opens SDL2 + an OpenGL 3.3 core context, polls device events into Input at
// the start of every frame, pauses the application when the window is minimised or loses focus
// (and resumes it when it comes back), draws every camera into an offscreen target at the render
// resolution (the ratio the game asks for through Screen::SetResolution, applied to the window),
// scales that to the window and draws the UI toolkit's screens and the UI layers over it at the
// window's own size; frames are paced to the engine's target frame rate. F11 or Alt+Return
// switch full screen. Headless (or when no display can be opened) nothing is drawn, but
// particles, culling statistics, UI layout, text measures and input work the same.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/RenderQueue.h"
#include "platform/render/Texture.h"
#include "platform/render/UiCanvas.h"
#include "platform/render/UiRenderer.h"

namespace mq {

class GlRenderer;

struct RenderOptions {
  std::string title = "Mirquenta";
  int width = 1280;   // window size (windowed)
  int height = 720;
  bool fullScreen = false;
  bool resizable = true;
  bool hidden = false;     // no visible window (tests); drawing still happens
  bool headless = false;   // no window and no GL at all
  // Follow the full-screen flag the game passes to Screen::SetResolution.
  bool followScreenFullScreen = false;
  bool pauseOnFocusLoss = true;
  bool vsync = false;
  // Samples per pixel for the scene's edges (1: off).
  int antiAliasing = 4;
  // Writes the picture of this frame (Engine::FrameCount) as PNG, then asks the engine to quit.
  std::string screenshotPath;
  int screenshotFrame = 0;
};

class RenderSystem : public EngineSystem {
 public:
  // Adds the system to the engine. Falls back to headless (with a warning) when no window can
  // be opened, unless `requireWindow` is set, in which case it returns nullptr and `error` says why.
  static std::unique_ptr<RenderSystem> Create(Engine& engine, const RenderOptions& options,
                                              std::string* error = nullptr, bool requireWindow = false);
  ~RenderSystem() override;

  bool IsHeadless() const;
  const RenderOptions& Options() const { return options; }

  // UI drawn over the cameras every frame, in ascending order. The UI toolkit's screens
  // (every canvas of the loaded scenes) are the layer of order 0.
  using UiLayer = std::function<void(UiCanvas&)>;
  int AddUiLayer(int order, UiLayer draw);
  void RemoveUiLayer(int id);
  UiCanvas& Canvas() { return canvas; }

  // Window.
  void SetFullScreen(bool fullScreen);
  bool FullScreen() const;
  void SetWindowSize(int width, int height);
  int WindowWidth() const { return windowW; }
  int WindowHeight() const { return windowH; }
  // Size of the offscreen target (the render resolution applied to the window).
  int RenderWidth() const { return renderW; }
  int RenderHeight() const { return renderH; }

  // Pictures. Empty images when headless.
  Bitmap ReadFrame();       // the last picture as the window shows it (window size, UI included)
  Bitmap ReadSceneFrame();  // the cameras' picture alone at the render resolution
  Bitmap ReadTexture(const RenderTexture& texture);
  // Saves the last picture (window size) as PNG; returns an empty string or the error.
  std::string SaveScreenshot(const std::string& path);
  // What became of the screenshot of RenderOptions::screenshotFrame: nothing before that frame,
  // then an empty string when it was written or the error.
  const std::optional<std::string>& ScreenshotOutcome() const { return screenshotOutcome; }
  // Saves the picture of the current frame once it is drawn (end of the frame); `done` gets an
  // empty string or the error. A later request replaces one not yet taken.
  void RequestScreenshot(std::string path, std::function<void(const std::string&)> done = {});

  // Draws one frame's cameras and UI now, outside the frame loop (tests).
  void RenderNow();
  // Waits until the GPU has finished what was drawn (timings, benchmarks).
  void Finish();

  const RenderStats& Stats() const { return stats; }
  const UiDrawStats& UiStats() const { return uiStats; }
  std::string GlInfo() const;

  // Opens a web address (http or https only) in the system browser; false when the address is
  // refused or the platform cannot.
  static bool OpenURL(const std::string& url);
  // Takes the place of the system browser for OpenURL (tests, builds without one); an empty
  // handler gives the browser back. Refused addresses never reach it.
  static void SetUrlHandler(std::function<bool(const std::string&)> handler);

  // EngineSystem.
  void OnFrameBegin() override;
  void OnAfterUpdate(float dt) override;
  void OnRender() override;
  void OnFrameEnd() override;

 private:
  RenderSystem(Engine& engine, const RenderOptions& options);
  bool OpenWindow(std::string& error);
  void UpdateSizes();
  void HandleWindowEvents();
  void DrawUi();
  void PlaceTextInput();

  Engine& engine;
  RenderOptions options;
  struct Window;
  std::unique_ptr<Window> window;
  std::unique_ptr<GlRenderer> gl;
  UiCanvas canvas;
  struct Layer {
    int id;
    int order;
    UiLayer draw;
  };
  std::vector<Layer> layers;
  int nextLayerId = 1;
  int windowW = 0, windowH = 0;
  int renderW = 1920, renderH = 1080;
  bool appliedFullScreen = false;
  RenderStats stats;
  UiDrawStats uiStats;
  std::vector<SceneItem> headlessItems;
  std::vector<int> headlessVisible;
  double lastFrameEnd = 0.0;
  bool minimised = false;
  bool focused = true;
  std::array<int, 4> textRect{-1, -1, -1, -1};
  std::string pendingShot;
  std::function<void(const std::string&)> pendingShotDone;
  std::optional<std::string> screenshotOutcome;
};

// Runs frames until the engine is asked to quit (window closed, screenshot written...) or
// maxFrames have run (0: no limit). Each frame advances by the real time that passed; headless
// runs advance by 1 / TargetFrameRate without waiting.
void RunMainLoop(Engine& engine, RenderSystem& render, int maxFrames = 0);

}  // namespace mq
