#pragma once
// The lap stopwatch of a track: four gates (start, two intermediate, finish) passed in order by
// the player's car time one run; the elapsed time is shown as "mm : ss : k" on the menu's text.
// Each reset (Initialize) allows one timed run.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class GVehicle;
class GVehicleInstanceContainer;
class TimerFlagCollider;

class TimeChacker : public mq::Component {
 public:
  enum class PassFlag : std::int32_t { None = 0, Start = 1, Mid1 = 2, Mid2 = 3, End = 4 };

  std::vector<mq::Ref<TimerFlagCollider>> timerFlagColliders;

  // Resets the stopwatch and hands the registry and itself to every gate.
  void Initialize(mq::Text* text, GVehicleInstanceContainer* container);
  void StartTimer() { isEnable = true; }
  void StopTimer() { isEnable = false; }
  // A gate of role `gate` was passed by the player's car.
  void Pass(PassFlag gate);

  PassFlag GetPassFlag() const { return passFlag; }
  bool IsEnable() const { return isEnable; }
  float Timer() const { return timer; }
  // "01 : 05 : 7" for 65.007 s; the display stops at "59 : 59 : 999" from one hour on.
  static std::string FormatTime(float seconds);

  void Update() override;

 private:
  PassFlag passFlag = PassFlag::None;
  mq::Ref<mq::Text> timeText;
  bool isEnable = false;
  float timer = 0.0f;
};

// One gate of the course: a trigger volume across the road. A car's body collider entering it is
// a passage (OnVehicleEntered); anything else is ignored.
class TimerFlagCollider : public mq::Component {
 public:
  TimeChacker::PassFlag passFlag = TimeChacker::PassFlag::Start;

  void Initialize(GVehicleInstanceContainer* container, TimeChacker* owner);
  // Counts only the player's car.
  void OnVehicleEntered(GVehicle* vehicle);
  void OnTriggerEnter(mq::Collider& other) override;

 private:
  GVehicleInstanceContainer* gVehicleInstanceContainer = nullptr;
  mq::Ref<TimeChacker> timeChacker;
};

}  // namespace mirquenta
