#pragma once
// The OpenGL 3.3 core renderer. Needs a current GL context (the window makes one). Draws every
// enabled camera (render-texture cameras first, then the screen cameras by depth) into an
// offscreen target at the render resolution, scales that to the output size (the window) and
// draws the UI over it there, so texts and shapes stay sharp whatever the render resolution;
// Present puts the result in the window.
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

  // Draws the scene's cameras at renderWidth x renderHeight, then the picture and the UI at
  // outputWidth x outputHeight.
  void RenderFrame(int renderWidth, int renderHeight, int outputWidth, int outputHeight, const UiCanvas* ui,
                   std::uint64_t frame);
  // Draws one camera now (into its texture, or the offscreen target).
  void RenderCamera(Camera& camera, std::uint64_t frame);
  // Copies the finished picture to the window's default framebuffer.
  void Present(int windowWidth, int windowHeight);

  // Pixels of the finished picture (output size), of the scene alone (render resolution), or
  // of a render texture.
  Bitmap ReadFrame();
  Bitmap ReadSceneFrame();
  Bitmap ReadTexture(const RenderTexture& texture);

  const RenderStats& Stats() const { return stats; }
  std::string GlInfo() const;

  // Sets by how many texels the sun's shadow map is made (square).
  int shadowMapSize = 2048;
  // Samples per pixel of the scene (1: none); capped at what the GL offers.
  int antiAliasing = 4;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
  std::string error;
  RenderStats stats;
  int maxSamples = 1;
};

}  // namespace mq
