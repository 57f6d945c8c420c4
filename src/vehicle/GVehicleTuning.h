#pragma once
// GVehicleTuning: the one place where a tuning record meets the vehicle dynamics. Apply() runs
// the whole application of a record in its fixed order: the dynamics' settings it writes itself;
// everything around them (wheels and rims, the engine sounds, the pedal mode, the tilt of the
// wheel mounts, the body's mass and centre of mass, paint, the controller's switch) it hands to
// a GVehicleTuningTarget. The car component is one target; the telemetry tool, the tests and
// anything else that drives a bare dynamics core use the default target, which keeps what it
// is told for the caller to read.
//
// Every call sets every parameter afresh from the record, the model's stock record (the
// per-model constants) and the geometry the wheels were placed with, so applying a record twice
// gives exactly the same settings as applying it once.
//
// Values the dynamics cannot take (NaN, infinities, a weight or radius of zero, a gear count
// outside 1 to 8...) are held to the nearest value that keeps the car finite, or to the model's
// stock value when there is no nearest one, and each is reported once on the console. The
// record itself is never changed.
#include <array>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleDynamics.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class GVehicleTuningTarget {
 public:
  virtual ~GVehicleTuningTarget() = default;

  // The standard input's device bindings are emptied: only the external values drive the car.
  virtual void ClearInputBindings() {}
  // The rims of `record.GWheelName` are mounted and sized (the visible half of SetGWheel; the
  // wheels' dynamics are already set when this is called).
  virtual void MountWheels(const GVehicleSetting& /*record*/, bool /*isInitializeClientMode*/) {}
  virtual void SetControllerEnabled(bool /*enabled*/) {}
  virtual void SetEngineAudioEnabled(bool /*enabled*/) {}
  // Made only the first time: a car keeps its first synthesiser.
  virtual void EnsureEngineSynthesiser(const GVehicleEngineData& /*row*/) {}
  virtual void SetSampledEngineSound(const GVehicleEngineData& /*row*/) {}
  virtual void SetPedalMode(mq::PedalMode mode) { pedalMode = mode; }
  // Local Euler angles (degrees) of the four visible and stand-by wheel mounts.
  virtual void SetWheelMountRotations(const std::array<mq::Vec3, 4>& /*euler*/) {}
  // The front wheels' track: placed at once here; the car slides them over 0.2 s.
  virtual void MoveFrontTrack(mq::VehicleSettings& settings, double leftX, double rightX) {
    settings.wheels[0].localPosition.x = leftX;
    settings.wheels[1].localPosition.x = rightX;
  }
  virtual void SetBodyMass(float kilograms) { mass = kilograms; }
  virtual void SetCenterOfMass(float y, float z) {
    centerOfMassY = y;
    centerOfMassZ = z;
  }
  virtual void SetBodyColor(const mq::Color& /*color*/, float /*metallic*/, float /*smoothness*/) {}
  virtual void SetWheelColor(const mq::Color& /*color*/, float /*gloss*/) {}

  // What the default target was told.
  mq::PedalMode pedalMode = mq::PedalMode::SeparateThrottleBrake;
  float mass = 0;
  float centerOfMassY = 0, centerOfMassZ = 0;
};

class GVehicleTuning {
 public:
  GVehicleTuning() = delete;

  // The application of `record` to a car of `model` whose dynamics are `dynamics`, in order.
  static void Apply(const GVehicleSetting& record, GVehicleName model, mq::VehicleDynamics& dynamics,
                    GVehicleTuningTarget& target, bool isInitializeClientMode);

  // The wheels' part of mounting a rim: contact centres, radii and mounting heights from the
  // record's tire sizes and height offsets.
  static void ApplyWheelGeometry(const GVehicleSetting& record, GVehicleName model, mq::VehicleSettings& settings);

  // The record as the dynamics will use it: every value the dynamics could not take held to a
  // safe one. `held` (if given) receives one line per value changed.
  static GVehicleSetting SafeForDynamics(const GVehicleSetting& record, GVehicleName model,
                                         std::vector<std::string>* held = nullptr);

  // The dampers' share rule: l = |zr - CoMZ| / |zr - zf|, held to 0..1 (0 with the centre of mass
  // over the rear axle, 1 over the front one).
  static double DamperShare(double frontAxleZ, double rearAxleZ, double comZ);
  // r(a, b, v) = (v - a) / (b - a) held to 0..1, and 0 when a equals b.
  static double Ramp(double a, double b, double v);

  // A dynamics set-up with the template geometry of `model` (wheel positions, steerable front
  // wheels, aerodynamic surfaces) and none of the record yet: what a car's template holds.
  static mq::VehicleSettings TemplateSettings(GVehicleName model);

  // A template plus the record of `model`, through Apply with the default target: mass and
  // centre of mass are returned through `target`.
  static mq::VehicleSettings Settings(const GVehicleSetting& record, GVehicleName model,
                                      GVehicleTuningTarget* target = nullptr, bool isInitializeClientMode = true);
};

}  // namespace mirquenta
