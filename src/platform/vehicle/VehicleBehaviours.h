#pragma once
// Components that sit on a car beside its vehicle controller: per-car behaviours called every
// simulation step, the standard driver input, the camera target and the chase-camera controller,
// and the sampled engine sound's parameters for the audio layer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace mq {

class AudioClip;
class VehicleController;

// A per-car behaviour: the controller of the car (on this object or an ancestor) calls
// UpdateVehicle() every simulation step, before the dynamics read the data bus. Disabled
// behaviours and behaviours on inactive objects are skipped.
class VehicleBehaviour : public Component {
 public:
  virtual void UpdateVehicle() {}
  // The controller this behaviour belongs to (found on first use), or null.
  VehicleController* Controller();
  // The controller's data bus, or null without a controller.
  DataBus* Bus();

 private:
  Ref<VehicleController> controller;
};

// Named device inputs the standard input can be bound to. Axis names give -1..1 (steering) or
// 0..1 (pedals), button names 1 while held. The built-in names read the keyboard and the first
// gamepad; tools and tests may add their own. An empty or unknown name reads 0.
class VehicleInputDevices {
 public:
  using Reader = std::function<float()>;
  static void Register(const std::string& name, Reader reader);
  static void Unregister(const std::string& name);
  static bool Has(const std::string& name);
  static float Read(const std::string& name);
  // The names available: "Steer" (arrows or A/D, left stick), "ThrottleBrake" (up/down or W/S,
  // triggers: positive throttle, negative brake), "Handbrake" (space, south button), "Clutch"
  // (left shift, left shoulder), "GearShift" (Q down / E up, shoulder buttons: -1 or +1),
  // "GearMode" (M, north button).
  static std::vector<std::string> Names();
};

// The standard driver input: external values written by the game (driving controls) and,
// optionally, the six device bindings, turned into the input channels every step.
class VehicleStandardInput : public VehicleBehaviour {
 public:
  // External inputs: throttle, brake, clutch 0..1, steer -1..1 (positive right), handbrake 0..1.
  float externalThrottle = 0, externalBrake = 0, externalClutch = 0, externalSteer = 0, externalHandbrake = 0;
  PedalMode pedalMode = PedalMode::SeparateThrottleBrake;
  // When set, applying the handbrake also presses the clutch (the engine keeps running while
  // the rear wheels lock).
  bool applyClutchOnHandbrake = false;

  // Device bindings; empty names read nothing, so only the external values count.
  std::string steerAxis, throttleAndBrakeAxis, handbrakeAxis, clutchAxis, gearShiftButton, gearModeButton;
  // The gear-mode button switches the pedal mode when pressed.

  void ClearBindings();
  void UpdateVehicle() override;

 private:
  float lastShift = 0, lastMode = 0;
};

// Where cameras look at a car, and which of the controller's views this car asks for.
class VehicleCameraTarget : public Component {
 public:
  int customViewIndex = 0;
  // Point the chase views look at, car frame.
  Vec3 lookAtOffset{0.0f, 1.0f, 0.0f};
  // Chase views: distance behind and height above the look-at point.
  float chaseDistance = 5.5f, chaseHeight = 1.6f;
  float farChaseDistance = 9.0f, farChaseHeight = 2.8f;
  // Fixed views, car frame: on the bonnet and at the driver's eyes.
  Vec3 hoodPosition{0.0f, 1.15f, 0.6f};
  Vec3 driverPosition{-0.35f, 1.05f, -0.2f};
};

// The chase-camera controller: moves its own object to follow a target car in one of several
// views. The custom view index may run past the last view; it wraps around.
class VehicleCameraController : public Component {
 public:
  enum class View { Chase = 0, FarChase = 1, Hood = 2, Driver = 3, Orbit = 4, Count = 5 };
  static constexpr int kViewCount = static_cast<int>(View::Count);

  int customViewIndex = 0;
  Ref<VehicleCameraTarget> target;
  // Seconds for the chase camera to close most of the distance to its ideal place.
  float followTime = 0.25f;
  float orbitSpeed = 20.0f;  // degrees per second in the orbit view

  void SetTarget(VehicleCameraTarget* newTarget);
  View CurrentView() const;
  // Jumps to the ideal place of the current view at once.
  void MoveToTarget();
  // Moves toward the ideal place over dt seconds.
  void Follow(float dt);
  void LateUpdate() override;

 private:
  bool Ideal(Vec3& position, Quat& rotation) const;
  float orbitAngle = 0;
  Vec3 smoothedForward{0.0f, 0.0f, 1.0f};
};

// The sampled engine sound: a clip recorded at baseRpm, played by the audio layer at the pitch
// and volume below.
class VehicleAudio : public Component {
 public:
  std::shared_ptr<AudioClip> engineClip;
  float baseRpm = 1600;
  float volumeAtRest = 0.4f;
  float volumeAtFullLoad = 0.65f;
  // Current playback pitch (engine rpm / baseRpm, bounded) and volume (from the engine load).
  float Pitch() const;
  float Volume() const;
  // The engine the parameters apply to; found on the car when empty.
  Ref<VehicleController> controller;

 private:
  VehicleController* Find() const;
};

}  // namespace mq
