#pragma once
// The sampled centre line of a track: the control points joined by a smooth curve (Catmull-Rom)
// and cut into short steps, each with its position, heading, banking, width and curvature. The
// builder lays the road over it, the test driver steers along it, the map draws it.
#include <vector>

#include "platform/core/Math.h"
#include "tracks/TrackFormat.h"

namespace mirquenta {

struct CourseSample {
  mq::Vec3 position{0.0f};  // centre of the road surface
  mq::Vec3 forward{0, 0, 1};  // horizontal unit direction of travel
  mq::Vec3 right{1, 0, 0};    // horizontal unit, to the right of forward
  float bank = 0.0f;          // radians, positive raises the right edge
  float width = 10.0f;
  float distance = 0.0f;      // along the line from the first sample
  float curvature = 0.0f;     // 1/m, positive turning right
  bool bridge = false;

  // The road surface at `lateral` metres to the right of the centre.
  mq::Vec3 Surface(float lateral) const;
  float YawDegrees() const;
};

class TrackCourse {
 public:
  TrackCourse() = default;
  explicit TrackCourse(const TrackDefinition& track, float step = 2.0f);

  const std::vector<CourseSample>& Samples() const { return samples; }
  bool Closed() const { return closed; }
  float Length() const { return length; }
  // The sample at a fraction of the length (0..1; wraps on a loop).
  const CourseSample& AtFraction(float f) const;
  // Index of the sample nearest `distance` along the line (wraps on a loop, clamps otherwise).
  int IndexAtDistance(float distance) const;
  // The sample nearest to a point on the ground, searching near `hint` first when it is given.
  int Nearest(const mq::Vec3& point, int hint = -1, int window = 60) const;

 private:
  std::vector<CourseSample> samples;
  bool closed = true;
  float length = 0.0f;
};

}  // namespace mirquenta
