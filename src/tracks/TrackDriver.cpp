/*
 * Turns a sampled course into pedal and steering demands. The constructor works out once what
 * speed each sample allows; Decide then finds the car's sample, steers at a point ahead and looks
 * over the braking distance for the slowest bend. Drive feeds Decide from a real car, eases the
 * throttle, writes the inputs and shifts a manual gearbox. Progress and timers are kept between
 * calls, so one driver belongs to one car and is called once per physics step.
 */
#include "tracks/TrackDriver.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleEngineData.h"

namespace mirquenta {

TrackDriver::TrackDriver(const TrackCourse& c) : TrackDriver(c, Options{}) {}

// The course is held by reference and must outlive the driver. cornerSpeed is matched to its
// samples here, once.
TrackDriver::TrackDriver(const TrackCourse& c, Options o) : course(c), options(o) {
  const auto& samples = course.Samples();
  const int n = static_cast<int>(samples.size());
  cornerSpeed.resize(samples.size());
  for (int i = 0; i < n; ++i) {
    // The tightest curvature within a few metres, so a short kink counts fully.
    float k = 0;
    for (int d = -3; d <= 3; ++d) {
      int j = i + d;
      // The second modulo repairs negative indices: with n = 100, i = 1 and d = -3, j = -2 becomes
      // 98.
      if (course.Closed()) j = (j % n + n) % n;
      else j = std::clamp(j, 0, n - 1);
      k = std::max(k, std::fabs(samples[static_cast<std::size_t>(j)].curvature));
    }
    // Banking helps: the road's slope carries part of the turn.
    const float bank = std::fabs(samples[static_cast<std::size_t>(i)].bank);
    const float grip = options.lateralGrip + 9.81f * std::sin(bank) * 0.5f;
    // From v * v * k = grip: a 50 m radius (k = 0.02) on flat road gives sqrt(6 / 0.02) = 17.3
    // m/s. Nearly straight samples skip the division.
    cornerSpeed[static_cast<std::size_t>(i)] = k > 1e-5f ? std::min(options.topSpeed, std::sqrt(grip / k)) : options.topSpeed;
  }
}

float TrackDriver::SpeedAllowedAhead(float speed) const {
  const auto& samples = course.Samples();
  const int n = static_cast<int>(samples.size());
  // Braking distance plus 40 m: at 30 m/s, 900 / 11 + 40 = 122 m.
  const float horizon = speed * speed / (2.0f * options.braking) + 40.0f;
  float allowed = options.topSpeed;
  float along = 0;
  int j = index;
  while (along < horizon) {
    const int next = j + 1;
    if (next >= n && !course.Closed()) break;
    const int k = next % n;
    const mq::Vec3 d = samples[static_cast<std::size_t>(k)].position - samples[static_cast<std::size_t>(j)].position;
    along += std::hypot(d.x, d.z);
    j = k;
    const float v = cornerSpeed[static_cast<std::size_t>(j)];
    // The speed from which braking still reaches v in time. A 15 m/s bend 56 m ahead allows
    // sqrt(225 + 11 * 50) = 27.8 m/s now; the 6 m taken off finish the braking before the bend.
    allowed = std::min(allowed, std::sqrt(v * v + 2.0f * options.braking * std::max(0.0f, along - 6.0f)));
  }
  return std::min(allowed, cornerSpeed[static_cast<std::size_t>(std::max(index, 0))]);
}

DriverDemand TrackDriver::Decide(const mq::Vec3& position, const mq::Vec3& forward, float speed, float dt) {
  const auto& samples = course.Samples();
  const int n = static_cast<int>(samples.size());
  DriverDemand demand;
  if (n < 2) return demand;
  const int previous = index;
  index = course.Nearest(position, index, 40);
  if (previous >= 0) {
    float step = samples[static_cast<std::size_t>(index)].distance - samples[static_cast<std::size_t>(previous)].distance;
    // Passing a loop's start makes the distance jump: on 1000 m, going from 995 to 3 gives -992,
    // corrected to 8. The next line does the same for backing over the start.
    if (course.Closed() && step < -course.Length() * 0.5f) step += course.Length();
    if (course.Closed() && step > course.Length() * 0.5f) step -= course.Length();
    travelled += step;
  }
  const CourseSample& here = samples[static_cast<std::size_t>(index)];
  lateral = glm::dot(position - here.position, here.right);

  // Steer at a point ahead on the line.
  const float v = std::max(0.0f, speed);
  // At 20 m/s the aim is 16 m ahead.
  const float lookahead = std::clamp(5.0f + v * 0.55f, 7.0f, 45.0f);
  const CourseSample& aim = samples[static_cast<std::size_t>(course.IndexAtDistance(here.distance + lookahead))];
  mq::Vec3 flat(forward.x, 0, forward.z);
  flat = glm::length(flat) > 1e-4f ? glm::normalize(flat) : mq::Vec3(0, 0, 1);
  const mq::Vec3 right(flat.z, 0, -flat.x);
  const mq::Vec3 to = aim.position - position;
  const float x = glm::dot(to, right), z = glm::dot(to, flat);
  const float distance2 = std::max(1.0f, x * x + z * z);
  // Pure pursuit: the arc through the aim has curvature 2x / distance2. With x = 2 and distance2 =
  // 256 the angle is 0.041 rad, about 0.07 of a 32 degree lock.
  float angle = std::atan(2.0f * options.wheelbase * x / distance2);
  if (z < 0) angle = x >= 0 ? 1.0f : -1.0f;  // the aim is behind: full lock towards it
  demand.steer = std::clamp(angle / (options.maxSteerDegrees * 0.0174533f), -1.0f, 1.0f);

  // Speed: what the curvature ahead allows, less when far off the line.
  targetSpeed = SpeedAllowedAhead(v);
  if (std::fabs(lateral) > here.width * 0.5f) targetSpeed = std::min(targetSpeed, 14.0f);
  const float error = targetSpeed - v;
  // Between 0 and 0.8 m/s too fast neither pedal is pressed, so the car does not flutter between
  // them.
  if (error > 0) {
    demand.throttle = std::clamp(0.35f + error * 0.25f, 0.0f, 1.0f);
  } else if (error < -0.8f) {
    demand.brake = std::clamp(-error * 0.22f, 0.0f, 1.0f);
  }
  if (reverseLeft > 0) {
    reverseLeft -= dt;
    demand.throttle = 0;
    demand.brake = 1;  // at a standstill the brake pedal drives backwards
    demand.steer = -demand.steer;
    return demand;
  }
  // v is cut off at zero, so rolling backwards counts as standing too.
  stuckTime = (std::fabs(v) < 1.0f && demand.throttle > 0.5f) ? stuckTime + dt : 0.0f;
  if (stuckTime > 2.0f) {
    stuckTime = 0;
    // This call still returns the forward demand; backing away starts with the next one.
    reverseLeft = 2.0f;
  }
  return demand;
}

float TrackDriver::TractionEase(const mq::VehicleDynamics& dyn) {
  // As a driver feels it: off the throttle while the wheels spin or the car slides, back on as
  // they grip (a powerful car without traction control would otherwise spin at the first exit).
  double spin = 0;
  for (int i = 0; i < 4; ++i)
    if (dyn.Wheel(i).grounded) spin = std::max(spin, dyn.Wheel(i).slipRatio);
  const double forward = std::fabs(dyn.Speed());
  const double slide = forward > 3.0 ? std::atan2(std::fabs(dyn.LateralSpeed()), forward) * 57.2958 : 0.0;
  // The stricter limit wins: slip 0.25 gives 0.6, a slide of 8 degrees gives 0.5, so the result is
  // 0.5. Spin alone leaves at least 0.2, a slide of 11 degrees leaves nothing.
  const double ease = std::min(std::clamp(1.0 - (spin - 0.15) / 0.25, 0.2, 1.0), std::clamp(1.0 - (slide - 5.0) / 6.0, 0.0, 1.0));
  return static_cast<float>(ease);
}

DriverDemand TrackDriver::Drive(GVehicle& car) {
  const mq::Transform& t = car.GetTransform();
  mq::VehicleController* controller = car.vPVehicleController.Get();
  const float speed = controller ? static_cast<float>(controller->Dynamics().Speed()) : 0.0f;
  DriverDemand demand = Decide(t.Position(), t.Forward(), speed, mq::Time::FixedDeltaTime());
  // Scaled after Decide, so the stuck timer judges the throttle asked for, not the eased one.
  if (controller) demand.throttle *= TractionEase(controller->Dynamics());
  if (mq::VehicleStandardInput* input = car.vPStandardInput.Get()) {
    input->externalThrottle = demand.throttle;
    input->externalBrake = demand.brake;
    input->externalSteer = demand.steer;
    input->externalHandbrake = demand.handbrake;
  }
  clock += mq::Time::FixedDeltaTime();
  if (controller && car.HasSettings() && !car.GetSettings().IsAutoShift) {
    // A manual gearbox: first from neutral, then up and down by the engine's shift points.
    mq::DataBus& bus = controller->Bus();
    const auto& dyn = controller->Dynamics();
    const int gear = dyn.Gear();
    const auto row = BuildEngineData(car.GetSettings().GVehicleEngine);
    // The shift points are not needed to leave neutral, so this works without an engine row.
    if (gear <= 0) {
      bus.SetInput(mq::InputChannel::ManualGear, 1);
    } else if (row && !dyn.IsShifting() && clock - lastShift > 0.8f) {
      if (dyn.EngineRpm() > row->GearUpRpm * 0.97 && gear < dyn.GearCount()) {
        bus.SetInput(mq::InputChannel::ManualGear, gear + 1);
        lastShift = clock;
      } else if (dyn.EngineRpm() < row->GearDownRpm && gear > 1) {
        bus.SetInput(mq::InputChannel::ManualGear, gear - 1);
        lastShift = clock;
      }
    }
  }
  return demand;
}

}  // namespace mirquenta
