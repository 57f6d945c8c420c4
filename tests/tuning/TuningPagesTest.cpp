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
#include "tuning/SettingUIAllList.h"
#include "tuning/SettingUIBody.h"
#include "tuning/SettingUIPaint.h"
#include "tuning/SettingUITire.h"
#include "tuning/TuningFormat.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

SettingUITire* Tire(SettingUI* s) { return PageOf<SettingUITire>(s, SettingUIContent::Tire); }
SettingUIBody* Body(SettingUI* s) { return PageOf<SettingUIBody>(s, SettingUIContent::Body); }
SettingUIPaint* Paint(SettingUI* s) { return PageOf<SettingUIPaint>(s, SettingUIContent::Paint); }

// ---------------------------------------------------------------------------------------------
// Tire

struct TireCase {
  // Also the suffix of the generated test name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  SettingUITire::RowId row;
  // In the slider's own unit, which for widths and radii is a thousandth of the record's: 0.21 in
  // the record is 210 here.
  float slider;       // after loading the record below
  const char* text;   // the row's text after loading
  float stepped;      // the record field after one step up
  const char* steppedText;
};
// googletest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct. It has to stay in the namespace of TireCase to be found.
void PrintTo(const TireCase& c, std::ostream* os) { *os << c.name; }
class TireRow : public TuningScreen, public ::testing::WithParamInterface<TireCase> {};

// Reads the record field that belongs to a row, so one test body can check both the record and the
// car for every case. Pressures are whole numbers in the record and are widened to float for the
// comparison.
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
    // NAN lies within no tolerance, so a row added to the cases but not to this switch fails its
    // EXPECT_NEAR instead of passing by chance.
    default: return NAN;
  }
}

// Each case loads the same record, looks at one row, steps it once and follows the new value into
// the record, the text and the car. The eight figures all differ, so a row wired to another row's
// field shows up as a wrong value.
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
  // The record was written directly, not through the page, so the page has to load it again before
  // its sliders and texts are compared.
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(page->rows[c.row].slider->Value(), c.slider);
  EXPECT_EQ(page->rows[c.row].text->text, c.text);
  page->Step(c.row, 1.0f);
  // The field is compared with a tolerance because the stepped value may pass through a scaling
  // between slider and record units, which need not give the exact float back.
  EXPECT_NEAR(TireField(Record(), c.row), c.stepped, 1e-5f);
  EXPECT_EQ(page->rows[c.row].text->text, c.steppedText);
  // Nothing but the step itself ran in between, neither a frame nor an explicit apply, so a match
  // here means that the step handed the record to the car.
  EXPECT_NEAR(TireField(garage->ShownVehicle()->GetSettings(), c.row), c.stepped, 1e-5f);
}
using T = SettingUITire;
// Widths and radii step by one thousandth: 0.21 loads as 210, and a step gives 211 and 0.211.
// Masses use the record's unit on the slider and step by a tenth, 20.9 to 21.0, with the decimal
// kept in the text even when it is zero. Pressures step by one whole unit.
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

// Mass and pressure treat a position between two steps differently: mass goes to the nearest
// tenth, while pressure drops its fraction.
TEST_F(TuningScreen, TireMassKeepsTenthsAndPressureKeepsWholeUnits) {
  SettingUITire* page = Tire(screen);
  Record().TireMassFront = 20.9f;
  page->Initialize(*garage);
  page->Step(T::MassFront, -1.0f);
  EXPECT_NEAR(Record().TireMassFront, 20.8f, 1e-5f);
  EXPECT_EQ(page->rows[T::MassFront].text->text, "20.8");
  // A position between two tenths stores and shows the nearer one, and the slider moves to it.
  for (auto [position, tenth, text] : {std::tuple{20.94f, 20.9f, "20.9"}, std::tuple{20.96f, 21.0f, "21.0"}}) {
    // Setting the slider runs the page's handler, which rounds in tenths: 20.94 is 209.4 tenths
    // and becomes 20.9, while 20.96 is 209.6 tenths and becomes 21.0.
    page->rows[T::MassFront].slider->SetValue(position);
    EXPECT_NEAR(Record().TireMassFront, tenth, 1e-5f) << position;
    // The handler also moves the slider itself back, so the knob, the record and the text agree on
    // one value.
    EXPECT_NEAR(page->rows[T::MassFront].slider->Value(), tenth, 1e-5f) << position;
    EXPECT_EQ(page->rows[T::MassFront].text->text, text) << position;
  }
  // With whole numbers switched on, the slider could not hold a tenth such as 20.9.
  EXPECT_FALSE(page->rows[T::MassFront].slider->WholeNumbers());
  // A pressure with a fraction stores its whole part.
  page->OnSlider(T::PressureRear, 199.9f);
  // Rounding would have given 200. The value went straight to the handler, since this row's slider
  // is limited to whole numbers, as checked below.
  EXPECT_EQ(Record().TirePressureRear, 199);
  EXPECT_EQ(page->rows[T::PressureRear].text->text, "199");
  EXPECT_TRUE(page->rows[T::PressureRear].slider->WholeNumbers());
}

// The dropdowns write only the record. A size row applies the whole record to the car, so a
// compound chosen earlier travels with the next such edit.
TEST_F(TuningScreen, ATireCompoundWaitsForTheNextApply) {
  SettingUITire* page = Tire(screen);
  const GVehicleTire stock = Record().GVehicleTireFront;
  // If the car already had this compound, choosing it would change nothing and the checks below
  // would prove nothing.
  ASSERT_NE(stock, GVehicleTire::Racing_Soft);
  EXPECT_EQ(page->frontTireDropdown->Value(), static_cast<int>(stock));
  // The position in the list is the numeric value of the compound, so the order of the options has
  // to match the enum. Index 9 must read as the compound that the record then stores.
  EXPECT_EQ(page->frontTireDropdown->Options()[9].text, "Racing Soft");
  page->frontTireDropdown->SetValue(9);
  EXPECT_EQ(static_cast<int>(Record().GVehicleTireFront), 9);
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleTireFront, stock) << "the car keeps its compound";
  page->rearTireDropdown->SetValue(0);
  EXPECT_EQ(Record().GVehicleTireRear, GVehicleTire::Waste);
  // The width is only the trigger here; what matters is that its apply also carries the front
  // compound.
  page->Step(T::WidthFront, 1.0f);
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleTireFront, GVehicleTire::Racing_Soft) << "the next apply takes it";
}

// Loading writes back to the record only when a size is out of range. Both ends are tried, one on
// a width and one on a radius.
TEST_F(TuningScreen, TireSizesOutsideTheSlidersAreClampedOnLoading) {
  SettingUITire* page = Tire(screen);
  Record().TireWidthFront = 0.05f;
  Record().TireRadiusRear = 0.9f;
  page->Initialize(*garage);
  // Range gives the low end at index 0 and the high end at index 1 in slider units, hence the
  // division by 1000. A width of 0.05 would be 50 on the slider, so it rises to the low end of
  // 100, which is 0.1 in the record.
  EXPECT_NEAR(Record().TireWidthFront, T::Range(T::WidthFront)[0] / 1000.0f, 1e-6f);
  EXPECT_NEAR(Record().TireRadiusRear, T::Range(T::RadiusRear)[1] / 1000.0f, 1e-6f);
  EXPECT_EQ(page->rows[T::WidthFront].text->text, "100");
  // A figure within the range that the slider can only round keeps its own value.
  Record().TireWidthFront = 0.2155f;
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(Record().TireWidthFront, 0.2155f);
  // The text comes from the record's own 0.2155, not from a position rounded to a whole step.
  EXPECT_EQ(page->rows[T::WidthFront].text->text, "215.5");
}

// Every model's stock record goes through the pages unchanged.
TEST_F(TuningScreen, EveryStockRecordKeepsItsTiresBodyAndPaint) {
  // Opening each model loads its record into the pages. A page that wrote its converted slider
  // values back while loading would alter the record without any edit by the player.
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList()) {
    Open(data.GVehicleName, 1);
    const GVehicleSetting stock = *GVehicleSettingPreset::Get(data.GVehicleName);
    const GVehicleSetting& r = Record();
    const std::string name(ToString(data.GVehicleName));
    EXPECT_EQ(r.GVehicleTireFront, stock.GVehicleTireFront) << name;
    EXPECT_EQ(r.GVehicleTireRear, stock.GVehicleTireRear) << name;
    // The floats are compared exactly, not within a tolerance, because even a change in the last
    // bit, as from scaling by 1000 and back, would mean that loading had written to the record.
    EXPECT_EQ(r.TireWidthFront, stock.TireWidthFront) << name;
    EXPECT_EQ(r.TireWidthRear, stock.TireWidthRear) << name;
    EXPECT_EQ(r.TireRadiusFront, stock.TireRadiusFront) << name;
    EXPECT_EQ(r.TireRadiusRear, stock.TireRadiusRear) << name;
    EXPECT_EQ(r.TireMassFront, stock.TireMassFront) << name;
    EXPECT_EQ(r.TireMassRear, stock.TireMassRear) << name;
    EXPECT_EQ(r.TirePressureFront, stock.TirePressureFront) << name;
    EXPECT_EQ(r.TirePressureRear, stock.TirePressureRear) << name;
    EXPECT_EQ(r.Weight, stock.Weight) << name;
    EXPECT_EQ(r.CoMZ, stock.CoMZ) << name;
    EXPECT_EQ(r.CoMY, stock.CoMY) << name;
    EXPECT_EQ(r.AirDragFront, stock.AirDragFront) << name;
    EXPECT_EQ(r.AirDragRear, stock.AirDragRear) << name;
    EXPECT_EQ(r.AirDownforceFront, stock.AirDownforceFront) << name;
    EXPECT_EQ(r.AirDownforceRear, stock.AirDownforceRear) << name;
    EXPECT_EQ(r.BodyColor, stock.BodyColor) << name;
    EXPECT_EQ(r.BodyMaterialMetallic, stock.BodyMaterialMetallic) << name;
    EXPECT_EQ(r.BodyMaterialSmoothness, stock.BodyMaterialSmoothness) << name;
    EXPECT_EQ(r.WheelColor, stock.WheelColor) << name;
    EXPECT_EQ(r.WheelGloss, stock.WheelGloss) << name;
  }
}

// ---------------------------------------------------------------------------------------------
// Body

struct WeightCase {
  // The bounds follow from the model's stock weight, not from the weight currently in the record.
  std::int32_t stock;
  float min, max;
};
void PrintTo(const WeightCase& c, std::ostream* os) { *os << "stock " << c.stock; }
class WeightBounds : public ::testing::TestWithParam<WeightCase> {};
// The low bound is the stock weight less 200, raised to 100 if it falls below that, but not raised
// above the stock weight itself. A stock of 250 would give 50 and gets 100; a stock of 50 keeps
// 50, so the stock record still fits its own slider. The high bound is simply the stock plus 200.
TEST_P(WeightBounds, AreTwoHundredKilogramsEitherWayButNotUnderAHundred) {
  const WeightCase c = GetParam();
  const auto range = SettingUIBody::WeightRange(c.stock);
  EXPECT_FLOAT_EQ(range[0], c.min);
  EXPECT_FLOAT_EQ(range[1], c.max);
}
INSTANTIATE_TEST_SUITE_P(Stock, WeightBounds,
                         ::testing::Values(WeightCase{1200, 1000, 1400}, WeightCase{250, 100, 450},
                                           WeightCase{300, 100, 500}, WeightCase{50, 50, 250}),
                         [](const auto& info) { return "stock_" + std::to_string(info.param.stock); });

// The total is the body weight plus two front and two rear tires: 1200 + 4 x 20.9 = 1283.6, shown
// as 1284.
TEST(BodyFigures, TotalWeightAndHeightRoundHalvesToEven) {
  GVehicleSetting s;
  s.Weight = 1200;
  s.TireMassFront = s.TireMassRear = 20.9f;
  EXPECT_EQ(SettingUIBody::TotalWeight(s), 1284);
  // 20.125 and 20.375 are exact in binary, so the sums are true halves. 1280.5 goes down to 1280
  // and 1281.5 up to 1282, each to the even neighbour.
  s.TireMassFront = s.TireMassRear = 20.125f;  // 1280.5
  EXPECT_EQ(SettingUIBody::TotalWeight(s), 1280);
  s.TireMassFront = s.TireMassRear = 20.375f;  // 1281.5
  EXPECT_EQ(SettingUIBody::TotalWeight(s), 1282);
  // The first argument is in slider units and the second in record units: 430 - 0.142 x 1000 =
  // 288.
  EXPECT_EQ(SettingUIBody::HeightAboveLowest(430.0f, 0.142f), 288);
  EXPECT_EQ(SettingUIBody::HeightAboveLowest(465.0f, 0.135f), 330);
  EXPECT_FLOAT_EQ(SettingUIBody::FrontShare(1.3f, -1.3f, 0.0f), 50.0f);
  // The arguments are front axle, rear axle and centre of mass. The share is the centre's distance
  // from the rear axle over the wheelbase: (-0.2 + 1.0) / 2.0 = 40 %, so a centre behind the
  // middle puts less on the front.
  EXPECT_FLOAT_EQ(SettingUIBody::FrontShare(1.0f, -1.0f, -0.2f), 40.0f);
}

class BodyPage : public TuningScreen {
 protected:
  // Collider 0 stands for the front axle and collider 2 for the rear. Both positions are local to
  // the car, the same space in which the record's CoMZ is compared with them below.
  float FrontZ() { return static_cast<float>(garage->ShownVehicle()->VPWheelColliders()[0].localPosition.z); }
  float RearZ() { return static_cast<float>(garage->ShownVehicle()->VPWheelColliders()[2].localPosition.z); }
};

TEST_F(BodyPage, WeightSpansTheStockBoundsAndTheTotalFollowsIt) {
  using B = SettingUIBody;
  SettingUIBody* page = Body(screen);
  const std::int32_t stock = GVehicleSettingPreset::Get(GVehicleName::tgt86)->Weight;
  mq::Slider* slider = page->rows[B::Weight].slider.Get();
  // The 1200 loaded below has to lie within these bounds, or loading would clamp it and the
  // expected texts would no longer hold.
  EXPECT_FLOAT_EQ(slider->MinValue(), static_cast<float>(stock - 200));
  EXPECT_FLOAT_EQ(slider->MaxValue(), static_cast<float>(stock + 200));
  Record().Weight = 1200;
  Record().TireMassFront = Record().TireMassRear = 20.9f;
  page->Initialize(*garage);
  EXPECT_EQ(page->rows[B::Weight].text->text, "1200");
  EXPECT_EQ(page->totalWeightValueText->text, "1284");
  page->Step(B::Weight, -1.0f);
  EXPECT_EQ(Record().Weight, 1199);
  // 1199 + 83.6 = 1282.6, which rounds to 1283, so the total follows the step without a reload.
  EXPECT_EQ(page->totalWeightValueText->text, "1283");
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().Weight, 1199) << "applied at once";
  // A weight beyond the bounds is brought within them.
  Record().Weight = stock + 900;
  page->Initialize(*garage);
  // Clamping changes the record too, not just the slider's position.
  EXPECT_EQ(Record().Weight, stock + 200);
}

// The slider holds the rear share in percent, running from the front axle at 0 to the rear axle at
// 100. The record holds a position along the car instead, so CoMZ = front - wheelbase x share /
// 100.
TEST_F(BodyPage, BalanceIsTheRearShareOfTheWheelbaseAndKeepsTheSummaryCurrent) {
  using B = SettingUIBody;
  SettingUIBody* page = Body(screen);
  const float front = FrontZ(), rear = RearZ(), wheelbase = front - rear;
  // The shares are fractions of this length. The check also stops the test if the two axles were
  // read the wrong way round, which would make it negative.
  ASSERT_GT(wheelbase, 1.0f);
  Record().CoMZ = (front + rear) / 2.0f;
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(page->rows[B::CoMZ].slider->Value(), 50.0f);
  EXPECT_EQ(page->comZFrontRatioText->text, "50");
  EXPECT_EQ(page->comZRearRatioText->text, "50");
  page->rows[B::CoMZ].slider->SetValue(60.0f);
  // A rear share of 60 % puts the centre six tenths of the wheelbase behind the front axle and
  // leaves 40 % for the front.
  EXPECT_NEAR(Record().CoMZ, front - wheelbase * 0.6f, 1e-5f);
  EXPECT_EQ(page->comZFrontRatioText->text, "40");
  EXPECT_EQ(page->comZRearRatioText->text, "60");
  // The summary is another page's list, looked up by text name. It has to change with the slider,
  // without being opened or loaded again.
  EXPECT_EQ(screen->settingUIAllList->Text("centerOfMassBalanceFrontText"), "40");
  EXPECT_EQ(screen->settingUIAllList->Text("centerOfMassBalanceRearText"), "60");
  // This reads the centre used by the vehicle controller, not the car's copy of the settings, so
  // the edit has reached the driving model.
  EXPECT_NEAR(garage->ShownVehicle()->vPVehicleController->centerOfMass.z, Record().CoMZ, 1e-5f) << "applied at once";
  // A centre of mass between two whole percent shows the nearer one and stays where it is.
  const float between = front - wheelbase * 0.553f;
  // The rear share is 55.3 % and the front share 44.7 %, shown as 55 and 45. Writing the rounded
  // 55 % back would move the centre by 0.003 of the wheelbase, which the last check would catch.
  Record().CoMZ = between;
  page->Initialize(*garage);
  EXPECT_EQ(page->comZFrontRatioText->text, "45");
  EXPECT_EQ(page->comZRearRatioText->text, "55");
  EXPECT_FLOAT_EQ(Record().CoMZ, between);
}

// Height belongs to the edits that reach the car at once. Drag and downforce stay in the record
// until some other edit applies it.
TEST_F(BodyPage, HeightIsShownAboveTheLowestBodyAndAerodynamicsWaitForTheNextApply) {
  using B = SettingUIBody;
  SettingUIBody* page = Body(screen);
  const GVehicleSetting stock = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  mq::Slider* height = page->rows[B::CoMY].slider.Get();
  // The slider covers the absolute height in thousandths, while the text counts from the model's
  // lowest body height. A car at its lowest therefore reads 0 although its slider does not.
  EXPECT_FLOAT_EQ(height->MinValue(), stock.MinBodyHeight * 1000.0f);
  EXPECT_FLOAT_EQ(height->MaxValue(), stock.MaxBodyHeight * 1000.0f);
  Record().CoMY = 0.43f;
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(height->Value(), 430.0f);
  // With a lowest height of 0.142, for example, a slider at 430 would read 288.
  EXPECT_EQ(page->rows[B::CoMY].text->text, std::to_string(430 - static_cast<int>(std::lround(stock.MinBodyHeight * 1000.0f))));
  page->Step(B::CoMY, 1.0f);
  EXPECT_NEAR(Record().CoMY, 0.431f, 1e-6f);
  EXPECT_EQ(screen->settingUIAllList->Text("centerOfMassHeightText"), page->rows[B::CoMY].text->text);
  EXPECT_NEAR(garage->ShownVehicle()->vPVehicleController->centerOfMass.y, 0.431f, 1e-6f) << "applied at once";

  // Taken before the step, since it serves as the value the car must still have afterwards.
  const float drag = Record().AirDragFront;
  page->Step(B::DragFront, 1.0f);
  page->Step(B::DownforceRear, -1.0f);
  EXPECT_NEAR(Record().AirDragFront, drag + 0.01f, 1e-6f);
  // Drag is shown in hundredths, so a step of 0.01 in the record raises the text by one.
  EXPECT_EQ(page->rows[B::DragFront].text->text, tuning_format::General(std::round(drag * 100.0f) + 1.0f));
  EXPECT_NEAR(Record().AirDownforceRear, stock.AirDownforceRear - 0.01f, 1e-6f);
  EXPECT_FLOAT_EQ(garage->ShownVehicle()->GetSettings().AirDragFront, drag) << "the car keeps its drag";
  // Weight is applied at once and takes the whole record along, including the drag that was
  // waiting.
  page->Step(B::Weight, 1.0f);
  EXPECT_NEAR(garage->ShownVehicle()->GetSettings().AirDragFront, drag + 0.01f, 1e-6f) << "the next apply takes it";
}

// The marker's place is worked out twice, by the page and by the lambdas here, from the same
// camera and picture size. The page must be shown first, because its camera is off while it is
// hidden.
TEST_F(BodyPage, TheMarkerFollowsTheCentreOfMassOnTheSideViewWhileThePageIsShown) {
  using B = SettingUIBody;
  SettingUIBody* page = Body(screen);
  EXPECT_FALSE(page->IsShowing());
  EXPECT_FALSE(page->coMCamera->IsEnabled()) << "the side view draws only on its page";
  screen->OnBodyButton();
  Run(0.3f);
  EXPECT_TRUE(page->IsShowing());
  EXPECT_TRUE(page->coMCamera->IsEnabled());
  GVehicle* car = garage->ShownVehicle();
  const mq::Transform& t = car->GetTransform();
  // Gives the horizontal place in the picture of a point along the car. The viewport runs from 0
  // to 1, while the picture is measured from its centre: 0.5 becomes 0 and 1 becomes half the
  // width.
  auto pictureX = [&](float z) {
    const mq::Vec3 v = page->coMCamera->WorldToViewportPoint(t.TransformPoint(mq::Vec3(0.0f, 0.3f, z)));
    return v.x * page->comScreenWidth - page->comScreenWidth / 2.0f;
  };
  // The nose points to the right of the picture, and both axles are in it.
  EXPECT_GT(pictureX(FrontZ()), pictureX(RearZ()));
  EXPECT_LT(pictureX(FrontZ()), page->comScreenWidth / 2.0f);
  EXPECT_GT(pictureX(RearZ()), -page->comScreenWidth / 2.0f);
  // Both lambdas read the current state on every call, so they can be used again after each
  // change.
  auto marker = [&] { return page->coMImage->AnchoredPosition(); };
  auto expected = [&] {
    const mq::Vec3 v = page->coMCamera->WorldToViewportPoint(t.TransformPoint(car->vPVehicleController->centerOfMass));
    return mq::Vec2(v.x * page->comScreenWidth - page->comScreenWidth / 2.0f, v.y * page->comScreenHeight - page->comScreenHeight / 2.0f);
  };
  EXPECT_NEAR(marker().x, expected().x, 0.5f);
  EXPECT_NEAR(marker().y, expected().y, 0.5f);
  // All the way to the rear axle, then higher.
  page->rows[B::CoMZ].slider->SetValue(100.0f);
  // A rear share of 100 % is the rear axle itself, so the marker must stand where that axle is
  // drawn. No frame ran since the slider moved, so the edit itself places the marker.
  EXPECT_NEAR(marker().x, pictureX(RearZ()), 0.5f);
  const float low = marker().y;
  page->rows[B::CoMY].slider->SetValue(page->rows[B::CoMY].slider->Value() + 200.0f);
  // Only the direction and a clear minimum are checked, since how far the marker rises depends on
  // the camera's scale.
  EXPECT_GT(marker().y, low + 10.0f);
  // Every frame: the centre of mass moved behind the page's back is found again.
  car->vPVehicleController->centerOfMass.z = FrontZ();
  // The controller was changed directly, with no call to the page, so only the page's own frame
  // update can bring the marker to the front axle.
  Run(0.05f);
  EXPECT_NEAR(marker().x, pictureX(FrontZ()), 0.5f);
  screen->OnEngineButton();
  // Again no frame has run: leaving the page hides it and stops its camera within the button's
  // call.
  EXPECT_FALSE(page->IsShowing());
  EXPECT_FALSE(page->coMCamera->IsEnabled());
}

// ---------------------------------------------------------------------------------------------
// Paint

struct PaintCase {
  const char* name;
  SettingUIPaint::RowId row;
  float slider;      // after loading the record below
  const char* text;  // the row's text after loading
  // A row that loads at its slider's maximum is stepped down instead, and this holds the lower
  // value.
  float stepped;     // the record field after one step up
};
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }
class PaintRow : public TuningScreen, public ::testing::WithParamInterface<PaintCase> {};

// The paint counterpart of TireField, with the same NAN for a row it does not know. The
// WheelMetallic row edits WheelGloss, so the row's name and the field's name differ here.
float PaintField(const GVehicleSetting& s, SettingUIPaint::RowId row) {
  using P = SettingUIPaint;
  switch (row) {
    case P::BodyR: return s.BodyColor.r;
    case P::BodyG: return s.BodyColor.g;
    case P::BodyB: return s.BodyColor.b;
    case P::BodyMetallic: return s.BodyMaterialMetallic;
    case P::BodySmoothness: return s.BodyMaterialSmoothness;
    case P::WheelR: return s.WheelColor.r;
    case P::WheelG: return s.WheelColor.g;
    case P::WheelB: return s.WheelColor.b;
    case P::WheelMetallic: return s.WheelGloss;
    default: return NAN;
  }
}

// Colour rows scale the record's 0 to 1 to 0 to 255 on the slider, finish rows to 0 to 100. A step
// is one slider unit, so 1/255 or 0.01 in the record.
TEST_P(PaintRow, LoadsConvertsStepsAndRepaintsTheCarAtOnce) {
  const PaintCase c = GetParam();
  GVehicleSetting& s = Record();
  // The alpha of 0.5 has no row of its own. A page that rebuilt the whole colour with full alpha
  // would be caught by the check at the end.
  s.BodyColor = mq::Color(0.0f, 0.0f, 165.0f / 255.0f, 0.5f);
  s.BodyMaterialMetallic = 0.35f;
  s.BodyMaterialSmoothness = 0.9f;
  s.WheelColor = mq::Color(1.0f, 200.0f / 255.0f, 0.0f, 1.0f);
  s.WheelGloss = 0.4f;
  SettingUIPaint* page = Paint(screen);
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(page->rows[c.row].slider->Value(), c.slider);
  EXPECT_EQ(page->rows[c.row].text->text, c.text);
  // rim_red loads at 255, the top of its slider, where a step up would change nothing; it goes
  // down to 254 instead.
  page->Step(c.row, c.slider >= page->rows[c.row].slider->MaxValue() ? -1.0f : 1.0f);
  EXPECT_NEAR(PaintField(Record(), c.row), c.stepped, 1e-5f);
  EXPECT_NEAR(PaintField(garage->ShownVehicle()->GetSettings(), c.row), c.stepped, 1e-5f) << "applied at once";
  EXPECT_FLOAT_EQ(Record().BodyColor.a, 0.5f) << "alpha untouched";
  EXPECT_FLOAT_EQ(Record().WheelColor.a, 1.0f) << "alpha untouched";
}
using P = SettingUIPaint;
// Examples of both scales: 165/255 loads as 165 and steps to 166/255, and a finish of 0.35 loads
// as 35 and steps to 0.36.
INSTANTIATE_TEST_SUITE_P(Rows, PaintRow,
                         ::testing::Values(PaintCase{"body_red", P::BodyR, 0.0f, "0", 1.0f / 255.0f},
                                           PaintCase{"body_green", P::BodyG, 0.0f, "0", 1.0f / 255.0f},
                                           PaintCase{"body_blue", P::BodyB, 165.0f, "165", 166.0f / 255.0f},
                                           PaintCase{"body_metallic", P::BodyMetallic, 35.0f, "35", 0.36f},
                                           PaintCase{"body_smoothness", P::BodySmoothness, 90.0f, "90", 0.91f},
                                           PaintCase{"rim_red", P::WheelR, 255.0f, "255", 254.0f / 255.0f},
                                           PaintCase{"rim_green", P::WheelG, 200.0f, "200", 201.0f / 255.0f},
                                           PaintCase{"rim_blue", P::WheelB, 0.0f, "0", 1.0f / 255.0f},
                                           PaintCase{"rim_gloss", P::WheelMetallic, 40.0f, "40", 0.41f}),
                         [](const auto& info) { return std::string(info.param.name); });

// One edit has to reach both the shown car and the swatch on the page. The second half checks that
// the explanation panel keeps its state across page changes.
TEST_F(TuningScreen, PaintRepaintsTheShownBodyAndRimsAndLeavesTheExplanationToItsButtons) {
  SettingUIPaint* page = Paint(screen);
  GVehicle* car = garage->ShownVehicle();
  page->rows[P::BodyG].slider->SetValue(51.0f);
  // 51 of 255 is 0.2.
  EXPECT_NEAR(car->BodyColor().g, 0.2f, 1e-6f);
  EXPECT_NEAR(page->bodyColorSwatch->color.g, 0.2f, 1e-6f);
  page->rows[P::WheelB].slider->SetValue(255.0f);
  EXPECT_FLOAT_EQ(car->WheelColor().b, 1.0f);
  EXPECT_FLOAT_EQ(page->wheelColorSwatch->color.b, 1.0f);
  // A component between two of the slider's steps keeps its own value.
  Record().WheelColor.r = 0.5f;
  page->Initialize(*garage);
  // 0.5 is 127.5 on the slider. Writing back a whole step would leave about 0.498 or 0.502 in the
  // record.
  EXPECT_FLOAT_EQ(Record().WheelColor.r, 0.5f);
  // Showing and hiding the page leave the explanation panel as it is.
  screen->OnPaintButton();
  Run(0.3f);
  page->ShowExplain();
  Run(0.3f);
  // The panel must be fully visible before the pages are switched, or finding it unchanged
  // afterwards would say nothing.
  ASSERT_FLOAT_EQ(page->explainCanvasGroup->alpha, 1.0f);
  screen->OnBodyButton();
  screen->OnPaintButton();
  Run(0.3f);
  EXPECT_FLOAT_EQ(page->explainCanvasGroup->alpha, 1.0f);
  page->HideExplain();
  Run(0.3f);
  // Only now, after its own hide call and time for the change to finish, is the panel gone.
  EXPECT_FLOAT_EQ(page->explainCanvasGroup->alpha, 0.0f);
}

}  // namespace
}  // namespace mirquenta
