// The car in a room: its two remote calls, the state stream its owner writes, and how another
// player's copy follows that stream (a correction on each message, a prediction every physics
// step) and replays the owner's inputs.
#include <cmath>

#include "common/Const.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/Protocol.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleCollider.h"
#include "vehicle/GVehicleRemoteInput.h"

namespace mirquenta {

namespace {

// A remote copy whose owner has said nothing for this long comes to rest.
constexpr float kSilenceSeconds = 0.8f;
// Share of the way a correction moves the copy towards the received pose.
constexpr float kCorrectionShare = 0.1f;
constexpr float kRadToDeg = 57.29578f;

bool Finite(const mq::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const mq::Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

void GVehicle::SetNetworkIdentity(mq::net::RoomClient* client, int newViewId) {
  if (roomClient && viewId != 0) roomClient->UnregisterView(viewId, this);
  roomClient = newViewId != 0 ? client : nullptr;
  viewId = roomClient ? newViewId : 0;
  lastStreamSequence = 0;
  if (roomClient) roomClient->RegisterView(viewId, this);
}

void GVehicle::OnDestroy() { SetNetworkIdentity(nullptr, 0); }

bool GVehicle::InRoomWithIdentity() const { return roomClient && viewId != 0 && roomClient->InRoom(); }

void GVehicle::SetStateRPC(GVehicleState newState) {
  if (!InRoomWithIdentity()) {
    SetState(newState);
    return;
  }
  // Only the owner speaks for its car; another player's copy follows the owner's calls, so its
  // own timers change nothing but the local picture.
  if (!roomClient->IsMine(viewId)) {
    SetState(newState);
    return;
  }
  roomClient->Rpc(viewId, "SetState", mq::net::RpcTarget::All, {static_cast<int>(newState)},
                  mq::net::RpcOptions{mq::net::RpcBuffer::BufferedLatest});
}

void GVehicle::SetIsAppPauseRPC(bool isPause) {
  if (!InRoomWithIdentity() || !roomClient->IsMine(viewId)) {
    SetIsAppPause(isPause);
    return;
  }
  roomClient->Rpc(viewId, "SetIsAppPause", mq::net::RpcTarget::All, {isPause},
                  mq::net::RpcOptions{mq::net::RpcBuffer::BufferedLatest});
}

void GVehicle::OnRpc(const std::string& method, const mq::net::ValueList& args, const mq::net::RpcInfo& info) {
  // A car's calls come from the player whose block its identity is in, and nobody else.
  if (info.senderActor != mq::net::proto::OwnerOfView(viewId)) {
    mq::Log::Warning("Refused \"" + method + "\" on car " + std::to_string(viewId) + " from player " +
                     std::to_string(info.senderActor) + ", who does not own it.");
    return;
  }
  if (method == "SetState" && args.size() == 1 && args[0].IsInt()) {
    const std::int64_t v = args[0].AsInt();
    if (v < static_cast<int>(GVehicleState::Hide) || v > static_cast<int>(GVehicleState::Show)) {
      mq::Log::Warning("Refused \"SetState\" with the unknown state " + std::to_string(v) + ".");
      return;
    }
    SetState(static_cast<GVehicleState>(v));
    // A copy still waiting for its first placement stays hidden whatever its state.
    if (gVehicleClientMode == GVehicleClientMode::Remote && isRemoteClientTeleport) SetIsRemoteClientTeleport(true);
  } else if (method == "SetIsAppPause" && args.size() == 1 && args[0].IsBool()) {
    SetIsAppPause(args[0].AsBool());
  } else {
    mq::Log::Warning("Refused the car call \"" + method + "\" with " + std::to_string(args.size()) +
                     " parameters it does not take.");
  }
}

void GVehicle::OnOwnerLeft(int) {
  // The player left the room: their car goes with them.
  SetNetworkIdentity(nullptr, 0);
  mq::Destroy(&GetGameObject());
}

bool GVehicle::OnStreamWrite(mq::net::StreamWriter& stream) {
  mq::Rigidbody* body = rigidBody.Get();
  mq::VehicleController* controller = vPVehicleController.Get();
  if (!body || !controller || gVehicleClientMode != GVehicleClientMode::Local) return false;
  stream.Write(body->Position());
  stream.Write(body->Rotation());
  stream.Write(body->Velocity());
  stream.Write(body->AngularVelocity());
  const mq::DataBus& bus = controller->Bus();
  for (int channel = 0; channel < mq::InputChannel::Count; ++channel) stream.Write(bus.Input(channel));
  return true;
}

void GVehicle::PlaceRemote(const mq::Vec3& position, const mq::Quat& rotation) {
  predictedPos = position;
  predictedRot = rotation;
  GetTransform().SetPositionAndRotation(position, rotation);
  if (mq::Rigidbody* body = rigidBody.Get()) {
    body->MovePosition(position);
    body->MoveRotation(rotation);
  }
}

void GVehicle::OnStreamRead(mq::net::StreamReader& stream, const mq::net::StreamInfo& info) {
  if (gVehicleClientMode != GVehicleClientMode::Remote) return;
  auto refuse = [&](const std::string& why) {
    if (refusedStreams++ == 0)
      mq::Log::Warning("Refused a state message of car " + std::to_string(viewId) + ": " + why +
                       " (further ones are refused silently).");
  };
  if (info.senderActor != mq::net::proto::OwnerOfView(viewId)) return refuse("it does not come from the car's owner");
  mq::Vec3 pos, vel, angularVel;
  mq::Quat rot;
  std::int32_t inputs[mq::InputChannel::Count];
  if (!stream.Read(pos) || !stream.Read(rot) || !stream.Read(vel) || !stream.Read(angularVel))
    return refuse("its first four items are not the pose and velocities");
  for (auto& input : inputs)
    if (!stream.Read(input)) return refuse("its inputs are not ten integers");
  if (!Finite(pos) || !Finite(rot) || !Finite(vel) || !Finite(angularVel))
    return refuse("it holds values that are not finite");
  const float length = glm::length(rot);
  if (length < 1e-3f) return refuse("its rotation is not a rotation");
  // The stream is unreliable: an older message arriving late says nothing new.
  if (info.sequence != 0 && info.sequence <= lastStreamSequence) return;
  lastStreamSequence = info.sequence;

  correctPos = pos;
  correctRot = rot / length;
  if (isRemoteClientTeleport) {
    if (IsRemoteClientOffset) {
      PlaceRemote(OffsetPosition(), correctRot);
    } else {
      PlaceRemote(correctPos, correctRot);
      SetIsRemoteClientTeleport(false);
    }
  }
  correctVel = vel;
  correctAngularVel = angularVel;
  if (!IsRemoteClientOffset) {
    predictedPos = glm::mix(predictedPos, correctPos, kCorrectionShare);
    correctVel += correctPos - predictedPos;
    predictedRot = glm::normalize(glm::slerp(predictedRot, correctRot, kCorrectionShare));
    const mq::Quat q = correctRot * glm::inverse(predictedRot);
    correctAngularVel += mq::Vec3(q.x, q.y, q.z);
  }
  receiveNextTimer = 0.0f;
  if (GVehicleRemoteInput* remote = gVehicleRemoteInput.Get()) {
    remote->Steer = inputs[0];
    remote->Throttle = inputs[1];
    remote->Brake = inputs[2];
    remote->Handbrake = inputs[3];
    remote->Clutch = inputs[4];
    remote->ManualGear = inputs[5];
    remote->AutomaticGear = inputs[6];
    remote->GearShift = inputs[7];
    remote->Retarder = inputs[8];
    remote->Key = inputs[9];
  }
}

void GVehicle::FixedUpdate() {
  if (gVehicleClientMode != GVehicleClientMode::Remote || !InRoomWithIdentity()) return;
  if (receiveNextTimer > kSilenceSeconds || isAppPause) {
    correctVel = mq::Vec3(0.0f);
    correctAngularVel = mq::Vec3(0.0f);
  }
  if (IsRemoteClientOffset) {
    PlaceRemote(OffsetPosition(), predictedRot);
    return;
  }
  if (isRemoteClientTeleport) return;  // nothing to move until the first message places it
  const float dt = mq::Time::FixedDeltaTime();
  // Dead reckoning at the last known velocities; the next message corrects what drifted.
  predictedPos += correctVel * dt;
  const mq::Quat turn = mq::EulerToQuat(correctAngularVel * kRadToDeg * dt);
  predictedRot = glm::normalize(turn * predictedRot);
  if (mq::Rigidbody* body = rigidBody.Get()) {
    body->MovePosition(predictedPos);
    body->MoveRotation(predictedRot);
  }
}

void GVehicle::SetIsRemoteClientTeleport(bool isTeleport) {
  isRemoteClientTeleport = isTeleport;
  if (isTeleport) {
    if (mq::GameObject* m = model.Get()) m->SetActive(false);
    if (mq::GameObject* m = stealthModel.Get()) m->SetActive(false);
    if (GVehicleCollider* c = gVehicleCollider.Get()) c->ChangeLayer(Const::LayerName::Vehicle_Stealth);
  } else {
    SetState(state);
  }
}

}  // namespace mirquenta
