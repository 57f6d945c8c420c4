#pragma once
// Scene components of the renderer: cameras, mesh renderers, the sun light, particle emitters
// and world-space texts. Each registers itself while it exists; the renderer draws the ones
// that are active and enabled.
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Layers.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"  // TextAnchor

namespace mq {

struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0, 0, 1};
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Six planes (left, right, bottom, top, near, far), normals pointing inwards.
struct Frustum {
  Vec4 planes[6];
  static Frustum FromMatrix(const Mat4& viewProjection);
  bool Intersects(const Bounds& box) const;
  bool Contains(const Vec3& point) const;
};

enum class CameraClear { Skybox, SolidColor, DepthOnly, Nothing };

class Camera : public Component {
 public:
  Camera();
  ~Camera() override;

  float fieldOfView = 60.0f;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the view height in metres
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  CameraClear clearFlags = CameraClear::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  std::uint32_t cullingMask = Layers::kAll;
  // Per layer, how far (metres) this camera sees objects of that layer; 0 means up to the far
  // plane. Small scenery can stop well before the horizon.
  std::array<float, Layers::kCount> layerCullDistances{};
  // Cameras draw in ascending depth; those with a target texture draw before the screen.
  float depth = 0.0f;
  // Null: the screen. Otherwise the picture is drawn into this texture (the UI can show it).
  std::shared_ptr<RenderTexture> targetTexture;
  // Normalised viewport rectangle (x, y, width, height) within the target.
  Vec4 rect{0, 0, 1, 1};
  bool renderShadows = true;
  bool useFog = true;

  // Size in pixels of what this camera draws into.
  int PixelWidth() const;
  int PixelHeight() const;
  float Aspect() const;

  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix() const;
  Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }
  Frustum GetFrustum() const { return Frustum::FromMatrix(ViewProjectionMatrix()); }

  // x, y from 0 to 1 across the picture (origin bottom-left); z the distance in metres in front
  // of the camera (negative behind it).
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  // x, y in pixels of the camera's target (origin bottom-left); z as above.
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  Ray ViewportPointToRay(const Vec2& viewport) const;
  Ray ScreenPointToRay(const Vec2& screen) const;

  // The first active, enabled camera on an object tagged "MainCamera", or nullptr.
  static Camera* Main();
  // Every active and enabled camera, sorted by depth.
  static std::vector<Camera*> AllCameras();
  static const std::vector<Camera*>& Registry();
};

class MeshRenderer : public Component {
 public:
  MeshRenderer();
  MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material);
  ~MeshRenderer() override;

  std::shared_ptr<Mesh> mesh;
  // One per sub-mesh; the last one serves sub-meshes beyond the list.
  std::vector<std::shared_ptr<Material>> materials;
  bool castShadows = true;
  bool receiveShadows = true;

  std::shared_ptr<Material> GetMaterial(int index = 0) const;
  void SetMaterial(std::shared_ptr<Material> material, int index = 0);
  // World-space box of the mesh as currently placed.
  Bounds WorldBounds() const;

  static const std::vector<MeshRenderer*>& Registry();
};

enum class LightType { Directional };

// The sun: a directional light along its transform's forward axis, optionally with shadows.
class Light : public Component {
 public:
  Light();
  ~Light() override;
  LightType type = LightType::Directional;
  Color color{1.0f, 0.96f, 0.88f, 1.0f};
  float intensity = 1.0f;
  bool shadows = true;
  float shadowStrength = 0.8f;
  float shadowDistance = 80.0f;  // metres from the camera that shadows reach
  std::uint32_t cullingMask = Layers::kAll;

  // The first active, enabled directional light.
  static Light* Sun();
  static const std::vector<Light*>& Registry();
};

// One simulated particle (public for tests and the renderer).
struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 0.1f;
  float rotation = 0.0f;
};

// Soft round billboards emitted from the object's position along its forward axis: exhaust
// smoke and dust. Simulated every frame in world space.
class ParticleEmitter : public Component {
 public:
  ParticleEmitter();
  ~ParticleEmitter() override;

  float emissionRate = 30.0f;  // per second while playing
  float startLifetime = 1.2f;
  float startSpeed = 1.5f;
  float spread = 0.35f;        // random velocity added, metres per second
  float startSize = 0.15f;
  float endSize = 0.9f;
  Color startColor{0.55f, 0.55f, 0.58f, 0.45f};
  Color endColor{0.75f, 0.75f, 0.78f, 0.0f};
  Vec3 gravity{0.0f, 0.4f, 0.0f};  // smoke drifts up
  float drag = 1.2f;
  int maxParticles = 256;
  bool playOnAwake = true;
  bool additive = false;

  void Play();
  // Stops emitting; particles already out fade away.
  void Stop();
  bool IsPlaying() const { return playing; }
  // Emits a burst at once.
  void Emit(int count);
  // Advances the simulation (called by the renderer's frame work).
  void Simulate(float dt);
  const std::vector<Particle>& Particles() const { return particles; }
  // Bounds of the live particles (world space).
  Bounds ParticleBounds() const;
  Color ColorAt(const Particle& p) const;
  float SizeAt(const Particle& p) const;

  void Awake() override;

  static const std::vector<ParticleEmitter*>& Registry();

 private:
  void Spawn();
  bool playing = false;
  bool awoken = false;
  float emitCarry = 0.0f;
  std::vector<Particle> particles;
  std::minstd_rand rng{12345u};
};

// Text drawn in the world in the plane of its transform (reading along +X, up along +Y, seen
// from behind its forward axis), e.g. the gear number on a car. With faceCamera it turns to the
// camera that draws it (name tags).
class TextMesh : public Component {
 public:
  TextMesh();
  ~TextMesh() override;
  std::string text;
  Color color{1, 1, 1, 1};
  float characterSize = 0.25f;  // height of a line in metres
  TextAnchor anchor = TextAnchor::MiddleCenter;
  bool bold = true;
  bool faceCamera = false;
  // Outline for legibility against any background.
  Color outlineColor{0, 0, 0, 0.7f};
  // Drawn over the scene regardless of depth (name tags) rather than depth-tested.
  bool alwaysOnTop = false;

  static const std::vector<TextMesh*>& Registry();
};

}  // namespace mq
