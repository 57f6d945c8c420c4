#include "menus/GarageArea.h"

namespace mirquenta {

void GarageArea::Initialize(GVehicleInstanceContainer* container, MenuUI* menu, Garage* garageView,
                            OutGameUI* outGame) {
  gVehicleInstanceContainer = container;
  menuUI = menu;
  garage = garageView;
  outGameUI = outGame;
  initialized = true;
}

mq::Transform& GarageArea::GetVehicleInstantiateTransform() const {
  if (mq::GameObject* spawn = vehicleInstantiateTransform.Get()) return spawn->GetTransform();
  return GetTransform();
}

}  // namespace mirquenta
