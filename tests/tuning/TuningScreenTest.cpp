// The tuning screen on a car in garage mode, driven through its controls: the frame (pages,
// steering preview, slot name, reset, storing on the way back), the engine, drivetrain,
// suspension and brake pages with their conversions, formats, clamps and interactable rules, and
// the summary sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "TuningScreenFixture.h"
#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "audio/TovikAudioMixer.h"
#include "audio/UISound.h"
#include "platform/tween/Tween.h"
#include "common/Const.h"
#include "menus/OkCancelPopup.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PrefsStore.h"
#include "storage/PlayerPrefsEx.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIAllList.h"
#include "tuning/SettingUIBrake.h"
#include "tuning/SettingUIBuild.h"
#include "tuning/SettingUIDrivetrain.h"
#include "tuning/SettingUIEngine.h"
#include "tuning/SettingUISuspension.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningSlotGarage.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GWheelTemplates.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {
namespace {

// The four helpers look the page up anew on each call, so they still work after InitializeUI has
// taken the pages again. The cast gives null for a page of another type and the tests use the
// result unchecked, so call a helper only while the layout holds that page.
SettingUIDrivetrain* Drivetrain(SettingUI* s) { return dynamic_cast<SettingUIDrivetrain*>(s->Page(SettingUIContent::Drivetrain)); }
SettingUISuspension* Suspension(SettingUI* s) { return dynamic_cast<SettingUISuspension*>(s->Page(SettingUIContent::Suspension)); }
SettingUIBrake* Brake(SettingUI* s) { return dynamic_cast<SettingUIBrake*>(s->Page(SettingUIContent::Brake)); }
SettingUIEngine* EnginePage(SettingUI* s) { return dynamic_cast<SettingUIEngine*>(s->Page(SettingUIContent::Engine)); }

// ---------------------------------------------------------------------------------------------
// The frame

TEST_F(TuningScreen, OpensOnTheEnginePageAndSwitchesOnlyToAnotherPage) {
  EXPECT_EQ(screen->current, SettingUIContent::Engine);
  EXPECT_GT(EnginePage(screen)->canvasGroup->alpha, 0.0f);
  screen->OnSuspensionButton();
  // The alphas below are compared with their end values, so the change of page must be finished
  // within these 0.3 s.
  Run(0.3f);
  EXPECT_EQ(screen->current, SettingUIContent::Suspension);
  EXPECT_FLOAT_EQ(Suspension(screen)->canvasGroup->alpha, 1.0f);
  EXPECT_FLOAT_EQ(EnginePage(screen)->canvasGroup->alpha, 0.0f);
  EXPECT_FLOAT_EQ(Suspension(screen)->scrollRect->VerticalNormalizedPosition(), 1.0f);
  // The visible page's button again changes nothing.
  screen->OnSuspensionButton();
  Run(0.3f);
  EXPECT_EQ(screen->current, SettingUIContent::Suspension);
  EXPECT_FLOAT_EQ(Suspension(screen)->canvasGroup->alpha, 1.0f);
  // A page the layout does not hold leaves the visible one.
  auto& pages = screen->rawContents;
  // remove_if only moves the kept refs forward; erase then drops the tail. This shortens the
  // layout's list, and InitializeUI has to follow before the screen works from the shorter one.
  pages.erase(std::remove_if(pages.begin(), pages.end(),
                             [](const mq::Ref<ISettingUIContent>& p) { return p->GetContent() == SettingUIContent::Wheel; }),
              pages.end());
  screen->InitializeUI();  // takes the layout's pages afresh, on the engine page
  Run(0.1f);
  // InitializeUI ends on the engine page, so the test moves off it first. Otherwise a SetContent
  // that fell back to the engine page would look the same as one that refused and stayed put.
  screen->OnSuspensionButton();
  EXPECT_FALSE(screen->SetContent(SettingUIContent::Wheel));
  EXPECT_EQ(screen->current, SettingUIContent::Suspension);
  // Closing goes back to the engine page, and so does the next opening.
  screen->ShowGarageUI();
  EXPECT_EQ(screen->current, SettingUIContent::Engine);
}

TEST_F(TuningScreen, LoadingIsSilentAndTheChangeSoundReturnsAfterwards) {
  // The fixture has already opened the screen once, so its mute must run out first. Without the
  // baseline of 0 the -80 after the next Open would prove nothing, hence the ASSERT.
  Run(2.0f);
  ASSERT_FLOAT_EQ(mixer->Get(Const::Audio::ExposedParams::ChangeSEVol), 0.0f);
  screen->Open();
  EXPECT_FLOAT_EQ(mixer->Get(Const::Audio::ExposedParams::ChangeSEVol), -80.0f);
  Run(0.1f);
  EXPECT_FLOAT_EQ(mixer->Get(Const::Audio::ExposedParams::ChangeSEVol), -80.0f) << "while the pages fill";
  Run(2.0f);
  EXPECT_FLOAT_EQ(mixer->Get(Const::Audio::ExposedParams::ChangeSEVol), 0.0f);
}

TEST_F(TuningScreen, OpeningCentresTheSteeringPreview) {
  // The slider counts in hundredths of the car's input: 40 on the slider is 0.4 in externalSteer,
  // and the text shows the slider's own number.
  screen->steeringSlider->SetValue(40.0f);
  GVehicle* car = garage->ShownVehicle();
  EXPECT_FLOAT_EQ(car->vPStandardInput->externalSteer, 0.4f);
  EXPECT_EQ(screen->steeringText->text, "40");
  screen->Open();
  Run(0.1f);
  // Slider and car are checked separately, because centring only the slider would leave the car
  // holding 0.4 under a control that reads 0.
  EXPECT_FLOAT_EQ(screen->steeringSlider->Value(), 0.0f);
  EXPECT_FLOAT_EQ(car->vPStandardInput->externalSteer, 0.0f);
}

TEST_F(TuningScreen, EditsReachTheStoreOnlyOnTheWayBackUnderTheSlotKey) {
  Open(GVehicleName::tgt86, 2);
  // The key is the model's settings key with the slot number appended as text, so slot 2 ends in
  // "2". Changing this form would cut players off from records they have already stored.
  const std::string key = GVehicleContext::GetSettingPrefsKey(GVehicleName::tgt86) + "2";
  EXPECT_EQ(screen->SlotKey(), key);
  screen->settingNameInputField->SetText("grip");
  EXPECT_EQ(Record().SettingName, "grip");
  EXPECT_EQ(screen->settingNameText->text, "grip");
  Brake(screen)->sliders[SettingUIBrake::BrakeTorque]->SetValue(250.0f);
  // Both edits are in the record by now, but storage has nothing under the key. That relies on
  // each test starting in a fresh data directory.
  EXPECT_FALSE(PlayerPrefsEx::GetString(key).has_value());
  screen->ShowGarageUI();
  const GVehicleSetting stored = PlayerPrefsEx::GetObject(key, GVehicleSetting{});
  EXPECT_EQ(stored.SettingName, "grip");
  // The torque slider holds a tenth of the stored value, so 250 set above comes back as 2500.
  EXPECT_FLOAT_EQ(stored.BrakeTorque, 2500.0f);
  // A later session of the garage reads the same slot back.
  Open(GVehicleName::tgt86, 2);
  EXPECT_EQ(Record().SettingName, "grip");
  EXPECT_FLOAT_EQ(Record().BrakeTorque, 2500.0f);
  EXPECT_EQ(screen->settingNameInputField->GetText(), "grip");
  // Going back stores the record even when nothing changed.
  mq::Prefs::DeleteKey(key);
  // The key was deleted just before and no edit was made since the reopening, so a value found
  // afterwards can only come from this call.
  screen->ShowGarageUI();
  EXPECT_TRUE(PlayerPrefsEx::GetString(key).has_value());
}

TEST_F(TuningScreen, ResetAsksFirstAndThenRestoresTheWholeStockRecord) {
  // A copy, not a reference, so edits to the live record cannot alter what it is compared with.
  // The fixture's car has to be the tgt86, since the reset restores the stock record of the car on
  // show.
  const GVehicleSetting stock = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  screen->settingNameInputField->SetText("mine");
  Brake(screen)->sliders[SettingUIBrake::BrakeTorque]->SetValue(300.0f);
  screen->ResetBtnAction();
  OkCancelPopup::Instance()->CancelButtonAction();
  // The record is checked after a few frames instead of at once, so a reset that arrived late
  // after Cancel would fail the test as well.
  Run(0.1f);
  EXPECT_EQ(Record().SettingName, "mine");
  screen->ResetBtnAction();
  OkCancelPopup::Instance()->OkButtonAction();
  Run(0.1f);
  EXPECT_EQ(Record(), stock);
  // Comparing records alone would miss controls left on the old values. The name field and the
  // brake text show that the screen was filled again from the restored record.
  EXPECT_EQ(screen->settingNameInputField->GetText(), "stock");
  EXPECT_EQ(Brake(screen)->brakeTorqueText->text, "2000");
  EXPECT_EQ(PlayerPrefsEx::GetObject(screen->SlotKey(), GVehicleSetting{}), stock) << "stored at once";
}

// Every model's stock record goes through every page unchanged: the sliders' ranges hold it.
TEST_F(TuningScreen, EveryStockRecordLoadsWithoutBeingClamped) {
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList()) {
    Open(data.GVehicleName, 1);
    const GVehicleSetting stock = *GVehicleSettingPreset::Get(data.GVehicleName);
    // Bound after Open, so it refers to the record as it stands once the pages have loaded this
    // model. Nothing is edited in the loop, so a difference from stock comes from loading.
    const GVehicleSetting& r = Record();
    EXPECT_EQ(r.GearLength, stock.GearLength) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.clutchMaxTorqueTransfer, stock.clutchMaxTorqueTransfer) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.GearChangeTime, stock.GearChangeTime, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.MaxSteeringAngle, stock.MaxSteeringAngle) << ToString(data.GVehicleName);
    // The record holds a position along the car, while the slider holds a distance from the rear
    // axle in millimetres. The way there and back costs a subtraction and a scaling, so one
    // millimetre of difference is allowed.
    EXPECT_NEAR(r.AckermanLocalPosZ, stock.AckermanLocalPosZ, 1e-3f) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.SuspensionSpringRateFront, stock.SuspensionSpringRateFront) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.SuspensionSpringRateRear, stock.SuspensionSpringRateRear) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.DampingRatioFront, stock.DampingRatioFront, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.SuspensionDistanceRear, stock.SuspensionDistanceRear, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.HeightOffsetFront, stock.HeightOffsetFront, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.AntiRollBarFront, stock.AntiRollBarFront) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.AntiRollBarRear, stock.AntiRollBarRear) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.ToeAngleRear, stock.ToeAngleRear, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.CamberFront, stock.CamberFront, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.OffsetRear, stock.OffsetRear, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.BrakeTorque, stock.BrakeTorque) << ToString(data.GVehicleName);
    EXPECT_NEAR(r.BrakeBias, stock.BrakeBias, 1e-6f) << ToString(data.GVehicleName);
    EXPECT_FLOAT_EQ(r.HandBrakeTorque, stock.HandBrakeTorque) << ToString(data.GVehicleName);
    EXPECT_EQ(r.DifferentialInitial, stock.DifferentialInitial) << ToString(data.GVehicleName);
    EXPECT_EQ(r.DifferentialAcceleration, stock.DifferentialAcceleration) << ToString(data.GVehicleName);
    EXPECT_EQ(r.DifferentialDeceleration, stock.DifferentialDeceleration) << ToString(data.GVehicleName);
  }
}

// ---------------------------------------------------------------------------------------------
// Engine

TEST_F(TuningScreen, EngineListRunsFromWeakestToStrongestAndASwapWaitsForTheNextApply) {
  SettingUIEngine* page = EnginePage(screen);
  const auto& list = page->gVehicleEngineList;
  ASSERT_EQ(list.size(), SettingUIEngine::GetAvailableEngineList().size());
  // Each engine is compared with the one before it, which is why the index starts at 1. Equal
  // power is allowed, so engines of the same strength may stand in either order.
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_LE(GVehicleEnginePreset::Instance()->GetEngineData(list[i - 1])->HorsePower,
              GVehicleEnginePreset::Instance()->GetEngineData(list[i])->HorsePower);
  const GVehicleEngine stockEngine = Record().GVehicleEngine;
  EXPECT_EQ(list[page->engineSwapDropdown->Value()], stockEngine);
  // Any index but the present one will do, so that SetValue is a real change: 1 when the dropdown
  // stands on 0, otherwise 0. The list needs at least two engines for this.
  const int other = page->engineSwapDropdown->Value() == 0 ? 1 : 0;
  page->engineSwapDropdown->SetValue(other);
  EXPECT_EQ(Record().GVehicleEngine, list[other]);
  EXPECT_EQ(page->engineCurveImage->sprite.name,
            GVehicleEnginePreset::Instance()->GetEngineData(list[other])->EngineCurveSprite);
  EXPECT_TRUE(page->engineCurveImage->sprite.texture) << "the curve is drawn";
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleEngine, stockEngine) << "the car keeps its engine";
  screen->ShowGarageUI();
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleEngine, list[other]) << "closing applies it";
}

// ---------------------------------------------------------------------------------------------
// Drivetrain

TEST_F(TuningScreen, DrivetrainSlidersConvertAndTheGearboxDropdownsStore) {
  SettingUIDrivetrain* page = Drivetrain(screen);
  // The values are written straight into the record, so Initialize has to follow to bring the
  // controls up to date. Fixed numbers also keep the test independent of the car's stock values.
  Record().IsAutoShift = true;
  Record().GearChangeTime = 0.15f;
  Record().clutchMaxTorqueTransfer = 400.0f;
  page->Initialize(*garage);
  EXPECT_EQ(page->transmissionDropdown->Value(), 0);
  page->transmissionDropdown->SetValue(1);
  EXPECT_FALSE(Record().IsAutoShift);
  auto& shift = page->rows[SettingUIDrivetrain::ShiftTime];
  // One slider unit is 10 ms: 0.15 s stands at 15 and reads "150". A step up gives 16, which is
  // stored as 0.16 s and reads "160".
  EXPECT_FLOAT_EQ(shift.slider->Value(), 15.0f);
  EXPECT_EQ(shift.text->text, "150");
  page->Step(SettingUIDrivetrain::ShiftTime, 1.0f);
  EXPECT_NEAR(Record().GearChangeTime, 0.16f, 1e-6f);
  EXPECT_EQ(shift.text->text, "160");
  auto& clutch = page->rows[SettingUIDrivetrain::Clutch];
  // One unit is 10 of torque, so 400 stands at 40, and a step down to 39 stores 390.
  EXPECT_FLOAT_EQ(clutch.slider->Value(), 40.0f);
  EXPECT_EQ(clutch.text->text, "400");
  page->Step(SettingUIDrivetrain::Clutch, -1.0f);
  EXPECT_FLOAT_EQ(Record().clutchMaxTorqueTransfer, 390.0f);
  page->driveDropdown->SetValue(2);
  EXPECT_EQ(Record().GVehicleDrive, GVehicleDrive::FWD);
  // The whole record is copied so that the comparison also catches a write to some field other
  // than the drive layout.
  const GVehicleSetting before = Record();
  page->OnChangedDriveDropdown(7);
  EXPECT_EQ(Record(), before) << "an index outside the layouts changes nothing";
  // The record says FWD by now while the car still has FR, so drivetrain edits stay in the record
  // while the screen is open.
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GVehicleDrive, GVehicleDrive::FR) << "not applied to the car";
}

// One typed text, the ratio it must leave in the record and the text the field must then show. The
// cases pin the range at 0.1 to 10: "12" becomes 10 and "0.05" becomes 0.1.
struct RatioCase {
  const char* typed;
  float stored;
  const char* shown;
};
// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RatioCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const RatioCase& c, std::ostream* os) { *os << "typed " << c.typed; }
class TypedRatio : public TuningScreen, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(TypedRatio, IsClampedAndShownWithThreeDecimals) {
  SettingUIDrivetrain* page = Drivetrain(screen);
  const RatioCase c = GetParam();
  // The first gear and the final drive share one handler but end in different record fields, so
  // both ways through it are checked.
  for (int field : {0, SettingUIDrivetrain::kFinal}) {
    // The text is put in without raising the change callback, so the handler runs once, through
    // the direct call that follows.
    page->gearInputFields[field]->SetTextWithoutNotify(c.typed);
    page->OnChangedGearInputField(field, c.typed);
    EXPECT_FLOAT_EQ(field == 0 ? Record().Gear1st : Record().DifferentialGearRatio, c.stored) << c.typed;
    EXPECT_EQ(page->gearInputFields[field]->GetText(), c.shown) << c.typed;
  }
}
// "-2" belongs here and not with the refused texts of the next test: it is a finite number, so it
// is clamped up to 0.1.
INSTANTIATE_TEST_SUITE_P(Cases, TypedRatio,
                         ::testing::Values(RatioCase{"12", 10.0f, "10.000"}, RatioCase{"0.05", 0.1f, "0.100"},
                                           RatioCase{"3.84", 3.84f, "3.840"}, RatioCase{"-2", 0.1f, "0.100"}),
                         [](const auto& info) {
                           // googletest accepts only letters, digits and underscores in a case
                           // name, and names must be unique. "0.05" becomes typed_0_05 and "-2"
                           // becomes typed__2.
                           std::string name = std::string("typed_") + info.param.typed;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(TuningScreen, ATypedRatioThatIsNotAFiniteNumberChangesNothing) {
  SettingUIDrivetrain* page = Drivetrain(screen);
  const float stored = Record().Gear2nd;
  // "abc" is no number at all, "nan" and "inf" are ones that C parsing accepts though they are not
  // finite, and "1e999" is well formed but too large for a float or a double. Checking only
  // whether parsing succeeded would let some of them through.
  for (const char* bad : {"abc", "nan", "inf", "1e999", ""}) {
    page->gearInputFields[1]->SetTextWithoutNotify(bad);
    page->OnChangedGearInputField(1, bad);
    EXPECT_FLOAT_EQ(Record().Gear2nd, stored) << bad;
    // The rejected text must not stay in the field: it goes back to the stored ratio, in the three
    // decimals used for accepted input.
    EXPECT_EQ(page->gearInputFields[1]->GetText(), tuning_format::Fixed(stored, 3)) << bad;
    EXPECT_GT(page->gearMarks[1]->color.a, 0.5f) << "the field is marked";
  }
  Run(1.2f);
  EXPECT_FLOAT_EQ(page->gearMarks[1]->color.a, 0.0f) << "only for a moment";
}

TEST_F(TuningScreen, GearCountShowsTheGearsInUseAndANewGearDrivesTheRatioItShows) {
  SettingUIDrivetrain* page = Drivetrain(screen);
  Record().GearLength = 5;
  Record().Gear6th = 0.0f;
  page->Initialize(*garage);
  // Gears count from 1 and the fields from 0, so gear 6 is field 5.
  auto field = [&](int gear) { return page->gearInputFields[gear - 1].Get(); };
  for (int gear = 6; gear <= 8; ++gear) {
    EXPECT_EQ(field(gear)->GetText(), "0") << gear;
    EXPECT_FALSE(field(gear)->Interactable()) << gear;
  }
  EXPECT_TRUE(field(5)->Interactable());
  // The dropdown's index is the gear count less 4: index 1 is 5 gears, 2 is 6 and 3 is 7.
  page->gearLengthDropdown->SetValue(2);  // 6 gears
  EXPECT_EQ(Record().GearLength, 6);
  EXPECT_TRUE(field(6)->Interactable());
  // The sixth ratio was 0, so switching the gear on raises it to 0.1, the lowest ratio that can be
  // typed. It must go into the record too, or the field would show a ratio the car does not use.
  EXPECT_EQ(field(6)->GetText(), "0.100");
  EXPECT_FLOAT_EQ(Record().Gear6th, 0.1f) << "the record drives the ratio the field shows";
  EXPECT_FALSE(field(7)->Interactable());
  page->gearLengthDropdown->SetValue(1);  // back to 5
  EXPECT_EQ(field(6)->GetText(), "0");
  EXPECT_FLOAT_EQ(Record().Gear6th, 0.1f) << "kept";
  // A gear that already has a ratio shows it again.
  Record().Gear7th = 0.7f;
  field(7)->SetTextWithoutNotify("0.700");
  page->gearLengthDropdown->SetValue(3);  // 7 gears
  EXPECT_EQ(field(7)->GetText(), "0.700");
  EXPECT_FLOAT_EQ(Record().Gear7th, 0.7f);
  // An index outside the list only sets the count.
  page->OnChangedGearLengthDropdown(9);
  // The same offset applies without a limit: 9 + 4 = 13.
  EXPECT_EQ(Record().GearLength, 13);
}

TEST_F(TuningScreen, LimitedSlipControlsTakeInputOnlyForTheClutchPack) {
  SettingUIDrivetrain* page = Drivetrain(screen);
  Record().DifferentialAcceleration = 40;
  // Index 2 is the clutch pack, the one type for which the limited-slip rows take input. The
  // dropdown's index is also the numeric value of GDifferential, so the order of the two must stay
  // in step.
  page->diffrentialDropdown->SetValue(2);
  EXPECT_TRUE(page->LimitedSlipInteractable());
  for (auto row : {SettingUIDrivetrain::DiffInitial, SettingUIDrivetrain::DiffPower, SettingUIDrivetrain::DiffCoast}) {
    EXPECT_TRUE(page->rows[row].plusBtn->GetComponent<mq::Button>()->Interactable());
    EXPECT_TRUE(page->rows[row].minusBtn->GetComponent<mq::Button>()->Interactable());
  }
  page->rows[SettingUIDrivetrain::DiffPower].slider->SetValue(55.0f);
  EXPECT_EQ(Record().DifferentialAcceleration, 55);
  EXPECT_EQ(page->rows[SettingUIDrivetrain::DiffPower].text->text, "55");
  // Slider, plus and minus are checked one by one, since each has its own interactable state and a
  // button left on could still change a value that has no effect.
  for (int locked : {0, 1}) {
    page->diffrentialDropdown->SetValue(locked);
    EXPECT_EQ(static_cast<int>(Record().GDifferential), locked);
    EXPECT_FALSE(page->LimitedSlipInteractable());
    for (auto row : {SettingUIDrivetrain::DiffInitial, SettingUIDrivetrain::DiffPower, SettingUIDrivetrain::DiffCoast}) {
      EXPECT_FALSE(page->rows[row].slider->Interactable());
      EXPECT_FALSE(page->rows[row].plusBtn->GetComponent<mq::Button>()->Interactable());
      EXPECT_FALSE(page->rows[row].minusBtn->GetComponent<mq::Button>()->Interactable());
    }
    EXPECT_EQ(Record().DifferentialAcceleration, 55) << "kept in the record";
  }
  // A fractional position is truncated and snaps back.
  page->OnSlider(SettingUIDrivetrain::DiffCoast, 33.9f);
  // The fraction is cut off, not rounded: 33.9 gives 33 and not 34. The slider is moved to 33 as
  // well, so that the knob and the integer in the record agree.
  EXPECT_EQ(Record().DifferentialDeceleration, 33);
  EXPECT_FLOAT_EQ(page->rows[SettingUIDrivetrain::DiffCoast].slider->Value(), 33.0f);
}

// ---------------------------------------------------------------------------------------------
// Suspension

struct SliderCase {
  SettingUISuspension::RowId row;
  float slider;      // the slider's value after loading the record
  const char* text;  // the row's text
  float stepped;     // the record field after one step up
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
};
void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }
class SuspensionRow : public TuningScreen, public ::testing::WithParamInterface<SliderCase> {};

// Reads the record field behind a row, so that one check serves both the record and the car's
// settings. It knows just the rows listed in the Rows cases; a new case needs a line here too.
float Field(const GVehicleSetting& s, SettingUISuspension::RowId row) {
  using R = SettingUISuspension;
  switch (row) {
    case R::SpringFront: return s.SuspensionSpringRateFront;
    case R::DamperRear: return s.DampingRatioRear;
    case R::DistanceFront: return s.SuspensionDistanceFront;
    case R::HeightRear: return s.HeightOffsetRear;
    case R::AntiRollRear: return s.AntiRollBarRear;
    case R::ToeFront: return s.ToeAngleFront;
    case R::CamberRear: return s.CamberRear;
    case R::OffsetFront: return s.OffsetFront;
    // NAN is not near anything, so a row without a case above fails the test instead of passing by
    // accident.
    default: return NAN;
  }
}

TEST_P(SuspensionRow, LoadsConvertsAndStepsOneUnit) {
  const SliderCase c = GetParam();
  GVehicleSetting& s = Record();
  // All eight fields are set whichever row is under test, and before Initialize, which loads the
  // sliders from them.
  s.SuspensionSpringRateFront = 45000.0f;
  s.DampingRatioRear = 0.3f;
  s.SuspensionDistanceFront = 0.123f;
  s.HeightOffsetRear = 0.02f;
  s.AntiRollBarRear = 5000.0f;
  s.ToeAngleFront = 0.1f;
  s.CamberRear = -1.5f;
  s.OffsetFront = 0.015f;
  SettingUISuspension* page = Suspension(screen);
  page->Initialize(*garage);
  EXPECT_FLOAT_EQ(page->rows[c.row].slider->Value(), c.slider);
  EXPECT_EQ(page->rows[c.row].text->text, c.text);
  page->Step(c.row, 1.0f);
  // For the spring rate this tolerance asks for an exact match, as floats near 45100 lie about
  // 0.004 apart.
  EXPECT_NEAR(Field(Record(), c.row), c.stepped, 1e-5f);
  // Applied to the car at once.
  EXPECT_NEAR(Field(garage->ShownVehicle()->GetSettings(), c.row), c.stepped, 1e-5f);
}
using R = SettingUISuspension;
// The scales differ by row: camber counts in tenths, so -1.5 stands at -15 and a step up gives
// -14, stored as -1.4. Toe counts in hundredths, travel in millimetres, and the anti-roll bar one
// to one.
INSTANTIATE_TEST_SUITE_P(Rows, SuspensionRow,
                         ::testing::Values(SliderCase{R::SpringFront, 450.0f, "45000", 45100.0f, "spring"},
                                           SliderCase{R::DamperRear, 30.0f, "30", 0.31f, "damping"},
                                           SliderCase{R::DistanceFront, 123.0f, "123", 0.124f, "travel"},
                                           SliderCase{R::HeightRear, 20.0f, "20", 0.021f, "height"},
                                           SliderCase{R::AntiRollRear, 5000.0f, "5000", 5001.0f, "antiroll"},
                                           SliderCase{R::ToeFront, 10.0f, "0.10", 0.11f, "toe"},
                                           SliderCase{R::CamberRear, -15.0f, "-1.5", -1.4f, "camber"},
                                           SliderCase{R::OffsetFront, 15.0f, "15", 0.016f, "offset"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TuningScreen, AckermannBoundsFollowTheWheelbaseAndTurningItOffMovesThePointToTheRearAxle) {
  SettingUISuspension* page = Suspension(screen);
  const auto& wheels = garage->ShownVehicle()->VPWheelColliders();
  // Wheel 0 is taken as a front wheel and wheel 2 as a rear one, so the order of the colliders
  // matters here.
  const float rearZ = static_cast<float>(wheels[2].localPosition.z);
  const float wheelbase = std::abs(rearZ - static_cast<float>(wheels[0].localPosition.z));
  mq::Slider* slider = page->rows[R::Ackerman].slider.Get();
  // The point may lie up to 65 % of the wheelbase to either side of the rear axle, in millimetres.
  // A wheelbase of 2.5 m would give bounds of -1625 and 1625.
  EXPECT_NEAR(slider->MaxValue(), wheelbase * 1000.0f * 0.65f, 0.5f);
  EXPECT_NEAR(slider->MinValue(), -wheelbase * 1000.0f * 0.65f, 0.5f);
  page->ackermanToggle->SetIsOn(true);
  slider->SetValue(400.0f);
  // A positive slider value lies behind the rear axle, so it is subtracted: 400 mm puts the point
  // at rearZ - 0.4.
  EXPECT_NEAR(Record().AckermanLocalPosZ, rearZ - 0.4f, 1e-4f);
  EXPECT_EQ(screen->settingUIAllList->Text("ackermanText"), "400");
  // The marker stands 400 mm behind the rear axle in the top view.
  const float vy = R::kRearAxleView - (R::kFrontAxleView - R::kRearAxleView) * 0.4f / wheelbase;
  // The view positions are fractions of a picture 512 units high, and the anchor is at its middle,
  // hence the 256 taken off. The two axle constants span one wheelbase, which turns 0.4 m into a
  // share of that span.
  EXPECT_NEAR(page->ackermanImage->AnchoredPosition().y, vy * 512.0f - 256.0f, 0.5f);
  page->ackermanToggle->SetIsOn(false);
  EXPECT_FALSE(Record().UseAckerman);
  EXPECT_FLOAT_EQ(slider->Value(), 0.0f);
  // The record gets the rear axle's own position, not 0, because the field is a coordinate on the
  // car while the slider is a distance from that axle.
  EXPECT_NEAR(Record().AckermanLocalPosZ, rearZ, 1e-5f);
  EXPECT_FALSE(slider->Interactable());
  EXPECT_FALSE(page->ackermanPlusBtn->GetComponent<mq::Button>()->Interactable());
  EXPECT_FALSE(page->ackermanMinusBtn->GetComponent<mq::Button>()->Interactable());
  EXPECT_NEAR(page->ackermanImage->AnchoredPosition().y, R::kRearAxleView * 512.0f - 256.0f, 0.5f);
}

TEST_F(TuningScreen, ReadoutsShowDashesUntilTheirRefreshEnds) {
  SettingUISuspension* page = Suspension(screen);
  // Lets the refresh started by opening the screen finish, or its dashes would still be there when
  // the damper step is checked.
  Run(2.5f);
  page->Step(R::DamperFront, 1.0f);
  EXPECT_NE(page->bumpFrontText->text, "---") << "damping leaves the travel readouts";
  page->Step(R::DistanceFront, 1.0f);
  EXPECT_EQ(page->bumpFrontText->text, "---");
  // 1.9 s and then 0.3 s more lie on either side of a two-second refresh: still dashes at the
  // first check, numbers at the second. The rear readout is checked although the front was
  // changed, since they are blanked together.
  Run(1.9f);
  EXPECT_EQ(page->reboundRearText->text, "---");
  Run(0.3f);
  const float travel = Record().SuspensionDistanceFront * 1000.0f;
  // std::stof throws on "---", so a refresh that has not ended fails the test here too.
  const float bump = std::stof(page->bumpFrontText->text), rebound = std::stof(page->reboundFrontText->text);
  // Bump and rebound share out the whole travel between them; the 1 mm leaves room for rounding in
  // the two texts.
  EXPECT_NEAR(bump + rebound, travel, 1.0f);
  // Steering: dashes for a second, then the angles.
  screen->steeringSlider->SetValue(100.0f);
  EXPECT_EQ(page->flDegreeText->text, "---");
  Run(0.9f);
  EXPECT_EQ(page->frDegreeText->text, "---");
  Run(0.3f);
  EXPECT_NE(page->flDegreeText->text, "---");
  EXPECT_GT(std::abs(std::stof(page->flDegreeText->text)), 1.0f) << "the wheels turned";
}

TEST(SuspensionAngles, AreFoldedIntoAHalfTurnEitherWay) {
  // The result lies above -180 and up to 180 inclusive: 350 loses a full turn and becomes -10, and
  // -180 is given as 180 so that a half turn has one form. NAN becomes 0, which keeps it out of
  // the readouts.
  EXPECT_FLOAT_EQ(R::FoldDegrees(350.0f), -10.0f);
  EXPECT_FLOAT_EQ(R::FoldDegrees(180.0f), 180.0f);
  EXPECT_FLOAT_EQ(R::FoldDegrees(-180.0f), 180.0f);
  EXPECT_FLOAT_EQ(R::FoldDegrees(12.5f), 12.5f);
  EXPECT_FLOAT_EQ(R::FoldDegrees(NAN), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Brake and summary

TEST_F(TuningScreen, BrakeBalanceIsTheRearShareAndNothingReachesTheCar) {
  SettingUIBrake* page = Brake(screen);
  Record().BrakeBias = 0.7f;
  Record().BrakeTorque = 2000.0f;
  page->Initialize(*garage);
  // The record stores the front share and the slider shows the rear one: 0.7 gives (1 - 0.7) * 100
  // = 30. So a step down raises the front to 71, and two steps up from there bring it to 69,
  // stored as 0.69.
  EXPECT_FLOAT_EQ(page->sliders[SettingUIBrake::BrakeBias]->Value(), 30.0f);
  EXPECT_EQ(page->brakeBiasFrontText->text, "70");
  EXPECT_EQ(page->brakeBiasRearText->text, "30");
  page->Step(SettingUIBrake::BrakeBias, -1.0f);
  EXPECT_EQ(page->brakeBiasFrontText->text, "71");
  page->Step(SettingUIBrake::BrakeBias, 2.0f);
  EXPECT_EQ(page->brakeBiasFrontText->text, "69");
  EXPECT_EQ(page->brakeBiasRearText->text, "31");
  EXPECT_NEAR(Record().BrakeBias, 0.69f, 1e-6f);
  EXPECT_FLOAT_EQ(page->sliders[SettingUIBrake::BrakeTorque]->Value(), 200.0f);
  page->Step(SettingUIBrake::BrakeTorque, 1.0f);
  EXPECT_FLOAT_EQ(Record().BrakeTorque, 2010.0f);
  // The record is at 2010 and the car still at 2000. Brake edits wait, unlike the suspension rows,
  // which reach the car at each step.
  EXPECT_FLOAT_EQ(garage->ShownVehicle()->GetSettings().BrakeTorque, 2000.0f);
}

TEST_F(TuningScreen, SummaryShowsTheRecordAsThePagesDo) {
  Open(GVehicleName::mfd, 1);
  // Set before ShowAllList, so that the sheet is filled from the changed record.
  Record().ToeAngleFront = 0.1f;
  screen->ShowAllList();
  SettingUIAllList* list = screen->settingUIAllList.Get();
  EXPECT_EQ(list->Text("transmissionText"), "AT");
  EXPECT_EQ(list->Text("driveText"), "FR");
  EXPECT_EQ(list->Text("diffTypeText"), "Open");
  // The sheet writes a ratio of zero with three decimals, whereas the drivetrain page shows a bare
  // "0" for a gear not in use.
  EXPECT_EQ(list->Text("gear8thText"), "0.000");
  EXPECT_EQ(list->Text("brakeBalanceFrontText"), "70");
  EXPECT_EQ(list->Text("brakeBalanceRearText"), "30");
  EXPECT_EQ(list->Text("tireCompoundFrontText"), "Normal Soft");
  // The sheet shows one decimal here, where the suspension page writes the same toe as "0.10".
  EXPECT_EQ(list->Text("toeFrontText"), "0.1");
  EXPECT_EQ(list->Text("vehicleNameText"), GVehicleContext::GetShowName(GVehicleName::mfd));
  EXPECT_EQ(list->Text("settingNameText"), "stock");
}

}  // namespace
}  // namespace mirquenta
