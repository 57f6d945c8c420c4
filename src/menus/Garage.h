#pragma once
// Garage: opens and closes the garage view. Opening switches from the driving camera to the
// showroom's, blocks the driving controls with the guard, focuses the car list on the model
// being driven, and holds the player's car still (neutral, frozen); closing undoes all of it.
#include <optional>
#include <vector>

#include "menus/GarageMenuUI.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/Environment.h"
#include "platform/ui/Canvas.h"

namespace mirquenta {

class GarageUI;
class ObservationCamera;
class OutGameUI;
class SelectVehicleNode;
class GVehicleInstanceContainer;

class Garage : public mq::Component, public IVehicleGarage {
 public:
  mq::Ref<mq::Camera> gameCamera;
  mq::Ref<mq::Camera> garageCamera;
  mq::Ref<mq::Camera> garageUICamera;  // may stay empty: the garage screen draws over everything
  mq::Ref<ObservationCamera> observationCamera;
  std::vector<mq::Ref<SelectVehicleNode>> nodes;
  mq::Ref<GarageUI> garageUI;
  mq::Ref<OutGameUI> outGameUI;
  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  mq::Ref<mq::GameObject> garageVehicleCameraTransform;
  // The driving controls' canvas: not drawn while the view is open.
  mq::Ref<mq::Canvas> drivingControls;
  // The studio's sky, ambient light and fog while the view is open (the track's come back after).
  std::optional<mq::Environment> studioEnvironment;

  void ShowGarage() override;
  void HideGarage();
  bool IsOpen() const { return open; }

 private:
  bool open = false;
  mq::Environment trackEnvironment{};
};

}  // namespace mirquenta
