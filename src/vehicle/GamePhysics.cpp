/*
 * Maps the car layers to their numbers, sets which of them collide, and owns the physics world
 * from Awake to OnDestroy.
 */
#include "vehicle/GamePhysics.h"

#include "common/Const.h"
#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/physics/PhysicsWorld.h"

namespace mirquenta {

namespace {
constexpr const char* kTriggerLayer = "VehicleTrigger";
}

GamePhysics::GamePhysics() = default;
GamePhysics::~GamePhysics() = default;

int GamePhysics::VehicleLayer() { return mq::Layers::NameToLayer(Const::LayerName::Vehicle); }
int GamePhysics::VehicleStealthLayer() { return mq::Layers::NameToLayer(Const::LayerName::Vehicle_Stealth); }
int GamePhysics::VehicleTriggerLayer() { return mq::Layers::NameToLayer(kTriggerLayer); }

std::uint32_t GamePhysics::WheelRayIgnoreLayers() {
  return mq::Layers::Mask(VehicleLayer()) | mq::Layers::Mask(VehicleStealthLayer()) |
         mq::Layers::Mask(VehicleTriggerLayer());
}

void GamePhysics::SetUpLayers(mq::PhysicsWorld& w) {
  const int solid = VehicleLayer(), ghost = VehicleStealthLayer(), trigger = VehicleTriggerLayer();
  w.SetLayerCollision(solid, solid, true);
  w.SetLayerCollision(solid, ghost, false);
  w.SetLayerCollision(ghost, ghost, false);
  // The trigger is first cut off from every layer, itself included, and then joined to the two car
  // layers. This loop has to come before those two calls, or it would undo them.
  for (int layer = 0; layer < mq::Layers::kCount; ++layer) w.SetLayerCollision(trigger, layer, false);
  w.SetLayerCollision(trigger, solid, true);
  w.SetLayerCollision(trigger, ghost, true);
}

void GamePhysics::Awake() {
  // A repeated Awake keeps the existing world and whatever has already joined it.
  if (world) return;
  world = std::make_unique<mq::PhysicsWorld>(mq::Engine::TryCurrent());
  SetUpLayers(*world);
}

void GamePhysics::OnDestroy() { world.reset(); }

}  // namespace mirquenta
