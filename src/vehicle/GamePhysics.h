#pragma once
// GamePhysics: the physics world of the game scene. It exists as long as the game scene: made
// when the scene starts (before any car or track collider joins), stepped by the frame loop's
// fixed step, and removed with the scene.
//
// Layers of the cars:
//   "Vehicle"          a solid car's colliders: they meet the world and every other "Vehicle";
//   "Vehicle_Stealth"  a stand-by car's colliders: they meet the world only, so a ghost passes
//                      through every car and every car through it;
//   "VehicleTrigger"   a car's trigger volume: it meets only the two car layers, so it reports
//                      other cars whatever their state. A car's own colliders belong to its own
//                      body and are never reported by its own trigger.
// Wheels find the ground with rays that skip all three layers: a car never stands on another.
#include <cstdint>
#include <memory>

#include "platform/core/Component.h"

namespace mq {
class PhysicsWorld;
}

namespace mirquenta {

class GamePhysics : public mq::Component {
 public:
  GamePhysics();
  ~GamePhysics() override;

  // The names and matrix above, set on `world` (also used by tests that make their own world).
  static void SetUpLayers(mq::PhysicsWorld& world);
  static int VehicleLayer();
  static int VehicleStealthLayer();
  static int VehicleTriggerLayer();
  // The layers wheel rays skip.
  static std::uint32_t WheelRayIgnoreLayers();

  mq::PhysicsWorld* World() const { return world.get(); }

  void Awake() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<mq::PhysicsWorld> world;
};

}  // namespace mirquenta
