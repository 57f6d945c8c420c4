#pragma once
// GarageTuningLink: the garage screen as the tuning screen sees it. The tuning screen edits the
// record of the garage's current slot in place, applies it to the showroom car, and on its way
// back stores the slot and has the garage read it again; all of that goes to the GarageUI here.
// BuildGarageTuning builds the game scene's tuning screen over the garage screen, with the
// garage's camera arm to slide, and makes the garage's "Tune" button open it.
#include "platform/core/Component.h"
#include "tuning/TuningGarage.h"

namespace mirquenta {

class GarageUI;
class SettingUI;

class GarageTuningLink : public mq::Component, public ITuningGarage {
 public:
  mq::Ref<GarageUI> garageUI;

  GVehicleSetting& CurrentSetting() override;
  GVehicleName CurrentVehicleName() const override;
  int CurrentSlot() const override;
  GVehicle* ShownVehicle() override;
  void ApplyUserSetting(int slot, bool isLift) override;
  void ResetSetting() override;

 private:
  // Edited instead while there is no garage screen, so the tuning screen never holds a
  // dangling record.
  GVehicleSetting detached{};
};

// The tuning screen of the game scene, opened by `garage`'s tuning button.
SettingUI* BuildGarageTuning(GarageUI& garage);

}  // namespace mirquenta
