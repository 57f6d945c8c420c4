#pragma once
// GVehicle: the game's component on every car. It keeps the car's model, its tuning record and
// its role (the player's own car, another player's, or the garage's display car), applies the
// record to the dynamics and the visible car (through GVehicleTuning, the only place where a
// record meets the dynamics), and runs the car's states:
//   Show             the normal body, colliders on "Vehicle" (solid to other cars);
//   Stealth          the translucent stand-by body, colliders on "Vehicle_Stealth";
//   Release_Stealth  stand-by, turning Show once nothing has touched the car's trigger for 1 s;
//   Hide             the normal body is hidden; everything else stays as it was.
// Every frame it updates the gear text (manual gearboxes), the synthesised engine sound's rpm and
// gas flag, the exhaust smoke (on at walking pace and below), the floating name and the
// stand-by timer.
//
// The room side of the states and the network stream come with online play; outside a room
// every state change acts at once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/EngineSoundComponents.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Components.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"
#include "vehicle/GVehicleTuning.h"

namespace mirquenta {

class GVehicleMinimap;
class GVehicleCollider;
class GVehicleInput;
class GWheel;
class GVehicleRemoteInput;

// A paintable renderer and which of its materials are painted.
struct ColorRenderer {
  mq::Ref<mq::MeshRenderer> Renderer;
  std::vector<int> MaterialIndexes{0};
};

class GVehicle : public mq::Component, private GVehicleTuningTarget, private mq::net::NetworkViewHandler {
 public:
  // References given by the template.
  GVehicleName gVehicleName = GVehicleName::tgt86;
  bool isPaddle = false;
  mq::Ref<mq::VehicleCameraTarget> vPCameraTarget;
  mq::Ref<mq::VehicleStandardInput> vPStandardInput;
  mq::Ref<GVehicleInput> gVehicleInput;
  // Replays the owner's inputs on another player's copy (enabled only there).
  mq::Ref<GVehicleRemoteInput> gVehicleRemoteInput;
  mq::Ref<mq::VehicleController> vPVehicleController;
  mq::Ref<mq::Rigidbody> rigidBody;
  mq::Ref<mq::VehicleAudio> vPAudio;
  mq::Ref<GVehicleMinimap> gVehicleMinimap;
  mq::Ref<mq::TextMesh> shiftText;
  mq::Ref<mq::GameObject> model;
  mq::Ref<mq::GameObject> stealthModel;
  mq::Ref<GVehicleCollider> gVehicleCollider;
  mq::Ref<mq::Collider> trigger;
  mq::Ref<mq::GameObject> nickNameCanvasGroup;
  mq::Ref<mq::TextMesh> nickNameText;
  mq::Ref<mq::GameObject> minimapCanvasGroup;
  std::vector<mq::Ref<mq::ParticleEmitter>> exhaustParticles;
  mq::Ref<mq::GameObject> driverRig;
  mq::Ref<mq::GameObject> steeringModel;
  mq::Ref<mq::GameObject> visualEffects;
  mq::Ref<mq::GameObject> carAudio;
  std::array<mq::Ref<mq::GameObject>, 4> gWheelParents{};
  std::array<mq::Ref<mq::GameObject>, 4> stealthGWheelParents{};
  std::array<mq::Ref<GWheel>, 4> stealthWheels{};
  std::array<mq::Ref<GWheel>, 4> gWheels{};
  std::vector<ColorRenderer> bodyColors;
  std::array<ColorRenderer, 4> wheelColors{};

  // Set-up, each called once on a fresh car.
  void InitializeLocalClientMode(const GVehicleSetting& setting, mq::GameObject* gameCamera);
  void InitializeRemoteClientMode(const GVehicleSetting& setting, mq::GameObject* gameCamera,
                                  const std::string& nickName);
  void InitializeGarageMode();

  // The record becomes the car's and is applied to the dynamics, sounds, wheels and paint.
  void SetGVehicleSettings(const GVehicleSetting& setting, bool isInitializeClientMode);
  // Mounts the rim on all four wheels, sized by the current record.
  void SetGWheel(GWheelName gWheelName, bool isInitializeClientMode);
  const GVehicleSetting& GetSettings() const { return setting; }
  bool HasSettings() const { return hasSetting; }

  // Outside a room the state changes at once.
  void SetStateRPC(GVehicleState newState);
  void SetState(GVehicleState newState);
  GVehicleState GetState() const { return state; }

  void SetIsShownPlayerName(bool shown);
  bool IsShownPlayerName() const { return isShownPlayerName; }
  GVehicleClientMode ClientMode() const { return gVehicleClientMode; }
  const std::string& NickName() const { return nickName; }
  float StealthTimer() const { return stealthTimer; }

  void SetBodyColor(const std::vector<ColorRenderer>& colorRenderers, const mq::Color& newColor, float metallic,
                    float smoothness);
  void SetWheelColor(const std::array<ColorRenderer, 4>& colorRenderers, const mq::Color& newColor, float gloss);
  const mq::Color& BodyColor() const { return bodyColor; }
  const mq::Color& WheelColor() const { return wheelColor; }

  // The wheels as the dynamics hold them (positions, radii, springs...), front-left first.
  const std::array<mq::WheelSettings, 4>& VPWheelColliders() const;
  mq::EngineSound* RealisticEngineSound() const { return realisticEngineSound_Mobile.Get(); }

  // Another player's car that is on a different track.
  bool IsRemoteClientOffset = false;

  // ---- Room sync (GVehicleNetSync.cpp) --------------------------------------------------------
  // The car's identity in a room: its remote calls and its state stream go through `client`
  // under `viewId`. 0 (or no client) is a car that exists only on this device.
  void SetNetworkIdentity(mq::net::RoomClient* client, int viewId);
  int ViewId() const { return viewId; }
  // Outside a room sets the flag at once; in a room the owner sends it to everyone.
  void SetIsAppPauseRPC(bool isPause);
  void SetIsAppPause(bool isPause) { isAppPause = isPause; }
  bool IsAppPause() const { return isAppPause; }
  // True hides both bodies until the next stream message places the car; false shows it in its
  // current state.
  void SetIsRemoteClientTeleport(bool isTeleport);
  bool IsRemoteClientTeleport() const { return isRemoteClientTeleport; }
  // Where a remote copy is heading, and how fast (read by tests and tools).
  const mq::Vec3& CorrectPos() const { return correctPos; }
  const mq::Vec3& CorrectVel() const { return correctVel; }
  const mq::Vec3& PredictedPos() const { return predictedPos; }
  float ReceiveNextTimer() const { return receiveNextTimer; }
  // Stream messages refused (wrong sender, missing items, values that are not finite).
  int RefusedStreams() const { return refusedStreams; }
  // Where a car on another track is parked.
  static mq::Vec3 OffsetPosition() { return mq::Vec3(10000.0f, 0.0f, 0.0f); }

  void FixedUpdate() override;
  void OnDestroy() override;

  void Update() override;
  void LateUpdate() override;
  void OnTriggerStay(mq::Collider& other) override;

 private:
  // The tuning's hooks.
  void ClearInputBindings() override;
  void MountWheels(const GVehicleSetting& record, bool isInitializeClientMode) override;
  void SetControllerEnabled(bool enabled) override;
  void SetEngineAudioEnabled(bool enabled) override;
  void EnsureEngineSynthesiser(const GVehicleEngineData& row) override;
  void SetSampledEngineSound(const GVehicleEngineData& row) override;
  void SetPedalMode(mq::PedalMode mode) override;
  void SetWheelMountRotations(const std::array<mq::Vec3, 4>& euler) override;
  void MoveFrontTrack(mq::VehicleSettings& settings, double leftX, double rightX) override;
  void SetBodyMass(float kilograms) override;
  void SetCenterOfMass(float y, float z) override;
  void SetBodyColor(const mq::Color& color, float metallic, float smoothness) override;
  void SetWheelColor(const mq::Color& color, float gloss) override;

  void PointWheelTransforms(bool stealth);
  void UpdateFrontTrack(float dt);

  GVehicleSetting setting{};
  bool hasSetting = false;
  mq::Ref<mq::EngineSound> realisticEngineSound_Mobile;
  mq::Color bodyColor{};
  mq::Color wheelColor{};
  mq::Ref<mq::GameObject> gameUICamera;
  GVehicleState state = GVehicleState::Show;
  GVehicleClientMode gVehicleClientMode = GVehicleClientMode::Local;
  std::string nickName;
  float stealthTimer = 0.0f;
  float receiveNextTimer = 0.0f;
  bool isShownPlayerName = false;
  bool isAppPause = false;

  // Room sync.
  void OnRpc(const std::string& method, const mq::net::ValueList& args, const mq::net::RpcInfo& info) override;
  bool OnStreamWrite(mq::net::StreamWriter& stream) override;
  void OnOwnerLeft(int actorNumber) override;
  void OnStreamRead(mq::net::StreamReader& stream, const mq::net::StreamInfo& info) override;
  bool InRoomWithIdentity() const;
  void PlaceRemote(const mq::Vec3& position, const mq::Quat& rotation);
  mq::net::RoomClient* roomClient = nullptr;
  int viewId = 0;
  mq::Vec3 correctPos{0.0f}, correctVel{0.0f}, correctAngularVel{0.0f};
  mq::Quat correctRot{1.0f, 0.0f, 0.0f, 0.0f};
  // The pose a remote copy is being moved to (its kinematic target).
  mq::Vec3 predictedPos{0.0f};
  mq::Quat predictedRot{1.0f, 0.0f, 0.0f, 0.0f};
  bool isRemoteClientTeleport = true;
  std::uint32_t lastStreamSequence = 0;
  int refusedStreams = 0;

  // The front track's slide.
  float frontTrackTime = 1.0f;
  double frontTrackFrom[2] = {0, 0};
  double frontTrackTo[2] = {0, 0};
};

}  // namespace mirquenta
