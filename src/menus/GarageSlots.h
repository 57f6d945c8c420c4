#pragma once
// The three tuning slots of every car model in the enciphered store: slot n of a model lives
// under the model's settings key followed by the digit n. A slot never stored reads as the
// model's stock record and is not written by reading. A slot whose stored value does not
// decipher or parse as a record also reads as stock; one line is logged and the stored value is
// left as it is until the player stores the slot. Fields a stored record lacks read as stock.
#include <optional>
#include <string>

#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta::garage_slots {

inline constexpr int FirstSlot = 1;
inline constexpr int LastSlot = 3;

// The store key of slot n of a model (n is not checked).
std::string Key(GVehicleName name, int slot);

enum class SlotState { Stored, NeverStored, Unreadable };
struct SlotRead {
  GVehicleSetting record{};
  SlotState state = SlotState::NeverStored;
};
// Slot n of a model; a model without a stock record gives the default record.
SlotRead Read(GVehicleName name, int slot);
// Stores the record in slot n and flushes the store. Slots outside 1..3 are not stored.
bool Store(GVehicleName name, int slot, const GVehicleSetting& record);

// The slot chosen last (shared by all models), 1 when never stored or out of range.
int CurrentSlot();
void StoreCurrentSlot(int slot);

}  // namespace mirquenta::garage_slots
