/*
 * Holds the working code of the scene components: cameras turn their transform into matrices, rays
 * and culling planes, mesh renderers resolve materials and world bounds, and emitters simulate
 * particles. Constructors add each component to a per-type list and destructors remove it, and
 * lookups such as the main camera or the sun scan those lists. Projecting, unprojecting and
 * frustum extraction share one view-projection matrix, so they agree on handedness and depth
 * range. Emitters advance only through Simulate; bounds, colours and sizes are then derived from
 * the resulting particles.
 */
#include "platform/render/Components.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace mq {

namespace {

template <class T>
std::vector<T*>& List() {
  static std::vector<T*> list;
  return list;
}
template <class T>
void Register(T* item) {
  List<T>().push_back(item);
}
// Erasing keeps the others in creation order, which decides which light Sun() finds and how
// cameras of equal depth are ordered.
template <class T>
void Unregister(T* item) {
  auto& l = List<T>();
  l.erase(std::remove(l.begin(), l.end(), item), l.end());
}

// Divides all four parts by the length of the normal, so that dot(normal, point) + w is a true
// distance: (0, 0, 2, 6) becomes (0, 0, 1, 3). A zero normal is left alone to avoid dividing by
// zero.
Vec4 Normalise(Vec4 p) {
  float len = glm::length(Vec3(p));
  return len > 0 ? p / len : p;
}

}  // namespace

// ----- Frustum -----

Frustum Frustum::FromMatrix(const Mat4& m) {
  // Gribb and Hartmann: planes from the rows of the clip matrix.
  Frustum f;
  // glm indexes by column first, so each row is gathered across the columns. A point is inside
  // when -w <= x <= w, hence r3 + r0 and r3 - r0 for left and right; y and z work alike.
  Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  f.planes[0] = Normalise(r3 + r0);
  f.planes[1] = Normalise(r3 - r0);
  f.planes[2] = Normalise(r3 + r1);
  f.planes[3] = Normalise(r3 - r1);
  f.planes[4] = Normalise(r3 + r2);
  f.planes[5] = Normalise(r3 - r2);
  return f;
}

bool Frustum::Intersects(const Bounds& box) const {
  if (box.IsEmpty()) return false;
  Vec3 c = box.Center(), e = box.Extents();
  for (const Vec4& p : planes) {
    // r is the box's half-size measured along the plane normal. With extents (1, 2, 3) and normal
    // (0, 1, 0) it is 2, so a centre 2.5 behind the plane is rejected and one 1.5 behind is kept.
    float r = e.x * std::fabs(p.x) + e.y * std::fabs(p.y) + e.z * std::fabs(p.z);
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  }
  // Can also be reached by a box outside near a frustum corner, since no single plane rejects it.
  return true;
}

bool Frustum::Contains(const Vec3& point) const {
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), point) + p.w < 0) return false;
  return true;
}

// ----- Camera -----

Camera::Camera() { Register(this); }
Camera::~Camera() { Unregister(this); }

int Camera::PixelWidth() const {
  int w = targetTexture ? targetTexture->Width() : Screen::RenderWidth();
  // At least one pixel, so Aspect() never divides by zero.
  return std::max(1, static_cast<int>(std::lround(w * std::clamp(rect.z, 0.0f, 1.0f))));
}
int Camera::PixelHeight() const {
  int h = targetTexture ? targetTexture->Height() : Screen::RenderHeight();
  return std::max(1, static_cast<int>(std::lround(h * std::clamp(rect.w, 0.0f, 1.0f))));
}
float Camera::Aspect() const { return float(PixelWidth()) / float(PixelHeight()); }

Mat4 Camera::ViewMatrix() const {
  const Transform& t = GetTransform();
  Quat q = t.Rotation();
  Vec3 r = q * kRight, u = q * kUp, f = q * kForward, p = t.Position();
  // The world is left-handed (X right, Y up, Z forward); GL's eye space looks down -Z.
  Mat4 v(1.0f);
  // Rows are right, up and negated forward; the last column moves the camera to the origin. For an
  // unrotated camera at (0, 0, -5), the world origin gets eye z -5, five metres ahead.
  v[0][0] = r.x; v[1][0] = r.y; v[2][0] = r.z; v[3][0] = -glm::dot(r, p);
  v[0][1] = u.x; v[1][1] = u.y; v[2][1] = u.z; v[3][1] = -glm::dot(u, p);
  v[0][2] = -f.x; v[1][2] = -f.y; v[2][2] = -f.z; v[3][2] = glm::dot(f, p);
  return v;
}

Mat4 Camera::ProjectionMatrix() const {
  float n = std::max(1e-4f, nearClipPlane);
  // Keeps far beyond near so the depth range does not collapse: near 0.3 with far 0.1 gives 0.301.
  float fa = std::max(n + 1e-3f, farClipPlane);
  float aspect = Aspect();
  if (orthographic) {
    float h = std::max(1e-4f, orthographicSize);
    return glm::ortho(-h * aspect, h * aspect, -h, h, n, fa);
  }
  float fov = std::clamp(fieldOfView, 0.1f, 179.0f);
  return glm::perspective(glm::radians(fov), aspect, n, fa);
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  Vec4 clip = ViewProjectionMatrix() * Vec4(world, 1.0f);
  const Transform& t = GetTransform();
  float dist = glm::dot(t.Forward(), world - t.Position());
  // In perspective, w is zero for points level with the camera plane, which have no projection;
  // the picture's centre is returned instead.
  if (std::fabs(clip.w) < 1e-12f) return Vec3(0.5f, 0.5f, dist);
  Vec3 ndc = Vec3(clip) / clip.w;
  return Vec3(ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, dist);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  Vec3 v = WorldToViewportPoint(world);
  return Vec3(v.x * PixelWidth(), v.y * PixelHeight(), v.z);
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewport) const {
  Ray ray = ViewportPointToRay(Vec2(viewport));
  const Transform& t = GetTransform();
  // Perspective rays slant away from the axis, so depth is divided by the cosine: depth 10 at
  // cosine 0.5 lies 20 metres along the ray. Orthographic rays run parallel from the near plane,
  // whose distance is subtracted instead.
  float cosine = glm::dot(ray.direction, t.Forward());
  // z is a distance along the view axis from the camera, as WorldToViewportPoint reports it.
  if (orthographic || cosine <= 1e-6f) return ray.origin + ray.direction * (viewport.z - nearClipPlane);
  return t.Position() + ray.direction * (viewport.z / cosine);
}

Ray Camera::ViewportPointToRay(const Vec2& vp) const {
  Mat4 inv = glm::inverse(ViewProjectionMatrix());
  Vec2 ndc = vp * 2.0f - 1.0f;
  // Unprojects the same picture point at near depth (-1) and far depth (1); dividing by w undoes
  // the perspective.
  Vec4 a = inv * Vec4(ndc, -1.0f, 1.0f);
  Vec4 b = inv * Vec4(ndc, 1.0f, 1.0f);
  Vec3 pa = Vec3(a) / a.w, pb = Vec3(b) / b.w;
  // The ray starts on the near plane.
  Ray ray;
  ray.origin = pa;
  Vec3 d = pb - pa;
  float len = glm::length(d);
  ray.direction = len > 0 ? d / len : GetTransform().Forward();
  return ray;
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
  return ViewportPointToRay(Vec2(screen.x / PixelWidth(), screen.y / PixelHeight()));
}

// This is the live list, disabled cameras included; creating or destroying a camera while
// iterating over it invalidates the iterators.
const std::vector<Camera*>& Camera::Registry() { return List<Camera>(); }

std::vector<Camera*> Camera::AllCameras() {
  std::vector<Camera*> out;
  for (Camera* c : List<Camera>())
    if (c->IsActiveAndEnabled()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

// Searches the depth-sorted list, so the lowest depth wins among several tagged cameras.
Camera* Camera::Main() {
  for (Camera* c : AllCameras())
    if (c->GetGameObject().CompareTag("MainCamera")) return c;
  return nullptr;
}

// ----- MeshRenderer -----

MeshRenderer::MeshRenderer() { Register(this); }
MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> material) : mesh(std::move(m)) {
  if (material) materials.push_back(std::move(material));
  Register(this);
}
MeshRenderer::~MeshRenderer() { Unregister(this); }

std::shared_ptr<Material> MeshRenderer::GetMaterial(int index) const {
  if (materials.empty() || index < 0) return nullptr;
  return materials[std::min<std::size_t>(index, materials.size() - 1)];
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> material, int index) {
  if (index < 0) return;
  // Gaps are filled with the same material: setting index 3 on a list of one fills slots 1 to 3.
  if (materials.size() <= static_cast<std::size_t>(index)) materials.resize(index + 1, material);
  materials[index] = std::move(material);
}

Bounds MeshRenderer::WorldBounds() const {
  // Frustum::Intersects rejects the empty box, so a renderer without a mesh is culled.
  if (!mesh) return Bounds::Empty();
  return mesh->GetBounds().Transformed(GetTransform().LocalToWorldMatrix());
}

const std::vector<MeshRenderer*>& MeshRenderer::Registry() { return List<MeshRenderer>(); }

// ----- Light -----

Light::Light() { Register(this); }
Light::~Light() { Unregister(this); }

Light* Light::Sun() {
  for (Light* l : List<Light>())
    if (l->type == LightType::Directional && l->IsActiveAndEnabled()) return l;
  return nullptr;
}

const std::vector<Light*>& Light::Registry() { return List<Light>(); }

// ----- ParticleEmitter -----

ParticleEmitter::ParticleEmitter() { Register(this); }
ParticleEmitter::~ParticleEmitter() { Unregister(this); }

void ParticleEmitter::Awake() {
  // Play() and Stop() also set awoken, so a call made before Awake overrides playOnAwake.
  if (!awoken && playOnAwake) playing = true;
  awoken = true;
}

void ParticleEmitter::Play() {
  awoken = true;
  playing = true;
}

void ParticleEmitter::Stop() {
  awoken = true;
  playing = false;
  // Drops the leftover fraction of a particle so that it does not count towards the next Play().
  emitCarry = 0.0f;
}

void ParticleEmitter::Emit(int count) {
  for (int i = 0; i < count; ++i) Spawn();
}

void ParticleEmitter::Spawn() {
  // Spawns over the cap are dropped, not queued; a negative cap counts as zero.
  if (static_cast<int>(particles.size()) >= std::max(0, maxParticles)) return;
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const Transform& t = GetTransform();
  Particle p;
  p.position = t.Position();
  p.velocity = t.Forward() * startSpeed + Vec3(u(rng), u(rng), u(rng)) * spread;
  // Varies from 60% to 100% of startLifetime, so 1.2 gives 0.72 to 1.2 seconds. The minimum keeps
  // age / lifetime defined.
  p.lifetime = std::max(0.01f, startLifetime * (0.8f + 0.2f * u(rng)));
  p.size = startSize;
  p.rotation = u(rng) * 180.0f;
  particles.push_back(p);
}

void ParticleEmitter::Simulate(float dt) {
  if (!std::isfinite(dt) || dt <= 0.0f) return;
  // Exponential decay makes drag independent of the frame rate: two steps of 0.25 s damp as much
  // as one of 0.5 s.
  const float damping = std::exp(-std::max(0.0f, drag) * dt);
  for (Particle& p : particles) {
    p.age += dt;
    p.velocity = p.velocity * damping + gravity * dt;
    p.position += p.velocity * dt;
  }
  // Expired particles go before new ones spawn, freeing room under maxParticles. This also runs
  // while stopped, so remaining particles die out.
  std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });
  if (playing && IsActiveAndEnabled()) {
    // Carries fractions between frames: 30 per second at 0.05 s is 1.5, so one particle now and
    // two next frame.
    emitCarry += std::max(0.0f, emissionRate) * dt;
    int n = static_cast<int>(emitCarry);
    emitCarry -= n;
    for (int i = 0; i < n; ++i) Spawn();
  }
}

Bounds ParticleEmitter::ParticleBounds() const {
  Bounds b = Bounds::Empty();
  for (const Particle& p : particles) {
    float s = SizeAt(p);
    b.Encapsulate(p.position - Vec3(s));
    b.Encapsulate(p.position + Vec3(s));
  }
  return b;
}

Color ParticleEmitter::ColorAt(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  // Quick fade in over the first tenth of the life so particles do not pop.
  float fadeIn = std::clamp(t * 10.0f, 0.0f, 1.0f);
  Color c{startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
          startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
  // At 5% of its life a particle has half its interpolated alpha.
  c.a *= fadeIn;
  return c;
}

float ParticleEmitter::SizeAt(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  // The square root makes growth fast at first: a quarter through life, 0.15 to 0.9 has already
  // reached 0.525.
  return startSize + (endSize - startSize) * std::sqrt(t);
}

const std::vector<ParticleEmitter*>& ParticleEmitter::Registry() { return List<ParticleEmitter>(); }

// ----- TextMesh -----

TextMesh::TextMesh() { Register(this); }
TextMesh::~TextMesh() { Unregister(this); }
const std::vector<TextMesh*>& TextMesh::Registry() { return List<TextMesh>(); }

}  // namespace mq
