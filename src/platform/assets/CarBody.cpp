/*
 * Builds every mesh of a car from a set of body figures. The figures are first brought into usable
 * ranges; Profile then answers for each position z along the car how wide and high the body is,
 * MakeSection turns that into a cross-section, and BodyBuilder joins the sections into a shell.
 * Lamps and many extras are placed by casting rays at that shell, so it has to be finished first,
 * and the colliders reuse its sections. Z points forward, Y up, and the driver sits at negative X.
 */
#include "platform/assets/CarBody.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/MeshBuilder.h"
#include "platform/assets/MeshChecks.h"

namespace mq::assets {

namespace {

constexpr float kPi = 3.1415927f;

// Sub-meshes of the body.
enum Sub { kPaint, kGlass, kTrim, kChrome, kHead, kTail, kIndicator, kGrille, kPlate, kSubCount };

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Eases from 0 to 1 with no slope at either end, so that two lines blended with it meet without a
// kink: 0.25 gives 0.156, 0.5 gives 0.5.
float Smooth(float t) {
  t = Clamp01(t);
  return t * t * (3.0f - 2.0f * t);
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Has to run before a clamp: comparisons with NaN are false, so a clamp alone would not replace
// one.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Scale acts first, then rotation, then translation, so `scale` is measured along the part's own
// axes.
Mat4 Place(Vec3 position, Quat rotation, Vec3 scale) {
  return glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation) * glm::scale(Mat4(1.0f), scale);
}
// Rotation that turns +Z onto `dir` keeping +Y as close to `up` as possible.
Quat LookRotation(Vec3 dir, Vec3 up = Vec3(0, 1, 0)) {
  dir = glm::normalize(dir);
  // When `dir` lies within about 8 degrees of `up`, their cross product is close to zero and could
  // not be normalised reliably, so Z takes over as the up direction. This happens for parts placed
  // on the bonnet or the boot.
  if (std::fabs(glm::dot(dir, up)) > 0.99f) up = Vec3(0, 0, 1);
  const Vec3 x = glm::normalize(glm::cross(up, dir));
  const Vec3 y = glm::cross(dir, x);
  return glm::quat_cast(glm::mat3(x, y, dir));
}

// The body described along its length: everything a cross-section needs at one z.
class Profile {
 public:
  // Keeps a reference to the figures, which must outlive the profile. The methods expect the key
  // lines in this order from nose to tail: zF, zCowl, zRoofF, zRoofR, zFoot, zR. Heights in the
  // figures count from `ground`, the lowest point of the lower tires.
  explicit Profile(const BodyFigures& f) : f(f) {
    ground = std::min(f.front.centreY - f.front.radius, f.rear.centreY - f.rear.radius);
    zF = f.front.z + f.frontOverhang;
    zR = f.rear.z - f.rearOverhang;
    zCowl = zF - f.bonnetLength;
    zRoofF = zCowl - f.windscreenLength;
    zFoot = zR + f.bootLength;
    zRoofR = zFoot + f.rearGlassLength;
    endRadius = f.style == BodyStyle::CityCar || f.style == BodyStyle::Pickup ? 0.09f : 0.12f;
    for (int a = 0; a < 2; ++a) {
      const AxleFigures& ax = a == 0 ? f.front : f.rear;
      const float lock = std::fabs(ax.maxSteer) * kPi / 180.0f;
      // The farthest a tire point gets from the wheel centre in side view, at full lock.
      const float swing = std::max(ax.radius, ax.radius * std::cos(lock) + ax.width * std::sin(lock));
      // The opening is an ellipse: as long as the steered tire sweeps, as high as the tire
      // reaches at full bump.
      arch[a] = swing + 0.06f;
      archUp[a] = ax.radius + ax.travel + 0.035f;
      const float camberIn = ax.radius * std::sin(std::fabs(ax.camber) * kPi / 180.0f);
      // X of the inner wall of the wheel well: the mount less what the steered tire and its camber
      // reach inwards, and 35 mm of air. For mount 0.75, radius 0.31, 30 degrees of lock and no
      // camber that is 0.75 - 0.155 - 0.035 = 0.56.
      well[a] = ax.mountX - ax.radius * std::sin(lock) - camberIn - 0.035f;
    }
  }

  const BodyFigures& f;
  float ground, zF, zR, zCowl, zRoofF, zFoot, zRoofR, endRadius;
  float arch[2], archUp[2], well[2];

  float Y(float h) const { return ground + h; }

  // Starts from the width without flares, narrows it towards both ends and adds the flare back
  // around each axle. A 1.78 wide body without flare and with the 0.1 nose taper is 0.89 to a side
  // in the middle and 0.80 at the nose.
  float HalfWidth(float z) const {
    const float flare = f.fenderFlare;
    float w = f.width * 0.5f - flare;
    const float tf = Clamp01((z - (zF - 0.9f)) / 0.9f), tr = Clamp01(((zR + 0.7f) - z) / 0.7f);
    const float noseTaper = f.style == BodyStyle::MidEngine ? 0.16f : f.style == BodyStyle::Pickup ? 0.04f : 0.1f;
    w *= 1.0f - noseTaper * std::pow(tf, 2.2f) - 0.07f * std::pow(tr, 2.4f);
    for (int a = 0; a < 2; ++a) {
      const AxleFigures& ax = a == 0 ? f.front : f.rear;
      const float d = std::fabs(z - ax.z) / (arch[a] * 1.6f);
      // The squared cosine gives the full flare at the axle and fades to nothing, without an edge,
      // at 1.6 times the opening's half length.
      if (d < 1.0f) w += flare * std::pow(std::cos(d * kPi * 0.5f), 2.0f);
    }
    return w;
  }

  // Outer top of the side (fenders, doors, boot) above the ground.
  float Shoulder(float z) const {
    float h;
    if (z >= zCowl) {
      // `s` runs from 0 at the windscreen's foot to 1 at the nose. The power keeps the bonnet
      // nearly level at first and lets it fall towards the nose: halfway along, just 31 percent of
      // the drop is done.
      const float s = Clamp01((z - zCowl) / std::max(0.1f, zF - zCowl));
      h = Lerp(f.bonnetHeight, f.noseHeight, std::pow(s, 1.7f));
    } else if (z >= zFoot) {
      const float s = Clamp01((zCowl - z) / std::max(0.1f, zCowl - zFoot));
      // A positive wedge raises the belt line towards the rear.
      const float belt = f.beltHeight + f.wedge * s;
      // The belt line rises out of the bonnet over the first part of the windscreen.
      h = Lerp(f.bonnetHeight, belt, Smooth((zCowl - z) / std::max(0.15f, f.windscreenLength * 0.6f)));
      // ...and runs into the boot lid at the rear window's foot.
      h = Lerp(h, f.deckHeight, Smooth((zFoot + 0.3f - z) / 0.3f));
    } else {
      const float s = Clamp01((zFoot - z) / std::max(0.1f, zFoot - zR));
      // Begins at the deck height, which is also where the blend above ends at zFoot, so the
      // cabin's side and the boot meet without a step.
      h = Lerp(f.deckHeight, f.tailHeight, std::pow(s, 2.0f));
    }
    float y = Y(h);
    // The fenders rise over the wheel openings where the line runs lower than they need.
    for (int a = 0; a < 2; ++a) {
      const AxleFigures& ax = a == 0 ? f.front : f.rear;
      // The extra 85 mm matter to MakeSection, which holds the sill at least 70 mm below the
      // shoulder: with this margin the opening keeps its full height above the axle. The shoulder
      // is raised where needed, not lowered.
      const float need = ax.centreY + archUp[a] + 0.085f;
      const float d = std::fabs(z - ax.z) / (arch[a] * 1.7f);
      if (d < 1.0f && need > y) y += (need - y) * std::pow(std::cos(d * kPi * 0.5f), 2.0f);
    }
    return y;
  }

  // Height of the roof's centre line above the shoulder (0 where there is no cabin).
  float Cabin(float z, float shoulder) const {
    const float roof = Y(f.height);
    // Stays below the shoulder where no branch applies, so that the result there is 0.
    float top = -1.0f;
    // Blends a straight line with a parabola, so the glass is steeper at its foot and flattens
    // towards the roof: at half its length it has climbed 64 percent of the height.
    auto glassCurve = [](float u) { u = Clamp01(u); return 0.45f * u + 0.55f * (1.0f - (1.0f - u) * (1.0f - u)); };
    if (z <= zCowl && z >= zRoofF) {
      top = Lerp(Y(f.bonnetHeight), roof, glassCurve((zCowl - z) / std::max(0.05f, f.windscreenLength)));
    } else if (z < zRoofF && z > zRoofR) {
      const float mid = (zRoofF + zRoofR) * 0.5f, half = std::max(0.1f, (zRoofF - zRoofR) * 0.5f);
      // The roof is highest in the middle and 25 mm lower towards its ends; the rear window below
      // aims at the same lowered height, so the two join.
      top = roof - 0.025f * std::pow((z - mid) / half, 2.0f);
    } else if (z <= zRoofR && z >= zFoot) {
      top = Lerp(Y(f.deckHeight), roof - 0.025f, glassCurve((z - zFoot) / std::max(0.05f, f.rearGlassLength)));
    }
    return std::max(0.0f, top - shoulder);
  }

  // The underside rises by 12 cm towards each bumper, with a square curve over the last 45 cm in
  // front and 40 cm at the rear.
  float Floor(float z) const {
    const float base = Y(f.clearance);
    const float rise = 0.12f;
    const float tf = Clamp01((z - (zF - 0.45f)) / 0.45f), tr = Clamp01(((zR + 0.4f) - z) / 0.4f);
    return base + rise * (tf * tf + tr * tr);
  }

  // Height of the wheel-opening's edge at z (the floor where there is no wheel).
  float Sill(float z, int* axle = nullptr) const {
    float y = Floor(z);
    for (int a = 0; a < 2; ++a) {
      const AxleFigures& ax = a == 0 ? f.front : f.rear;
      const float d = std::fabs(z - ax.z);
      if (d <= arch[a]) {
        // A superellipse: the steered tire's upper corners reach further out than a circle.
        const float p = a == 0 ? 3.0f : 2.4f;
        // The exponent squares off the arch: with 3, half way to its end it still has 96 percent
        // of its height, where an ellipse would have 87. At the very end it comes down to the
        // wheel's centre height and then steps to the floor. The inner maximum keeps rounding from
        // giving a negative base to the power.
        y = std::max(y, ax.centreY + archUp[a] * std::pow(std::max(0.0f, 1.0f - std::pow(d / arch[a], p)), 1.0f / p));
        if (axle) *axle = a;
      }
    }
    return y;
  }

  // Next to a wheel this is the well's inner wall, kept at least 8 cm inside the body's side;
  // elsewhere it is simply 10 cm in from the side.
  float WellX(float z, float halfWidth) const {
    for (int a = 0; a < 2; ++a) {
      const AxleFigures& ax = a == 0 ? f.front : f.rear;
      if (std::fabs(z - ax.z) <= arch[a]) return std::min(well[a], halfWidth - 0.08f);
    }
    return halfWidth - 0.1f;
  }
};

// Columns of one half section, from the roof's centre to the floor's centre.
constexpr int kHalf = 13;      // points c0..c12
constexpr int kUpperEnd = 9;   // c9: the outer bottom edge; upper strip c0..c9, underbody c9..c12

// One cross-section. Every section has the same number of points in the same order, which is what
// lets neighbours be joined point by point into a grid.
struct Section {
  float z;
  float inset;  // rounding at the ends
  std::array<Vec2, kHalf> p;  // right half (x >= 0)
  float shoulder, cabin;
};

// Computes the half outline at z in the order roof centre, roof edge, shoulder, side, sill, well
// wall, floor centre. Where there is no cabin the roof points fall onto a low crown, so bonnet and
// boot use the same columns as the cabin.
Section MakeSection(const Profile& pr, float z, float inset) {
  Section s{};
  s.z = z;
  s.inset = inset;
  const BodyFigures& f = pr.f;
  const float hw = pr.HalfWidth(z);
  float shoulder = pr.Shoulder(z);
  const float floorY = pr.Floor(z);
  // Limits the opening so that the side panel, which starts 7 cm below the shoulder, can shrink to
  // nothing but not turn upside down.
  float sill = std::min(pr.Sill(z), shoulder - 0.07f);
  const float cabin = pr.Cabin(z, shoulder);
  // Gives bonnet and boot a slight 35 mm bulge; a pickup's bed stays flat.
  const float crown = f.style == BodyStyle::Pickup && z < pr.zFoot ? 0.0f : 0.035f;
  const float topY = shoulder + std::max(cabin, crown);
  // The roof's half width: with 0.89 at the side and a tumblehome of 0.78 it is 0.69.
  const float rx = hw * std::clamp(f.tumblehome, 0.5f, 0.95f);
  const float bx = hw - 0.065f;
  const float roofEdgeY = shoulder + std::max(cabin * 0.9f, crown * 0.6f);
  const float wellX = std::min(pr.WellX(z, hw), hw - 0.08f);
  s.shoulder = shoulder;
  s.cabin = cabin;
  s.p[0] = {0.0f, topY};
  s.p[1] = {0.86f * rx, Lerp(topY, roofEdgeY, 0.62f)};
  s.p[2] = {rx, roofEdgeY};
  s.p[3] = {Lerp(rx, bx, 0.6f), Lerp(roofEdgeY, shoulder, 0.6f)};
  // Points 4 to 6 round the shoulder from the foot of the side glass to the widest point; 7 to 9
  // then tuck the panel in by up to 45 mm towards the sill.
  s.p[4] = {bx, shoulder + 0.004f};
  s.p[5] = {Lerp(bx, hw, 0.75f), shoulder - 0.012f};
  s.p[6] = {hw, shoulder - 0.07f};
  s.p[7] = {hw * 0.996f, Lerp(shoulder - 0.07f, sill, 0.45f)};
  s.p[8] = {hw - 0.018f, Lerp(shoulder - 0.07f, sill, 0.88f)};
  s.p[9] = {hw - 0.045f, sill};
  s.p[10] = {wellX, sill};
  s.p[11] = {wellX, floorY};
  s.p[12] = {0.0f, floorY};
  if (inset > 0.0f) {
    // Rounded ends: pull every point towards the middle of the section.
    const float midY = (topY + floorY) * 0.5f;
    for (Vec2& q : s.p) {
      // X stops at the centre line and Y at the middle height, so points from opposite sides
      // cannot pass each other however small the section is.
      q.x = std::max(0.0f, q.x - inset);
      q.y = q.y > midY ? std::max(midY, q.y - inset) : std::min(midY, q.y + inset);
    }
  }
  return s;
}

// The full ring of a section from the left outer bottom edge over the roof to the right one
// (upper strip), and from the right edge under the car to the left one (underbody).
std::vector<Vec3> UpperRow(const Section& s) {
  std::vector<Vec3> row;
  // The roof's centre point is taken once, which gives 19 points and so 18 quads across.
  // UpperMaterial counts on exactly these columns.
  for (int c = kUpperEnd; c >= 1; --c) row.emplace_back(-s.p[c].x, s.p[c].y, s.z);
  for (int c = 0; c <= kUpperEnd; ++c) row.emplace_back(s.p[c].x, s.p[c].y, s.z);
  return row;
}
std::vector<Vec3> UnderRow(const Section& s) {
  std::vector<Vec3> row;
  // Begins and ends on the same outer bottom edges as the upper row, so the two strips share their
  // borders: 7 points, 6 quads.
  for (int c = kUpperEnd; c <= 12; ++c) row.emplace_back(s.p[c].x, s.p[c].y, s.z);
  for (int c = 11; c >= kUpperEnd; --c) row.emplace_back(-s.p[c].x, s.p[c].y, s.z);
  return row;
}
std::vector<Vec3> FullRing(const Section& s) {
  std::vector<Vec3> ring = UpperRow(s);
  std::vector<Vec3> under = UnderRow(s);
  // The first and last underbody points are already in the upper row; without dropping them the
  // outline would hold doubles. That leaves 19 + 5 = 24 points.
  ring.insert(ring.end(), under.begin() + 1, under.end() - 1);
  return ring;
}

// Chooses the positions of the cross-sections, in rising z, and fills `insets` with one rounding
// value for each. It gathers an even 7 cm spacing, the key lines and extra positions at the wheel
// openings, then sorts and thins them.
std::vector<float> SampleZ(const Profile& pr, std::vector<float>& insets) {
  const float r = pr.endRadius;
  std::vector<float> zs;
  for (float z = pr.zR + r; z < pr.zF - r; z += 0.07f) zs.push_back(z);
  zs.push_back(pr.zF - r);
  // Key lines of the side view, so that they come out crisp.
  for (float z : {pr.zCowl, pr.zRoofF, pr.zRoofR, pr.zFoot}) zs.push_back(z);
  for (int a = 0; a < 2; ++a) {
    const float az = a == 0 ? pr.f.front.z : pr.f.rear.z;
    // Cosine spacing puts the samples closer together towards both ends of the opening, where its
    // edge is steepest.
    for (int i = 0; i <= 16; ++i) zs.push_back(az - pr.arch[a] * std::cos(kPi * float(i) / 16.0f));
    // The sill jumps at the opening's end, so a row 4 mm outside makes that step nearly upright
    // instead of stretching it over a whole 7 cm interval. The distance is above the 3 mm at which
    // rows are dropped below.
    zs.push_back(az - pr.arch[a] - 0.004f);
    zs.push_back(az + pr.arch[a] + 0.004f);
  }
  std::sort(zs.begin(), zs.end());
  std::vector<float> kept;
  for (float z : zs) {
    if (z < pr.zR + r - 1e-4f || z > pr.zF - r + 1e-4f) continue;
    // Of rows closer than 3 mm the first one stays, which avoids sliver triangles and quads
    // without length.
    if (!kept.empty() && z - kept.back() < 0.003f) continue;
    kept.push_back(z);
  }
  // Quarter-round ends: angle a runs from the side (0, full section) to the end face (90
  // degrees, the section pulled in by r), and the rows stay in order along the car.
  std::vector<float> out;
  const int n = 6;
  auto end = [&](int k, float zEnd, float sign) {
    // At k = 3 the angle is 45 degrees, and with r = 0.12 the row lies 35 mm from the end and is
    // pulled in by 35 mm. At k = 6 it lies on the end itself, pulled in by all of r. Step 0 would
    // repeat the outermost full row, so both loops leave it out.
    const float a = 0.5f * kPi * float(k) / n;
    out.push_back(zEnd + sign * r * (1.0f - std::sin(a)));
    insets.push_back(r * (1.0f - std::cos(a)));
  };
  for (int k = n; k >= 1; --k) end(k, pr.zR, 1.0f);
  for (float z : kept) {
    out.push_back(z);
    insets.push_back(0.0f);
  }
  for (int k = 1; k <= n; ++k) end(k, pr.zF, -1.0f);
  return out;
}

struct Materials {
  std::vector<PartMaterial> body;
  std::shared_ptr<Material> interior, driver, driverSkin, standBy;
};

std::shared_ptr<Material> Lit(const std::string& name, Color c, float metallic, float gloss) {
  return LitMaterial(name, c, metallic, gloss);
}

// The body's materials are indexed by the Sub values, so a quad's sub-mesh number also picks its
// material; a new Sub needs an entry here.
Materials MakeMaterials(const BodyFigures& f, const Color& paint) {
  Materials m;
  m.body.resize(kSubCount);
  m.body[kPaint] = {MaterialRole::Paint, Lit("Paint", paint, 0.1f, 0.91f)};
  // Replaces the black that LitMaterial sets for this colour on every material it makes.
  m.body[kPaint].material->SetColor("_ColOut", Color(0.12f, 0.12f, 0.14f, 1));
  auto glass = Material::Create(ShadingModel::Translucent, Color(0.1f, 0.13f, 0.16f, 0.62f));
  glass->name = "Glass";
  glass->SetFloat("_Metallic", 0.0f);
  glass->SetFloat("_Glossiness", 0.97f);
  glass->renderQueue = 3000;
  m.body[kGlass] = {MaterialRole::Glass, glass};
  m.body[kTrim] = {MaterialRole::Trim, Lit("Trim", f.trimColor, 0.0f, 0.35f)};
  m.body[kChrome] = {MaterialRole::Chrome, Lit("Chrome", Color(0.8f, 0.8f, 0.82f, 1), 1.0f, 0.9f)};
  auto head = Lit("HeadLight", Color(0.92f, 0.94f, 0.97f, 1), 0.3f, 0.97f);
  head->SetColor("_EmissionColor", Color(0.45f, 0.45f, 0.42f, 1));
  m.body[kHead] = {MaterialRole::HeadLight, head};
  auto tail = Lit("TailLight", Color(0.7f, 0.03f, 0.04f, 1), 0.1f, 0.97f);
  tail->SetColor("_EmissionColor", Color(0.95f, 0.06f, 0.05f, 1));
  m.body[kTail] = {MaterialRole::TailLight, tail};
  auto ind = Lit("Indicator", Color(1.0f, 0.55f, 0.05f, 1), 0.2f, 0.95f);
  ind->SetColor("_EmissionColor", Color(0.35f, 0.18f, 0.0f, 1));
  m.body[kIndicator] = {MaterialRole::Indicator, ind};
  m.body[kGrille] = {MaterialRole::Grille, Lit("Grille", Color(0.08f, 0.08f, 0.09f, 1), 0.4f, 0.5f)};
  // The plate has a sub-mesh of its own but carries the Trim role, so whatever selects by role
  // treats it as trim.
  m.body[kPlate] = {MaterialRole::Trim, Lit("Plate", Color(0.9f, 0.9f, 0.86f, 1), 0.0f, 0.6f)};
  m.interior = Lit("Interior", Color(0.11f, 0.11f, 0.12f, 1), 0.0f, 0.2f);
  m.driver = Lit("DriverSuit", Color(0.12f, 0.16f, 0.3f, 1), 0.0f, 0.3f);
  m.driverSkin = Lit("DriverHelmet", Color(0.92f, 0.92f, 0.9f, 1), 0.2f, 0.85f);
  m.standBy = Material::Create(ShadingModel::Translucent, Color(0.55f, 0.8f, 1.0f, 0.35f));
  m.standBy->name = "StandBy";
  m.standBy->SetColor("_ColOut", Color(0.5f, 0.8f, 1.0f, 1));
  m.standBy->renderQueue = 3000;
  return m;
}

// Holds the state of one build: the profile, the mesh under construction, the shell used for ray
// casts, the sections and the exhaust tips. Build is meant to run once, since sections and
// exhausts are added to and not cleared.
class BodyBuilder {
 public:
  BodyBuilder(const BodyFigures& figures, const Color& paint)
      : f(figures), pr(f), mats(MakeMaterials(f, paint)), body("Body", kSubCount) {}

  // The order matters: BuildShell fills the sections and the shell's geometry, lights and extras
  // need `shell` for their ray casts, and BuildColliders reads both the sections and the bounds
  // set here.
  CarModel Build() {
    CarModel car;
    car.figures = f;
    BuildShell();
    BuildInterior(car);
    shell = body.Build();
    // Extras are placed against the finished shell (a copy keeps the shell for ray casts).
    body = MeshBuilder("Body", kSubCount);
    body.Append(*shell);
    BuildLights();
    BuildExtras(car);
    auto mesh = body.Build();
    car.body = {"Body", mesh, mats.body, {}, {1, 0, 0, 0}};
    // Taken from the shell alone: mirrors, wings and exhausts enlarge neither these bounds nor the
    // trigger and the colliders derived from them.
    car.bounds = shell->GetBounds();
    // Shares the shell's mesh, so each of its sub-meshes needs an entry, all with the same
    // material.
    car.standBy = {"StandBy", shell, std::vector<PartMaterial>(kSubCount, {MaterialRole::StandBy, mats.standBy}), {}, {1, 0, 0, 0}};
    BuildColliders(car);
    Bounds t = car.bounds;
    t.min -= Vec3(0.06f);
    t.max += Vec3(0.06f);
    car.trigger = t;
    // Order of the mounts: front left, front right, rear left, rear right.
    car.wheelMounts = {Vec3(-f.front.mountX, f.front.centreY, f.front.z), Vec3(f.front.mountX, f.front.centreY, f.front.z),
                       Vec3(-f.rear.mountX, f.rear.centreY, f.rear.z), Vec3(f.rear.mountX, f.rear.centreY, f.rear.z)};
    car.exhausts = exhausts;
    car.gearTextPosition = Vec3(0.0f, pr.Shoulder(pr.zR + 0.3f) + 0.32f, pr.zR + 0.25f);
    car.nameTagPosition = Vec3(0.0f, pr.Y(f.height) + 0.75f, 0.0f);
    return car;
  }

 private:
  // A reference, as in Profile: the figures passed in have to outlive the builder. It is declared
  // before `pr` and `mats`, which are initialised from it.
  const BodyFigures& f;
  Profile pr;
  Materials mats;
  MeshBuilder body;
  std::shared_ptr<Mesh> shell;
  std::vector<Section> sections;
  std::vector<ExhaustPoint> exhausts;

  bool InCabin(float z) const { return z < pr.zCowl && z > pr.zFoot; }

  // Picks the sub-mesh of one quad between two neighbouring sections. Mirrored columns give the
  // same c, so both sides match: columns 8 and 9 are the roof's middle, 0 and 17 the bottom edges.
  int UpperMaterial(const Section& a, const Section& b, int col) const {
    // col runs 0..17 across the upper strip (left bottom edge to right bottom edge); c is the
    // half-section column of the quad's outer... inner edge.
    const int c = col < kUpperEnd ? kUpperEnd - col - 1 : col - kUpperEnd;  // 0..8, quad between c and c+1
    const float z = (a.z + b.z) * 0.5f;
    // The lower of the two cabin heights decides, so a quad that reaches out of the cabin counts
    // as body and not as glass.
    const float cabin = std::min(a.cabin, b.cabin);
    const bool pickupBed = f.style == BodyStyle::Pickup && z < pr.zFoot - 0.02f;
    if (c <= 1) {  // roof band: c 0 the middle, c 1 the strip along the roof's edge (the pillars)
      if (pickupBed) return kTrim;
      // The edge strip turns to glass where the cabin is lower than 12 cm; higher up it is painted
      // and forms the pillars beside the windscreen and the rear window.
      const bool glass = c == 0 || cabin < 0.12f;
      if (cabin > 0.03f && z <= pr.zCowl && z >= pr.zRoofF - 0.01f) return glass ? kGlass : kPaint;
      if (cabin > 0.03f && z >= pr.zFoot && z <= pr.zRoofR + 0.01f)
        return f.style == BodyStyle::Roadster ? kTrim : glass ? kGlass : kPaint;
      if (f.style == BodyStyle::Roadster && z < pr.zRoofF && z > pr.zRoofR) return kTrim;  // soft top
      return kPaint;
    }
    if (c <= 3) {  // side glass band
      if (pickupBed) return kTrim;
      // Side glass starts 4 cm behind the windscreen's foot and runs past the roof's rear edge by
      // 30 percent of the rear window's length.
      const float front = pr.zCowl - 0.04f, back = pr.zRoofR - f.rearGlassLength * 0.3f;
      if (cabin > 0.08f && z < front && z > back) {
        if (f.fourDoors) {
          const float mid = Lerp(back, front, 0.45f);
          // Tests the quad's middle, so the pillar is made of whole quads whose centre lies within
          // 5 cm of the line.
          if (std::fabs(z - mid) < 0.05f) return kTrim;  // B pillar
        }
        return kGlass;
      }
      if (f.style == BodyStyle::Roadster && cabin > 0.05f && z < pr.zRoofF && z > pr.zRoofR) return kTrim;
      return kPaint;
    }
    return kPaint;
  }

  void BuildShell() {
    std::vector<float> insets;
    const std::vector<float> zs = SampleZ(pr, insets);
    // The sections are kept in the order of the grid's rows, so a row index in the material
    // callback below is also a section index.
    for (std::size_t i = 0; i < zs.size(); ++i) sections.push_back(MakeSection(pr, zs[i], insets[i]));
    std::vector<std::vector<Vec3>> upper, under;
    for (const Section& s : sections) {
      upper.push_back(UpperRow(s));
      under.push_back(UnderRow(s));
    }
    // Rows run rear to front and columns left to right over the top (and right to left under
    // the car): forward x right is up, so the quads face outward as they come.
    body.Grid(upper, false, [&](int i, int j) { return UpperMaterial(sections[i], sections[i + 1], j); });
    body.Grid(under, false, [](int, int) { return kTrim; });
    // End faces.
    body.Cap(kPaint, FullRing(sections.back()), true);
    body.Cap(kPaint, FullRing(sections.front()), false);
  }

  // A closed cabin lining facing inward, a dashboard, seats, the driver and the wheel.
  void BuildInterior(CarModel& car) {
    float z0 = pr.zFoot + 0.05f, z1 = pr.zCowl - 0.05f;
    // Both ends stay 3 cm clear of the wheel openings, so the lining does not show up inside a
    // wheel well.
    z0 = std::max(z0, f.rear.z + pr.arch[1] + 0.03f);
    z1 = std::min(z1, f.front.z - pr.arch[0] - 0.03f);
    if (f.style == BodyStyle::Pickup) z0 = std::max(z0, pr.zFoot + 0.05f);
    MeshBuilder in("Interior", 1);
    std::vector<std::vector<Vec3>> rows;
    const float d = 0.035f;
    float seatY = 0.0f, topAtSeat = 0.0f;
    for (int i = 0; i <= 16; ++i) {
      const float z = Lerp(z0, z1, float(i) / 16.0f);
      const Section s = MakeSection(pr, z, 0.0f);
      // Uses the higher of floor and sill, so the lining does not hang out below the body's edge.
      const float floorY = std::max(s.p[12].y, s.p[9].y) + d;
      std::vector<Vec3> row;
      auto add = [&](float x, float y) { row.emplace_back(x, y, z); };
      const float side = std::min(s.p[6].x, s.p[10].x + 0.02f) - d - 0.02f;
      // Right half from the floor's centre to the roof's centre, then the left half back.
      std::vector<Vec2> half = {{0, floorY},
                                {side, floorY},
                                {side, s.p[6].y},
                                {s.p[4].x - d, s.p[4].y},
                                {s.p[2].x - d, std::max(s.p[4].y + 0.01f, s.p[2].y - d)},
                                {0, std::max(s.p[4].y + 0.02f, s.p[0].y - d)}};
      for (const Vec2& q : half) add(q.x, q.y);
      // Mirrors the inner points and leaves out the two on the centre line: 6 points on the half
      // make a ring of 10.
      for (int k = static_cast<int>(half.size()) - 2; k >= 1; --k) add(-half[k].x, half[k].y);
      rows.push_back(row);
      // Ring 6 of 16 lies at 0.375 of the cabin's length, next to the seats at 0.38. Its floor and
      // roof heights set the sizes of seats and driver.
      if (i == 6) {
        seatY = floorY;
        topAtSeat = s.p[0].y - d;
      }
    }
    // Columns run around -z as seen from the front; grid faces inward when not flipped.
    in.Grid(rows, true, [](int, int) { return 0; }, false);
    in.Cap(0, rows.back(), true);
    in.Cap(0, rows.front(), false);
    // Dashboard along the front wall, seats.
    const float hw = pr.HalfWidth((z0 + z1) * 0.5f);
    const float dashY = pr.Shoulder(z1) - 0.06f;
    in.RoundedBox(0, Place({0, dashY - 0.05f, z1 - 0.12f}, {1, 0, 0, 0}, Vec3(1)), Vec3(hw - 0.12f, 0.07f, 0.14f), 0.04f, 2);
    // The seat keeps to the left and moves inwards on narrow cars: a half width of 0.89 gives
    // 0.374, just under the 0.38 limit.
    const float driverX = -std::min(0.38f, hw * 0.42f);
    const float seatZ = Lerp(z0, z1, 0.38f);
    for (float sx : {driverX, -driverX}) {
      in.RoundedBox(0, Place({sx, seatY + 0.12f, seatZ}, {1, 0, 0, 0}, Vec3(1)), Vec3(0.24f, 0.07f, 0.25f), 0.04f, 2);
      // The backrest ends at least 10 cm below the lining's roof where there is room for it;
      // `backH` is half its height and does not go below 15 cm. The rotation leans its top to the
      // rear by about 11 degrees.
      const float backTop = std::min(topAtSeat - 0.1f, seatY + 0.75f);
      const float backH = std::max(0.15f, (backTop - seatY - 0.15f) * 0.5f);
      in.RoundedBox(0, Place({sx, seatY + 0.15f + backH, seatZ - 0.26f}, glm::angleAxis(-0.2f, Vec3(1, 0, 0)), Vec3(1)),
                    Vec3(0.23f, backH, 0.06f), 0.04f, 2);
    }
    car.interior = {"Interior", in.Build(), {{MaterialRole::Interior, mats.interior}}, {}, {1, 0, 0, 0}};

    // The driver: helmet, torso, arms reaching for the wheel.
    MeshBuilder drv("Driver", 2);
    const float hip = seatY + 0.2f;
    const float headR = 0.12f;
    // The driver is fitted from the roof downwards: under a low roof the head comes down, the
    // shoulders stay at least 20 cm below it and the steering wheel at least 15 cm, so the figure
    // shrinks instead of breaking through.
    const float headY = std::min(topAtSeat - headR - 0.04f, hip + 0.62f);
    const float shoulderY = std::min(headY - 0.2f, hip + 0.45f);
    drv.RoundedBox(0, Place({driverX, (hip + shoulderY) * 0.5f, seatZ - 0.12f}, glm::angleAxis(-0.2f, Vec3(1, 0, 0)), Vec3(1)),
                   Vec3(0.19f, std::max(0.08f, (shoulderY - hip) * 0.5f + 0.04f), 0.1f), 0.07f, 2);
    drv.Ellipsoid(1, Place({driverX, headY, seatZ - 0.14f}, {1, 0, 0, 0}, Vec3(0.23f, 0.25f, 0.26f)), 14, 8);
    const Vec3 wheelCentre(driverX, std::min(pr.Shoulder(z1) + 0.04f, headY - 0.15f), std::min(z1 - 0.22f, seatZ + 0.42f));
    for (float side : {-1.0f, 1.0f}) {
      const Vec3 sh(driverX + side * 0.17f, shoulderY, seatZ - 0.1f);
      const Vec3 hand = wheelCentre + Vec3(side * 0.15f, 0.03f, -0.03f);
      const Vec3 dir = hand - sh;
      // The cylinder lies along its local X, so its length goes into the X scale and the quarter
      // turn about Y brings that axis onto the line from shoulder to hand.
      drv.Cylinder(0, Place((sh + hand) * 0.5f, LookRotation(dir) * glm::angleAxis(kPi * 0.5f, Vec3(0, 1, 0)),
                            Vec3(glm::length(dir), 0.075f, 0.075f)), 8);
    }
    car.driver = {"Driver", drv.Build(), {{MaterialRole::Driver, mats.driver}, {MaterialRole::Driver, mats.driverSkin}}, {}, {1, 0, 0, 0}};

    // Steering wheel: rim, spokes and hub in its own frame, turning about local Z.
    MeshBuilder sw("SteeringWheel", 1);
    const Mat4 toZ = glm::mat4_cast(glm::angleAxis(kPi * 0.5f, Vec3(0, 1, 0)));
    sw.Torus(0, toZ, 0.17f, 0.018f, 24, 6);
    sw.Cylinder(0, Place({0, 0, -0.02f}, glm::angleAxis(kPi * 0.5f, Vec3(0, 1, 0)), Vec3(0.05f, 0.09f, 0.09f)), 12);
    // Three spokes, to both sides and straight down; each box is centred half way from the hub to
    // its tip.
    for (float a : {0.0f, kPi, kPi * 1.5f}) {
      const Vec3 tip(std::cos(a) * 0.16f, std::sin(a) * 0.16f, 0.0f);
      sw.Box(0, Place(tip * 0.5f, glm::angleAxis(a, Vec3(0, 0, 1)), Vec3(0.16f, 0.03f, 0.015f)));
    }
    // Local +Z runs up the column into the dashboard (forward, tilted up 20 degrees); the hub
    // faces the driver.
    car.steeringWheel = {"SteeringWheel", sw.Build(), {{MaterialRole::Interior, mats.interior}}, wheelCentre,
                         EulerToQuat(Vec3(-20.0f, 0.0f, 0.0f))};
  }

  // A part pressed into the surface where a ray meets the shell: its local +Z along the
  // surface normal, protruding `proud` metres.
  bool OnSurface(Vec3 from, Vec3 dir, float depth, float proud, Vec3& at, Quat& rot, Vec3* normalOut = nullptr) const {
    float t;
    Vec3 n;
    dir = glm::normalize(dir);
    // On a miss the outputs stay unset, so callers have to check the result and skip the part.
    if (!RayHit(*shell, from, dir, t, n)) return false;
    // The normal is turned to face the ray's origin, so "outwards" does not depend on the
    // triangle's winding.
    if (glm::dot(n, dir) > 0.0f) n = -n;
    // Puts the part's centre so that its front face ends up `proud` above the surface: a part 100
    // mm deep with 6 mm proud has its centre 44 mm below it. With both values 0, `at` is the hit
    // point itself.
    at = from + dir * t + n * (proud - depth * 0.5f);
    rot = LookRotation(n);
    if (normalOut) *normalOut = n;
    return true;
  }

  // Adds one part at the spot where the ray meets the shell. `half` holds half sizes, z being the
  // depth into the body; a round part uses half.x as its radius and ignores `radius`. A ray that
  // misses adds nothing.
  void Lamp(int sub, Vec3 from, Vec3 dir, Vec3 half, float radius, bool round = false, float roll = 0.0f, float proud = 0.006f) {
    Vec3 at;
    Quat rot;
    if (!OnSurface(from, dir, half.z * 2.0f, proud, at, rot)) return;
    // Multiplied on the right, so the roll turns the part about its own outward axis after it has
    // been aligned with the surface.
    rot = rot * glm::angleAxis(roll, Vec3(0, 0, 1));
    if (sub == kHead || sub == kTail || sub == kIndicator) {
      // A dark bezel a little larger than the lens, sitting 4 mm behind its face, so that a
      // lamp reads as a lamp on any paint.
      Vec3 bezelAt;
      Quat bezelRot;
      if (OnSurface(from, dir, half.z * 2.0f, proud - 0.004f, bezelAt, bezelRot)) {
        bezelRot = bezelRot * glm::angleAxis(roll, Vec3(0, 0, 1));
        const Vec3 bh(half.x + 0.012f, half.y + 0.012f, half.z);
        if (round)
          body.Revolve(kTrim, Place(bezelAt, bezelRot * glm::angleAxis(-kPi * 0.5f, Vec3(0, 1, 0)), Vec3(1)),
                       {{-bh.z, 0.0f}, {-bh.z, bh.x}, {bh.z, bh.x}, {bh.z, 0.0f}}, 18);
        else
          body.RoundedBox(kTrim, Place(bezelAt, bezelRot, Vec3(1)), bh, radius + 0.008f, 2);
      }
    }
    if (round) {
      // The outline is revolved about local X, which the turn of -90 degrees about Y points
      // outwards. Over the last part of its depth the lens narrows to 60 percent of its radius,
      // giving a bevelled rim.
      body.Revolve(sub, Place(at, rot * glm::angleAxis(-kPi * 0.5f, Vec3(0, 1, 0)), Vec3(1)),
                   {{-half.z, 0.0f}, {-half.z, half.x}, {half.z * 0.6f, half.x}, {half.z, half.x * 0.6f}, {half.z, 0.0f}}, 18);
    } else {
      body.RoundedBox(sub, Place(at, rot, Vec3(1)), half, radius, 2);
    }
  }

  void BuildLights() {
    const float hwF = pr.HalfWidth(pr.zF - 0.1f);
    const float noseY = pr.Shoulder(pr.zF - 0.05f);
    // Rays start one metre beyond the nose and the tail and run back towards the car.
    const float front = pr.zF + 1.0f, back = pr.zR - 1.0f;
    const Vec3 fwd(0, 0, -1), rwd(0, 0, 1);
    for (float side : {-1.0f, 1.0f}) {
      const float lx = side * hwF * 0.66f;
      const float ly = noseY - 0.075f;
      switch (f.lights) {
        case LightShape::Slim:
          // The roll carries the side's sign, so the two lamps tilt as mirror images.
          Lamp(kHead, {lx, ly, front}, fwd, {0.2f, 0.045f, 0.05f}, 0.03f, false, side * 0.08f);
          Lamp(kIndicator, {side * hwF * 0.86f, ly - 0.01f, front}, fwd, {0.05f, 0.025f, 0.03f}, 0.012f);
          break;
        case LightShape::Round:
          Lamp(kHead, {side * hwF * 0.7f, ly - 0.02f, front}, fwd, {0.085f, 0.085f, 0.05f}, 0.0f, true);
          // Classic saloons and muscle cars carry a second, smaller pair inboard.
          if (f.style == BodyStyle::Muscle || f.style == BodyStyle::Coupe || f.style == BodyStyle::Sedan)
            Lamp(kHead, {side * hwF * 0.42f, ly - 0.02f, front}, fwd, {0.07f, 0.07f, 0.05f}, 0.0f, true);
          Lamp(kIndicator, {side * hwF * 0.62f, pr.Floor(pr.zF) + 0.12f, front}, fwd, {0.06f, 0.025f, 0.03f}, 0.01f);
          break;
        case LightShape::Rectangle:
          Lamp(kHead, {lx, ly - 0.01f, front}, fwd, {0.16f, 0.065f, 0.05f}, 0.015f);
          Lamp(kIndicator, {side * hwF * 0.88f, ly - 0.01f, front}, fwd, {0.045f, 0.05f, 0.03f}, 0.01f);
          break;
        case LightShape::Hidden:
          // Pop-up lamps folded away: their lids' seams on the bonnet, lamps in the bumper.
          Lamp(kTrim, {lx, noseY + 1.0f, pr.zF - 0.33f}, Vec3(0, -1, 0), {0.2f, 0.14f, 0.01f}, 0.01f);
          // The painted lid is 1 cm smaller all round than the dark panel and stands 4 mm higher,
          // so what remains visible of the panel is a narrow seam.
          Lamp(kPaint, {lx, noseY + 1.0f, pr.zF - 0.33f}, Vec3(0, -1, 0), {0.19f, 0.13f, 0.016f}, 0.01f, false, 0.0f, 0.01f);
          Lamp(kIndicator, {side * hwF * 0.6f, pr.Floor(pr.zF) + 0.13f, front}, fwd, {0.14f, 0.025f, 0.03f}, 0.01f);
          break;
      }
      // Tail lights.
      const float hwR = pr.HalfWidth(pr.zR + 0.1f);
      const float ty = pr.Shoulder(pr.zR + 0.05f) - 0.09f;
      switch (f.tail) {
        case TailShape::Bar:
          // One bar spans both sides, so it is added on one pass of the loop; the trim strip of
          // the split lamps below does the same.
          if (side > 0) Lamp(kTail, {0, ty, back}, rwd, {hwR * 0.8f, 0.035f, 0.06f}, 0.02f);
          break;
        case TailShape::Round:
          Lamp(kTail, {side * hwR * 0.72f, ty - 0.02f, back}, rwd, {0.065f, 0.065f, 0.04f}, 0.0f, true);
          Lamp(kTail, {side * hwR * 0.45f, ty - 0.02f, back}, rwd, {0.065f, 0.065f, 0.04f}, 0.0f, true);
          break;
        case TailShape::Rectangle:
          Lamp(kTail, {side * hwR * 0.7f, ty - 0.02f, back}, rwd, {0.19f, 0.06f, 0.04f}, 0.015f);
          Lamp(kIndicator, {side * hwR * 0.7f, ty - 0.1f, back}, rwd, {0.12f, 0.02f, 0.03f}, 0.008f);
          break;
        case TailShape::Split:
          Lamp(kTail, {side * hwR * 0.72f, ty, back}, rwd, {0.17f, 0.05f, 0.04f}, 0.018f, false, -side * 0.1f);
          if (side > 0) Lamp(kTrim, {0, ty, back}, rwd, {hwR * 0.45f, 0.02f, 0.04f}, 0.01f);
          break;
      }
    }
    // Grille, lower intake, plates.
    const float floorF = pr.Floor(pr.zF);
    // Height of the grille between the floor and the nose line, set lower on a mid-engine body.
    // The front plate further down is placed relative to it.
    const float gy = Lerp(floorF, noseY, f.style == BodyStyle::MidEngine ? 0.35f : 0.55f);
    if (f.style == BodyStyle::MidEngine) {
      Lamp(kGrille, {0, floorF + 0.1f, front}, fwd, {hwF * 0.55f, 0.06f, 0.05f}, 0.02f);
      for (float side : {-1.0f, 1.0f}) Lamp(kGrille, {side * hwF * 0.62f, floorF + 0.11f, front}, fwd, {0.12f, 0.06f, 0.05f}, 0.02f);
    } else {
      const float gw = f.style == BodyStyle::Muscle ? hwF * 0.8f : f.style == BodyStyle::Pickup ? hwF * 0.6f : hwF * 0.38f;
      const float gh = f.style == BodyStyle::Pickup ? 0.14f : f.style == BodyStyle::Muscle ? 0.08f : 0.055f;
      if (f.style == BodyStyle::Muscle || f.style == BodyStyle::Pickup)
        Lamp(kChrome, {0, gy, front}, fwd, {gw + 0.02f, gh + 0.02f, 0.035f}, 0.015f);
      Lamp(kGrille, {0, gy, front}, fwd, {gw, gh, 0.05f}, 0.012f);
      Lamp(kGrille, {0, floorF + 0.09f, front}, fwd, {hwF * 0.5f, 0.045f, 0.05f}, 0.02f);
    }
    Lamp(kPlate, {0, Lerp(floorF, gy, 0.45f) + 0.02f, front}, fwd, {0.24f, 0.055f, 0.015f}, 0.006f);
    const float floorR = pr.Floor(pr.zR);
    Lamp(kPlate, {0, Lerp(floorR, pr.Shoulder(pr.zR), 0.45f), back}, rwd, {0.2f, 0.06f, 0.015f}, 0.006f);
    Lamp(kTrim, {0, floorR + 0.05f, back}, rwd, {pr.HalfWidth(pr.zR) * 0.75f, 0.05f, 0.04f}, 0.02f);  // diffuser

    // Mirrors on the doors at the windscreen's foot.
    const float mz = pr.zCowl - std::min(0.3f, f.windscreenLength * 0.45f);
    const float my = pr.Shoulder(mz) + 0.07f;
    for (float side : {-1.0f, 1.0f}) {
      Vec3 at;
      Quat rot;
      // A ray that misses the side leaves out this mirror but not the other.
      if (!OnSurface({side * 2.0f, my - 0.04f, mz}, {-side, 0, 0}, 0.0f, 0.0f, at, rot)) continue;
      const Vec3 base = at;
      const Vec3 housing = base + Vec3(side * 0.11f, 0.05f, -0.02f);
      body.Box(kTrim, Place((base + housing) * 0.5f, glm::angleAxis(-side * 0.4f, Vec3(0, 0, 1)), Vec3(0.12f, 0.02f, 0.06f)));
      body.RoundedBox(kPaint, Place(housing, {1, 0, 0, 0}, Vec3(1)), {0.085f, 0.055f, 0.045f}, 0.035f, 2);
      body.RoundedBox(kGlass, Place(housing + Vec3(0, 0, -0.04f), {1, 0, 0, 0}, Vec3(1)), {0.075f, 0.045f, 0.008f}, 0.004f, 1);
    }
    // Door handles.
    const float hz0 = Lerp(pr.zRoofR, pr.zRoofF, f.fourDoors ? 0.25f : 0.05f);
    for (float side : {-1.0f, 1.0f}) {
      for (float hz : f.fourDoors ? std::vector<float>{hz0, Lerp(pr.zRoofR, pr.zRoofF, 0.75f)} : std::vector<float>{hz0}) {
        if (f.style == BodyStyle::Pickup || !InCabin(hz)) continue;
        Lamp(kTrim, {side * 2.0f, pr.Shoulder(hz) - 0.1f, hz}, {-side, 0, 0}, {0.07f, 0.016f, 0.015f}, 0.006f);
      }
    }
  }

  void Exhaust(Vec3 at, float radius) {
    Vec3 hit;
    Quat rot;
    if (!OnSurface({at.x, at.y, pr.zR - 1.0f}, {0, 0, 1}, 0.0f, 0.0f, hit, rot)) return;
    const float len = 0.22f;
    // Of the hit just z is used: the pipe keeps the asked x and y, and its tip stands 35 mm behind
    // the body, leaving 185 mm of the tube inside.
    const Vec3 end = Vec3(at.x, at.y, hit.z - 0.035f);
    // A tube closed at the far end, open (hollow) towards the back; axis along -Z.
    const Mat4 m = Place(end + Vec3(0, 0, len * 0.5f), glm::angleAxis(kPi * 0.5f, Vec3(0, 1, 0)), Vec3(1));
    // Local X (the revolve axis) points along -Z in the car: x = -len/2 is forward, +len/2 the tip.
    body.Revolve(kChrome, m, {{-len * 0.5f, 0.0f}, {-len * 0.5f, radius}, {len * 0.5f, radius}, {len * 0.5f, radius * 0.8f},
                              {len * 0.5f - 0.03f, radius * 0.8f}, {len * 0.5f - 0.03f, 0.0f}}, 14);
    // Recorded after a hit, so each exhaust point has a visible pipe.
    exhausts.push_back({end, Vec3(0, 0, -1)});
  }

  void BuildExtras(CarModel&) {
    // Exhausts.
    const float floorR = pr.Floor(pr.zR);
    const float ey = floorR + 0.07f;
    const float hwR = pr.HalfWidth(pr.zR + 0.1f);
    const float r = f.style == BodyStyle::Muscle || f.style == BodyStyle::MidEngine ? 0.045f : 0.037f;
    // A centre exhaust wins over the pipe count. Otherwise 1 gives a single pipe on the left, 2 a
    // pair, and both 3 and 4 give four slimmer pipes.
    if (f.centreExhaust) {
      for (float x : {-0.07f, 0.07f}) Exhaust({x, ey + 0.02f, 0}, r);
    } else if (f.exhaustPipes <= 1) {
      Exhaust({-hwR * 0.55f, ey, 0}, r);
    } else if (f.exhaustPipes <= 2) {
      for (float side : {-1.0f, 1.0f}) Exhaust({side * hwR * 0.6f, ey, 0}, r);
    } else {
      for (float side : {-1.0f, 1.0f})
        for (float k : {0.5f, 0.64f}) Exhaust({side * hwR * k, ey, 0}, r * 0.9f);
    }

    // Bonnet scoop.
    if (f.bonnetScoop) {
      Vec3 at;
      Quat rot;
      // The scoop sits 40 percent of the way from the windscreen's foot to the nose; the ray comes
      // down from above to find the bonnet's height there.
      const float sz = Lerp(pr.zCowl, pr.zF, 0.4f);
      if (OnSurface({0, 3.0f, sz}, {0, -1, 0}, 0.0f, 0.0f, at, rot)) {
        body.RoundedBox(kPaint, Place(at + Vec3(0, 0.02f, 0), rot, Vec3(1)), {0.3f, 0.24f, 0.06f}, 0.04f, 2);
        body.RoundedBox(kGrille, Place(at + Vec3(0, 0.035f, 0.2f), rot, Vec3(1)), {0.24f, 0.05f, 0.035f}, 0.015f, 1);
      }
    }

    // Rear wing.
    if (f.wing != RearWing::None) {
      // Up to 25 cm ahead of the tail, and nearer to it on a boot shorter than 62 cm.
      const float wz = pr.zR + std::min(0.25f, f.bootLength * 0.4f);
      Vec3 at;
      Quat rot;
      if (OnSurface({0, 3.0f, wz}, {0, -1, 0}, 0.0f, 0.0f, at, rot)) {
        // Half the wing's width, since the boxes take half sizes; it follows the body's width at
        // this point.
        const float span = pr.HalfWidth(wz) - 0.06f;
        if (f.wing == RearWing::Lip) {
          body.RoundedBox(kPaint, Place(at + Vec3(0, 0.004f, -0.03f), glm::angleAxis(-0.22f, Vec3(1, 0, 0)), Vec3(1)),
                          {span * 0.92f, 0.018f, 0.07f}, 0.014f, 1);
        } else if (f.wing == RearWing::Duck) {
          body.RoundedBox(kPaint, Place(at + Vec3(0, 0.012f, -0.05f), glm::angleAxis(-0.32f, Vec3(1, 0, 0)), Vec3(1)),
                          {span * 0.95f, 0.025f, 0.12f}, 0.02f, 1);
        } else {
          const float h = 0.27f;
          // The blade stands 27 cm above the boot on two struts that reach from the surface up to
          // it, with a plate closing each end.
          const Vec3 top = at + Vec3(0, h, -0.06f);
          body.RoundedBox(kPaint, Place(top, glm::angleAxis(0.12f, Vec3(1, 0, 0)), Vec3(1)), {span, 0.018f, 0.15f}, 0.016f, 2);
          for (float side : {-1.0f, 1.0f}) {
            body.Box(kTrim, Place(at + Vec3(side * span * 0.55f, h * 0.5f, -0.04f), {1, 0, 0, 0}, Vec3(0.025f, h, 0.1f)));
            body.RoundedBox(kTrim, Place(top + Vec3(side * (span + 0.005f), 0.02f, 0), {1, 0, 0, 0}, Vec3(1)),
                            {0.006f, 0.07f, 0.17f}, 0.004f, 1);
          }
        }
      }
    }

    // Splitter and side skirts.
    if (f.splitter) {
      const float fy = pr.Floor(pr.zF - 0.1f);
      const float hwF = pr.HalfWidth(pr.zF - 0.15f);
      body.RoundedBox(kTrim, Place({0, fy + 0.01f, pr.zF - 0.12f}, {1, 0, 0, 0}, Vec3(1)), {hwF * 0.9f, 0.012f, 0.16f}, 0.008f, 1);
      // The skirts fill the stretch between the wheel openings and are left out when it is not
      // longer than 20 cm.
      const float z0 = f.rear.z + pr.arch[1] + 0.02f, z1 = f.front.z - pr.arch[0] - 0.02f;
      if (z1 > z0 + 0.2f)
        for (float side : {-1.0f, 1.0f}) {
          const float zm = (z0 + z1) * 0.5f;
          const float x = pr.HalfWidth(zm) - 0.045f;
          body.RoundedBox(kTrim, Place({side * x, pr.Floor(zm) + 0.035f, zm}, {1, 0, 0, 0}, Vec3(1)), {0.03f, 0.035f, (z1 - z0) * 0.5f},
                          0.012f, 1);
        }
    }

    // Intakes ahead of the rear wheels.
    if (f.sideIntakes) {
      const float iz = f.rear.z + pr.arch[1] + 0.22f;
      for (float side : {-1.0f, 1.0f})
        Lamp(kGrille, {side * 2.0f, (pr.Shoulder(iz) + pr.Floor(iz)) * 0.5f + 0.04f, iz}, {-side, 0, 0}, {0.2f, 0.09f, 0.05f}, 0.03f);
    }

    // Pickup bed: side walls and tailgate standing on the bed floor.
    if (f.style == BodyStyle::Pickup) {
      const float z0 = pr.zR + 0.04f, z1 = pr.zFoot - 0.02f;
      const float railY = pr.Y(f.beltHeight);
      const float floorY = pr.Shoulder((z0 + z1) * 0.5f);
      // The walls reach from the bed up to the belt line but are at least 10 cm high. The boxes
      // start 4 cm below the bed's surface, so no gap shows where its height varies.
      const float wallH = std::max(0.1f, railY - floorY);
      for (float side : {-1.0f, 1.0f}) {
        const float x = pr.HalfWidth((z0 + z1) * 0.5f) - 0.06f;
        body.RoundedBox(kPaint, Place({side * x, floorY + wallH * 0.5f - 0.02f, (z0 + z1) * 0.5f}, {1, 0, 0, 0}, Vec3(1)),
                        {0.05f, wallH * 0.5f + 0.02f, (z1 - z0) * 0.5f}, 0.02f, 1);
      }
      const float xg = pr.HalfWidth(z0) - 0.06f;
      body.RoundedBox(kPaint, Place({0, floorY + wallH * 0.5f - 0.02f, z0 + 0.04f}, {1, 0, 0, 0}, Vec3(1)), {xg, wallH * 0.5f + 0.02f, 0.045f},
                      0.02f, 1);
    }
  }

  // Gathers point sets for convex hulls. One hull over a wheel opening would fill it, so each
  // axle's stretch is covered twice: by a block above the opening and by a narrow core between the
  // wheels. The other four pieces are the nose, the tail and the two halves of the middle.
  void BuildColliders(CarModel& car) {
    struct Piece {
      float z0, z1;
      float minY;   // points raised to at least this height
      float maxX;   // points pulled in to at most this half width (0: none)
    };
    const float fz = f.front.z, rz = f.rear.z;
    // The underside of the blocks above the wheels, 2 cm below the top of the opening.
    const float fTop = f.front.centreY + pr.archUp[0] - 0.02f, rTop = f.rear.centreY + pr.archUp[1] - 0.02f;
    const float mid = Lerp(rz, fz, 0.5f);
    const std::vector<Piece> pieces = {
        {fz + pr.arch[0], pr.zF + 1.0f, -1e9f, 0.0f},
        {fz - pr.arch[0], fz + pr.arch[0], fTop, 0.0f},
        {fz - pr.arch[0], fz + pr.arch[0], -1e9f, pr.well[0] - 0.02f},
        {mid, fz - pr.arch[0], -1e9f, 0.0f},
        {rz + pr.arch[1], mid, -1e9f, 0.0f},
        {rz - pr.arch[1], rz + pr.arch[1], -1e9f, pr.well[1] - 0.02f},
        {rz - pr.arch[1], rz + pr.arch[1], rTop, 0.0f},
        {pr.zR - 1.0f, rz - pr.arch[1], -1e9f, 0.0f},
    };
    const Bounds b = car.bounds;
    for (const Piece& p : pieces) {
      std::vector<const Section*> in;
      for (const Section& s : sections)
        // Neighbouring pieces overlap a little, leaving no gap between them.
        if (s.z >= p.z0 - 0.04f && s.z <= p.z1 + 0.04f) in.push_back(&s);
      // A few sections of each piece keep the hulls light for the physics.
      std::vector<const Section*> picked;
      const std::size_t n = in.size();
      // Takes up to five sections, evenly spread and including both ends: of 9 it picks 0, 2, 4, 6
      // and 8. With fewer than five it takes them all.
      for (std::size_t k = 0; k < std::min<std::size_t>(n, 5); ++k) picked.push_back(in[n < 5 ? k : k * (n - 1) / 4]);
      std::vector<Vec3> pts;
      for (const Section* s : picked) {
        const std::vector<Vec3> ring = FullRing(*s);
        for (Vec3 q : ring) {
          // Points outside a piece's limits are moved onto them, not dropped, so the hull gets a
          // flat face there.
          q.y = std::max(q.y, p.minY);
          if (p.maxX > 0.0f) q.x = std::clamp(q.x, -p.maxX, p.maxX);
          q = glm::clamp(q, b.min, b.max);
          pts.push_back(q);
        }
      }
      // Fewer than four points cannot enclose a volume, so a piece without sections gives no hull.
      if (pts.size() >= 4) car.colliderHulls.push_back(std::move(pts));
    }
    // Cuts from the end of the list, which runs from nose to tail, so the rear pieces would go
    // first.
    if (car.colliderHulls.size() > kMaxColliderHulls) car.colliderHulls.resize(kMaxColliderHulls);
  }
};

}  // namespace

std::shared_ptr<Material> LitMaterial(const std::string& name, Color color, float metallic, float gloss) {
  auto m = Material::Create(ShadingModel::Standard, color);
  m->name = name;
  m->SetFloat("_Metallic", metallic);
  m->SetFloat("_Glossiness", gloss);
  m->SetColor("_ColOut", Color(0, 0, 0, 1));
  return m;
}

// Lists the material slots that take the car's colour: those with the Paint role and, on wheels,
// the Rim role. The result may be empty.
std::vector<int> MeshPart::PaintedIndexes() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < materials.size(); ++i)
    if (materials[i].role == MaterialRole::Paint || materials[i].role == MaterialRole::Rim) out.push_back(static_cast<int>(i));
  return out;
}

// Counts the four parts drawn together. The stand-by part is left out, and a part without a mesh
// counts as nothing.
std::size_t CarModel::TriangleCount() const {
  std::size_t n = 0;
  for (const MeshPart* p : {&body, &interior, &driver, &steeringWheel})
    if (p->mesh) n += p->mesh->TriangleCount();
  return n;
}

// Returns a corrected copy. The axles come first because overhangs, width and minimum heights are
// derived from them; the height comes before the lines measured against it, and the overhangs
// before the total length.
BodyFigures Sanitized(const BodyFigures& in) {
  BodyFigures f = in;
  auto axle = [](AxleFigures& a, float z) {
    a.z = Finite(a.z, z);
    a.radius = std::clamp(Finite(a.radius, 0.31f), 0.2f, 0.5f);
    a.width = std::clamp(Finite(a.width, 0.215f), 0.12f, 0.4f);
    a.mountX = std::clamp(Finite(a.mountX, 0.75f), 0.4f, 1.1f);
    // Falls back to the radius just corrected above, which sets the wheel on y = 0.
    a.centreY = std::clamp(Finite(a.centreY, a.radius), 0.1f, 1.0f);
    a.travel = std::clamp(Finite(a.travel, 0.1f), 0.0f, 0.4f);
    a.maxSteer = std::clamp(Finite(a.maxSteer, 0.0f), 0.0f, 60.0f);
    a.camber = std::clamp(Finite(a.camber, 0.0f), -15.0f, 15.0f);
  };
  axle(f.front, 1.3f);
  axle(f.rear, -1.265f);
  // Keeps at least 1.5 m between the axles by moving the front one; the rear axle stays where it
  // is.
  if (f.front.z < f.rear.z + 1.5f) f.front.z = f.rear.z + 1.5f;
  f.frontOverhang = std::clamp(Finite(f.frontOverhang, 0.85f), f.front.radius + 0.25f, 1.6f);
  f.rearOverhang = std::clamp(Finite(f.rearOverhang, 0.8f), f.rear.radius + 0.2f, 1.8f);
  const float wheelsOut = std::max(f.front.mountX + f.front.width, f.rear.mountX + f.rear.width);
  // The body has to cover the tires, whose full width counts outwards from the mount: 0.75 + 0.215
  // to a side gives a minimum of 1.89, so an asked width of 1.78 is raised to that.
  f.width = std::clamp(Finite(f.width, 1.78f), wheelsOut * 2.0f - 0.04f, 2.4f);
  f.fenderFlare = std::clamp(Finite(f.fenderFlare, 0.0f), 0.0f, 0.15f);
  f.height = std::clamp(Finite(f.height, 1.3f), 0.9f, 2.2f);
  f.clearance = std::clamp(Finite(f.clearance, 0.13f), 0.05f, 0.4f);
  // Height of the highest tire top above the lowest tire bottom. Belt, bonnet and deck get 80
  // percent of it as their lower limit: two tires of radius 0.31 at equal height give 0.62 and so
  // about 0.5.
  const float archTop = std::max(f.front.centreY + f.front.radius, f.rear.centreY + f.rear.radius) - std::min(f.front.centreY - f.front.radius, f.rear.centreY - f.rear.radius);
  auto h = [&](float v, float fallback, float lo) { return std::clamp(Finite(v, fallback), lo, f.height - 0.2f); };
  f.beltHeight = h(f.beltHeight, 0.82f, archTop * 0.8f);
  f.bonnetHeight = h(f.bonnetHeight, 0.74f, archTop * 0.8f);
  f.deckHeight = h(f.deckHeight, 0.85f, archTop * 0.8f);
  f.noseHeight = h(f.noseHeight, 0.6f, f.clearance + 0.25f);
  f.tailHeight = h(f.tailHeight, 0.8f, f.clearance + 0.3f);
  const float length = f.frontOverhang + f.rearOverhang + (f.front.z - f.rear.z);
  f.bonnetLength = std::clamp(Finite(f.bonnetLength, 1.2f), 0.3f, length * 0.5f);
  f.bootLength = std::clamp(Finite(f.bootLength, 0.8f), 0.15f, length * 0.5f);
  f.windscreenLength = std::clamp(Finite(f.windscreenLength, 0.75f), 0.2f, 1.5f);
  f.rearGlassLength = std::clamp(Finite(f.rearGlassLength, 0.6f), 0.1f, 1.8f);
  const float room = length - f.bonnetLength - f.bootLength - 0.3f;
  const float glass = f.windscreenLength + f.rearGlassLength;
  if (glass > room) {
    f.windscreenLength *= room / glass;
    f.rearGlassLength *= room / glass;
  }
  f.tumblehome = std::clamp(Finite(f.tumblehome, 0.78f), 0.5f, 0.95f);
  f.wedge = std::clamp(Finite(f.wedge, 0.0f), -0.1f, 0.2f);
  f.exhaustPipes = std::clamp(f.exhaustPipes, 1, 4);
  return f;
}

CarModel BuildCarModel(const BodyFigures& figures, const Color& paint) {
  // This local copy has to stay alive until Build returns, because the builder and its profile
  // refer to it and do not copy it.
  const BodyFigures f = Sanitized(figures);
  BodyBuilder builder(f, paint);
  return builder.Build();
}

}  // namespace mq::assets
