#pragma once
// ITuningGarage: what the tuning screen needs from the garage that opens it. The garage owns the
// record being edited (the current slot's), the car model, the slot number (1 to 3) and the car
// shown in the showroom; the tuning screen edits the record in place and applies it to that car.
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class GVehicle;

class ITuningGarage {
 public:
  virtual ~ITuningGarage() = default;
  // The record of the current slot. The reference stays valid while the screen is open.
  virtual GVehicleSetting& CurrentSetting() = 0;
  virtual GVehicleName CurrentVehicleName() const = 0;
  // 1 to 3.
  virtual int CurrentSlot() const = 0;
  // The showroom car, or nullptr while there is none.
  virtual GVehicle* ShownVehicle() = 0;
  // Makes `slot` current: reads its record from the store (the stock record when the store has
  // none), applies it to the showroom car and shows its name.
  virtual void ApplyUserSetting(int slot, bool isLift) = 0;
  // Stores the model's stock record under the current slot, and applies it with the car lifted.
  virtual void ResetSetting() = 0;
};

}  // namespace mirquenta
