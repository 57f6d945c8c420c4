/*
 * Connects one car's tuning record, physics controller and visible parts, and refreshes its
 * display every frame. An initialiser sets the car up for local, remote or garage use; tuning then
 * flows through SetGVehicleSettings to GVehicleTuning::Apply, while MountWheels replaces the
 * visible wheels. SetState swaps the solid and the stealth model, and the controller's wheel and
 * caliper pointers have to follow that swap as well as each new set of wheels. Wheel arrays share
 * one order: front left, front right, rear left, rear right.
 */
#include "vehicle/GVehicle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/Const.h"
#include "vehicle/GVehicleMinimap.h"
#include "platform/core/Engine.h"
#include "platform/render/Material.h"
#include "vehicle/GVehicleCollider.h"
#include "vehicle/GVehicleInput.h"
#include "vehicle/GVehicleRemoteInput.h"
#include "vehicle/GVehicleSounds.h"
#include "vehicle/GWheel.h"
#include "vehicle/GWheelTemplates.h"

namespace mirquenta {

namespace {
// Seconds the front wheels take to reach a new track width.
constexpr float kFrontTrackSlide = 0.2f;
// Exhaust smoke shows up to this speed channel value (m/s x 1000, about 5 km/h).
constexpr std::int32_t kExhaustSpeed = 1380;
}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void GVehicle::InitializeLocalClientMode(const GVehicleSetting& s, mq::GameObject* gameCamera) {
  setting = s;
  hasSetting = true;
  gameUICamera = gameCamera;
  if (mq::VehicleStandardInput* input = vPStandardInput.Get()) input->SetEnabled(true);
  if (GVehicleInput* input = gVehicleInput.Get()) input->SetEnabled(false);
  if (mq::Rigidbody* body = rigidBody.Get()) body->SetKinematic(false);
  if (mq::GameObject* name = nickNameCanvasGroup.Get()) name->SetActive(false);
  gVehicleClientMode = GVehicleClientMode::Local;
  if (GVehicleMinimap* marker = gVehicleMinimap.Get())
    marker->Initialize(mq::Color(1.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f), 12.0f);
  SetGVehicleSettings(s, true);
  // A car already in Stealth keeps that state; any other is sent to Release_Stealth, from which
  // Update moves it on to Show.
  SetStateRPC(state == GVehicleState::Stealth ? GVehicleState::Stealth : GVehicleState::Release_Stealth);
}

void GVehicle::InitializeRemoteClientMode(const GVehicleSetting& s, mq::GameObject* gameCamera,
                                          const std::string& name) {
  setting = s;
  hasSetting = true;
  gameUICamera = gameCamera;
  if (mq::VehicleStandardInput* input = vPStandardInput.Get()) input->SetEnabled(false);
  // A kinematic body is not pushed by forces, so local physics does not compete with the movement
  // received from the car's owner.
  if (mq::Rigidbody* body = rigidBody.Get()) body->SetKinematic(true);
  nickName = name;
  if (mq::TextMesh* text = nickNameText.Get()) text->text = name;
  gVehicleClientMode = GVehicleClientMode::Remote;
  if (GVehicleMinimap* marker = gVehicleMinimap.Get()) marker->Initialize(mq::Color(1, 1, 1, 1), 10.0f);
  SetGVehicleSettings(s, true);
  if (GVehicleRemoteInput* remote = gVehicleRemoteInput.Get()) remote->SetEnabled(true);
  // Hidden until the owner's first state message places it.
  SetIsRemoteClientTeleport(true);
}

void GVehicle::InitializeGarageMode() {
  if (mq::VehicleStandardInput* input = vPStandardInput.Get()) input->pedalMode = mq::PedalMode::SeparateThrottleBrake;
  if (GVehicleInput* input = gVehicleInput.Get()) input->SetEnabled(false);
  for (mq::GameObject* o : {nickNameCanvasGroup.Get(), minimapCanvasGroup.Get(), driverRig.Get()})
    if (o) o->SetActive(false);
  for (const auto& emitter : exhaustParticles)
    if (mq::ParticleEmitter* e = emitter.Get()) e->GetGameObject().SetActive(false);
  if (mq::GameObject* wheel = steeringModel.Get()) wheel->SetActive(true);
  // Only vertical movement and rotation about the x axis stay free, so the car can still rise,
  // sink and pitch on its suspension but cannot drift, turn or roll over.
  if (mq::Rigidbody* body = rigidBody.Get())
    body->SetConstraints(mq::RigidbodyConstraints::FreezePositionX | mq::RigidbodyConstraints::FreezePositionZ |
                         mq::RigidbodyConstraints::FreezeRotationY | mq::RigidbodyConstraints::FreezeRotationZ);
  if (mq::VehicleStandardInput* input = vPStandardInput.Get()) input->externalBrake = 1.0f;
  if (mq::GameObject* effects = visualEffects.Get()) effects->SetActive(false);
  for (const ColorRenderer& entry : bodyColors)
    if (mq::MeshRenderer* r = entry.Renderer.Get()) r->receiveShadows = false;
  // Counting as Local keeps the garage car out of the remote-only parts of Update, the name's
  // distance check and the receive timer.
  gVehicleClientMode = GVehicleClientMode::Local;
}

// ---- Tuning -------------------------------------------------------------------------------------

void GVehicle::SetGVehicleSettings(const GVehicleSetting& s, bool isInitializeClientMode) {
  setting = s;
  hasSetting = true;
  mq::VehicleController* controller = vPVehicleController.Get();
  // The record has been stored by now, so the car remembers it even without a controller to tune.
  if (!controller) return;
  GVehicleTuning::Apply(setting, gVehicleName, controller->Dynamics(), *this, isInitializeClientMode);
}

void GVehicle::SetGWheel(GWheelName gWheelName, bool isInitializeClientMode) {
  // The car's own record follows the rim it wears.
  setting.GWheelName = gWheelName;
  // A reference to the car's own record, which already holds the new rim, so the geometry and the
  // mounting below both work from it.
  const GVehicleSetting& record = setting;
  // The physics gets its wheel geometry before the visible wheels are mounted, so the
  // UpdateWheelTransforms call that ends MountWheels comes after both.
  if (mq::VehicleController* controller = vPVehicleController.Get())
    GVehicleTuning::ApplyWheelGeometry(GVehicleTuning::SafeForDynamics(record, gVehicleName), gVehicleName,
                                       controller->Settings());
  MountWheels(record, isInitializeClientMode);
}

void GVehicle::MountWheels(const GVehicleSetting& record, bool isInitializeClientMode) {
  GWheelData rim;
  if (GWheelTemplates* templates = GWheelTemplates::Instance()) rim = templates->GetWheelData(record.GWheelName);
  // A stored or received rim number that names no rim gets the first rim rather than no wheels.
  if (rim.IsEmpty()) rim = GWheelTemplates::BuildRim(static_cast<int>(GWheelName::Car_Wheel_1));
  // Tire sizes come from the adjusted copy, as the physics geometry in SetGWheel does, so the
  // visible wheels match the simulated ones. Rim and paint are taken from the record as it stands.
  const GVehicleSetting safe = GVehicleTuning::SafeForDynamics(record, gVehicleName);
  mq::VehicleController* controller = vPVehicleController.Get();
  for (int j = 0; j < 4; ++j) {
    if (GWheel* old = gWheels[j].Get()) mq::Destroy(&old->GetGameObject());
    // Cleared before the parent check, so a position without a mount ends up empty instead of
    // referring to the destroyed wheel.
    gWheels[j] = nullptr;
    mq::GameObject* parent = gWheelParents[j].Get();
    if (!parent) continue;
    // Odd indexes are the right side, and indexes below 2 are the front axle.
    const bool right = j == 1 || j == 3;
    GWheel* wheel = (right ? rim.Right : rim.Left)(&parent->GetTransform());
    gWheels[j] = wheel;
    const bool front = j < 2;
    const float width = front ? safe.TireWidthFront : safe.TireWidthRear;
    const float radius = front ? safe.TireRadiusFront : safe.TireRadiusRear;
    wheel->SetScale(width, radius, isInitializeClientMode);
    wheel->GetTransform().localPosition = mq::Vec3(0.0f);
    wheel->GetTransform().localRotation = mq::Quat(1, 0, 0, 0);
    // The stealth wheels are not rebuilt, only rescaled, so the ghost keeps the same tire size as
    // the solid car.
    if (GWheel* ghost = stealthWheels[j].Get()) ghost->SetScale(width, radius, isInitializeClientMode);
    // The paint entry must move to the new disk before SetWheelColor runs below; otherwise the
    // colour would go to the wheel being destroyed. Only material 0 of the disk is painted.
    wheelColors[j].Renderer = wheel->GetDiskRenderer();
    wheelColors[j].MaterialIndexes.assign(1, 0);
    if (controller) {
      // The old tire and caliper belong to the destroyed wheel, so the controller needs the new
      // ones before its transforms are updated.
      controller->wheelTransforms[j] = wheel->GetTire();
      controller->caliperTransforms[j] = wheel->GetCaliper();
    }
  }
  SetWheelColor(wheelColors, record.WheelColor, record.WheelGloss);
  if (controller) controller->UpdateWheelTransforms();
}

void GVehicle::ClearInputBindings() {
  if (mq::VehicleStandardInput* input = vPStandardInput.Get()) input->ClearBindings();
}

void GVehicle::SetControllerEnabled(bool enabled) {
  if (mq::VehicleController* controller = vPVehicleController.Get()) controller->SetEnabled(enabled);
}

void GVehicle::SetEngineAudioEnabled(bool enabled) {
  if (mq::VehicleAudio* audio = vPAudio.Get()) audio->SetEnabled(enabled);
}

void GVehicle::EnsureEngineSynthesiser(const GVehicleEngineData& row) {
  // The synthesiser is made once; while it exists, a call with another engine row changes nothing.
  if (realisticEngineSound_Mobile) return;
  mq::GameObject* parent = carAudio.Get();
  const GVehicleSounds& sounds = GVehicleSounds::Installed();
  if (!sounds.createSynthesiser) return;
  // Without an audio object the sound hangs on the car itself.
  realisticEngineSound_Mobile = sounds.createSynthesiser(row, parent ? &parent->GetTransform() : &GetTransform());
}

void GVehicle::SetSampledEngineSound(const GVehicleEngineData& row) {
  const GVehicleSounds& sounds = GVehicleSounds::Installed();
  if (mq::VehicleAudio* audio = vPAudio.Get(); audio && sounds.applySample) sounds.applySample(*audio, row);
}

void GVehicle::SetPedalMode(mq::PedalMode mode) {
  if (mq::VehicleStandardInput* input = vPStandardInput.Get()) input->pedalMode = mode;
}

void GVehicle::SetWheelMountRotations(const std::array<mq::Vec3, 4>& euler) {
  // The solid and the stealth mounts get the same angles, so the wheels keep their stance when the
  // state swaps the models.
  for (int j = 0; j < 4; ++j) {
    if (mq::GameObject* mount = gWheelParents[j].Get()) mount->GetTransform().SetLocalEulerAngles(euler[j]);
    if (mq::GameObject* mount = stealthGWheelParents[j].Get()) mount->GetTransform().SetLocalEulerAngles(euler[j]);
  }
}

void GVehicle::MoveFrontTrack(mq::VehicleSettings& settings, double leftX, double rightX) {
  const double to[2] = {leftX, rightX};
  bool moves = false;
  for (int j = 0; j < 2; ++j) {
    // The slide starts from where the wheel is now, so a new width set in the middle of a slide
    // carries on from there without a jump.
    frontTrackFrom[j] = settings.wheels[j].localPosition.x;
    frontTrackTo[j] = to[j];
    moves = moves || frontTrackFrom[j] != to[j];
  }
  // An unchanged width marks the slide as finished. The update with zero time below then places
  // the mounts either way: at the start of a new slide, or at the unchanged target.
  frontTrackTime = moves ? 0.0f : kFrontTrackSlide;
  // The mounts of the visible wheels follow the dynamics' wheels.
  UpdateFrontTrack(0.0f);
}

void GVehicle::UpdateFrontTrack(float dt) {
  mq::VehicleController* controller = vPVehicleController.Get();
  if (!controller) return;
  mq::VehicleSettings& settings = controller->Settings();
  // Capped at the full duration, so a long frame ends the slide exactly on the target instead of
  // past it.
  if (frontTrackTime < kFrontTrackSlide) frontTrackTime = std::min(kFrontTrackSlide, frontTrackTime + dt);
  const double t = frontTrackTime / kFrontTrackSlide;
  // Smoothstep: slow at both ends and fastest in the middle. After 0.05 of the 0.2 seconds t is
  // 0.25 and eased is 0.0625 * 2.5 = 0.156, so a wheel going from 0.70 to 0.80 stands at about
  // 0.716.
  const double eased = t * t * (3.0 - 2.0 * t);
  for (int j = 0; j < 4; ++j) {
    // Only the front wheels slide. The rear ones keep their physics position, which is still
    // copied to their mounts below.
    if (j < 2) settings.wheels[j].localPosition.x = frontTrackFrom[j] + (frontTrackTo[j] - frontTrackFrom[j]) * eased;
    const mq::DVec3& p = settings.wheels[j].localPosition;
    const mq::Vec3 local(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    for (mq::GameObject* mount : {gWheelParents[j].Get(), stealthGWheelParents[j].Get()})
      if (mount) mount->GetTransform().localPosition = local;
  }
}

void GVehicle::SetBodyMass(float kilograms) {
  if (mq::Rigidbody* body = rigidBody.Get()) body->SetMass(kilograms);
}

void GVehicle::SetCenterOfMass(float y, float z) {
  // Only height and length position are set; x keeps its value.
  if (mq::VehicleController* controller = vPVehicleController.Get()) {
    controller->centerOfMass.y = y;
    controller->centerOfMass.z = z;
  }
}

void GVehicle::SetBodyColor(const mq::Color& color, float metallic, float smoothness) {
  SetBodyColor(bodyColors, color, metallic, smoothness);
}

void GVehicle::SetWheelColor(const mq::Color& color, float gloss) { SetWheelColor(wheelColors, color, gloss); }

namespace {
// Calls `paint` with every painted material of the entries.
template <class Entries, class Paint>
void ForEachPaintedMaterial(const Entries& entries, Paint paint) {
  for (const ColorRenderer& entry : entries) {
    mq::MeshRenderer* r = entry.Renderer.Get();
    // Entries without a renderer, and indexes without a material, are skipped, so a car with
    // missing parts is painted as far as it goes.
    if (!r) continue;
    for (int index : entry.MaterialIndexes)
      if (std::shared_ptr<mq::Material> m = r->GetMaterial(index)) paint(*m);
  }
}
}  // namespace

void GVehicle::SetBodyColor(const std::vector<ColorRenderer>& colorRenderers, const mq::Color& newColor, float metallic,
                            float smoothness) {
  // Remembered even if no material could be painted.
  bodyColor = newColor;
  ForEachPaintedMaterial(colorRenderers, [&](mq::Material& m) {
    m.SetColor(newColor);
    m.SetFloat("_Metallic", metallic);
    m.SetFloat("_Glossiness", smoothness);
  });
}

void GVehicle::SetWheelColor(const std::array<ColorRenderer, 4>& colorRenderers, const mq::Color& newColor, float gloss) {
  wheelColor = newColor;
  // A grey that darkens as gloss rises: gloss 0.3 gives 0.7 in each channel, and gloss 1 gives
  // black.
  const mq::Color out(1.0f - gloss, 1.0f - gloss, 1.0f - gloss, 1.0f);
  ForEachPaintedMaterial(colorRenderers, [&](mq::Material& m) {
    m.SetColor(newColor);
    m.SetColor("_ColOut", out);
  });
}

const std::array<mq::WheelSettings, 4>& GVehicle::VPWheelColliders() const {
  // The function returns a reference, so the fallback has to outlive the call; one static default
  // set serves every car without a controller.
  static const std::array<mq::WheelSettings, 4> none{};
  const mq::VehicleController* controller = vPVehicleController.Get();
  return controller ? controller->Dynamics().Settings().wheels : none;
}

// ---- States -------------------------------------------------------------------------------------


void GVehicle::PointWheelTransforms(bool stealth) {
  mq::VehicleController* controller = vPVehicleController.Get();
  if (!controller) return;
  // Makes the controller move the wheels of the model now in use. A missing wheel sets null, so no
  // pointer to the other model's wheel remains.
  for (int j = 0; j < 4; ++j) {
    GWheel* wheel = stealth ? stealthWheels[j].Get() : gWheels[j].Get();
    controller->wheelTransforms[j] = wheel ? wheel->GetTire() : nullptr;
    controller->caliperTransforms[j] = wheel ? wheel->GetCaliper() : nullptr;
  }
}

void GVehicle::SetState(GVehicleState newState) {
  state = newState;
  switch (newState) {
    case GVehicleState::Stealth:
    case GVehicleState::Release_Stealth:
      // Both stealth states look the same here; they differ in Update, where only Release_Stealth
      // counts this timer. Starting at zero gives each release its full waiting time.
      stealthTimer = 0.0f;
      if (mq::GameObject* m = model.Get()) m->SetActive(false);
      if (mq::GameObject* m = stealthModel.Get()) m->SetActive(true);
      if (GVehicleCollider* c = gVehicleCollider.Get()) c->ChangeLayer(Const::LayerName::Vehicle_Stealth);
      PointWheelTransforms(true);
      break;
    case GVehicleState::Show:
      if (mq::GameObject* m = model.Get()) m->SetActive(true);
      if (mq::GameObject* m = stealthModel.Get()) m->SetActive(false);
      if (GVehicleCollider* c = gVehicleCollider.Get()) c->ChangeLayer(Const::LayerName::Vehicle);
      PointWheelTransforms(false);
      break;
    case GVehicleState::Hide:
      // Only the solid model is switched off; the collider layer and the wheel pointers stay as
      // the previous state left them.
      if (mq::GameObject* m = model.Get()) m->SetActive(false);
      break;
    default:
      break;
  }
}

void GVehicle::SetIsShownPlayerName(bool shown) {
  // Switching off hides the name at once, because Update stops handling it. Switching on only sets
  // the flag, and for a remote car Update then shows the name by distance.
  isShownPlayerName = shown;
  if (!shown)
    if (mq::GameObject* name = nickNameCanvasGroup.Get()) name->SetActive(false);
}

void GVehicle::OnTriggerStay(mq::Collider& other) {
  // Another car's body inside this car's trigger volume (the trigger itself, and triggers this
  // car's body sits in, are not contacts).
  if (other.IsTrigger()) return;
  const int layer = other.GetGameObject().layer;
  // The layer numbers are looked up on the first call only and shared by all cars, as this handler
  // can run very often.
  static const int solid = mq::Layers::NameToLayer(Const::LayerName::Vehicle);
  static const int ghost = mq::Layers::NameToLayer(Const::LayerName::Vehicle_Stealth);
  if (layer != solid && layer != ghost) return;
  // The car's own colliders are not another car.
  if (rigidBody && other.AttachedRigidbody() == rigidBody.Get()) return;
  // Each contact restarts the wait, so a car in Release_Stealth turns solid only after more than a
  // second without overlapping another car. Without this it could become solid inside one.
  stealthTimer = 0.0f;
}

// ---- Every frame --------------------------------------------------------------------------------

void GVehicle::Update() {
  const float dt = mq::Time::DeltaTime();
  mq::VehicleController* controller = vPVehicleController.Get();
  if (frontTrackTime < kFrontTrackSlide) UpdateFrontTrack(dt);
  if (controller) {
    const mq::DataBus& bus = controller->Bus();
    // The gear number is written only for a manual gearbox without paddles, and only once a record
    // has been set.
    if (hasSetting && !setting.IsAutoShift && !isPaddle)
      if (mq::TextMesh* text = shiftText.Get()) text->text = std::to_string(bus.Vehicle(mq::VehicleChannel::GearboxGear));
    if (mq::EngineSound* sound = realisticEngineSound_Mobile.Get())
      if (const auto& update = GVehicleSounds::Installed().updateSynthesiser) update(*sound, bus);
    if (!exhaustParticles.empty()) {
      // The absolute value makes reversing count like driving forward.
      const std::int32_t speed = std::abs(bus.Vehicle(mq::VehicleChannel::Speed));
      // The first emitter stands for all of them, so Stop and Play are sent only when the speed
      // crosses the limit and not every frame.
      mq::ParticleEmitter* first = exhaustParticles.front().Get();
      if (speed > kExhaustSpeed) {
        if (first && first->IsPlaying())
          for (const auto& e : exhaustParticles)
            if (mq::ParticleEmitter* p = e.Get()) p->Stop();
      } else if (first && !first->IsPlaying()) {
        for (const auto& e : exhaustParticles)
          if (mq::ParticleEmitter* p = e.Get()) p->Play();
      }
    }
  }
  if (isShownPlayerName) {
    mq::GameObject* name = nickNameCanvasGroup.Get();
    mq::GameObject* camera = gameUICamera.Get();
    if (name && camera) {
      const mq::Vec3 eye = camera->GetTransform().Position();
      mq::Transform& t = name->GetTransform();
      t.LookAt(eye);
      // LookAt points the label's forward axis at the camera; the half turn about its own y axis
      // brings the readable side round.
      t.localRotation = t.localRotation * mq::EulerToQuat(mq::Vec3(0.0f, 180.0f, 0.0f));
      if (gVehicleClientMode == GVehicleClientMode::Remote) {
        const float d = glm::length(eye - t.Position());
        const bool shown = name->ActiveSelf();
        // A remote name shows from 4 to 30 units away: at 2 or 35 it is hidden, at 10 shown.
        // SetActive is skipped at short range when the name already has the right state.
        if (d > 30.0f || (d < 4.0f && shown)) name->SetActive(false);
        else if (d >= 4.0f && d <= 30.0f && !shown) name->SetActive(true);
      }
    }
  }
  if (state == GVehicleState::Release_Stealth) {
    stealthTimer += dt;
    // The timer gathers frame time and is put back to zero by OnTriggerStay, so this passes only
    // after an unbroken stretch of more than one second.
    if (stealthTimer > 1.0f) {
      SetStateRPC(GVehicleState::Show);
      stealthTimer = 0.0f;
    }
  }
  if (gVehicleClientMode == GVehicleClientMode::Remote) receiveNextTimer += dt;
}

void GVehicle::LateUpdate() {
  // The steering wheel in the cabin turns with the steering.
  mq::VehicleController* controller = vPVehicleController.Get();
  mq::GameObject* wheel = steeringModel.Get();
  if (controller && wheel && wheel->ActiveInHierarchy()) {
    // A steer input of 0.5 turns the wheel to -135 degrees about z; the -20 about x is a fixed
    // tilt.
    const float angle = static_cast<float>(controller->Dynamics().SteerInput()) * -270.0f;
    wheel->GetTransform().SetLocalEulerAngles(mq::Vec3(-20.0f, 0.0f, angle));
  }
}

}  // namespace mirquenta
