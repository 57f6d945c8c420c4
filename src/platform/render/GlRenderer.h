#pragma once
// The OpenGL 3.3 core renderer. Needs a current GL context (the window makes one). Draws every
// enabled camera (render-texture cameras first, then the screen cameras by depth) into an
// offscreen target at the render resolution, then the UI over it; Present scales that target
// to the window.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/RenderQueue.h"
#include "platform/render/Texture.h"

namespace mq {

class UiCanvas;

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  bool Ok() const { return error.empty(); }
  const std::string& Error() const { return error; }

  // Draws the scene's cameras and the UI into the offscreen target of renderWidth x renderHeight.
  void RenderFrame(int renderWidth, int renderHeight, const UiCanvas* ui, std::uint64_t frame);
  // Draws one camera now (into its texture, or the offscreen target).
  void RenderCamera(Camera& camera, std::uint64_t frame);
  // Scales the offscreen target to the window's default framebuffer.
  void Present(int windowWidth, int windowHeight);

  // Pixels of the offscreen target, of a render texture, or of the target scaled to a size.
  Bitmap ReadFrame();
  Bitmap ReadFrameScaled(int width, int height);
  Bitmap ReadTexture(const RenderTexture& texture);

  const RenderStats& Stats() const { return stats; }
  std::string GlInfo() const;

  // Sets by how many texels the sun's shadow map is made (square).
  int shadowMapSize = 2048;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
  std::string error;
  RenderStats stats;
};

}  // namespace mq
