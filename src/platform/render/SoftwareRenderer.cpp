/*
 * Renders a picture on the CPU in passes that must run in order. First the bounds of the meshes
 * size a sun depth map and their triangles fill it. Then vertices are lit, and triangles are
 * rasterised into a Target holding the nearest surface's position, sunlight and other light per
 * sample. Shadows, haze and tone curve are applied per sample afterwards, so hidden surfaces cost
 * no shadow lookup, and blocks of samples are averaged into pixels. The formulas mirror
 * kLitFragment and kSkyFragment in Shaders.h, so a change to the look belongs in both places.
 */
#include "platform/render/SoftwareRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace mq {
namespace {

constexpr float kPi = 3.14159265f;

// Negative channels are cut to zero because pow of a negative base with a fractional exponent
// gives NaN. Alpha is dropped.
Vec3 Linear(const Color& c) {
  return Vec3(std::pow(std::max(c.r, 0.0f), 2.2f), std::pow(std::max(c.g, 0.0f), 2.2f), std::pow(std::max(c.b, 0.0f), 2.2f));
}

// The renderer's sky: horizon to zenith above, horizon to ground below.
Vec3 SkyColor(const Vec3& d, const Vec3& zenith, const Vec3& horizon, const Vec3& ground) {
  if (d.y >= 0.0f) return glm::mix(horizon, zenith, std::pow(std::clamp(d.y, 0.0f, 1.0f), 0.55f));
  // The factor 4 completes the blend at d.y = -0.25, about 14.5 degrees below the horizon.
  return glm::mix(horizon, ground, std::pow(std::clamp(-d.y * 4.0f, 0.0f, 1.0f), 0.5f));
}

// Tone curve and display gamma, through a table for the gamma.
class ToneCurve {
 public:
  // An exposure that is zero, negative, infinite or NaN falls back to 1.
  explicit ToneCurve(float exposure) : exposure(std::isfinite(exposure) && exposure > 0.0f ? exposure : 1.0f) {
    for (std::size_t i = 0; i < gamma.size(); ++i)
      gamma[i] = std::pow(static_cast<float>(i) / static_cast<float>(gamma.size() - 1), 1.0f / 2.2f);
  }
  Vec3 operator()(Vec3 c) const {
    c *= exposure;
    // The curve levels off near 2.51 / 2.43 = 1.03, a little over 1, so Gamma has to clamp its
    // input.
    c = (c * (2.51f * c + 0.03f)) / (c * (2.43f * c + 0.59f) + 0.14f);
    return Vec3(Gamma(c.x), Gamma(c.y), Gamma(c.z));
  }

 private:
  float Gamma(float v) const {
    const float t = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(gamma.size() - 1);
    // Adding 0.5 rounds to the nearest entry: 0.5 becomes 2047.5 and picks entry 2048, while 1.0
    // picks 4095, the last one.
    return gamma[static_cast<std::size_t>(t + 0.5f)];
  }
  float exposure;
  std::array<float, 4096> gamma{};
};

// An orthographic depth map seen from the sun over the bounds of everything drawn.
class ShadowMap {
 public:
  // Calls must go Cover for each mesh, Allocate once, Triangle for the casters, then Lit. The
  // travel direction must not be zero, since it is normalised here.
  ShadowMap(const Vec3& travel, int size) : n(std::clamp(size, 16, 8192)) {
    forward = glm::normalize(travel);
    // A light close to vertical is nearly parallel to the Y axis, and their cross product would be
    // too short to normalise well, so X takes over as reference.
    const Vec3 ref = std::fabs(forward.y) > 0.95f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    right = glm::normalize(glm::cross(ref, forward));
    up = glm::cross(forward, right);
  }
  void Cover(const Bounds& b) {
    // The bits of k choose min or max per axis, so k = 5 is max x, min y, max z. All eight corners
    // are needed because the box is not aligned with the light's axes.
    for (int k = 0; k < 8; ++k) {
      const Vec3 p((k & 1) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y, (k & 4) ? b.max.z : b.min.z);
      const Vec3 q = ToLight(p);
      lo = glm::min(lo, q);
      hi = glm::max(hi, q);
    }
  }
  // Fixes the scale from the bounds gathered so far; a later Cover would shift lo under depths
  // already stored. The larger side sets a square texel, so a span of 512 over 2048 texels gives
  // 0.25 units each. The minimum span of 1 keeps texel above zero for flat or absent bounds.
  void Allocate() {
    const float span = std::max({hi.x - lo.x, hi.y - lo.y, 1.0f});
    texel = span / static_cast<float>(n);
    // Infinity marks a texel no caster touched, and Lit can then find nothing in front of the
    // point.
    depth.assign(static_cast<std::size_t>(n) * n, std::numeric_limits<float>::infinity());
  }
  // The axes are orthonormal, so the results stay in world units; z grows away from the sun.
  Vec3 ToLight(const Vec3& p) const { return Vec3(glm::dot(p, right), glm::dot(p, up), glm::dot(p, forward)); }
  // Texel coordinates (continuous) and depth along the light.
  Vec3 ToMap(const Vec3& world) const {
    const Vec3 q = ToLight(world);
    return Vec3((q.x - lo.x) / texel, (q.y - lo.y) / texel, q.z);
  }
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Written as a negated comparison so that a NaN area is rejected along with a degenerate one.
    if (!(std::fabs(area) > 1e-12f)) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    const float inv = 1.0f / area;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        // Dividing by the signed area makes the weights positive inside for either winding, so
        // both sides of a face cast shadows.
        const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
        const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
        const float w2 = 1.0f - w0 - w1;
        // A little generous at the edges, so thin parts still cast a shadow.
        if (w0 < -0.02f || w1 < -0.02f || w2 < -0.02f) continue;
        const float d = a.z * w0 + b.z * w1 + c.z * w2;
        float& slot = depth[static_cast<std::size_t>(y) * n + x];
        // Keeps the surface nearest the sun, whatever order the triangles come in.
        slot = std::min(slot, d);
      }
  }
  // 1 lit, 0 in shadow, with four taps for soft edges.
  float Lit(const Vec3& world, float bias) const {
    const Vec3 m = ToMap(world);
    // Texel centres sit at half coordinates, hence the shift: m.x = 10.75 gives fx = 10.25, which
    // blends 75% of column 10 with 25% of column 11.
    const float fx = m.x - 0.5f, fy = m.y - 0.5f;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float u = fx - ix, v = fy - iy;
    const auto tap = [&](int x, int y) {
      // Points outside the map count as lit.
      if (x < 0 || y < 0 || x >= n || y >= n) return 1.0f;
      return m.z - bias > depth[static_cast<std::size_t>(y) * n + x] ? 0.0f : 1.0f;
    };
    // Blends the four comparison results, not the depths; averaged depths would invent a surface
    // between two real ones.
    return (tap(ix, iy) * (1 - u) + tap(ix + 1, iy) * u) * (1 - v) + (tap(ix, iy + 1) * (1 - u) + tap(ix + 1, iy + 1) * u) * v;
  }
  float Texel() const { return texel; }

 private:
  int n;
  Vec3 forward{0, -1, 0}, right{1, 0, 0}, up{0, 0, 1};
  // Starts as an inverted box, so the first Cover replaces both ends.
  Vec3 lo{std::numeric_limits<float>::infinity()}, hi{-std::numeric_limits<float>::infinity()};
  float texel = 1.0f;
  std::vector<float> depth;
};

// What a corner carries into the triangle: its place on the target, 1 / depth, and the
// attributes (world position, sun-lit colour, the rest of the light), each divided by depth so
// they interpolate correctly in perspective.
struct Corner {
  float x, y, invZ;
  Vec3 world, direct, ambient;
};

// Sample buffers in row order, indexed y * width + x. An inverse depth of zero stands for
// infinitely far, so any surface in front of the camera beats it.
class Target {
 public:
  Target(int w, int h) : width(w), height(h), invDepth(static_cast<std::size_t>(w) * h, 0.0f),
        world(static_cast<std::size_t>(w) * h), direct(static_cast<std::size_t>(w) * h), ambient(static_cast<std::size_t>(w) * h) {}

  // Corners must have a positive invZ, so the caller cuts triangles at the near plane first. Both
  // windings are drawn.
  void Triangle(const Corner& a, const Corner& b, const Corner& c) {
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(area) > 1e-9f)) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    if (x0 > x1 || y0 > y1) return;
    const float inv = 1.0f / area;
    // Edge functions step linearly across a row.
    const float e0dx = -(c.y - b.y) * inv, e1dx = -(a.y - c.y) * inv;
    for (int y = y0; y <= y1; ++y) {
      const float py = y + 0.5f, px = x0 + 0.5f;
      // The weights are computed afresh at each row start, so rounding from the stepping cannot
      // build up down the triangle.
      float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
      float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
      for (int x = x0; x <= x1; ++x, w0 += e0dx, w1 += e1dx) {
        const float w2 = 1.0f - w0 - w1;
        if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
        // Inverse depth is linear across the screen, so plain weights suffice here.
        const float iz = a.invZ * w0 + b.invZ * w1 + c.invZ * w2;
        const std::size_t k = static_cast<std::size_t>(y) * width + x;
        // A larger inverse depth is nearer; on a tie the surface drawn first stays.
        if (iz <= invDepth[k]) continue;
        invDepth[k] = iz;
        const float z = 1.0f / iz;
        // Undoes the division by depth that toTarget applied. Halfway on screen between depths 2
        // and 4, iz is 0.375 and z 2.67, so the attributes mix as 0.67 of the near corner and 0.33
        // of the far one.
        const float p0 = w0 * z, p1 = w1 * z, p2 = w2 * z;
        world[k] = a.world * p0 + b.world * p1 + c.world * p2;
        direct[k] = a.direct * p0 + b.direct * p1 + c.direct * p2;
        ambient[k] = a.ambient * p0 + b.ambient * p1 + c.ambient * p2;
      }
    }
  }

  int width, height;
  std::vector<float> invDepth;  // 0: nothing drawn
  std::vector<Vec3> world, direct, ambient;
};

// Inputs shared by every vertex of a picture. Colours are linear, and toSun is a unit vector
// pointing against the light's travel.
struct Shading {
  Vec3 camera;
  Vec3 toSun;
  Vec3 sunColor;
  Vec3 zenith, horizon, ground;
  float ambientIntensity;
};

// The standard material's light at one corner, split into the part the sun gives (shadowed per
// sample later) and the rest.
void Light(const Shading& s, const Vec3& p, Vec3 n, const Vec4& vertexColor, float gloss, float metallic, Vec3& direct,
           Vec3& ambient) {
  const Vec3 albedo = Linear(Color(std::clamp(vertexColor.r, 0.0f, 1.0f), std::clamp(vertexColor.g, 0.0f, 1.0f),
                                   std::clamp(vertexColor.b, 0.0f, 1.0f), 1.0f));
  const float len = glm::length(n);
  // A normal too short to normalise becomes straight up, which avoids a division by zero.
  n = len > 1e-8f ? n / len : Vec3(0, 1, 0);
  Vec3 v = s.camera - p;
  const float vl = glm::length(v);
  v = vl > 1e-8f ? v / vl : Vec3(0, 1, 0);
  if (glm::dot(n, v) < 0.0f) n = -n;  // both faces are drawn, each lit from the side it shows
  const Vec3& l = s.toSun;
  const Vec3 h = glm::normalize(l + v);
  const float nl = std::max(glm::dot(n, l), 0.0f), nv = std::max(glm::dot(n, v), 1e-3f);
  const float nh = std::max(glm::dot(n, h), 0.0f), vh = std::max(glm::dot(v, h), 0.0f);
  const float metal = std::clamp(metallic, 0.0f, 1.0f);
  // The floor keeps a2 above zero. At zero, a mirror-aligned corner with nh = 1 would make d zero
  // and dist 0 / 0.
  const float rough = std::clamp(1.0f - gloss, 0.045f, 1.0f);
  const float a = rough * rough, a2 = a * a;
  const Vec3 f0 = glm::mix(Vec3(0.04f), albedo, metal);
  const float d = nh * nh * (a2 - 1.0f) + 1.0f;
  const float dist = a2 / (kPi * d * d);
  const float k = (rough + 1.0f) * (rough + 1.0f) / 8.0f;
  const float g = (nl / (nl * (1.0f - k) + k)) * (nv / (nv * (1.0f - k) + k));
  const Vec3 fresnel = f0 + (Vec3(1.0f) - f0) * std::pow(1.0f - vh, 5.0f);
  const Vec3 spec = dist * g * fresnel / std::max(4.0f * nl * nv, 1e-3f);
  const Vec3 kd = (Vec3(1.0f) - fresnel) * (1.0f - metal);
  // The diffuse term leaves out its usual 1 / pi and the specular term is multiplied by pi to
  // match, so sunColor scales both alike.
  direct = (kd * albedo + spec * kPi) * s.sunColor * nl;
  const Vec3 skyAmbient = glm::mix(s.horizon, s.zenith, 0.5f);
  // Maps n.y from -1..1 to 0..1: a face pointing down gets the ground colour, one pointing up the
  // middle of the sky.
  const Vec3 ambDiff = glm::mix(s.ground, skyAmbient, n.y * 0.5f + 0.5f) * s.ambientIntensity;
  const Vec3 r = glm::reflect(-v, n);
  const Vec3 env = glm::mix(SkyColor(r, s.zenith, s.horizon, s.ground), ambDiff, rough * rough) * s.ambientIntensity;
  const Vec3 fr = f0 + (glm::max(Vec3(1.0f - rough), f0) - f0) * std::pow(1.0f - nv, 5.0f);
  ambient = kd * albedo * ambDiff + env * fr;
}

// A null pointer means the drawing cannot be cancelled. Relaxed order is enough because the flag
// guards no other data.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

Bitmap RenderSoftware(const std::vector<SoftwareDraw>& draws, const SoftwareView& view, const SoftwareSun& sun,
                      const Environment& environment, const SoftwarePictureOptions& options) {
  const int outW = std::clamp(options.width, 1, 4096), outH = std::clamp(options.height, 1, 4096);
  const int ss = std::clamp(options.samples, 1, 4);
  Target target(outW * ss, outH * ss);
  // Half the vertical angle gives the view's half-height at depth 1: 40 degrees gives tan 20 =
  // 0.364, and a picture twice as wide as high gets tanX = 0.728.
  const float tanY = std::tan(std::clamp(view.fieldOfView, 1.0f, 170.0f) * 0.5f * kPi / 180.0f);
  const float tanX = tanY * static_cast<float>(outW) / static_cast<float>(outH);
  // The conjugate equals the inverse only for a unit quaternion, hence the normalising.
  const Quat toCamera = glm::conjugate(glm::normalize(view.rotation));
  // toTarget divides by depth, so the near plane has to stay above zero.
  const float nearZ = std::max(1e-3f, view.nearClip), farZ = std::max(nearZ * 2.0f, view.farClip);

  Shading shading;
  shading.camera = view.position;
  shading.toSun = -glm::normalize(glm::length(sun.direction) > 1e-6f ? sun.direction : Vec3(0, -1, 0));
  shading.sunColor = Linear(sun.color) * std::max(0.0f, sun.intensity);
  shading.zenith = Linear(environment.skyZenith);
  shading.horizon = Linear(environment.skyHorizon);
  shading.ground = Linear(environment.ground);
  shading.ambientIntensity = std::max(0.0f, environment.ambientIntensity);

  ShadowMap shadows(-shading.toSun, options.shadowMapSize);
  const bool withShadows = sun.shadows && sun.shadowStrength > 0.0f;
  if (withShadows) {
    // A separate loop, because the map's scale must cover every mesh before the first triangle is
    // mapped.
    for (const SoftwareDraw& d : draws)
      if (d.mesh && !d.mesh->positions.empty()) shadows.Cover(d.mesh->GetBounds().Transformed(d.model));
    shadows.Allocate();
    for (const SoftwareDraw& d : draws) {
      if (Cancelled(options.cancel)) return Bitmap();
      if (!d.mesh) continue;
      const Mesh& m = *d.mesh;
      std::vector<Vec3> mapped(m.positions.size());
      for (std::size_t i = 0; i < m.positions.size(); ++i) mapped[i] = shadows.ToMap(Vec3(d.model * Vec4(m.positions[i], 1.0f)));
      for (const auto& list : m.submeshes)
        for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
          const std::uint32_t i0 = list[t], i1 = list[t + 1], i2 = list[t + 2];
          // Triangles with an index past the vertex array are skipped, which prevents reads out of
          // bounds.
          if (i0 >= mapped.size() || i1 >= mapped.size() || i2 >= mapped.size()) continue;
          shadows.Triangle(mapped[i0], mapped[i1], mapped[i2]);
        }
    }
  }

  const float fw = static_cast<float>(target.width), fh = static_cast<float>(target.height);
  struct CameraCorner {
    Vec3 cam;
    Vec3 world, direct, ambient;
  };
  // Projects to target pixels and divides attributes by depth. With tanX = 0.364 and fw = 512, a
  // corner at x = 1.82, z = 10 lands at 0.75 * 512 = 384. Y is flipped because row 0 is the top.
  const auto toTarget = [&](const CameraCorner& c) {
    const float iz = 1.0f / c.cam.z;
    Corner out;
    out.x = (c.cam.x * iz / tanX * 0.5f + 0.5f) * fw;
    out.y = (0.5f - c.cam.y * iz / tanY * 0.5f) * fh;
    out.invZ = iz;
    out.world = c.world * iz;
    out.direct = c.direct * iz;
    out.ambient = c.ambient * iz;
    return out;
  };
  // Mixes in camera space before the perspective division, where attributes are still linear along
  // an edge.
  const auto lerp = [](const CameraCorner& a, const CameraCorner& b, float t) {
    return CameraCorner{glm::mix(a.cam, b.cam, t), glm::mix(a.world, b.world, t), glm::mix(a.direct, b.direct, t),
                        glm::mix(a.ambient, b.ambient, t)};
  };
  std::vector<CameraCorner> corners;
  for (const SoftwareDraw& d : draws) {
    if (Cancelled(options.cancel)) return Bitmap();
    if (!d.mesh) continue;
    const Mesh& m = *d.mesh;
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale; Light
    // restores unit length.
    const Mat4 normalMatrix = glm::transpose(glm::inverse(d.model));
    corners.resize(m.positions.size());
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
      CameraCorner& c = corners[i];
      c.world = Vec3(d.model * Vec4(m.positions[i], 1.0f));
      c.cam = toCamera * (c.world - view.position);
      // Meshes short of normals or colours fall back to an upward normal and white.
      const Vec3 n = i < m.normals.size() ? Vec3(normalMatrix * Vec4(m.normals[i], 0.0f)) : Vec3(0, 1, 0);
      const Vec4 color = i < m.colors.size() ? m.colors[i] : Vec4(1.0f);
      Light(shading, c.world, n, color, d.glossiness, d.metallic, c.direct, c.ambient);
    }
    for (const auto& list : m.submeshes)
      for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
        const std::uint32_t idx[3] = {list[t], list[t + 1], list[t + 2]};
        if (idx[0] >= corners.size() || idx[1] >= corners.size() || idx[2] >= corners.size()) continue;
        const CameraCorner* tri[3] = {&corners[idx[0]], &corners[idx[1]], &corners[idx[2]]};
        int behind = 0, beyond = 0;
        for (const CameraCorner* c : tri) {
          behind += c->cam.z < nearZ;
          beyond += c->cam.z > farZ;
        }
        // A triangle goes only if it lies wholly behind or wholly beyond. One that straddles the
        // far plane is drawn whole.
        if (behind == 3 || beyond == 3) continue;
        if (behind == 0) {
          target.Triangle(toTarget(*tri[0]), toTarget(*tri[1]), toTarget(*tri[2]));
          continue;
        }
        // Cut at the near plane and draw what is in front as a fan.
        CameraCorner poly[4];
        // One corner behind the near plane leaves four corners, two behind leave three, so poly
        // cannot overflow.
        int count = 0;
        for (int e = 0; e < 3; ++e) {
          const CameraCorner& p = *tri[e];
          const CameraCorner& q = *tri[(e + 1) % 3];
          const bool pIn = p.cam.z >= nearZ, qIn = q.cam.z >= nearZ;
          if (pIn) poly[count++] = p;
          // Adds the crossing point: depths 0.1 and 0.9 with a near plane of 0.5 give t = 0.5. The
          // divisor is not zero, as p and q lie on different sides.
          if (pIn != qIn) poly[count++] = lerp(p, q, (nearZ - p.cam.z) / (q.cam.z - p.cam.z));
        }
        for (int k = 1; k + 1 < count; ++k) target.Triangle(toTarget(poly[0]), toTarget(poly[k]), toTarget(poly[k + 1]));
      }
  }
  if (Cancelled(options.cancel)) return Bitmap();

  // Light each sample, haze it, tone it; the sky where nothing was drawn.
  const ToneCurve tone(environment.exposure);
  const Vec3 fog = Linear(environment.fogColor);
  // Requiring the end to exceed the start also protects the division by their difference below.
  const bool hazy = environment.fog && options.fogEnd > options.fogStart;
  // In world units along the light, so a surface does not shadow itself: a texel of 0.25 gives
  // 0.425.
  const float bias = shadows.Texel() * 1.5f + 0.05f;
  const float strength = std::clamp(sun.shadowStrength, 0.0f, 1.0f);
  const Quat toWorld = glm::normalize(view.rotation);
  std::vector<Vec3> shade(static_cast<std::size_t>(target.width) * target.height);
  for (int y = 0; y < target.height; ++y) {
    // Polls the flag once per 64 rows, to keep the check cheap.
    if ((y & 63) == 0 && Cancelled(options.cancel)) return Bitmap();
    for (int x = 0; x < target.width; ++x) {
      const std::size_t k = static_cast<std::size_t>(y) * target.width + x;
      Vec3 col;
      if (target.invDepth[k] <= 0.0f) {
        // Inverts toTarget at depth 1 for the sample's centre.
        const Vec3 ray((((x + 0.5f) / fw) * 2.0f - 1.0f) * tanX, (1.0f - ((y + 0.5f) / fh) * 2.0f) * tanY, 1.0f);
        const Vec3 dir = toWorld * glm::normalize(ray);
        col = SkyColor(dir, shading.zenith, shading.horizon, shading.ground);
        const float s = std::max(glm::dot(dir, shading.toSun), 0.0f);
        col += shading.sunColor * (std::pow(s, 2000.0f) * 6.0f + std::pow(s, 24.0f) * 0.12f);
      } else {
        // Strength limits the darkening: 0.8 in full shadow leaves lit at 0.2, and the ambient
        // part below is then scaled by 0.57 + 0.43 * 0.2 = 0.656.
        const float lit = withShadows ? 1.0f + (shadows.Lit(target.world[k], bias) - 1.0f) * strength : 1.0f;
        col = target.direct[k] * lit + target.ambient[k] * (0.57f + 0.43f * lit);
        if (hazy) {
          const float dist = glm::length(target.world[k] - view.position);
          const float f = std::clamp((dist - options.fogStart) / (options.fogEnd - options.fogStart), 0.0f, 1.0f);
          col = glm::mix(col, fog, f);
        }
      }
      // Toning before averaging keeps one very bright sample from swamping its pixel and undoing
      // the smooth edge.
      shade[k] = tone(col);
    }
  }
  Bitmap out(outW, outH);
  const float norm = 1.0f / static_cast<float>(ss * ss);
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x) {
      Vec3 sum(0.0f);
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) sum += shade[static_cast<std::size_t>(y * ss + j) * target.width + (x * ss + i)];
      sum *= norm;
      out.SetPixel(x, y, Color(sum.r, sum.g, sum.b, 1.0f));
    }
  return out;
}

}  // namespace mq
