// GVehicleInput: the car's own inputs reach the data bus every step; an automatic at a
// standstill turns the brake into reverse.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/vehicle/VehicleController.h"
#include "vehicle/GVehicleInput.h"

namespace mirquenta {
namespace {

struct Case {
  const char* name;
  bool automatic;
  std::int32_t speed;         // vehicle speed channel
  std::int32_t gearboxGear;   // vehicle gearbox-gear channel
  std::int32_t throttle, brake, manualGear;
  // Expected input channels; -99 means "left as it was" (the channel starts at 777).
  std::int32_t throttleChannel, brakeChannel, manualGearChannel;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class InputBridge : public ::testing::TestWithParam<Case> {};

// No frame runs: UpdateVehicle() is called once by hand, so the channels hold exactly what one
// step writes. Steering, handbrake and clutch must pass through unchanged in every case; the other
// three depend on gearbox, speed and brake.
TEST_P(InputBridge, WritesTheChannels) {
  const Case& c = GetParam();
  mq::Engine engine;
  mq::GameObject* car = mq::GameObject::Create("Car");
  auto* controller = car->AddComponent<mq::VehicleController>();
  controller->Settings().gearbox.automatic = c.automatic;
  auto* input = car->AddComponent<GVehicleInput>();
  mq::DataBus& bus = controller->Bus();
  bus.SetVehicle(mq::VehicleChannel::Speed, c.speed);
  bus.SetVehicle(mq::VehicleChannel::GearboxGear, c.gearboxGear);
  // No case feeds in 777, so finding it afterwards proves that the step did not write that
  // channel.
  for (int ch : {mq::InputChannel::Throttle, mq::InputChannel::Brake, mq::InputChannel::ManualGear}) bus.SetInput(ch, 777);
  input->Steer = -4000;
  input->Handbrake = 100;
  input->Clutch = 200;
  input->Throttle = c.throttle;
  input->Brake = c.brake;
  input->ManualGear = c.manualGear;
  input->UpdateVehicle();
  EXPECT_EQ(bus.Input(mq::InputChannel::Steering), -4000);
  EXPECT_EQ(bus.Input(mq::InputChannel::Handbrake), 100);
  EXPECT_EQ(bus.Input(mq::InputChannel::Clutch), 200);
  // Turns the table's -99 into that starting value. A real gear request of -1 therefore stays
  // distinct from a channel left alone.
  auto expect = [](std::int32_t wanted) { return wanted == -99 ? 777 : wanted; };
  EXPECT_EQ(bus.Input(mq::InputChannel::Throttle), expect(c.throttleChannel));
  EXPECT_EQ(bus.Input(mq::InputChannel::Brake), expect(c.brakeChannel));
  EXPECT_EQ(bus.Input(mq::InputChannel::ManualGear), expect(c.manualGearChannel));
}

// In the first row an automatic stands still with brake 5000: the pedal moves to the throttle
// channel, the brake becomes 0 and the gear -1. Rolling back at -300, already in reverse, it does
// the same but leaves the gear unwritten. Without brake, gear 1 replaces the requested 3. A speed
// of 1 is enough to end this rule and pass everything through.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputBridge,
    ::testing::Values(
        Case{"AutomaticStandingBrakeSelectsReverseAndDrivesWithIt", true, 0, 1, 0, 5000, 3, 5000, 0, -1},
        Case{"AutomaticRollingBackBrakeKeepsReverse", true, -300, -1, 0, 5000, 3, 5000, 0, -99},
        Case{"AutomaticStandingWithoutBrakeTakesFirst", true, 0, 0, 6000, 0, 3, 6000, -99, 1},
        Case{"AutomaticMovingForwardPassesEverythingThrough", true, 1, 2, 6000, 2500, 4, 6000, 2500, 4},
        Case{"ManualStandingPassesEverythingThrough", false, 0, 0, 3000, 5000, -1, 3000, 5000, -1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirquenta
