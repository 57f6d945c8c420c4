/*
 * Times one run through four gates. A gate collider passes on the player's car alone, Pass
 * advances the flag when the order is right, and Update adds frame time and rewrites the text
 * while the clock is enabled. Initialize resets the clock and ties the gates to it.
 */
#include "tracks/TimeChacker.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "tracks/FallCollider.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

void TimeChacker::Initialize(mq::Text* text, GVehicleInstanceContainer* container) {
  timeText = text;
  timer = 0.0f;
  isEnable = false;
  passFlag = PassFlag::None;
  for (auto& gate : timerFlagColliders)
    if (gate) gate->Initialize(container, this);
}

void TimeChacker::Pass(PassFlag gate) {
  // A gate needs the flag to stand exactly one below its own: Mid2 (3) counts only after Mid1 (2).
  // Repeated and skipped gates therefore change nothing.
  const auto required = static_cast<PassFlag>(static_cast<std::int32_t>(gate) - 1);
  if (gate == PassFlag::None || static_cast<std::int32_t>(gate) > 4 || passFlag != required) return;
  passFlag = gate;
  if (gate == PassFlag::Start) isEnable = true;
  if (gate == PassFlag::End) isEnable = false;
}

std::string TimeChacker::FormatTime(float seconds) {
  const double t = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0;
  const auto s = static_cast<std::int64_t>(t);
  std::int64_t m = s / 60, c = s % 60;
  // Milliseconds are cut off, not rounded, and carry no leading zeros: 65.25 s gives "01 : 05 :
  // 250".
  auto k = static_cast<std::int64_t>(std::fmod(t * 1000.0, 1000.0));
  if (s >= 3600) {
    m = 59;
    c = 59;
    k = 999;
  }
  auto two = [](std::int64_t v) { return (v <= 9 ? "0" : "") + std::to_string(v); };
  return two(m) + " : " + two(c) + " : " + std::to_string(k);
}

void TimeChacker::Update() {
  if (!isEnable || !timeText) return;
  timer += mq::Time::DeltaTime();
  timeText->text = FormatTime(timer);
}

void TimerFlagCollider::Initialize(GVehicleInstanceContainer* container, TimeChacker* owner) {
  gVehicleInstanceContainer = container;
  timeChacker = owner;
}

void TimerFlagCollider::OnVehicleEntered(GVehicle* vehicle) {
  if (!vehicle || !gVehicleInstanceContainer || !timeChacker) return;
  if (vehicle != gVehicleInstanceContainer->GetPlayerGVehicle()) return;
  timeChacker->Pass(passFlag);
}

void TimerFlagCollider::OnTriggerEnter(mq::Collider& other) { OnVehicleEntered(VehicleOfCollider(other)); }

}  // namespace mirquenta
