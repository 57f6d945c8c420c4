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

}  // namespace mirquenta
