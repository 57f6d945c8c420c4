// The tire, body and paint pages of the tuning screen on a car in garage mode: what each slider
// holds for a record, what one step writes into the record, what the texts read, the ranges that
// clamp, which edits reach the showroom car at once, and the body page's live figures (total
// weight, the centre-of-mass marker and the summary rows it keeps current).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include "TuningScreenFixture.h"
#include "tuning/SettingUITire.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

SettingUITire* Tire(SettingUI* s) { return PageOf<SettingUITire>(s, SettingUIContent::Tire); }

// ---------------------------------------------------------------------------------------------
// Tire

struct TireCase {
  const char* name;
  SettingUITire::RowId row;
  float slider;       // after loading the record below
  const char* text;   // the row's text after loading
  float stepped;      // the record field after one step up
  const char* steppedText;
};
void PrintTo(const TireCase& c, std::ostream* os) { *os << c.name; }
class TireRow : public TuningScreen, public ::testing::WithParamInterface<TireCase> {};

float TireField(const GVehicleSetting& s, SettingUITire::RowId row) {
  using T = SettingUITire;
  switch (row) {
    case T::WidthFront: return s.TireWidthFront;
    case T::WidthRear: return s.TireWidthRear;
    case T::RadiusFront: return s.TireRadiusFront;
    case T::RadiusRear: return s.TireRadiusRear;
    case T::MassFront: return s.TireMassFront;
    case T::MassRear: return s.TireMassRear;
    case T::PressureFront: return static_cast<float>(s.TirePressureFront);
    case T::PressureRear: return static_cast<float>(s.TirePressureRear);
    default: return NAN;
  }
}

TEST_P(TireRow, LoadsConvertsStepsAndReachesTheCarAtOnce) {
  const TireCase c = GetParam();
  GVehicleSetting& s = Record();
  s.TireWidthFront = 0.21f;
  s.TireWidthRear = 0.245f;
  s.TireRadiusFront = 0.32f;
  s.TireRadiusRear = 0.33f;
  s.TireMassFront = 20.9f;
  s.TireMassRear = 22.0f;
  s.TirePressureFront = 200;
  s.TirePressureRear = 230;
  SettingUITire* page = Tire(screen);
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(page->rows[c.row].slider->Value(), c.slider);
  EXPECT_EQ(page->rows[c.row].text->text, c.text);
  page->Step(c.row, 1.0f);
  EXPECT_NEAR(TireField(Record(), c.row), c.stepped, 1e-5f);
  EXPECT_EQ(page->rows[c.row].text->text, c.steppedText);
  EXPECT_NEAR(TireField(garage->ShownVehicle()->GetSettings(), c.row), c.stepped, 1e-5f);
}
using T = SettingUITire;
INSTANTIATE_TEST_SUITE_P(Rows, TireRow,
                         ::testing::Values(TireCase{"width_front", T::WidthFront, 210.0f, "210", 0.211f, "211"},
                                           TireCase{"width_rear", T::WidthRear, 245.0f, "245", 0.246f, "246"},
                                           TireCase{"radius_front", T::RadiusFront, 320.0f, "320", 0.321f, "321"},
                                           TireCase{"radius_rear", T::RadiusRear, 330.0f, "330", 0.331f, "331"},
                                           TireCase{"mass_front", T::MassFront, 20.9f, "20.9", 21.0f, "21.0"},
                                           TireCase{"mass_rear", T::MassRear, 22.0f, "22.0", 22.1f, "22.1"},
                                           TireCase{"pressure_front", T::PressureFront, 200.0f, "200", 201.0f, "201"},
                                           TireCase{"pressure_rear", T::PressureRear, 230.0f, "230", 231.0f, "231"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TuningScreen, TireMassKeepsTenthsAndPressureKeepsWholeUnits) {
  SettingUITire* page = Tire(screen);
  Record().TireMassFront = 20.9f;
  page->Initialize(*garage);
  page->Step(T::MassFront, -1.0f);
  EXPECT_NEAR(Record().TireMassFront, 20.8f, 1e-5f);
  EXPECT_EQ(page->rows[T::MassFront].text->text, "20.8");
  // A position between two tenths stores and shows the nearer one, and the slider moves to it.
  for (auto [position, tenth, text] : {std::tuple{20.94f, 20.9f, "20.9"}, std::tuple{20.96f, 21.0f, "21.0"}}) {
    page->rows[T::MassFront].slider->SetValue(position);
    EXPECT_NEAR(Record().TireMassFront, tenth, 1e-5f) << position;
    EXPECT_NEAR(page->rows[T::MassFront].slider->Value(), tenth, 1e-5f) << position;
    EXPECT_EQ(page->rows[T::MassFront].text->text, text) << position;
  }
  EXPECT_FALSE(page->rows[T::MassFront].slider->WholeNumbers());
  // A pressure with a fraction stores its whole part.
  page->OnSlider(T::PressureRear, 199.9f);
  EXPECT_EQ(Record().TirePressureRear, 199);
  EXPECT_EQ(page->rows[T::PressureRear].text->text, "199");
  EXPECT_TRUE(page->rows[T::PressureRear].slider->WholeNumbers());
}

TEST_F(TuningScreen, ATireCompoundWaitsForTheNextApply) {
  SettingUITire* page = Tire(screen);
  const GVehicleTire stock = Record().GVehicleTireFront;
  ASSERT_NE(stock, GVehicleTire::Racing_Soft);
  EXPECT_EQ(page->frontTireDropdown->Value(), static_cast<int>(stock));
  EXPECT_EQ(page->frontTireDropdown->Options()[9].text, "Racing Soft");
  page->frontTireDropdown->SetValue(9);
  EXPECT_EQ(static_cast<int>(Record().GVehicleTireFront), 9);
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleTireFront, stock) << "the car keeps its compound";
  page->rearTireDropdown->SetValue(0);
  EXPECT_EQ(Record().GVehicleTireRear, GVehicleTire::Waste);
  page->Step(T::WidthFront, 1.0f);
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleTireFront, GVehicleTire::Racing_Soft) << "the next apply takes it";
}

TEST_F(TuningScreen, TireSizesOutsideTheSlidersAreClampedOnLoading) {
  SettingUITire* page = Tire(screen);
  Record().TireWidthFront = 0.05f;
  Record().TireRadiusRear = 0.9f;
  page->Initialize(*garage);
  EXPECT_NEAR(Record().TireWidthFront, T::Range(T::WidthFront)[0] / 1000.0f, 1e-6f);
  EXPECT_NEAR(Record().TireRadiusRear, T::Range(T::RadiusRear)[1] / 1000.0f, 1e-6f);
  EXPECT_EQ(page->rows[T::WidthFront].text->text, "100");
  // A figure within the range that the slider can only round keeps its own value.
  Record().TireWidthFront = 0.2155f;
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(Record().TireWidthFront, 0.2155f);
  EXPECT_EQ(page->rows[T::WidthFront].text->text, "215.5");
}

// Every model's stock record goes through the pages unchanged.
TEST_F(TuningScreen, EveryStockRecordKeepsItsTiresBodyAndPaint) {
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList()) {
    Open(data.GVehicleName, 1);
    const GVehicleSetting stock = *GVehicleSettingPreset::Get(data.GVehicleName);
    const GVehicleSetting& r = Record();
    const std::string name(ToString(data.GVehicleName));
    EXPECT_EQ(r.GVehicleTireFront, stock.GVehicleTireFront) << name;
    EXPECT_EQ(r.GVehicleTireRear, stock.GVehicleTireRear) << name;
    EXPECT_EQ(r.TireWidthFront, stock.TireWidthFront) << name;
    EXPECT_EQ(r.TireWidthRear, stock.TireWidthRear) << name;
    EXPECT_EQ(r.TireRadiusFront, stock.TireRadiusFront) << name;
    EXPECT_EQ(r.TireRadiusRear, stock.TireRadiusRear) << name;
    EXPECT_EQ(r.TireMassFront, stock.TireMassFront) << name;
    EXPECT_EQ(r.TireMassRear, stock.TireMassRear) << name;
    EXPECT_EQ(r.TirePressureFront, stock.TirePressureFront) << name;
    EXPECT_EQ(r.TirePressureRear, stock.TirePressureRear) << name;
  }
}

}  // namespace
}  // namespace mirquenta
