// Telemetry: runs scripted manoeuvres of the default car headless and prints the figures.
#include <cstdio>
#include <string>

#include "TestDrive.h"

using namespace mq;
using namespace mq::telemetry;

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what == "all" || what == "launch") {
    TestDrive d(VehicleSettings::Default());
    auto r = RunLaunch(d);
    std::printf("launch: 0-100 %.2f s, 0-60mph %.2f s, quarter mile %.2f s, at 10 s %.1f km/h\n", r.timeTo100,
                r.timeTo60mph, r.quarterMileTime, r.speedAt10s);
    WriteCsv("launch.csv", d.samples);
  }
  if (what == "all" || what == "top") {
    TestDrive d(VehicleSettings::Default());
    auto r = RunTopSpeed(d);
    std::printf("top: %.1f km/h in gear %d at %.0f rpm\n", r.topSpeedKmh, r.gear, r.rpm);
  }
  if (what == "all" || what == "brake") {
    TestDrive d(VehicleSettings::Default());
    auto r = RunBraking(d);
    std::printf("brake: 100-0 %.1f m in %.2f s, max slip %.2f mean %.2f\n", r.distance, r.time, r.maxSlip, r.meanSlip);
  }
  if (what == "all" || what == "skidpad") {
    for (int c = 0; c < kTireCompoundCount; ++c) {
      VehicleSettings s = VehicleSettings::Default();
      s.tires = {TireCompound(c), TireCompound(c)};
      TestDrive d(s);
      auto r = RunSkidpad(d);
      std::printf("skidpad %-12s %.3f g at %.1f km/h\n", TireCompoundName(c), r.maxLateralG, r.speedKmh);
    }
  }
  return 0;
}
