#pragma once
// GarageMenuUI: the menu offered inside a track's garage area, with the way to the car garage
// and to the track selection.
#include "platform/core/Component.h"

namespace mirquenta {

class OutGameUI;

// What the garage menu opens: the car garage's view over the main menu.
class IVehicleGarage {
 public:
  virtual ~IVehicleGarage() = default;
  virtual void ShowGarage() = 0;
};

class GarageMenuUI : public mq::Component {
 public:
  mq::Ref<OutGameUI> outGameUI;
  // The car garage; empty while the game has none.
  IVehicleGarage* garage = nullptr;

  // Shows the main menu and opens the car garage over it.
  void ShowVehicleGarage();
};

}  // namespace mirquenta
