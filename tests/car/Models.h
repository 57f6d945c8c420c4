#pragma once
// The 42 car models as test parameters, listed and printed by name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

inline void PrintTo(GVehicleName name, std::ostream* out) { *out << ToString(name); }

}  // namespace mirquenta

namespace cartest {

inline std::vector<mirquenta::GVehicleName> AllModels() {
  std::vector<mirquenta::GVehicleName> all;
  for (int i = 0; i < 42; ++i) all.push_back(static_cast<mirquenta::GVehicleName>(i));
  return all;
}

inline std::string ModelName(const ::testing::TestParamInfo<mirquenta::GVehicleName>& info) {
  return std::string(ToString(info.param));
}

}  // namespace cartest
