#pragma once
// TuningSlotGarage: a garage of one car model on its own, for opening the tuning screen where no
// garage screen is (scenario scripts, tests). It keeps the record of the current slot, reads and
// writes the slots in the store as the garage does (the stock record for a slot never stored) and
// shows a showroom car of the model in garage mode.
#include "platform/core/Component.h"
#include "tuning/TuningGarage.h"

namespace mirquenta {

class TuningSlotGarage : public mq::Component, public ITuningGarage {
 public:
  // Makes `model` the garage's model with a showroom car at `position` (kept from then on), and
  // applies `slot` (1 to 3).
  void Load(GVehicleName model, int slot, mq::Vec3 position);
  // Removes the showroom car; the record stays.
  void Unload();

  GVehicleSetting& CurrentSetting() override { return setting; }
  GVehicleName CurrentVehicleName() const override { return model; }
  int CurrentSlot() const override { return slot; }
  GVehicle* ShownVehicle() override;
  void ApplyUserSetting(int slot, bool isLift) override;
  void ResetSetting() override;

  // The store key of a slot of the model.
  std::string SlotKey(int slot) const;

  void OnDestroy() override;

 private:
  GVehicleSetting setting{};
  GVehicleName model = GVehicleName::tgt86;
  int slot = 1;
  mq::Ref<mq::GameObject> car;
};

}  // namespace mirquenta
