// The assist page (ABS and TCS levels and switches) and the wheel page (the rim list) on a
// showroom car in a stand-alone slot garage.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "TuningScreenFixture.h"
#include "audio/UISound.h"
#include "common/TovikColor.h"
#include "storage/PlayerPrefsEx.h"
#include "tuning/SettingUIAssist.h"
#include "tuning/SettingUIScrollButton.h"
#include "tuning/SettingUIWheel.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

// Works the two pages through their sliders, toggles and list nodes, then compares what the
// widgets show with the garage's record and with the settings of the car on show. Assist changes
// go into the record and wait there for an apply, while a tapped rim reaches the record and the
// car together. Tests that write the record directly have to call Reload before the widgets
// follow. The scroll button's band is tested apart from the screen, on a bare object with its own
// engine.
class AssistWheelPages : public TuningScreen {
 protected:
  SettingUIAssist* Assist() { return PageOf<SettingUIAssist>(screen, SettingUIContent::Assist); }
  SettingUIWheel* Wheel() { return PageOf<SettingUIWheel>(screen, SettingUIContent::Wheel); }
  // Loads the garage's record into the pages again, as opening the screen does.
  void Reload() {
    screen->InitializeUI();
    Run(0.06f);
  }
};

// ---------------------------------------------------------------------------------------------
// Assist

TEST_F(AssistWheelPages, TheStockRecordLoadsAtItsLevelsAndTheLevelsConvertIntoTheRecordOnly) {
  // The two aids convert in opposite directions. The ABS offset is (10 - level) / 10, so level 8
  // gives 0.2 and level 3 gives 0.7; the TCS ratio is level / 10, so level 5 gives 0.5 and level 7
  // gives 0.7.
  SettingUIAssist* page = Assist();
  ASSERT_NE(page, nullptr);
  const GVehicleSetting stock = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  ASSERT_TRUE(stock.IsABS);
  EXPECT_EQ(page->absSlider->Value(), 8.0f);
  EXPECT_EQ(page->absText->text, "8");
  EXPECT_EQ(page->tcsSlider->Value(), 5.0f);
  EXPECT_EQ(page->tcsText->text, "5");
  EXPECT_EQ(page->absToggle->IsOn(), stock.IsABS);
  EXPECT_EQ(page->tcsToggle->IsOn(), stock.IsTCS);
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, 0.2f);
  EXPECT_FLOAT_EQ(Record().TCSRatio, 0.5f);

  // Setting the slider is enough: its change handler writes both the record and the text beside
  // it.
  page->absSlider->SetValue(3.0f);
  page->tcsSlider->SetValue(7.0f);
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, 0.7f);
  EXPECT_FLOAT_EQ(Record().TCSRatio, 0.7f);
  EXPECT_EQ(page->absText->text, "3");
  EXPECT_EQ(page->tcsText->text, "7");
  // Steps are one level, within 1 to 10.
  page->ABSMinusBtn();
  // One step down from level 3 is level 2, and (10 - 2) / 10 = 0.8: a lower ABS level means a
  // larger offset.
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, 0.8f);
  // Five steps up from 7 would reach 12; the slider stops at 10, which is ratio 1.0.
  for (int i = 0; i < 5; ++i) page->TCSPlusBtn();
  EXPECT_EQ(page->tcsSlider->Value(), 10.0f);
  EXPECT_FLOAT_EQ(Record().TCSRatio, 1.0f);
  // Clamped to level 1 before it is converted, so the record gets 0.9 and not the 1.4 that -4
  // would give.
  page->absSlider->SetValue(-4.0f);
  EXPECT_EQ(page->absSlider->Value(), 1.0f);
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, 0.9f);
  // Nothing reaches the car before the next apply.
  EXPECT_FLOAT_EQ(garage->ShownVehicle()->GetSettings().ABSSlipOffset, 0.2f);
  EXPECT_FLOAT_EQ(garage->ShownVehicle()->GetSettings().TCSRatio, 0.5f);
}

TEST_F(AssistWheelPages, SwitchingAnAidOffDropsItToLevelOneAndLocksItUntilItIsBackOn) {
  SettingUIAssist* page = Assist();
  // The toggle has to start on, or switching it off would be no change and its handler would not
  // run.
  ASSERT_TRUE(page->absToggle->IsOn());
  // Any level but 1 would do. It makes the drop visible and shows later that switching back on
  // does not bring level 6 back.
  page->absSlider->SetValue(6.0f);
  page->absToggle->SetIsOn(false);
  EXPECT_FALSE(Record().IsABS);
  EXPECT_EQ(page->absSlider->Value(), 1.0f);
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, 0.9f);
  EXPECT_FALSE(page->absSlider->IsInteractable());
  EXPECT_FALSE(page->absPlusBtn->IsInteractable());
  EXPECT_FALSE(page->absMinusBtn->IsInteractable());
  // Each aid locks its own row only.
  EXPECT_TRUE(page->tcsSlider->IsInteractable());

  page->absToggle->SetIsOn(true);
  EXPECT_TRUE(Record().IsABS);
  EXPECT_EQ(page->absSlider->Value(), 1.0f);  // not the level it had before
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, 0.9f);
  EXPECT_TRUE(page->absSlider->IsInteractable());
  EXPECT_TRUE(page->absPlusBtn->IsInteractable());
  EXPECT_TRUE(page->absMinusBtn->IsInteractable());

  page->tcsToggle->SetIsOn(false);
  EXPECT_FALSE(Record().IsTCS);
  // Level 1 is the low end of the ratio, 0.1, where for ABS it is the high end of the offset, 0.9.
  EXPECT_FLOAT_EQ(Record().TCSRatio, 0.1f);
  EXPECT_FALSE(page->tcsMinusBtn->IsInteractable());
}

// A toggle runs its handler only when its state changes, so what a load does to a record whose
// aid is off depends on what the toggle showed before.
TEST_F(AssistWheelPages, LoadingAnAidThatIsOffMovesItsLevelOnlyWhenTheSwitchChanges) {
  SettingUIAssist* page = Assist();
  // The first load below counts on the switch going from on to off.
  ASSERT_TRUE(page->tcsToggle->IsOn());
  Record().IsTCS = false;
  Record().TCSRatio = 0.5f;
  // The load turns the toggle off, so its handler runs, drops the level to 1 and overwrites the
  // 0.5 just written with 0.1.
  Reload();
  EXPECT_FALSE(page->tcsToggle->IsOn());
  EXPECT_EQ(page->tcsSlider->Value(), 1.0f);
  EXPECT_FLOAT_EQ(Record().TCSRatio, 0.1f);
  EXPECT_FALSE(page->tcsSlider->IsInteractable());

  // Same record as before, but the toggle already shows off. No handler runs, so 0.5 survives and
  // is shown as level 5, and the row remains locked.
  Record().TCSRatio = 0.5f;
  Reload();
  EXPECT_FALSE(page->tcsToggle->IsOn());
  EXPECT_EQ(page->tcsSlider->Value(), 5.0f);
  EXPECT_FLOAT_EQ(Record().TCSRatio, 0.5f);
  EXPECT_FALSE(page->tcsSlider->IsInteractable());
}

// A model whose stock aids are off opens with its stock record untouched and its rows locked.
TEST_F(AssistWheelPages, AStockRecordWithTheAidsOffOpensUnchanged) {
  // Picked by its stock record and not by name, so the test holds for whichever model has ABS off,
  // and fails clearly if none has.
  const GVehicleData* drift = nullptr;
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
    if (!GVehicleSettingPreset::Get(data.GVehicleName)->IsABS) {
      drift = &data;
      break;
    }
  ASSERT_NE(drift, nullptr);
  Open(drift->GVehicleName, 1);
  const GVehicleSetting stock = *GVehicleSettingPreset::Get(drift->GVehicleName);
  EXPECT_FALSE(Assist()->absToggle->IsOn());
  EXPECT_FALSE(Assist()->absSlider->IsInteractable());
  // Had a toggle handler run while opening, level 1's values, 0.9 and 0.1, would have replaced the
  // stock ones.
  EXPECT_FLOAT_EQ(Record().ABSSlipOffset, stock.ABSSlipOffset);
  EXPECT_FLOAT_EQ(Record().TCSRatio, stock.TCSRatio);
  // ABSLevel converts the other way, from a stored offset to the level the slider shows, as 0.2 to
  // 8.
  EXPECT_EQ(Assist()->absSlider->Value(), SettingUIAssist::ABSLevel(stock.ABSSlipOffset));
}

// ---------------------------------------------------------------------------------------------
// Wheel

TEST_F(AssistWheelPages, TheRimListHoldsEachStockRimOnceInRimOrderHoweverOftenItLoads) {
  // A set drops the rims that several models share and sorts the rest by number, which is the
  // content and order the list is expected to have.
  std::set<int> stockRims;
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
    stockRims.insert(static_cast<int>(GVehicleSettingPreset::Get(data.GVehicleName)->GWheelName));
  const std::vector<GWheelName> offered = SettingUIWheel::OfferedWheels();
  ASSERT_EQ(offered.size(), stockRims.size());
  // Safe only after the size check above, since this form of std::equal reads as many elements
  // from the second range as the first one holds.
  EXPECT_TRUE(std::equal(offered.begin(), offered.end(), stockRims.begin(),
                         [](GWheelName a, int b) { return static_cast<int>(a) == b; }));

  // Run before and after a reload, so nodes added on top of the old ones would show as a wrong
  // count. The nodes are asked for anew on each run. A failed assertion leaves only the lambda,
  // not the test.
  auto check = [&] {
    const std::vector<SettingUIWheelNode*> nodes = Wheel()->Nodes();
    ASSERT_EQ(nodes.size(), offered.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i]->gWheelName, offered[i]);
      const GWheelData data = GWheelTemplates::Instance()->GetWheelData(offered[i]);
      EXPECT_EQ(nodes[i]->nameText->text, data.Name);
      EXPECT_NE(nodes[i]->wheelImage->texture, nullptr);
    }
  };
  check();
  Reload();
  Run(0.04f);
  check();
}

TEST_F(AssistWheelPages, TappingARimFitsItToTheCarAtOnceAndPlaysTheChangeSound) {
  Run(1.5f);  // the change sound is silent while the screen loads
  const GWheelName stockRim = Record().GWheelName;
  SettingUIWheelNode* other = nullptr;
  // No break, so this ends up with the last node whose rim is not the fitted one.
  for (SettingUIWheelNode* node : Wheel()->Nodes())
    if (node->gWheelName != stockRim) other = node;
  ASSERT_NE(other, nullptr);
  UISound* sound = UISound::Instance();
  ASSERT_TRUE(sound && sound->changeAudioSource.Get());
  // Sounds may be playing already, so only the difference is checked.
  const int before = sound->changeAudioSource->Voice().ActiveOneShots();

  // No time is run between the tap and the checks, so whatever they find was done inside the click
  // itself.
  other->OnClickAction();
  EXPECT_EQ(Record().GWheelName, other->gWheelName);
  // Unlike the assist levels, a rim does not wait for the next apply.
  EXPECT_EQ(garage->ShownVehicle()->GetSettings().GWheelName, other->gWheelName);
  EXPECT_EQ(sound->changeAudioSource->Voice().ActiveOneShots(), before + 1);
  // Nothing is stored until the way back.
  EXPECT_EQ(PlayerPrefsEx::HasKey(garage->SlotKey(1)), false);
}

// The car's own record follows a rim fitted on its own (the garage's rim list does that).
TEST_F(AssistWheelPages, FittingARimOnItsOwnWritesItIntoTheCarsRecord) {
  GVehicle* car = garage->ShownVehicle();
  // Takes whichever of the two rims is not fitted, so the call always makes a real change.
  const GWheelName other = Record().GWheelName == GWheelName::Car_Wheel_1 ? GWheelName::Car_Wheel_2 : GWheelName::Car_Wheel_1;
  car->SetGWheel(other, false);
  EXPECT_EQ(car->GetSettings().GWheelName, other);
  // Fitting the rim must leave the rest of the car's settings alone; one suspension value stands
  // for them.
  EXPECT_EQ(car->GetSettings().SuspensionSpringRateFront, Record().SuspensionSpringRateFront);
}

// ---------------------------------------------------------------------------------------------
// Scroll buttons

struct BandCase {
  const char* name;
  bool ableBefore;
  float posY;
  bool ableAfter;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class ScrollButtonBand : public ::testing::TestWithParam<BandCase> {};

// The button is first put into a known state, then given a position. Despite its name,
// SetColorByPosY decides the enabled state as well as the colours, and both are checked.
TEST_P(ScrollButtonBand, IsEnabledOnlyStrictlyInsideItsBand) {
  const BandCase c = GetParam();
  mq::Engine engine;
  mq::GameObject* object = mq::GameObject::Create("ScrollButton");
  auto* button = object->AddComponent<mq::Button>();
  auto* scroll = object->AddComponent<SettingUIScrollButton>();
  scroll->button = button;
  scroll->MinPosY = 100.0f;
  scroll->MaxPosY = 300.0f;
  scroll->Initialize(c.ableBefore);
  scroll->SetColorByPosY(c.posY);
  EXPECT_EQ(scroll->IsAble(), c.ableAfter);
  // The colours have to match the state even where it did not change, as in the cases that stay
  // enabled or disabled.
  const mq::ColorBlock expected = c.ableAfter ? TovikColor::AbleBtnColorBlock() : TovikColor::DisableBtnColorBlock();
  EXPECT_TRUE(button->Colors() == expected);
}

// With a band of 100 to 300, the bounds themselves count as outside: 150 and 200 enable, while
// 100, 300, -5 and 301 do not.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollButtonBand,
                         ::testing::Values(BandCase{"InsideEnables", false, 200.0f, true},
                                           BandCase{"InsideKeepsEnabled", true, 150.0f, true},
                                           BandCase{"OnTheLowerBoundIsOutside", true, 100.0f, false},
                                           BandCase{"OnTheUpperBoundIsOutside", true, 300.0f, false},
                                           BandCase{"BelowDisables", true, -5.0f, false},
                                           BandCase{"AboveStaysDisabled", false, 301.0f, false}),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST_F(AssistWheelPages, TheRimListsArrowsScrollItAndShowWhichWayItCanGo) {
  screen->OnWheelButton();
  Run(0.4f);
  SettingUIWheel* page = Wheel();
  mq::ScrollRect* list = page->scrollRect.Get();
  ASSERT_TRUE(list && page->scrollUpButton.Get() && page->scrollDownButton.Get());
  // The position runs from 1 at the top to 0 at the bottom, so a freshly opened list can only go
  // down.
  EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 1.0f);
  EXPECT_FALSE(page->scrollUpButton->IsAble());
  EXPECT_TRUE(page->scrollDownButton->IsAble());

  // One click moves the list off the top without reaching the bottom, so both arrows are enabled.
  page->scrollDownButton->button->onClick.Invoke();
  Run(0.1f);
  EXPECT_LT(list->VerticalNormalizedPosition(), 1.0f);
  EXPECT_TRUE(page->scrollUpButton->IsAble());
  EXPECT_TRUE(page->scrollDownButton->IsAble());

  // More clicks than the list needs: the position has to stop at exactly 0 and not run past it,
  // and then only the up arrow is left enabled.
  for (int i = 0; i < 20; ++i) page->scrollDownButton->button->onClick.Invoke();
  Run(0.1f);
  EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 0.0f);
  EXPECT_TRUE(page->scrollUpButton->IsAble());
  EXPECT_FALSE(page->scrollDownButton->IsAble());
}

}  // namespace
}  // namespace mirquenta
