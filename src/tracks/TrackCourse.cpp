/*
 * Turns a track's sparse control points into a dense line of samples and answers position queries
 * on it. The constructor works in passes: spline points first, then heading and running distance,
 * then curvature and bridge flags, which need the finished distances and total length. Lookups
 * rely on the samples being ordered by distance.
 */
#include "tracks/TrackCourse.h"

#include <algorithm>
#include <cmath>

namespace mirquenta {
namespace {

struct Knot {
  mq::Vec3 p;
  float bank;
  float width;
};

// Passes through b at t = 0 and c at t = 1; a and d only shape the tangents.
Knot CatmullRom(const Knot& a, const Knot& b, const Knot& c, const Knot& d, float t) {
  const float t2 = t * t, t3 = t2 * t;
  const auto blend = [&](float p0, float p1, float p2, float p3) {
    return 0.5f * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
  };
  Knot k;
  k.p = mq::Vec3(blend(a.p.x, b.p.x, c.p.x, d.p.x), blend(a.p.y, b.p.y, c.p.y, d.p.y), blend(a.p.z, b.p.z, c.p.z, d.p.z));
  // Banking and width change linearly between points, so they never overshoot.
  k.bank = b.bank + (c.bank - b.bank) * t;
  k.width = b.width + (c.width - b.width) * t;
  return k;
}

// Keeps a heading difference on the short way round: from 170 to -170 degrees is -340, which
// becomes +20.
float WrapAngle(float a) {
  while (a > 3.14159265f) a -= 6.2831853f;
  while (a < -3.14159265f) a += 6.2831853f;
  return a;
}

}  // namespace

// Positive lateral is to the right, and a positive bank raises that side.
mq::Vec3 CourseSample::Surface(float lateral) const {
  return position + right * (lateral * std::cos(bank)) + mq::Vec3(0, lateral * std::sin(bank), 0);
}

float CourseSample::YawDegrees() const { return std::atan2(forward.x, forward.z) * 57.29578f; }

TrackCourse::TrackCourse(const TrackDefinition& track, float step) : closed(track.closed) {
  std::vector<Knot> knots;
  for (const TrackPoint& p : track.points)
    knots.push_back({p.position, p.bank * 0.01745329f, p.width > 0 ? p.width : track.roadWidth});
  const int n = static_cast<int>(knots.size());
  // A closed course wraps the index, so -1 is the last knot; an open one repeats its end knots as
  // the missing neighbours.
  const auto knot = [&](int i) -> const Knot& {
    if (closed) return knots[static_cast<std::size_t>(((i % n) + n) % n)];
    return knots[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
  };
  const int segments = closed ? n : n - 1;
  std::vector<Knot> points;
  for (int i = 0; i < segments; ++i) {
    const Knot &a = knot(i - 1), &b = knot(i), &c = knot(i + 1), &d = knot(i + 2);
    const float chord = glm::length(c.p - b.p);
    // A chord of 10 with step 4 gives 3 parts, at t = 0, 1/3 and 2/3. The segment's end is left
    // out because the next segment starts there.
    const int parts = std::max(1, static_cast<int>(std::ceil(chord / step)));
    for (int k = 0; k < parts; ++k) points.push_back(CatmullRom(a, b, c, d, static_cast<float>(k) / parts));
  }
  // No later segment adds the final knot of an open course.
  if (!closed) points.push_back(knots.back());

  const int m = static_cast<int>(points.size());
  samples.resize(static_cast<std::size_t>(m));
  float distance = 0;
  for (int i = 0; i < m; ++i) {
    CourseSample& s = samples[static_cast<std::size_t>(i)];
    s.position = points[static_cast<std::size_t>(i)].p;
    s.bank = points[static_cast<std::size_t>(i)].bank;
    s.width = points[static_cast<std::size_t>(i)].width;
    const int prev = closed ? (i - 1 + m) % m : std::max(i - 1, 0);
    const int next = closed ? (i + 1) % m : std::min(i + 1, m - 1);
    mq::Vec3 d = points[static_cast<std::size_t>(next)].p - points[static_cast<std::size_t>(prev)].p;
    // Heading is horizontal, so slopes affect neither forward nor right.
    d.y = 0;
    s.forward = glm::length(d) > 1e-5f ? glm::normalize(d) : mq::Vec3(0, 0, 1);
    s.right = mq::Vec3(s.forward.z, 0, -s.forward.x);
    if (i > 0) {
      const mq::Vec3 step3 = s.position - samples[static_cast<std::size_t>(i - 1)].position;
      // Distance ignores height too; curvature and bridge spans are measured on this scale.
      distance += std::hypot(step3.x, step3.z);
    }
    s.distance = distance;
  }
  length = distance;
  if (closed && m > 1) {
    const mq::Vec3 last = samples.front().position - samples.back().position;
    // The closing gap from last sample to first belongs to the length but to no sample's distance.
    length += std::hypot(last.x, last.z);
  }
  // Curvature from the heading change over a few metres either side, smoothed.
  std::vector<float> raw(static_cast<std::size_t>(m), 0.0f);
  const int span = 3;
  for (int i = 0; i < m; ++i) {
    const int a = closed ? (i - span + m) % m : std::max(i - span, 0);
    const int b = closed ? (i + span) % m : std::min(i + span, m - 1);
    const CourseSample &sa = samples[static_cast<std::size_t>(a)], &sb = samples[static_cast<std::size_t>(b)];
    float along = sb.distance - sa.distance;
    // The window crosses the start line: with length 100, from 98 to 4 gives -94, corrected to 6.
    if (along <= 0) along += length;
    const float turn = WrapAngle(std::atan2(sb.forward.x, sb.forward.z) - std::atan2(sa.forward.x, sa.forward.z));
    // Radians per unit of distance, positive when turning right.
    raw[static_cast<std::size_t>(i)] = along > 1e-3f ? turn / along : 0.0f;
  }
  for (int i = 0; i < m; ++i) samples[static_cast<std::size_t>(i)].curvature = raw[static_cast<std::size_t>(i)];
  for (const TrackSpan& b : track.bridges)
    for (CourseSample& s : samples)
      if (b.Contains(length > 0 ? s.distance / length : 0)) s.bridge = true;
}

int TrackCourse::IndexAtDistance(float d) const {
  if (samples.empty()) return 0;
  if (closed) {
    d = std::fmod(d, length);
    if (d < 0) d += length;
  } else {
    d = std::clamp(d, 0.0f, samples.back().distance);
  }
  // Finds the first sample at or beyond d, not the closest one.
  auto it = std::lower_bound(samples.begin(), samples.end(), d,
                             [](const CourseSample& s, float v) { return s.distance < v; });
  // On a closed course, d lies in the gap after the last sample, so the next sample is the first.
  if (it == samples.end()) return closed ? 0 : static_cast<int>(samples.size()) - 1;
  return static_cast<int>(it - samples.begin());
}

const CourseSample& TrackCourse::AtFraction(float f) const {
  return samples[static_cast<std::size_t>(IndexAtDistance(f * length))];
}

int TrackCourse::Nearest(const mq::Vec3& point, int hint, int window) const {
  const int m = static_cast<int>(samples.size());
  int best = 0;
  float bestD = 1e30f;
  const auto consider = [&](int i) {
    const mq::Vec3 d = samples[static_cast<std::size_t>(i)].position - point;
    // Height counts at half scale, so a difference of 2 weighs like 1 sideways; this helps
    // separate road levels that cross.
    const float dd = d.x * d.x + d.z * d.z + 0.25f * d.y * d.y;
    if (dd < bestD) {
      bestD = dd;
      best = i;
    }
  };
  // A valid hint limits the search to window samples either side, so the result is only the best
  // nearby. Any other hint, such as -1, searches the whole course.
  if (hint >= 0 && hint < m) {
    for (int k = -window; k <= window; ++k) {
      int i = hint + k;
      if (closed) i = (i % m + m) % m;
      else if (i < 0 || i >= m) continue;
      consider(i);
    }
    return best;
  }
  for (int i = 0; i < m; ++i) consider(i);
  return best;
}

}  // namespace mirquenta
