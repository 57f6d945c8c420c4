#pragma once
// Builds the garage of the game scene: the showroom studio (floor, turntable, lights) far from
// every track, its orbit camera, and the garage screen on its own canvas over the out-game
// screens (car list with pictures, slots, rims, the engine-and-wheel popup, the engine-sound
// preview, the tuning and take-car buttons).
#include "platform/core/Math.h"

namespace mq {
class Camera;
}

namespace mirquenta {

class Garage;
class GarageUI;
class OutGameUI;
class GVehicleInstanceContainer;
class GWheelTemplates;
class TrackSceneManager;

// Where the studio stands: beyond the edge of every track's ground.
inline const mq::Vec3 StudioPosition{6000.0f, 0.0f, 6000.0f};

struct GarageParts {
  Garage* garage = nullptr;
  GarageUI* garageUI = nullptr;
};

GarageParts BuildGarage(OutGameUI* outGame, GVehicleInstanceContainer* container, TrackSceneManager* tracks,
                        const GWheelTemplates* wheels, mq::Camera* gameCamera);

}  // namespace mirquenta
