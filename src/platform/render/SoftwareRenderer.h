#pragma once
// Pictures drawn without a GPU, on any thread: vertex-coloured meshes seen through a
// perspective camera, lit the way the standard material lights them (the sun with soft
// shadows, sky and ground light, the sky's reflection on glossy faces, distance haze, the same
// tone curve) over the environment's sky, with supersampled edges. For pictures made from
// scene data where the main thread must not wait or no window is at hand.
#include <atomic>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/render/Environment.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace mq {

struct SoftwareView {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // the camera looks along its +Z with +Y up
  float fieldOfView = 40.0f;               // vertical, degrees
  float nearClip = 0.5f;
  float farClip = 20000.0f;
};

struct SoftwareSun {
  Vec3 direction{0.3f, -1.0f, 0.4f};  // the way the light travels
  Color color{1.0f, 0.96f, 0.88f, 1.0f};
  float intensity = 1.0f;
  bool shadows = true;
  float shadowStrength = 0.8f;
};

// One mesh to draw: every sub-mesh with the mesh's vertex colours, placed by `model`.
struct SoftwareDraw {
  const Mesh* mesh = nullptr;
  Mat4 model{1.0f};
  float glossiness = 0.0f;
  float metallic = 0.0f;
};

struct SoftwarePictureOptions {
  int width = 256;
  int height = 256;
  int samples = 2;             // per pixel along each axis
  int shadowMapSize = 2048;
  // Distance haze (the environment's colour); an end at or below the start turns it off.
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  // Checked between meshes: when it reads true the drawing stops and the picture is empty.
  const std::atomic<bool>* cancel = nullptr;
};

Bitmap RenderSoftware(const std::vector<SoftwareDraw>& draws, const SoftwareView& view, const SoftwareSun& sun,
                      const Environment& environment, const SoftwarePictureOptions& options);

}  // namespace mq
