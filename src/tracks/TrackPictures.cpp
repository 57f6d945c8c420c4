/*
 * Draws a perspective picture and a top-down map of a track and keeps them as PNG files.
 * MakeTrackPictures builds the look, takes the track's own camera spot or the best scored one,
 * renders it, then fits and draws the map. TrackPictures does this on one worker thread: Request
 * queues a track, Work makes it, TakeFinished hands the results over. One lock guards the lists
 * and counts that both sides touch, while the drawing runs outside it. File names carry a hash of
 * what the images depend on, so a change leads to new files.
 */
#include "tracks/TrackPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/render/Mesh.h"
#include "platform/render/Painter.h"
#include "platform/render/SoftwareRenderer.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackPictureCode.h"
#include "tracks/TrackScenes.h"

namespace mirquenta {
namespace {

constexpr float kPi = 3.14159265f;
// The game's sun (see the "Game" scene): the pictures are lit the same way.
const mq::Vec3 kSunEuler(48.0f, -35.0f, 0.0f);
// The camera: this far from the point of the road it looks at, this much down, seeing this far.
constexpr float kViewDistance = 240.0f;
constexpr float kPitch = 13.0f;
constexpr float kFieldOfView = 32.0f;
constexpr float kViewReach = 1400.0f;

// The unit direction in which the light moves, away from the sun.
mq::Vec3 SunTravel() { return mq::EulerToQuat(kSunEuler) * mq::kForward; }

// Yaw 0 points along +z, 90 along +x. RightOf is the same turned a quarter further: +x at yaw 0,
// -z at 90.
mq::Vec3 Heading(float yawDegrees) {
  const float r = yawDegrees * kPi / 180.0f;
  return mq::Vec3(std::sin(r), 0.0f, std::cos(r));
}
mq::Vec3 RightOf(float yawDegrees) {
  const float r = yawDegrees * kPi / 180.0f;
  return mq::Vec3(std::cos(r), 0.0f, -std::sin(r));
}

// The things a view is worth: points of the road, with how much each counts (bends more than
// straights), and points of the scenery standing above the ground.
struct Sights {
  // road and roadWeight run in step, one weight for each point.
  std::vector<mq::Vec3> road;
  std::vector<float> roadWeight;
  std::vector<mq::Vec3> scenery;
};

Sights SightsOf(const TrackLook& look) {
  Sights sights;
  const auto& samples = look.course.Samples();
  if (samples.size() < 2) return sights;
  // The mean distance between samples; the floor keeps a course without length from dividing by
  // zero below.
  const float spacing = std::max(0.1f, look.course.Length() / static_cast<float>(samples.size() - 1));
  // One point about every 8 m: with samples 2 m apart, every fourth.
  const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(8.0f / spacing));
  for (std::size_t i = 0; i < samples.size(); i += step) {
    // Raised half a metre, so the ground beside the road does not hide it so easily in ViewScore.
    sights.road.push_back(samples[i].position + mq::Vec3(0, 0.5f, 0));
    // From 1 on a straight to 3 in a tight bend: an 80 m radius (0.0125) gives 1.5, and 20 m or
    // less gives 3.
    sights.roadWeight.push_back(1.0f + std::min(std::fabs(samples[i].curvature) * 40.0f, 2.0f));
  }
  // Counted first to choose a stride that thins large scenery: 10000 vertices give a stride of 3
  // and at most 3334 points. Rounding down keeps the number under 6000.
  std::size_t vertices = 0;
  for (const TrackLook::Part& part : look.parts)
    if (part.mesh && part.mesh->name != "Terrain") vertices += part.mesh->positions.size();
  const std::size_t stride = std::max<std::size_t>(1, vertices / 3000);
  std::size_t k = 0;
  for (const TrackLook::Part& part : look.parts) {
    if (!part.mesh || part.mesh->name == "Terrain") continue;
    // k runs on across the meshes, so the thinning stays even where one ends and the next begins.
    // The 3 m limit drops what lies flat on the ground, such as the road.
    for (const mq::Vec3& p : part.mesh->positions)
      if (k++ % stride == 0 && look.terrain.Inside(p.x, p.z) && p.y > look.terrain.Height(p.x, p.z) + 3.0f) sights.scenery.push_back(p);
  }
  return sights;
}

// A view's worth: the road it sees unhidden by the ground and the scenery in the frame, what is
// near counting more.
float ViewScore(const TrackPictureView& view, const Sights& sights, const TrackTerrain& terrain, float aspect) {
  const mq::Quat rotation = view.Rotation();
  const mq::Vec3 f = rotation * mq::kForward, r = rotation * mq::kRight, u = rotation * mq::kUp;
  // Half the height and width of the frame at distance 1, to compare with the slopes in inFrame.
  const float ty = std::tan(view.fieldOfView * 0.5f * kPi / 180.0f), tx = ty * aspect;
  // Also hands back the depth z. Depths under 20 m are refused before the division, which keeps
  // points beside or behind the camera from passing. The factor 0.96 leaves a small border.
  const auto inFrame = [&](const mq::Vec3& d, float& z) {
    z = glm::dot(d, f);
    if (z < 20.0f || z > kViewReach) return false;
    return std::fabs(glm::dot(d, r) / z) <= tx * 0.96f && std::fabs(glm::dot(d, u) / z) <= ty * 0.96f;
  };
  // Falls from 1 at the camera to 0.5 at 300 m and 0.2 at 600 m.
  const auto nearness = [](float z) { return 1.0f / (1.0f + (z / 300.0f) * (z / 300.0f)); };
  float road = 0;
  for (std::size_t i = 0; i < sights.road.size(); ++i) {
    const mq::Vec3 d = sights.road[i] - view.position;
    float z;
    if (!inFrame(d, z)) continue;
    bool hidden = false;
    // Looks at 15 points between camera and road, leaving out both ends. A point off the terrain
    // hides nothing, and ground must rise more than 0.5 m over the line of sight.
    for (int k = 1; k < 16 && !hidden; ++k) {
      const mq::Vec3 p = view.position + d * (static_cast<float>(k) / 16.0f);
      hidden = terrain.Inside(p.x, p.z) && terrain.Height(p.x, p.z) > p.y + 0.5f;
    }
    if (!hidden) road += sights.roadWeight[i] * nearness(z);
  }
  // Scenery is not tested for being hidden, which saves the walk along the line of sight for each
  // of its points.
  float scenery = 0;
  for (const mq::Vec3& p : sights.scenery) {
    float z;
    if (inFrame(p - view.position, z)) scenery += nearness(z);
  }
  // The scenery counts for as much as the road at most.
  const float share = sights.scenery.empty() ? 0.0f : static_cast<float>(sights.road.size()) / static_cast<float>(sights.scenery.size());
  // With 200 road points and 1000 of scenery the share is 0.2, so even scenery that is all in view
  // and close adds no more than 200.
  return road + scenery * share;
}

// The average colour of the first meshes' vertices (the terrain's), for the ground beyond it.
mq::Vec4 GroundColour(const TrackLook& look) {
  mq::Vec4 sum(0.0f);
  double count = 0;
  for (const TrackLook::Part& part : look.parts) {
    if (!part.mesh || part.mesh->name != "Terrain") continue;
    for (const mq::Vec4& c : part.mesh->colors) sum += c;
    count += static_cast<double>(part.mesh->colors.size());
  }
  // Without terrain colours there is nothing to average, so a fixed green-brown stands in.
  if (count <= 0) return mq::Vec4(0.35f, 0.40f, 0.25f, 1.0f);
  mq::Vec4 c = sum / static_cast<float>(count);
  c.a = 1.0f;
  return c;
}

// Flat ground around the terrain out to the horizon, at the height of the terrain's rim, so the
// picture shows no edge of the world.
std::shared_ptr<mq::Mesh> GroundBeyond(const TrackLook& look) {
  const TrackTerrain& t = look.terrain;
  // A grid this small has no cells and so no rim; the caller leaves the ground out on null.
  if (t.columns < 2 || t.rows < 2) return nullptr;
  double sum = 0;
  int n = 0;
  // Sums the first and last row, the next loop the first and last column. The corners count twice,
  // which hardly moves the mean.
  for (int i = 0; i < t.columns; ++i) {
    sum += t.heights[static_cast<std::size_t>(i)] + t.heights[static_cast<std::size_t>((t.rows - 1) * t.columns + i)];
    n += 2;
  }
  for (int j = 0; j < t.rows; ++j) {
    sum += t.heights[static_cast<std::size_t>(j * t.columns)] + t.heights[static_cast<std::size_t>(j * t.columns + t.columns - 1)];
    n += 2;
  }
  // A metre under the mean height of the rim, so the terrain covers the inner edge where its rim
  // is about level.
  const float y = static_cast<float>(sum / n) - 1.0f;
  // The inner edge sits a cell inside the terrain, under it, so no seam shows.
  const float x0 = t.originX + t.cell, z0 = t.originZ + t.cell;
  // The last vertex is at columns - 1, so one cell inside is columns - 2: 101 columns of 10 m from
  // 0 give 10 to 990.
  const float x1 = t.originX + (t.columns - 2) * t.cell, z1 = t.originZ + (t.rows - 2) * t.cell;
  const float far = 40000.0f;
  auto mesh = std::make_shared<mq::Mesh>("Ground");
  mesh->submeshes.resize(1);
  const mq::Vec4 colour = GroundColour(look);
  // Adds a level rectangle between two opposite corners, with four vertices of its own.
  const auto quad = [&](float ax, float az, float bx, float bz) {
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    for (const mq::Vec3& p : {mq::Vec3(ax, y, az), mq::Vec3(bx, y, az), mq::Vec3(bx, y, bz), mq::Vec3(ax, y, bz)}) {
      mesh->positions.push_back(p);
      mesh->normals.emplace_back(0, 1, 0);
      mesh->colors.push_back(colour);
    }
    // Both triangles run clockwise seen from above with x to the right and z up; the order must
    // stay the same for both.
    for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) mesh->submeshes[0].push_back(base + i);
  };
  // Two strips over the full width and two short ones between them leave the middle open for the
  // terrain without overlapping.
  quad(-far, -far, far, z0);
  quad(-far, z1, far, far);
  quad(-far, z0, x0, z1);
  quad(x1, z0, far, z1);
  mesh->MarkChanged();
  return mesh;
}

// Passing an earlier result as h continues that hash, so several texts can be chained into one.
// The unsigned char keeps bytes above 127 from being sign-extended into the upper bits.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

mq::Quat TrackPictureView::Rotation() const { return mq::EulerToQuat(mq::Vec3(pitch, yaw, 0.0f)); }

// Tries twelve headings, 30 degrees apart, at points spread along the course and keeps the view
// with the highest score; on a tie the earlier one stays. With fewer than two samples the default
// view comes back.
TrackPictureView ChooseTrackView(const TrackLook& look, float aspect) {
  aspect = std::max(0.2f, aspect);
  const auto& samples = look.course.Samples();
  TrackPictureView best;
  if (samples.size() < 2) return best;
  const Sights sights = SightsOf(look);
  const float spacing = std::max(0.1f, look.course.Length() / static_cast<float>(samples.size() - 1));
  // Points 40 m apart, or 1/120 of the length on courses over 4800 m: 12 km gives steps of about
  // 100 m and some 1440 views, so long tracks do not take ever longer.
  const std::size_t centreStep =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::max(40.0f, look.course.Length() / 120.0f) / spacing));
  const mq::Vec3 sun = SunTravel();
  // Needs a sun that is not straight overhead, since a zero vector cannot be normalized.
  const mq::Vec2 sunFlat = glm::normalize(mq::Vec2(sun.x, sun.z));
  // The point looked at sits below the middle of the picture, so the road fills the lower part
  // and the land runs to the horizon above it.
  const float below = std::atan(0.3f * std::tan(kFieldOfView * 0.5f * kPi / 180.0f)) * 180.0f / kPi;
  // Below any possible score, so a view is chosen even if each of them scores 0.
  float bestScore = -1.0f;
  for (std::size_t i = 0; i < samples.size(); i += centreStep) {
    const CourseSample& centre = samples[i];
    for (int k = 0; k < 12; ++k) {
      TrackPictureView view;
      view.yaw = centre.YawDegrees() + 30.0f * static_cast<float>(k);
      view.pitch = kPitch;
      view.fieldOfView = kFieldOfView;
      // Aimed 13 + 4.9 = 17.9 degrees down while the view itself stays at 13. Going back 240 m
      // along the aim puts the road point 30% of the way from the middle of the picture to its
      // lower edge.
      const mq::Vec3 aim = mq::EulerToQuat(mq::Vec3(kPitch + below, view.yaw, 0.0f)) * mq::kForward;
      view.position = centre.position - aim * kViewDistance;
      // Never inside a hill: lift the camera clear of the ground under it.
      const TrackTerrain& t = look.terrain;
      // Off the terrain the height is set so low that the max below changes nothing.
      const float ground = t.Inside(view.position.x, view.position.z) ? t.Height(view.position.x, view.position.z) : -1e9f;
      view.position.y = std::max(view.position.y, ground + 25.0f);
      const mq::Vec3 h = Heading(view.yaw);
      // Looking the way the light travels shows lit faces; into the sun, their shadows.
      const float along = glm::dot(mq::Vec2(h.x, h.z), sunFlat);
      // Scored after the lift, so a camera raised too far to see the road loses by it. The light
      // factor is 1 with the sun behind the camera, 0.75 across it and 0.5 straight into it.
      const float score = ViewScore(view, sights, t, aspect) * (0.75f + 0.25f * along);
      if (score > bestScore) {
        bestScore = score;
        best = view;
      }
    }
  }
  return best;
}

// Beyond the terrain the height counts from 0.
TrackPictureView ViewFromSpot(const TrackPictureSpot& spot, const TrackTerrain& terrain) {
  TrackPictureView view;
  const float ground = terrain.Inside(spot.x, spot.z) ? terrain.Height(spot.x, spot.z) : 0.0f;
  view.position = mq::Vec3(spot.x, ground + spot.height, spot.z);
  view.yaw = spot.yaw;
  view.pitch = spot.pitch;
  view.fieldOfView = spot.fieldOfView;
  return view;
}

TrackPictureView PictureViewOf(const TrackDefinition& definition, const TrackLook& look) {
  // A spot given in the track file wins and is not scored.
  if (definition.picture) return ViewFromSpot(*definition.picture, look.terrain);
  return ChooseTrackView(look, static_cast<float>(TrackPictures::kPictureWidth) / TrackPictures::kPictureHeight);
}

mq::Bitmap RenderTrackPicture(const TrackLook& look, const TrackPictureView& view, int width, int height,
                              const std::atomic<bool>* cancel) {
  // The draws hold plain pointers into the meshes, so `beyond` and the look must live until
  // RenderSoftware returns. The vertices are in world coordinates already, hence the identity
  // matrices.
  std::vector<mq::SoftwareDraw> draws;
  const std::shared_ptr<mq::Mesh> beyond = GroundBeyond(look);
  if (beyond) draws.push_back({beyond.get(), mq::Mat4(1.0f), 0.05f, 0.0f});
  for (const TrackLook::Part& part : look.parts)
    if (part.mesh) draws.push_back({part.mesh.get(), mq::Mat4(1.0f), part.finish.glossiness, part.finish.metallic});
  mq::SoftwareView camera;
  camera.position = view.position;
  camera.rotation = view.Rotation();
  camera.fieldOfView = view.fieldOfView;
  camera.nearClip = 2.0f;
  // The corners of the outer ground lie 40000 * sqrt(2), about 56600 m, from the origin; a nearer
  // clip would cut them off.
  camera.farClip = 60000.0f;
  mq::SoftwareSun sun;
  sun.direction = SunTravel();
  mq::SoftwarePictureOptions options;
  options.width = width;
  options.height = height;
  options.samples = 2;
  options.shadowMapSize = 3072;
  options.cancel = cancel;
  // Haze from beyond the road in front to the horizon.
  options.fogStart = 500.0f;
  options.fogEnd = 5000.0f;
  // Changed on a copy, so the look stays as built. Fog in the horizon's colour lets the far ground
  // melt into the sky.
  mq::Environment environment = look.sky;
  environment.fogColor = environment.skyHorizon;
  return mq::RenderSoftware(draws, camera, sun, environment, options);
}

// centre.y holds the world z. Height in the image grows downwards, hence the minus: in a 400 by
// 400 frame at yaw 0 and scale 0.5, a point 100 m ahead of the centre lands on (200, 150).
mq::Vec2 TrackMapFrame::ToPixel(const mq::Vec3& world) const {
  const mq::Vec3 d(world.x - centre.x, 0.0f, world.z - centre.y);
  return mq::Vec2(width * 0.5f + glm::dot(d, RightOf(yaw)) * scale, height * 0.5f - glm::dot(d, Heading(yaw)) * scale);
}

// Measures the course along the turned axes and picks the largest scale at which that box fits
// inside the margins.
TrackMapFrame FitTrackMap(const TrackCourse& course, float yaw, int width, int height) {
  TrackMapFrame frame;
  frame.width = std::max(1, width);
  frame.height = std::max(1, height);
  frame.yaw = yaw;
  const mq::Vec3 r = RightOf(yaw), f = Heading(yaw);
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (const CourseSample& s : course.Samples()) {
    const float x = glm::dot(s.position, r), y = glm::dot(s.position, f);
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  // Without samples the box is still inside out; the frame then keeps its default scale and
  // centre.
  if (x0 > x1) return frame;
  const float margin = 0.11f * static_cast<float>(std::min(frame.width, frame.height));
  // In a 400 by 300 frame the margin is 33, leaving 334 by 234. A course of 1000 by 600 m gets the
  // smaller of 0.334 and 0.39. The floor of 1 m covers a dead straight road, whose box has no
  // width.
  frame.scale = std::min((frame.width - 2 * margin) / std::max(1.0f, x1 - x0), (frame.height - 2 * margin) / std::max(1.0f, y1 - y0));
  // The middle of the box is brought back from the turned axes to world coordinates.
  const mq::Vec3 mid = r * (0.5f * (x0 + x1)) + f * (0.5f * (y0 + y1));
  frame.centre = mq::Vec2(mid.x, mid.z);
  return frame;
}

float ChooseMapYaw(const TrackCourse& course, int width, int height) {
  // The turn that draws the course largest; square to the world where that is nearly as large.
  float best = 0.0f, bestScale = FitTrackMap(course, 0.0f, width, height).scale;
  for (int k = 1; k < 24; ++k) {
    const float yaw = 15.0f * static_cast<float>(k);
    // Multiples of 90 degrees count in full, the others at 0.87.
    const float scale = FitTrackMap(course, yaw, width, height).scale * (k % 6 == 0 ? 1.0f : 0.87f);
    // The 2% keep rounding from turning the map for nothing. From 0.30 at yaw 0, a scale of 0.34
    // at 45 degrees counts as 0.296 and loses; 0.36 counts as 0.313 and wins.
    if (scale > bestScale * 1.02f) {
      bestScale = scale;
      best = yaw;
    }
  }
  return best;
}

float TrackMapRoadWidth(const TrackDefinition& definition, const TrackMapFrame& frame) {
  // True to scale, but never a hairline, nor so broad on a small track that its shape blurs.
  const float cap = 0.055f * static_cast<float>(std::min(frame.width, frame.height));
  // In a 400 by 300 frame the cap is 16.5 pixels; a 10 m road at 0.334 would be 3.3 and is drawn 6
  // wide. The inner max keeps the limits in order on small frames, as clamp is undefined when the
  // lower one is larger.
  return std::clamp(definition.roadWidth * frame.scale, 6.0f, std::max(6.0f, cap));
}

namespace {
// Open water (a harbour basin, a lake) on the map's card, within its rounded edge.
void DrawMapWater(const TrackDefinition& definition, const TrackMapFrame& frame, mq::Bitmap& card) {
  if (definition.waters.empty()) return;
  // Drawn on a layer of its own and then mixed in where the card has ink, since the polygons may
  // reach over its rounded corners.
  mq::Bitmap water(frame.width, frame.height, mq::Color(0, 0, 0, 0));
  mq::Painter p(water);
  for (const TrackWater& pool : definition.waters) {
    const float hx = pool.width * 0.5f, hz = pool.depth * 0.5f;
    // Each corner is converted by itself, because a turned map makes the rectangle slanted.
    p.FillPolygon({frame.ToPixel({pool.x - hx, 0, pool.z - hz}), frame.ToPixel({pool.x + hx, 0, pool.z - hz}),
                   frame.ToPixel({pool.x + hx, 0, pool.z + hz}), frame.ToPixel({pool.x - hx, 0, pool.z + hz})},
                  mq::Color(0.10f, 0.25f, 0.40f, 1.0f));
  }
  for (int y = 0; y < card.height; ++y)
    for (int x = 0; x < card.width; ++x) {
      const mq::Color ink = water.GetPixel(x, y);
      mq::Color under = card.GetPixel(x, y);
      if (ink.a <= 0.0f || under.a <= 0.0f) continue;
      // Mixes by the water's coverage, which softens its edge; the card's own alpha stays.
      under.r += (ink.r - under.r) * ink.a;
      under.g += (ink.g - under.g) * ink.a;
      under.b += (ink.b - under.b) * ink.a;
      card.SetPixel(x, y, under);
    }
}
}  // namespace

// Paints from the bottom up: card, water, road, bridges, gates, garage. A later layer covers an
// earlier one, so the order of the blocks matters.
mq::Bitmap DrawTrackMap(const TrackDefinition& definition, const TrackCourse& course, const TrackMapFrame& frame) {
  mq::Bitmap image(frame.width, frame.height, mq::Color(0, 0, 0, 0));
  mq::Painter p(image);
  const float w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
  p.FillRect({0, 0}, {w, h}, mq::Color(0.07f, 0.09f, 0.12f, 0.92f), std::min(w, h) * 0.07f);
  DrawMapWater(definition, frame, image);
  const auto& samples = course.Samples();
  if (samples.size() < 2) return image;
  const float road = TrackMapRoadWidth(definition, frame);
  std::vector<mq::Vec2> line;
  line.reserve(samples.size());
  for (const CourseSample& s : samples) line.push_back(frame.ToPixel(s.position));
  const bool closed = course.Closed();
  // Four pixels wider than the road, so a dark rim of two shows on each side.
  p.StrokePolyline(line, road + 4.0f, mq::Color(0.02f, 0.03f, 0.04f, 0.9f), closed);
  p.StrokePolyline(line, road, mq::Color(0.84f, 0.87f, 0.91f, 1.0f), closed);
  // Bridges in blue, one run at a time.
  std::vector<mq::Vec2> run;
  // A run of one sample has no length and is dropped.
  const auto flush = [&] {
    if (run.size() >= 2) p.StrokePolyline(run, road, mq::Color(0.48f, 0.66f, 0.92f, 1.0f));
    run.clear();
  };
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].bridge) run.push_back(line[i]);
    else flush();
  }
  // Draws a bridge that reaches the last sample, which no later sample would close.
  flush();
  // The direction over the road in pixels, found by converting a point one metre to the right, so
  // it follows the map's turn.
  const auto across = [&](const CourseSample& s) {
    const mq::Vec2 a = frame.ToPixel(s.position), b = frame.ToPixel(s.position + s.right);
    const mq::Vec2 d = b - a;
    const float len = glm::length(d);
    return len > 1e-6f ? d / len : mq::Vec2(1, 0);
  };
  if (definition.gates) {
    const mq::Color colours[4] = {{0.15f, 0.78f, 0.28f, 1}, {0.98f, 0.72f, 0.12f, 1}, {0.98f, 0.72f, 0.12f, 1},
                                  {0.90f, 0.16f, 0.13f, 1}};
    for (int g = 0; g < 4; ++g) {
      // Reads four entries, the number the "gates" statement demands.
      const CourseSample& s = course.AtFraction((*definition.gates)[static_cast<std::size_t>(g)]);
      const mq::Vec2 c = frame.ToPixel(s.position), d = across(s) * (road * 0.5f + 7.0f);
      // The wider dark line leaves a rim of 1.5 pixels along the coloured one.
      p.Line(c - d, c + d, 7.0f, mq::Color(0.05f, 0.06f, 0.08f, 1.0f));
      p.Line(c - d, c + d, 4.0f, colours[g]);
    }
  }
  const CourseSample& garage = course.AtFraction(definition.garageAt);
  const mq::Vec2 at = frame.ToPixel(garage.position);
  const float radius = road * 0.5f + 5.0f;
  // The way the course runs from the garage.
  mq::Vec2 ahead = frame.ToPixel(garage.position + garage.forward) - at;
  ahead = glm::length(ahead) > 1e-6f ? glm::normalize(ahead) : mq::Vec2(0, -1);
  const mq::Vec2 side(-ahead.y, ahead.x);
  // An arrowhead 10 pixels long and 12 wide, starting one pixel outside the white ring.
  const mq::Vec2 tip = at + ahead * (radius + 13.0f), back = at + ahead * (radius + 3.0f);
  p.FillPolygon({tip, back + side * 6.0f, back - side * 6.0f}, mq::Color(1.0f, 1.0f, 1.0f, 1.0f));
  p.FillCircle(at, radius + 2.0f, mq::Color(1.0f, 1.0f, 1.0f, 1.0f));
  p.FillCircle(at, radius, mq::Color(0.25f, 0.45f, 0.95f, 1.0f));
  return image;
}

// Cancelling is checked after the look is built and passed on to the renderer.
TrackPictureSet MakeTrackPictures(const TrackDefinition& definition, const std::atomic<bool>* cancel) {
  TrackPictureSet set;
  const TrackLook look = BuildTrackLook(definition);
  if (cancel && cancel->load()) return set;
  const TrackPictureView view = PictureViewOf(definition, look);
  set.picture = RenderTrackPicture(look, view, TrackPictures::kPictureWidth, TrackPictures::kPictureHeight, cancel);
  // Without a picture no map is drawn, so the set comes back complete or empty.
  if (set.picture.IsEmpty()) return TrackPictureSet{};
  set.map = DrawTrackMap(definition, look.course,
                         FitTrackMap(look.course, ChooseMapYaw(look.course, TrackPictures::kMapWidth, TrackPictures::kMapHeight),
                                     TrackPictures::kMapWidth, TrackPictures::kMapHeight));
  return set;
}

// ---- the worker and the folder ----------------------------------------------------------------

TrackPictures::TrackPictures(std::filesystem::path folder_, TextSource source_)
    : folder(std::move(folder_)), source(std::move(source_)) {
  // Without a source of its own it reads the texts through TrackFileText.
  if (!source) source = [](std::string_view scene) { return std::string(TrackFileText(scene)); };
}

TrackPictures::~TrackPictures() {
  {
    // Set under the lock, so the worker cannot test the condition, miss the wake and sleep on.
    // stop is also the cancel flag of the drawing, so the join need not wait for a whole picture.
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

// Gives the scene's name, a dash and 16 hex digits. Track text, code and sizes are chained into
// one hash, so a change in one of them changes the name.
std::string TrackPictures::FileKey(std::string_view scene, std::string_view trackText, std::string_view code) {
  std::uint64_t h = Fnv1a(trackText);
  // The code that builds the look and draws it: a build that changes it draws the pictures anew.
  h = Fnv1a(code.empty() ? std::string_view(kTrackPictureCode) : code, h);
  char size[64];
  std::snprintf(size, sizeof size, " %dx%d %dx%d", kPictureWidth, kPictureHeight, kMapWidth, kMapHeight);
  h = Fnv1a(size, h);
  char key[32];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
  return std::string(scene) + "-" + key;
}

std::string TrackPictures::FileKey(Track track) {
  const std::string& scene = TrackContext::GetTrackSceneName(track);
  return FileKey(scene, TrackFileText(scene));
}

// A track is taken once in the life of this object: `asked` keeps it after it is done, so asking
// again does nothing.
void TrackPictures::Request(Track track) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (std::find(asked.begin(), asked.end(), track) != asked.end()) return;
    asked.push_back(track);
    queue.push_back(track);
    // The thread starts with the first request, under the lock, so two callers cannot start two.
    if (!worker.joinable()) worker = std::thread([this] { Work(); });
  }
  wake.notify_one();
}

std::vector<std::pair<Track, TrackPictureSet>> TrackPictures::TakeFinished() {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::pair<Track, TrackPictureSet>> out;
  // The swap empties the list under the lock without copying bitmaps.
  out.swap(finished);
  return out;
}

int TrackPictures::Pending() const {
  std::lock_guard<std::mutex> guard(lock);
  // Counts finished sets not yet taken too, so zero means nothing is left to wait for or to fetch.
  return static_cast<int>(queue.size() + finished.size()) + inFlight;
}

void TrackPictures::Work() {
  for (;;) {
    Track track;
    {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait(guard, [&] { return stop.load() || !queue.empty(); });
      // Stopping wins over tracks still queued.
      if (stop) return;
      track = queue.front();
      queue.pop_front();
      // Counted in the same locked step as the pop, so Pending does not miss the track between
      // queue and drawing.
      ++inFlight;
    }
    // Made without the lock, so Request and TakeFinished do not wait for the drawing.
    TrackPictureSet set = Make(track);
    std::lock_guard<std::mutex> guard(lock);
    --inFlight;
    if (stop) return;
    // A track that could not be drawn is handed over too, with an empty set, so the caller gets an
    // answer for it.
    finished.emplace_back(track, std::move(set));
  }
}

// Returns the kept images if they fit, otherwise draws and stores them. An empty set means no
// text, no row, a track that does not parse or a drawing that was stopped.
TrackPictureSet TrackPictures::Make(Track track) {
  TrackPictureSet set;
  const std::string& scene = TrackContext::GetTrackSceneName(track);
  const std::string text = source(scene);
  if (text.empty() || !TrackContext::HasRow(track)) return set;
  const std::string key = FileKey(scene, text);
  const std::filesystem::path picturePath = folder / (key + ".png"), mapPath = folder / (key + ".map.png");
  if (!folder.empty()) {
    // Both files must be readable and of the right size; if one fails, both are drawn again.
    TrackPictureSet kept;
    if (mq::ReadPng(picturePath.string(), kept.picture) && mq::ReadPng(mapPath.string(), kept.map) &&
        kept.picture.width == kPictureWidth && kept.picture.height == kPictureHeight && kept.map.width == kMapWidth &&
        kept.map.height == kMapHeight) {
      ++read;
      return kept;
    }
  }
  TrackParseResult parsed = ParseTrack(text);
  if (!parsed.track) return set;
  set = MakeTrackPictures(*parsed.track, &stop);
  // Returned before anything is written, so a stopped drawing leaves no files.
  if (set.picture.IsEmpty()) return TrackPictureSet{};
  ++drawn;
  if (folder.empty()) return set;
  // Written under a passing name and renamed, so a reader never sees half a file; pictures of an
  // older drawing or file are removed.
  std::error_code ec;
  // File errors land in ec and are not passed on: a folder that cannot be written costs the stored
  // copy, while the images are still returned.
  std::filesystem::create_directories(folder, ec);
  const auto keep = [&](const std::filesystem::path& path, const mq::Bitmap& image) {
    std::filesystem::path passing = path;
    passing += ".part";
    // WritePng answers with a text that is empty on success.
    if (!mq::WritePng(passing.string(), image).empty()) return;
    std::filesystem::rename(passing, path, ec);
    if (ec) std::filesystem::remove(passing, ec);
  };
  keep(picturePath, set.picture);
  keep(mapPath, set.map);
  // If the folder cannot be opened, the iterator is at its end and the loop does nothing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Picture and map both begin with the current key and stay; files of the same scene under
    // another hash go.
    if (name.rfind(scene + "-", 0) == 0 && name.rfind(key, 0) != 0) std::filesystem::remove(entry.path(), ec);
  }
  return set;
}

}  // namespace mirquenta
