/*
 * Turns keyboard, gamepad and game-written values into a car's input channels, places the chase
 * camera and derives the engine sound's pitch and volume. Device readers sit in one shared name
 * table; the standard input reads its bound names from there, adds the external values and writes
 * scaled integers to the controller's data bus. That happens before the dynamics read the bus, so
 * gear and pedal choices rest on the speed and gear already reported there. The camera computes an
 * ideal pose from its target and eases toward it, keeping a smoothed heading and an orbit angle
 * between frames. The audio methods just read the controller's dynamics.
 */
#include "platform/vehicle/VehicleBehaviours.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/vehicle/VehicleController.h"

namespace mq {

namespace {

constexpr float kPiF = 3.14159265f;

// Bus channels hold integers in ten-thousandths: 0.5 becomes 5000 and full left steering -10000.
// NaN has to be replaced first, because std::clamp lets it through and lround has no defined
// result for it.
std::int32_t ToChannel(float v, float lo, float hi) {
  if (!std::isfinite(v)) v = 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, lo, hi) * 10000.0f));
}

// The table is built on first use, so it can be reached during static initialisation as well.
// Built-in readers are ordinary entries that Register can replace and Unregister can remove.
std::map<std::string, VehicleInputDevices::Reader>& Readers() {
  static std::map<std::string, VehicleInputDevices::Reader> readers = [] {
    std::map<std::string, VehicleInputDevices::Reader> r;
    auto key = [](Key k) { return Input::GetKey(k) ? 1.0f : 0.0f; };
    r["Steer"] = [key] {
      // Opposite keys cancel out, and two keys for the same side plus the stick can add up to 3,
      // hence the clamp on return.
      float v = key(Key::Right) + key(Key::D) - key(Key::Left) - key(Key::A);
      if (Input::GamepadConnected()) v += Input::GetGamepadAxis(GamepadAxis::LeftX);
      return std::clamp(v, -1.0f, 1.0f);
    };
    r["ThrottleBrake"] = [key] {
      // One signed axis carries both pedals, so throttle and brake pressed together cancel: right
      // trigger 0.8 with left trigger 0.3 reads 0.5, throttle alone.
      float v = key(Key::Up) + key(Key::W) - key(Key::Down) - key(Key::S);
      if (Input::GamepadConnected())
        v += Input::GetGamepadAxis(GamepadAxis::RightTrigger) - Input::GetGamepadAxis(GamepadAxis::LeftTrigger);
      return std::clamp(v, -1.0f, 1.0f);
    };
    r["Handbrake"] = [key] {
      return std::max(key(Key::Space), Input::GamepadConnected() && Input::GetGamepadButton(GamepadButton::South) ? 1.0f : 0.0f);
    };
    r["Clutch"] = [key] {
      return std::max(key(Key::LeftShift),
                      Input::GamepadConnected() && Input::GetGamepadButton(GamepadButton::LeftShoulder) ? 1.0f : 0.0f);
    };
    r["GearShift"] = [key] {
      float v = key(Key::E) - key(Key::Q);
      if (Input::GamepadConnected()) {
        if (Input::GetGamepadButton(GamepadButton::RightShoulder)) v += 1;
        // On the gamepad West shifts down, since LeftShoulder is read by the clutch above.
        if (Input::GetGamepadButton(GamepadButton::West)) v -= 1;
      }
      return std::clamp(v, -1.0f, 1.0f);
    };
    r["GearMode"] = [key] {
      return std::max(key(Key::M), Input::GamepadConnected() && Input::GetGamepadButton(GamepadButton::North) ? 1.0f : 0.0f);
    };
    return r;
  }();
  return readers;
}

}  // namespace

// ---- VehicleBehaviour ---------------------------------------------------------------------------

VehicleController* VehicleBehaviour::Controller() {
  // A controller that is found is remembered; while there is none, each call searches the parents
  // again.
  if (!controller) controller = GetGameObject().GetComponentInParent<VehicleController>();
  return controller.Get();
}

DataBus* VehicleBehaviour::Bus() {
  VehicleController* c = Controller();
  return c ? &c->Bus() : nullptr;
}

// ---- VehicleInputDevices ------------------------------------------------------------------------

void VehicleInputDevices::Register(const std::string& name, Reader reader) {
  // Refusing empty readers here lets Read call an entry without checking it. An existing name gets
  // its reader replaced.
  if (name.empty() || !reader) return;
  Readers()[name] = std::move(reader);
}
void VehicleInputDevices::Unregister(const std::string& name) { Readers().erase(name); }
bool VehicleInputDevices::Has(const std::string& name) { return !name.empty() && Readers().count(name) > 0; }
float VehicleInputDevices::Read(const std::string& name) {
  if (name.empty()) return 0;
  auto it = Readers().find(name);
  if (it == Readers().end()) return 0;
  const float v = it->second();
  // Readers may come from outside, so the result is bounded here: 3 reads as 1, NaN as 0.
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}
std::vector<std::string> VehicleInputDevices::Names() {
  std::vector<std::string> out;
  // The names come out in alphabetical order, the order of the map.
  for (const auto& [name, reader] : Readers()) out.push_back(name);
  return out;
}

// ---- VehicleStandardInput -----------------------------------------------------------------------

void VehicleStandardInput::ClearBindings() {
  steerAxis.clear();
  throttleAndBrakeAxis.clear();
  handbrakeAxis.clear();
  clutchAxis.clear();
  gearShiftButton.clear();
  gearModeButton.clear();
}

// Sums external and device values, handles the two buttons, clamps, then writes the channels. The
// clamping has to precede the pedal logic, which compares throttle and brake with 0.
void VehicleStandardInput::UpdateVehicle() {
  VehicleController* controller = Controller();
  if (!controller) return;
  DataBus& bus = controller->Bus();
  // A NaN external value would otherwise swallow the device reading added to it.
  auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  float steer = finite(externalSteer), throttle = finite(externalThrottle), brake = finite(externalBrake);
  float clutch = finite(externalClutch), handbrake = finite(externalHandbrake);
  // Bound devices add to the external values; an unbound device reads 0.
  steer += VehicleInputDevices::Read(steerAxis);
  // The signed axis is split by sign: -0.4 adds 0.4 to the brake and nothing to the throttle.
  const float pedals = VehicleInputDevices::Read(throttleAndBrakeAxis);
  throttle += std::max(0.0f, pedals);
  brake += std::max(0.0f, -pedals);
  handbrake += std::max(0.0f, VehicleInputDevices::Read(handbrakeAxis));
  clutch += std::max(0.0f, VehicleInputDevices::Read(clutchAxis));
  const float shift = VehicleInputDevices::Read(gearShiftButton);
  // Shifts once per press, on the step where the reading leaves 0. Holding the button does nothing
  // more, and a direct change from +1 to -1 without a 0 between is not a new press.
  if (shift != 0 && lastShift == 0) {
    const int g = bus.Input(InputChannel::ManualGear) + (shift > 0 ? 1 : -1);
    bus.SetInput(InputChannel::ManualGear, g);
  }
  lastShift = shift;
  const float mode = VehicleInputDevices::Read(gearModeButton);
  // Switches on the rising edge through 0.5, so holding the button toggles once. The new mode
  // already applies to the pedals in this step.
  if (mode > 0.5f && lastMode <= 0.5f)
    pedalMode = pedalMode == PedalMode::SeparateThrottleBrake ? PedalMode::AutomaticForwardReverse
                                                              : PedalMode::SeparateThrottleBrake;
  lastMode = mode;

  throttle = std::clamp(throttle, 0.0f, 1.0f);
  brake = std::clamp(brake, 0.0f, 1.0f);
  clutch = std::clamp(clutch, 0.0f, 1.0f);
  handbrake = std::clamp(handbrake, 0.0f, 1.0f);
  // The larger value wins, so the handbrake can press the clutch further but never release it:
  // clutch 0.8 with handbrake 0.3 stays 0.8.
  if (applyClutchOnHandbrake && handbrake > 0) clutch = std::max(clutch, handbrake);

  bus.SetInput(InputChannel::Steering, ToChannel(steer, -1, 1));
  bus.SetInput(InputChannel::Handbrake, ToChannel(handbrake, 0, 1));
  bus.SetInput(InputChannel::Clutch, ToChannel(clutch, 0, 1));
  if (pedalMode == PedalMode::AutomaticForwardReverse) {
    // One pedal drives forwards, the other brakes; once the car stands (or rolls backwards),
    // the brake pedal drives backwards in reverse and the throttle forwards in first.
    const double speed = bus.Vehicle(VehicleChannel::Speed) / 1000.0;
    const int gear = bus.Vehicle(VehicleChannel::GearboxGear);
    // The branch follows the gear the gearbox reports, not the one requested. Until a requested
    // reverse is engaged, the forward branch keeps running and repeats the request while its
    // conditions hold.
    const bool reversing = gear < 0;
    if (!reversing) {
      // With brake 0.6 at a standstill this asks for gear -1 and sends throttle 6000, brake 0.
      // With both pedals pressed the other branch applies them as they are.
      if (speed <= 0.1 && brake > 0 && throttle <= 0) {
        bus.SetInput(InputChannel::ManualGear, -1);
        bus.SetInput(InputChannel::Throttle, ToChannel(brake, 0, 1));
        bus.SetInput(InputChannel::Brake, 0);
      } else {
        // While the car rolls backwards faster than 0.1 m/s the requested gear is left as it was.
        if (speed > -0.1) bus.SetInput(InputChannel::ManualGear, 1);
        bus.SetInput(InputChannel::Throttle, ToChannel(throttle, 0, 1));
        bus.SetInput(InputChannel::Brake, ToChannel(brake, 0, 1));
      }
    } else {
      // In reverse the roles swap: brake drives, throttle brakes until the car stands.
      if (speed >= -0.1 && throttle > 0 && brake <= 0) {
        bus.SetInput(InputChannel::ManualGear, 1);
        bus.SetInput(InputChannel::Throttle, ToChannel(throttle, 0, 1));
        bus.SetInput(InputChannel::Brake, 0);
      } else {
        bus.SetInput(InputChannel::ManualGear, -1);
        bus.SetInput(InputChannel::Throttle, ToChannel(brake, 0, 1));
        bus.SetInput(InputChannel::Brake, ToChannel(throttle, 0, 1));
      }
    }
  } else {
    bus.SetInput(InputChannel::Throttle, ToChannel(throttle, 0, 1));
    bus.SetInput(InputChannel::Brake, ToChannel(brake, 0, 1));
  }
}

// ---- VehicleCameraController --------------------------------------------------------------------

void VehicleCameraController::SetTarget(VehicleCameraTarget* newTarget) {
  target = newTarget;
  if (newTarget) {
    // Taking the heading over at once keeps the camera from swinging round from the previous car's
    // direction. The position is not moved; MoveToTarget does that.
    smoothedForward = newTarget->GetTransform().Forward();
    customViewIndex = newTarget->customViewIndex;
  }
}

VehicleCameraController::View VehicleCameraController::CurrentView() const {
  // The remainder of a negative index is negative in C++, so it is shifted up: 7 gives 2 (Hood),
  // -1 gives 4 (Orbit).
  int i = customViewIndex % kViewCount;
  if (i < 0) i += kViewCount;
  return static_cast<View>(i);
}

// Computes the unsmoothed pose of the current view. It returns false and leaves the outputs
// untouched when there is no target.
bool VehicleCameraController::Ideal(Vec3& position, Quat& rotation) const {
  VehicleCameraTarget* t = target.Get();
  if (!t) return false;
  const Transform& car = t->GetTransform();
  const Vec3 carPos = car.Position();
  const Quat carRot = car.Rotation();
  const Vec3 lookAt = carPos + carRot * t->lookAtOffset;
  // Builds a rotation whose z axis points from one point to the other. Coinciding points give the
  // identity, and a view along the up vector borrows the world x axis as its right, as the cross
  // product vanishes there.
  auto lookRotation = [](const Vec3& from, const Vec3& to, const Vec3& up) {
    Vec3 f = to - from;
    if (glm::length(f) < 1e-4f) return Quat(1, 0, 0, 0);
    f = glm::normalize(f);
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-4f) r = Vec3(1, 0, 0);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    return glm::quat_cast(glm::mat3(r, u, f));
  };
  Vec3 flat = smoothedForward;
  // Dropping the height keeps the chase camera level when the car pitches. A car pointing straight
  // up or down leaves no heading, so world z stands in.
  flat.y = 0;
  if (glm::length(flat) < 1e-3f) flat = Vec3(0, 0, 1);
  flat = glm::normalize(flat);
  switch (CurrentView()) {
    case View::Chase:
    case View::FarChase: {
      const bool far = CurrentView() == View::FarChase;
      const float dist = far ? t->farChaseDistance : t->chaseDistance;
      const float height = far ? t->farChaseHeight : t->chaseHeight;
      // For a car at the origin facing +z the default chase view sits at (0, 2.6, -5.5): look-at
      // height 1 plus 1.6, and 5.5 behind.
      position = lookAt - flat * dist + Vec3(0, height, 0);
      rotation = lookRotation(position, lookAt, Vec3(0, 1, 0));
      return true;
    }
    case View::Hood:
      position = carPos + carRot * t->hoodPosition;
      rotation = carRot;
      return true;
    case View::Driver:
      position = carPos + carRot * t->driverPosition;
      rotation = carRot;
      return true;
    case View::Orbit: {
      // The angle is measured in world axes, not from the car's heading: 0 places the camera
      // toward +z, 90 toward +x.
      const float a = orbitAngle * kPiF / 180.0f;
      const Vec3 offset(std::sin(a) * t->chaseDistance, t->chaseHeight, std::cos(a) * t->chaseDistance);
      position = lookAt + offset;
      rotation = lookRotation(position, lookAt, Vec3(0, 1, 0));
      return true;
    }
    default:
      return false;
  }
}

void VehicleCameraController::MoveToTarget() {
  if (VehicleCameraTarget* t = target.Get()) smoothedForward = t->GetTransform().Forward();
  Vec3 p;
  Quat r;
  if (Ideal(p, r)) GetTransform().SetPositionAndRotation(p, r);
}

void VehicleCameraController::Follow(float dt) {
  VehicleCameraTarget* t = target.Get();
  // Written as !(dt > 0) so that NaN is refused too.
  if (!t || !(dt > 0) || !std::isfinite(dt)) return;
  // The exponential makes the easing independent of the frame rate. With followTime 0.25, a step
  // of 0.02 s closes about 21 % of the distance, and 0.25 s closes 95 %. The floor prevents
  // division by zero.
  const float k = 1.0f - std::exp(-dt * 3.0f / std::max(0.01f, followTime));
  // The chase views swing round behind the car smoothly; the fixed views follow at once.
  const Vec3 forward = t->GetTransform().Forward();
  // The tiny z offset keeps normalize from receiving a zero vector when opposite headings cancel
  // in the mix.
  smoothedForward = glm::normalize(glm::mix(smoothedForward, forward, k) + Vec3(0, 0, 1e-6f));
  orbitAngle = std::fmod(orbitAngle + orbitSpeed * dt, 360.0f);
  Vec3 p;
  Quat r;
  if (!Ideal(p, r)) return;
  const View v = CurrentView();
  if (v == View::Hood || v == View::Driver) {
    GetTransform().SetPositionAndRotation(p, r);
    return;
  }
  Transform& me = GetTransform();
  const Vec3 now = me.Position();
  // Never lag more than a few metres behind a fast car.
  Vec3 next = glm::mix(now, p, k);
  const Vec3 gap = next - p;
  // A camera 10 m from its ideal place is put 4 m from it, in the same direction.
  if (glm::length(gap) > 4.0f) next = p + glm::normalize(gap) * 4.0f;
  const Vec3 lookAt = t->GetTransform().Position() + t->GetTransform().Rotation() * t->lookAtOffset;
  // The direction is taken anew from the lagging position, so the look-at point stays centred.
  // When no direction can be formed, the ideal rotation remains.
  Vec3 f = lookAt - next;
  if (glm::length(f) > 1e-4f) {
    f = glm::normalize(f);
    Vec3 right = glm::cross(Vec3(0, 1, 0), f);
    if (glm::length(right) > 1e-4f) {
      right = glm::normalize(right);
      r = glm::quat_cast(glm::mat3(right, glm::cross(f, right), f));
    }
  }
  me.SetPositionAndRotation(next, r);
}

void VehicleCameraController::LateUpdate() {
  Engine* engine = Engine::TryCurrent();
  // Without a running engine a fixed step of 0.02 s is used.
  Follow(engine ? engine->DeltaTime() : 0.02f);
}

// ---- VehicleAudio -------------------------------------------------------------------------------

VehicleController* VehicleAudio::Find() const {
  // An assigned controller takes precedence; otherwise the parents are searched on each call, and
  // the result is not stored.
  if (VehicleController* c = controller.Get()) return c;
  return GetGameObject().GetComponentInParent<VehicleController>();
}

float VehicleAudio::Pitch() const {
  const VehicleController* c = Find();
  if (!c || !(baseRpm > 0)) return 1.0f;
  // At a baseRpm of 1600, 4000 rpm plays at 2.5. A standing engine gives the lower bound 0.1,
  // while a missing controller or a baseRpm that is not positive gives 1.
  const float p = static_cast<float>(c->Dynamics().EngineRpm()) / baseRpm;
  return std::isfinite(p) ? std::clamp(p, 0.1f, 8.0f) : 1.0f;
}

float VehicleAudio::Volume() const {
  const VehicleController* c = Find();
  // Throttle stands for engine load: with the default volumes, half throttle gives 0.525. Without
  // a controller the volume at rest applies.
  const float load = c ? static_cast<float>(std::clamp(c->Dynamics().Throttle(), 0.0, 1.0)) : 0.0f;
  const float v = volumeAtRest + (volumeAtFullLoad - volumeAtRest) * load;
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

}  // namespace mq
