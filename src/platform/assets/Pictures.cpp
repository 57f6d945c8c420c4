/*
 * Turns wheel and car models into small bitmaps on the CPU, and plots an engine's full-load torque
 * and power as a chart. Both model pictures take the same path: a projection lambda maps model
 * points to supersampled cells plus a depth, a shading lambda turns a part's material and a corner
 * normal into a colour, and Raster keeps the nearest sample until Resolve averages the cells down.
 * Draw order matters only where depths tie, but Resolve has to come last. The chart goes through
 * Painter instead and needs the measured peaks before it can set its axes.
 */
#include "platform/assets/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/Painter.h"

namespace mq::assets {

namespace {

struct Surface {
  Color base;
  float metallic, gloss;
  Vec3 emission;
};

// A part without a material becomes mid grey, non-metallic and half glossy. For rims the colour
// alone is replaced: metallic and gloss still come from the material, so one model can be pictured
// in many paints.
Surface SurfaceOf(const PartMaterial& pm, Color rimColor) {
  Surface s{pm.material ? pm.material->GetColor() : Color(0.5f, 0.5f, 0.5f, 1), 0.0f, 0.5f, Vec3(0.0f)};
  if (pm.material) {
    s.metallic = pm.material->Metallic();
    s.gloss = pm.material->Glossiness();
  }
  if (pm.role == MaterialRole::Rim) s.base = rimColor;
  return s;
}

// Shade one point: a soft studio light, a sky-to-ground reflection for metals, a highlight.
Vec3 Shade(const Surface& s, Vec3 n) {
  // Callers squash the x of normals that face away, so the vector can arrive shorter than unit
  // length.
  n = glm::normalize(n);
  const Vec3 light = glm::normalize(Vec3(0.75f, 0.55f, 0.35f));
  // The viewer is fixed on +X, so callers must rotate normals into that frame first.
  const Vec3 view(1, 0, 0);
  const float diff = std::max(0.0f, glm::dot(n, light));
  const Vec3 r = glm::reflect(-view, n);
  // Height of the reflected ray mapped from -1..1 to 0..1. A normal straight at the viewer gives
  // r.y = 0 and 0.5; one tilted 45 degrees upward reflects straight up and gives 1, the full sky
  // colour.
  const float envT = std::clamp(r.y * 0.5f + 0.5f, 0.0f, 1.0f);
  const Vec3 env = glm::mix(Vec3(0.16f, 0.16f, 0.17f), Vec3(0.8f, 0.82f, 0.86f), std::pow(envT, 1.5f)) * (0.55f + 0.45f * diff);
  // The exponent runs from 12 at gloss 0 to 132 at gloss 1, so glossier surfaces get a tighter
  // highlight.
  const float specular = 0.7f * std::pow(std::max(0.0f, glm::dot(glm::reflect(-light, n), view)), 12.0f + 120.0f * s.gloss);
  const Vec3 base(s.base.r, s.base.g, s.base.b);
  // The 0.3 floor keeps unlit sides readable, and the small constant lifts even a black base off
  // zero.
  const Vec3 dielectric = base * (0.3f + 0.7f * diff) + Vec3(0.015f);
  const Vec3 metal = base * env * 1.1f;
  Vec3 c = glm::mix(dielectric, metal, std::clamp(s.metallic, 0.0f, 1.0f));
  // Added after the blend, so metals and non-metals both get the highlight. At gloss 0.75 the
  // factor is 0.6.
  c += Vec3(specular * (0.15f + 0.6f * s.gloss));
  return glm::clamp(c + s.emission, Vec3(0.0f), Vec3(1.0f));
}

}  // namespace

namespace {

// A small z-buffered rasteriser with supersampling: parts are projected by `project` (pixel x,
// pixel y, depth towards the viewer) and shaded at their corners by `shade`.
class Raster {
 public:
  Raster(int width, int height, int samples) : ss(samples), w(width * samples), h(height * samples),
        depth(static_cast<std::size_t>(w) * h, -INFINITY), color(static_cast<std::size_t>(w) * h, Vec4(0.0f)),
        outW(width), outH(height) {}
  // Sizes in supersampled cells, not output pixels; projections have to aim at this grid.
  int Width() const { return w; }
  int Height() const { return h; }

  template <class Project, class ShadeCorner>
  void Draw(const MeshPart& part, const Project& project, const ShadeCorner& shade) {
    if (!part.mesh) return;
    const Mesh& m = *part.mesh;
    for (std::size_t sub = 0; sub < m.submeshes.size(); ++sub) {
      // Submeshes beyond the material list share its last entry: with two materials, submeshes 1,
      // 2 and 3 use materials[1].
      const PartMaterial& material = part.materials[std::min(sub, part.materials.size() - 1)];
      const auto& list = m.submeshes[sub];
      for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
        const std::uint32_t i0 = list[t], i1 = list[t + 1], i2 = list[t + 2];
        const Vec3 a = project(m.positions[i0]), b = project(m.positions[i1]), c = project(m.positions[i2]);
        // Shaded at the corners and blended across (the meshes are fine enough for that).
        const Vec3 ca = shade(material, m.normals[i0]), cb = shade(material, m.normals[i1]), cc = shade(material, m.normals[i2]);
        Triangle(a, b, c, ca, cb, cc);
      }
    }
  }

  Bitmap Resolve() const {
    Bitmap out(outW, outH, Color(0, 0, 0, 0));
    for (int y = 0; y < outH; ++y)
      for (int x = 0; x < outW; ++x) {
        Vec4 sum(0.0f);
        for (int j = 0; j < ss; ++j)
          for (int i = 0; i < ss; ++i) sum += color[static_cast<std::size_t>(y * ss + j) * w + (x * ss + i)];
        sum /= float(ss * ss);
        const float alpha = sum.a;
        // Uncovered cells are all zero, so the average is already weighted by coverage. Dividing
        // by alpha undoes that: three red cells out of four average to (0.75, 0, 0, 0.75) and come
        // out as full red at alpha 0.75. Without it, outlines would darken.
        const Vec3 rgb = alpha > 0.0f ? Vec3(sum) / alpha : Vec3(0.0f);
        out.SetPixel(x, y, Color(rgb.r, rgb.g, rgb.b, alpha));
      }
    return out;
  }

 private:
  void Triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 ca, Vec3 cb, Vec3 cc) {
    // Twice the signed area. Dividing by it below makes the weights positive inside for either
    // winding, so back faces are drawn too and the depth test hides them.
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Written as a negated comparison so that a NaN area is rejected along with slivers.
    if (!(std::fabs(area) >= 1e-9f)) return;
    // The box is cut to the buffer; for a triangle wholly outside, the start passes the end and
    // the loops don't run.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        // Each weight is the sub-triangle opposite a corner over the whole. For (0,0), (4,0),
        // (0,4) and cell (1,1), sampled at (1.5, 1.5), the area is 16 and the weights are 0.25,
        // 0.375 and 0.375.
        const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        const float w2 = 1.0f - w0 - w1;
        // A sample exactly on an edge counts as inside, so neighbours sharing that edge leave no
        // crack.
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float z = a.z * w0 + b.z * w1 + c.z * w2;
        const std::size_t k = static_cast<std::size_t>(y) * w + x;
        // Larger z is nearer. On a tie the sample drawn first stays.
        if (z <= depth[k]) continue;
        depth[k] = z;
        color[k] = Vec4(ca * w0 + cb * w1 + cc * w2, 1.0f);
      }
  }

  int ss, w, h;
  std::vector<float> depth;
  std::vector<Vec4> color;
  int outW, outH;
};

}  // namespace

Bitmap RenderRimPicture(const RimModel& rim, int size, Color rimColor) {
  size = std::clamp(size, 16, 2048);
  Raster raster(size, size, 2);
  const int n = raster.Width();
  // Seen from outside the right-hand wheel (from +X), turned a little so the dish shows.
  const Quat view = glm::angleAxis(glm::radians(-14.0f), Vec3(0, 1, 0)) * glm::angleAxis(glm::radians(6.0f), Vec3(0, 0, 1));
  const float scale = n * 0.9f;  // the tire's diameter (1 unit) fills most of the picture
  auto project = [&](Vec3 p) {
    // The wheel's width runs from about 0 to 1 along X, so turning about x = 0.8 keeps the outer
    // face near the centre of the picture.
    const Vec3 q = view * (p - Vec3(0.8f, 0, 0));
    // Screen: right along -Z of the wheel, down along -Y; depth along +X (towards the viewer).
    return Vec3(n * 0.5f - q.z * scale, n * 0.5f - q.y * scale, q.x);
  };
  auto shade = [&](const PartMaterial& material, Vec3 normal) {
    Vec3 nrm = view * normal;
    if (nrm.x < 0.0f) nrm.x *= 0.3f;  // faces turned away: keep them from going black
    return Shade(SurfaceOf(material, rimColor), nrm);
  };
  raster.Draw(rim.right.wheel, project, shade);
  raster.Draw(rim.right.caliper, project, shade);
  return raster.Resolve();
}

Bitmap RenderCarPicture(const CarModel& car, const RimModel* rim, const std::array<Vec3, 4>& wheelScales, int width,
                        int height, Color paint, Color rimColor) {
  width = std::clamp(width, 16, 2048);
  height = std::clamp(height, 16, 2048);
  Raster raster(width, height, 2);
  const float w = static_cast<float>(raster.Width()), h = static_cast<float>(raster.Height());
  // Three-quarters from the front left, a little from above: the turn brings that direction onto
  // +X, where the shading expects the viewer.
  const Quat view = glm::angleAxis(glm::radians(-14.0f), Vec3(0, 0, 1)) * glm::angleAxis(glm::radians(131.0f), Vec3(0, 1, 0));
  const Vec3 centre = car.bounds.Center();
  const Vec3 extents = car.bounds.Extents();
  // The floor of 0.5 keeps the division below finite when the bounds are empty or tiny.
  const float reach = std::max(0.5f, std::max({extents.x, extents.y, extents.z}));
  // The tighter side decides. A 640 x 360 picture has 1280 x 720 cells; 720 * 1.78 is 1281.6, so
  // the width limits it and a reach of 2 gives 294.4 cells per unit.
  const float scale = std::min(w, h * 1.78f) * 0.46f / reach;
  auto projectAt = [&](const Mat4& place) {
    // The matrix is copied because the returned lambda outlives the parameter; view, centre and
    // scale are held by reference, so the result must stay within this function.
    return [&, place](Vec3 p) {
      const Vec3 world = Vec3(place * Vec4(p, 1.0f));
      const Vec3 q = view * (world - centre);
      // Screen: right along -Z after the turn, down along -Y; depth along +X.
      return Vec3(w * 0.5f - q.z * scale, h * 0.54f - q.y * scale, q.x);
    };
  };
  auto shadeWith = [&](Color rimTint) {
    return [&, rimTint](const PartMaterial& material, Vec3 normal) {
      Surface surface = SurfaceOf(material, rimTint);
      // Overrides the colour after SurfaceOf, leaving the paint material's own metallic and gloss
      // in place.
      if (material.role == MaterialRole::Paint) surface.base = paint;
      Vec3 nrm = view * normal;
      if (nrm.x < 0.0f) nrm.x *= 0.3f;
      return Shade(surface, nrm);
    };
  };
  const Mat4 identity(1.0f);
  const auto body = projectAt(identity);
  const auto bodyShade = shadeWith(rimColor);
  raster.Draw(car.body, body, bodyShade);
  raster.Draw(car.interior, body, bodyShade);
  if (rim) {
    for (int j = 0; j < 4; ++j) {
      // Mounts alternate sides: 0 and 2 take the left wheel, 1 and 3 the right.
      const bool left = j % 2 == 0;
      const WheelSide& side = left ? rim->left : rim->right;
      // The scale acts first and the move second, so the mount position itself isn't scaled.
      const Mat4 place = glm::translate(identity, car.wheelMounts[static_cast<std::size_t>(j)]) *
                         glm::scale(identity, wheelScales[static_cast<std::size_t>(j)]);
      const auto wheel = projectAt(place);
      raster.Draw(side.wheel, wheel, bodyShade);
      raster.Draw(side.caliper, wheel, bodyShade);
    }
  }
  return raster.Resolve();
}

EngineCurveFigures MeasureEngineCurve(const EngineSettings& engine) {
  // The loop bound and the torque lookups must use the same sanitised settings.
  const EngineSettings s = EngineCurve::Sanitized(engine);
  EngineCurveFigures f;
  for (double rpm = 0.0; rpm <= s.maxRpm; rpm += 10.0) {
    const double t = EngineCurve::FullLoadTorque(s, rpm);
    // N·m times rad/s gives watts, and 745.7 W make one hp: 300 N·m at 5000 rpm is about 157080 W,
    // or 210.6 hp.
    const double hp = t * rpm * kRpmToRadPerSec / 745.7;
    // A strict comparison, so a flat peak reports its lowest rpm; a curve that stays at zero
    // leaves the figures at 0.
    if (t > f.peakTorque) {
      f.peakTorque = static_cast<float>(t);
      f.peakTorqueRpm = static_cast<float>(rpm);
    }
    if (hp > f.peakPower) {
      f.peakPower = static_cast<float>(hp);
      f.peakPowerRpm = static_cast<float>(rpm);
    }
  }
  return f;
}

Bitmap DrawEngineCurve(const EngineSettings& engine, const std::string& title, int width, int height) {
  width = std::clamp(width, 128, 4096);
  height = std::clamp(height, 96, 4096);
  const EngineSettings s = EngineCurve::Sanitized(engine);
  const EngineCurveFigures peaks = MeasureEngineCurve(s);
  Bitmap img(width, height, Color(0, 0, 0, 0));
  Painter p(img);
  const float W = float(width), H = float(height);
  // Text, margins and line widths are multiples of this, so they follow the height: 1 at 288, 2 at
  // 576. Extra width just stretches the plot.
  const float u = H / 288.0f;  // layout unit
  p.FillRect({0, 0}, {W, H}, Color(0.07f, 0.08f, 0.1f, 0.92f), 14.0f * u);
  const float left = 46.0f * u, right = W - 46.0f * u, top = 40.0f * u, bottom = H - 34.0f * u;
  const Color grid(1, 1, 1, 0.09f), axisText(0.75f, 0.78f, 0.82f, 1), torqueColor(1.0f, 0.62f, 0.15f, 1),
      powerColor(0.3f, 0.72f, 1.0f, 1);
  p.Text({14.0f * u, 8.0f * u}, title, 19.0f * u, Color(0.95f, 0.96f, 0.98f, 1), true);

  // Rounded up to a whole thousand, 6500 to 7000, so the rev limit line falls inside the plot or
  // on its edge.
  const double maxRpm = std::ceil(s.maxRpm / 1000.0) * 1000.0;
  // Picks the first step that leaves 12% of headroom: 300 needs 336 and gets 400. Past the table
  // it rounds up to a multiple of 500, so 1500 needs 1680 and gets 2000. A peak of 0 still gives
  // 40, which keeps YT and YP from dividing by zero.
  auto niceTop = [](double v) {
    const double steps[] = {40, 80, 120, 160, 200, 240, 280, 320, 400, 480, 600, 720, 800, 1000, 1200, 1600};
    for (double st : steps)
      if (v * 1.12 <= st) return st;
    return std::ceil(v * 1.12 / 500.0) * 500.0;
  };
  const double tTop = niceTop(peaks.peakTorque), pTop = niceTop(peaks.peakPower);
  auto X = [&](double rpm) { return float(left + (right - left) * rpm / maxRpm); };
  auto YT = [&](double t) { return float(bottom - (bottom - top) * t / tTop); };
  auto YP = [&](double hp) { return float(bottom - (bottom - top) * hp / pTop); };

  // Both scales share these five lines. The integer labels lose nothing, because the table's steps
  // and multiples of 500 divide evenly by 4.
  for (int k = 0; k <= 4; ++k) {
    const float y = bottom - (bottom - top) * k / 4.0f;
    p.Line({left, y}, {right, y}, 1.0f * u, grid);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(tTop * k / 4));
    p.Text({left - 6.0f * u - Painter::TextWidth(buf, 12.0f * u), y - 7.0f * u}, buf, 12.0f * u, torqueColor);
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(pTop * k / 4));
    p.Text({right + 6.0f * u, y - 7.0f * u}, buf, 12.0f * u, powerColor);
  }
  const int rpmStep = maxRpm > 9000 ? 2000 : 1000;
  for (int r = 0; r <= static_cast<int>(maxRpm); r += rpmStep) {
    const float x = X(r);
    p.Line({x, top}, {x, bottom}, 1.0f * u, grid);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", r / 1000);
    p.Text({x - Painter::TextWidth(buf, 12.0f * u) * 0.5f, bottom + 5.0f * u}, buf, 12.0f * u, axisText);
  }
  p.Text({right - Painter::TextWidth("x1000 rpm", 11.0f * u), bottom + 18.0f * u}, "x1000 rpm", 11.0f * u, axisText);
  // Rev limit.
  p.Line({X(s.maxRpm), top}, {X(s.maxRpm), bottom}, 2.0f * u, Color(0.9f, 0.2f, 0.2f, 0.55f));

  std::vector<Vec2> torque, power;
  // Above 4000 rpm the step grows so the line stays near 400 points: 8000 rpm is sampled every 20.
  for (double rpm = 0.0; rpm <= s.maxRpm; rpm += std::max(10.0, s.maxRpm / 400.0)) {
    const double t = EngineCurve::FullLoadTorque(s, rpm);
    torque.emplace_back(X(rpm), YT(t));
    power.emplace_back(X(rpm), YP(t * rpm * kRpmToRadPerSec / 745.7));
  }
  // Soft fill under the torque line.
  std::vector<Vec2> fill = torque;
  // Two corners on the baseline close the torque line into an area.
  fill.emplace_back(X(s.maxRpm), bottom);
  fill.emplace_back(X(0), bottom);
  p.FillPolygon(fill, Color(torqueColor.r, torqueColor.g, torqueColor.b, 0.14f));
  p.StrokePolyline(power, 3.0f * u, powerColor);
  p.StrokePolyline(torque, 3.0f * u, torqueColor);

  auto mark = [&](Vec2 at, const Color& c, const std::string& text, bool above) {
    p.FillCircle(at, 5.5f * u, Color(0.07f, 0.08f, 0.1f, 1));
    p.FillCircle(at, 4.0f * u, c);
    const float tw = Painter::TextWidth(text, 13.0f * u, true);
    // Keeps the label within the plot when a peak lies near either side; the dot stays at the true
    // position.
    float tx = std::clamp(at.x - tw * 0.5f, left, right - tw);
    const float ty = above ? at.y - 24.0f * u : at.y + 9.0f * u;
    p.FillRect({tx - 4.0f * u, ty - 1.0f * u}, {tx + tw + 4.0f * u, ty + 17.0f * u}, Color(0.07f, 0.08f, 0.1f, 0.8f), 4.0f * u);
    p.Text({tx, ty}, text, 13.0f * u, c, true);
  };
  char tbuf[64], pbuf[64];
  // The two hex escapes are the UTF-8 middle dot. The second ends at "m" because that isn't a hex
  // digit.
  std::snprintf(tbuf, sizeof tbuf, "%.0f N\xC2\xB7m @ %.0f", peaks.peakTorque, peaks.peakTorqueRpm);
  std::snprintf(pbuf, sizeof pbuf, "%.0f hp @ %.0f", peaks.peakPower, peaks.peakPowerRpm);
  const Vec2 tp(X(peaks.peakTorqueRpm), YT(peaks.peakTorque)), pp(X(peaks.peakPowerRpm), YP(peaks.peakPower));
  // Labels go on the side of their line away from the other one.
  const bool torqueAbove = tp.y <= YP(EngineCurve::FullLoadTorque(s, peaks.peakTorqueRpm) * peaks.peakTorqueRpm * kRpmToRadPerSec / 745.7);
  // Screen y grows downward, so torqueAbove means the torque line is at or above the power line at
  // the torque peak's rpm. The two labels then take opposite sides.
  mark(tp, torqueColor, tbuf, torqueAbove);
  mark(pp, powerColor, pbuf, !torqueAbove);
  // Legend.
  const float lx = W - 14.0f * u;
  // The legend is laid out leftward from the right margin, so both widths are needed before
  // drawing.
  const float pw = Painter::TextWidth("power (hp)", 12.0f * u), tw = Painter::TextWidth("torque (N\xC2\xB7m)", 12.0f * u);
  p.Text({lx - pw, 12.0f * u}, "power (hp)", 12.0f * u, powerColor);
  p.Text({lx - pw - 16.0f * u - tw, 12.0f * u}, "torque (N\xC2\xB7m)", 12.0f * u, torqueColor);
  return img;
}

}  // namespace mq::assets
