/*
 * Switches the screens to the main menu first, then opens the car garage over it, or explains in a
 * popup when none is set.
 */
#include "menus/GarageMenuUI.h"

#include "menus/MessagePopup.h"
#include "menus/OutGameUI.h"

namespace mirquenta {

void GarageMenuUI::ShowVehicleGarage() {
  if (OutGameUI* screens = outGameUI.Get()) screens->SetStateMenuUI();
  if (garage) {
    garage->ShowGarage();
    return;
  }
  if (MessagePopup* popup = MessagePopup::Instance())
    popup->Show("Car garage", "The car garage cannot be opened in this version of the game.");
}

}  // namespace mirquenta
