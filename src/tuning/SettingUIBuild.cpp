/*
 * Creates the object tree of the tuning screen and connects its controls to the code that handles
 * them. BuildSettingUI is the entry: it makes the root and the card, then the page objects, the
 * summary sheet, the contents of the pages and the page buttons. The local builders fill a page
 * with controls, store those the page needs in its fields and attach listeners that pass edits to
 * the page's handlers. Listeners outlive the build, so they hold a Ref, checked at each call, and
 * copies of ids or indices. The result starts hidden, with the engine page selected.
 */
#include "tuning/SettingUIBuild.h"

#include <string>

#include "common/TovikColor.h"
#include "common/UiBuild.h"
#include "menus/UiStyle.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"
#include "tuning/PerformanceCardBuild.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIAllList.h"
#include "tuning/SettingUIAssist.h"
#include "tuning/SettingUIBody.h"
#include "tuning/SettingUIBrake.h"
#include "tuning/SettingUIBuildParts.h"
#include "tuning/SettingUIDrivetrain.h"
#include "tuning/SettingUIEngine.h"
#include "tuning/SettingUIPaint.h"
#include "tuning/SettingUISuspension.h"
#include "tuning/SettingUITire.h"
#include "tuning/SettingUIWheel.h"

namespace mirquenta {
namespace {

namespace style = ui_style;
using namespace ui_build;
using style::ButtonKind;
using style::Sound;

constexpr int kSortOrder = 45;  // over the garage screen, under the popups
using namespace tuning_build;

// ---------------------------------------------------------------------------------------------
void BuildEngine(mq::GameObject* card, SettingUIEngine* page) {
  // Page supplies the scroll list and takes the help text. Everything below goes into the list's
  // content object, so the order of the calls gives the order of the rows.
  PageParts parts = Page(card, page, "Engine",
                         "Engine swap: fit the stock engine of any car. The list runs from the weakest to the "
                         "strongest engine.\n\nThe picture shows the chosen engine's torque and power over its rpm "
                         "range.\n\nThe car takes the new engine when you leave the tuning screen.");
  mq::GameObject* content = parts.list.content;
  Heading(content, "ENGINE SWAP");
  // The row starts with an empty option list, unlike the dropdowns of the drivetrain page, whose
  // options are fixed here.
  page->engineSwapDropdown = DropdownRow(content, "EngineSwap", "Engine", {});
  mq::Ref<SettingUIEngine> ref(page);
  // The chosen index is dropped and the handler gets no argument, so the dropdown stored in the
  // page is its source for the choice.
  page->engineSwapDropdown->onValueChanged.AddListener([ref](int) {
    if (SettingUIEngine* p = ref.Get()) p->OnChangedEngineSwapDropdown();
  });
  // The engine dropdown gets its own size and place, set after DropdownRow has laid out the row,
  // so that these values replace the row's defaults.
  if (auto* rect = page->engineSwapDropdown->GetGameObject().GetComponent<mq::RectTransform>()) {
    rect->sizeDelta = mq::Vec2(520.0f, 80.0f);
    rect->SetAnchoredPosition(mq::Vec2(-290.0f, 0.0f));
  }
  Heading(content, "TORQUE AND POWER");
  // The row is 520 high, from -260 to 260 about its centre. The picture, 430 high and centred at
  // 30, covers -185 to 245; the text, 60 high at -222, covers -252 to -192. A taller picture would
  // run into the text unless the row grows with it.
  mq::GameObject* row = Row(content, "EngineCurve", 520.0f);
  mq::Image* curve = Panel(Element("EngineCurveImage", row, mq::Vec2(860.0f, 430.0f), mq::Vec2(0.0f, 30.0f)), style::Ink());
  // The picture only displays, so it must not catch the pointer when the user drags across it.
  curve->raycastTarget = false;
  page->engineCurveImage = curve;
  page->engineSpecText = style::Body(row, "Spec", "", mq::Vec2(kRowWidth - 60.0f, 60.0f), mq::Vec2(0.0f, -222.0f),
                                     mq::Vec2(0.5f), style::SmallSize);
  page->engineSpecText->color = style::Muted();
}

// Needs the summary sheet to exist already: its pointer is stored in the page before the controls
// are made.
void BuildSuspension(mq::GameObject* card, SettingUISuspension* page, SettingUIAllList* list) {
  PageParts parts = Page(card, page, "Suspension",
                         "Steering: the lock angle, and Ackermann geometry, which turns the inner front wheel more "
                         "than the outer one about a reference point along the car.\n\n"
                         "Springs carry the car, damping calms its bouncing, travel is how far each wheel moves. "
                         "A positive height offset lowers the car. Stiffer anti-roll bars keep the body flatter in "
                         "corners: stiffer at the rear turns the car in more. Toe and camber set the wheels' angles, "
                         "offset widens the track.\n\nEvery change is shown on the car at once.");
  page->settingUIAllList = list;
  mq::GameObject* content = parts.list.content;
  using R = SettingUISuspension;
  // Makes one slider row and files its slider and value text under the row's id. The outer lambda
  // may capture by reference since it runs only during this call; the inner one is kept by the
  // slider, so it owns a Ref to the page and a copy of the id. A reference to either would dangle
  // once the builder returns.
  auto add = [&](R::RowId id, const std::string& name, const std::string& label) {
    style::SliderRow row = SliderIn(content, name, label, [ref = mq::Ref<R>(page), id](float v) {
      if (R* p = ref.Get()) p->OnSlider(id, v);
    });
    page->rows[id] = {row.slider, row.valueText};
    return row;
  };
  Heading(content, "STEERING");
  add(R::SteerAngle, "SteerAngle", "Max steering angle (°)");
  {
    // A display row without a slider. The two value texts are kept by the page, and the dashes
    // stand until it writes angles into them.
    mq::GameObject* row = Row(content, "WheelAngles", 90.0f);
    LeftLabel(row, "Front wheel angles (°)", mq::Vec2(420.0f, 60.0f), mq::Vec2(30.0f, 0.0f), style::SmallSize, style::Muted());
    LeftLabel(row, "Left", mq::Vec2(100.0f, 60.0f), mq::Vec2(470.0f, 0.0f), style::SmallSize, style::Muted());
    page->flDegreeText = LeftLabel(row, "---", mq::Vec2(140.0f, 60.0f), mq::Vec2(560.0f, 0.0f));
    LeftLabel(row, "Right", mq::Vec2(100.0f, 60.0f), mq::Vec2(700.0f, 0.0f), style::SmallSize, style::Muted());
    page->frDegreeText = LeftLabel(row, "---", mq::Vec2(140.0f, 60.0f), mq::Vec2(800.0f, 0.0f));
  }
  mq::Toggle* toggle = style::Switch(content, "AckermanToggle", "Ackermann steering", mq::Vec2(0.0f), kRowWidth);
  page->ackermanToggle = toggle;
  toggle->onValueChanged.AddListener([ref = mq::Ref<R>(page)](bool on) {
    if (R* p = ref.Get()) p->AckermanToggle(on);
  });
  // This row's result is kept, unlike those of the other add calls, because the page also needs
  // the minus and plus buttons of the Ackermann slider.
  style::SliderRow ack = add(R::Ackerman, "Ackerman", "Ackermann point behind the rear axle (mm)");
  page->ackermanMinusBtn = ack.minusButton;
  page->ackermanPlusBtn = ack.plusButton;
  {
    // The top view: the car nose up, the axles at 20 % and 80 % of the height, the marker.
    mq::GameObject* row = Row(content, "AckermanView", page->ackermanScreenHeight + 40.0f);
    // The view takes its size from the page's own fields. The marker is placed in the same
    // picture, so the drawing and the page must go on using the same width and height.
    mq::GameObject* view = Element("TopView", row, mq::Vec2(page->ackermanScreenWidth, page->ackermanScreenHeight), mq::Vec2(0.0f));
    Panel(view, style::Night(), 12.0f)->raycastTarget = false;
    const float h = page->ackermanScreenHeight;
    Panel(Element("Body", view, mq::Vec2(190.0f, h * 0.86f), mq::Vec2(0.0f)), style::Quiet(), 60.0f)->raycastTarget = false;
    for (float vy : {R::kRearAxleView, R::kFrontAxleView}) {
      // Turns a share of the height, counted from the bottom, into an offset from the centre. With
      // a height of 400, the shares 0.2 and 0.8 give -120 and 120. The rear axle is the lower one
      // because the nose points up.
      const float y = vy * h - h / 2;
      Panel(Element("Axle", view, mq::Vec2(250.0f, 6.0f), mq::Vec2(0.0f, y)), style::Muted())->raycastTarget = false;
      for (float x : {-135.0f, 135.0f})
        Panel(Element("Wheel", view, mq::Vec2(40.0f, 84.0f), mq::Vec2(x, y)), style::Ink(), 8.0f)->raycastTarget = false;
    }
    style::Body(view, "Front", "FRONT", mq::Vec2(200.0f, 40.0f), mq::Vec2(0.0f, h / 2 - 24.0f), mq::Vec2(0.5f),
                style::SmallSize * 0.8f)->color = style::Muted();
    // The marker is created after the car's parts, so it is drawn over them. It starts at the
    // centre of the view, which is just a starting place until the page moves it.
    mq::GameObject* marker = Element("Marker", view, mq::Vec2(36.0f), mq::Vec2(0.0f));
    Panel(marker, style::Hot(), 18.0f)->raycastTarget = false;
    // The line is a child of the marker and follows it. At 300 wide it reaches 150 to each side,
    // almost to the wheels' outer edges at 155, so its height can be compared with the axles.
    Panel(Element("Line", marker, mq::Vec2(300.0f, 3.0f), mq::Vec2(0.0f)), style::Hot())->raycastTarget = false;
    // The page keeps the marker's own transform, not the line's, so that moving it moves both
    // parts.
    page->ackermanImage = marker->GetComponent<mq::RectTransform>();
    LeftLabel(row, "Top view", mq::Vec2(220.0f, 50.0f), mq::Vec2(30.0f, h / 2 - 10.0f), style::SmallSize, style::Muted());
  }
  Heading(content, "SPRINGS AND DAMPING");
  add(R::SpringFront, "SpringFront", "Spring rate front (N/m)");
  add(R::SpringRear, "SpringRear", "Spring rate rear (N/m)");
  add(R::DamperFront, "DamperFront", "Damping front (% of critical)");
  add(R::DamperRear, "DamperRear", "Damping rear (% of critical)");
  Heading(content, "TRAVEL AND HEIGHT");
  add(R::DistanceFront, "DistanceFront", "Suspension travel front (mm)");
  add(R::DistanceRear, "DistanceRear", "Suspension travel rear (mm)");
  {
    // Bump and rebound are shown as results and can't be edited here. The two lines share one row,
    // 26 above and 28 below its centre, with the front values in the upper line.
    mq::GameObject* row = Row(content, "BumpRebound", 130.0f);
    LeftLabel(row, "Bump / rebound (mm)", mq::Vec2(420.0f, 60.0f), mq::Vec2(30.0f, 0.0f), style::SmallSize, style::Muted());
    LeftLabel(row, "Front", mq::Vec2(120.0f, 50.0f), mq::Vec2(450.0f, 26.0f), style::SmallSize, style::Muted());
    page->bumpFrontText = LeftLabel(row, "---", mq::Vec2(120.0f, 50.0f), mq::Vec2(560.0f, 26.0f));
    page->reboundFrontText = LeftLabel(row, "---", mq::Vec2(120.0f, 50.0f), mq::Vec2(700.0f, 26.0f));
    LeftLabel(row, "Rear", mq::Vec2(120.0f, 50.0f), mq::Vec2(450.0f, -28.0f), style::SmallSize, style::Muted());
    page->bumpRearText = LeftLabel(row, "---", mq::Vec2(120.0f, 50.0f), mq::Vec2(560.0f, -28.0f));
    page->reboundRearText = LeftLabel(row, "---", mq::Vec2(120.0f, 50.0f), mq::Vec2(700.0f, -28.0f));
  }
  add(R::HeightFront, "HeightFront", "Height offset front (mm)");
  add(R::HeightRear, "HeightRear", "Height offset rear (mm)");
  Heading(content, "ANTI-ROLL BARS");
  add(R::AntiRollFront, "AntiRollFront", "Anti-roll bar front");
  add(R::AntiRollRear, "AntiRollRear", "Anti-roll bar rear");
  Heading(content, "ALIGNMENT");
  add(R::ToeFront, "ToeFront", "Toe front (°)");
  add(R::ToeRear, "ToeRear", "Toe rear (°)");
  add(R::CamberFront, "CamberFront", "Camber front (°)");
  add(R::CamberRear, "CamberRear", "Camber rear (°)");
  add(R::OffsetFront, "OffsetFront", "Wheel offset front (mm)");
  add(R::OffsetRear, "OffsetRear", "Wheel offset rear (mm)");
  // Leaves some room under the last slider at the end of the scroll list.
  Spacer(content, 20.0f);
}

void BuildDrivetrain(mq::GameObject* card, SettingUIDrivetrain* page) {
  PageParts parts = Page(card, page, "Drivetrain",
                         "Transmission: automatic or manual with clutch. Drive: rear (FR), front (FF) or all four "
                         "wheels (FWD).\n\nRatios are typed; each is kept between 0.100 and 10.000. A longer final "
                         "drive (smaller number) gives a higher top speed and slower acceleration.\n\n"
                         "The limited-slip differential's preload, power and coast locking apply to the LSD only.\n\n"
                         "The car takes these changes when you leave the tuning screen.");
  mq::GameObject* content = parts.list.content;
  using D = SettingUIDrivetrain;
  mq::Ref<D> ref(page);
  Heading(content, "GEARBOX");
  // The handler receives the index of the option, so the order of this list is part of the
  // contract with the page: 0 is automatic and 1 is manual. Reordering the labels would change
  // what a choice means.
  page->transmissionDropdown = DropdownRow(content, "Transmission", "Transmission", {"Automatic (AT)", "Manual (MT)"});
  page->transmissionDropdown->onValueChanged.AddListener([ref](int v) {
    if (D* p = ref.Get()) p->OnChangedTransmissionDropdown(v);
  });
  // As above, the position counts and not the label: FR is 0, FF is 1 and FWD, which here means
  // all four wheels, is 2.
  page->driveDropdown = DropdownRow(content, "Drive", "Drive", {"FR", "FF", "FWD"});
  page->driveDropdown->onValueChanged.AddListener([ref](int v) {
    if (D* p = ref.Get()) p->OnChangedDriveDropdown(v);
  });
  // Works like the suspension page's helper, but also stores both step buttons. The row is filled
  // by position, so the order slider, text, plus, minus must match the page's row type.
  auto add = [&](D::RowId id, const std::string& name, const std::string& label) {
    style::SliderRow row = SliderIn(content, name, label, [ref, id](float v) {
      if (D* p = ref.Get()) p->OnSlider(id, v);
    });
    page->rows[id] = {row.slider, row.valueText, row.plusButton, row.minusButton};
  };
  add(D::Clutch, "ClutchMaxTorque", "Clutch max torque (N·m)");
  add(D::ShiftTime, "ShiftChangeTime", "Gear change time (ms)");
  // The handler gets the index and not the number of gears: choosing "6" passes 2, so the count is
  // the index plus 4.
  page->gearLengthDropdown = DropdownRow(content, "GearLength", "Forward gears", {"4", "5", "6", "7", "8"});
  page->gearLengthDropdown->onValueChanged.AddListener([ref](int v) {
    if (D* p = ref.Get()) p->OnChangedGearLengthDropdown(v);
  });
  Heading(content, "RATIOS");
  // The index in this array is also the field index the page works with: 0 to 7 are the forward
  // gears and 8 is the final drive.
  const char* names[9] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "Final"};
  // Five rows of two places hold nine fields. Row 2, side 1 is field 5, the 6th gear; row 4 holds
  // only the final drive, because field 9 ends the inner loop.
  for (int pair = 0; pair < 5; ++pair) {
    mq::GameObject* row = Row(content, "Ratios" + std::to_string(pair), 100.0f);
    for (int side = 0; side < 2; ++side) {
      const int field = pair * 2 + side;
      if (field > 8) break;
      // The left column starts at 30 and the right one 20 past the middle of the row. The input
      // field sits 320 further right than its label in both.
      const float x = side == 0 ? 30.0f : kRowWidth / 2 + 20.0f;
      LeftLabel(row, field == 8 ? "Final gear" : std::string(names[field]) + " gear", mq::Vec2(200.0f, 60.0f),
                mq::Vec2(x, 0.0f));
      FieldParts f = NumberField(row, std::string("Gear") + names[field], mq::Vec2(190.0f, 74.0f),
                                 mq::Vec2(x + 320.0f, 0.0f), mq::Vec2(0.0f, 0.5f), mq::InputContentType::DecimalNumber);
      page->gearInputFields[field] = f.field;
      page->gearMarks[field] = f.mark;
      // Uses the end of the edit and not each keystroke, since a half-typed ratio such as "0." is
      // not yet a value to judge. The field index is copied because the loop variable is gone by
      // the time the listener runs.
      f.field->onEndEdit.AddListener([ref, field](const std::string& text) {
        if (D* p = ref.Get()) p->OnChangedGearInputField(field, text);
      });
    }
  }
  Heading(content, "DIFFERENTIAL");
  // The index goes to the handler again: 0 is open, 1 is locked and 2 is the clutch-pack LSD, the
  // only type the three sliders below apply to.
  page->diffrentialDropdown = DropdownRow(content, "Differential", "Differential", {"Open", "Locked", "LSD (clutch pack)"});
  page->diffrentialDropdown->onValueChanged.AddListener([ref](int v) {
    if (D* p = ref.Get()) p->DiffrentialDropdown(v);
  });
  add(D::DiffInitial, "DiffInitial", "LSD initial torque (N·m)");
  add(D::DiffPower, "DiffPower", "LSD power lock (%)");
  add(D::DiffCoast, "DiffCoast", "LSD coast lock (%)");
  Spacer(content, 20.0f);
}

// Makes the three sliders and their texts for SettingUIBrake. Their ranges and values come later
// from its Initialize, which uses the stored sliders and calls the same handlers that are attached
// here.
void BuildBrake(mq::GameObject* card, SettingUIBrake* page) {
  PageParts parts = Page(card, page, "Brake",
                         "Brake torque: how hard the brakes can grip the discs.\n\nBalance: the share of braking on "
                         "the front and rear axles. More at the rear turns the car under braking, too much locks the "
                         "rear wheels.\n\nHandbrake torque acts on the rear wheels.\n\n"
                         "The car takes these changes when you leave the tuning screen.");
  mq::GameObject* content = parts.list.content;
  using B = SettingUIBrake;
  mq::Ref<B> ref(page);
  Heading(content, "BRAKES");
  style::SliderRow torque = SliderIn(content, "BrakeTorque", "Brake torque (N·m)", [ref](float v) {
    if (B* p = ref.Get()) p->BrakeTorqueSlider(v);
  });
  page->sliders[B::BrakeTorque] = torque.slider;
  page->brakeTorqueText = torque.valueText;
  style::SliderRow bias = SliderIn(content, "BrakeBias", "Balance", [ref](float v) {
    if (B* p = ref.Get()) p->BrakeBiasSlider(v);
  });
  page->sliders[B::BrakeBias] = bias.slider;
  // The slider holds the rear share; the row below it shows both shares.
  bias.valueText->GetRectTransform()->sizeDelta = mq::Vec2(300.0f, 60.0f);
  // The slider's own value text becomes a fixed caption and is not stored in the page.
  // BrakeBiasSlider writes the two shares into the row below instead.
  bias.valueText->text = "toward the rear";
  bias.valueText->fontSize = style::SmallSize;
  bias.valueText->color = style::Muted();
  {
    // Both numbers come from one slider: at 40 the front text reads 60 and the rear text 40. They
    // stay blank until the page is initialised.
    mq::GameObject* row = Row(content, "BrakeBiasShares", 90.0f);
    LeftLabel(row, "Front (%)", mq::Vec2(200.0f, 60.0f), mq::Vec2(30.0f, 0.0f), style::SmallSize, style::Muted());
    page->brakeBiasFrontText = LeftLabel(row, "", mq::Vec2(140.0f, 60.0f), mq::Vec2(190.0f, 0.0f));
    LeftLabel(row, "Rear (%)", mq::Vec2(200.0f, 60.0f), mq::Vec2(kRowWidth - 330.0f, 0.0f), style::SmallSize, style::Muted());
    page->brakeBiasRearText = LeftLabel(row, "", mq::Vec2(140.0f, 60.0f), mq::Vec2(kRowWidth - 170.0f, 0.0f));
  }
  Heading(content, "HANDBRAKE");
  style::SliderRow hand = SliderIn(content, "HandbrakeTorque", "Handbrake torque (N·m)", [ref](float v) {
    if (B* p = ref.Get()) p->HandbrakeTorqueSlider(v);
  });
  page->sliders[B::HandbrakeTorque] = hand.slider;
  page->handbrakeTorqueText = hand.valueText;
  Spacer(content, 20.0f);
}

// ---------------------------------------------------------------------------------------------
SettingUIAllList* BuildAllList(mq::GameObject* root) {
  // The summary is a child of the root, not of the card, so it can lie over the whole screen. Its
  // group starts at zero alpha, and the frame's close action calls Hide on the list.
  mq::GameObject* panel = Stretched("SettingUIAllList", root);
  auto* list = panel->AddComponent<SettingUIAllList>();
  list->canvasGroup = Group(panel, 0.0f);
  style::ScreenFrame frame = style::Screen(panel, "Settings summary", mq::Vec2(1300.0f, 1000.0f),
                                           Call<SettingUIAllList>(list, [](SettingUIAllList& l) { l.Hide(); }));
  style::ScrollList sheet = style::List(frame.card, "Sheet", mq::Vec2(1200.0f, 800.0f), mq::Vec2(0.0f, -50.0f), 6.0f);
  const float width = 1176.0f;
  // The rows come from the list's own table, so a new summary row is added there and not here. An
  // entry without a name is a heading: it gets a label but no value text, and so no place in the
  // map.
  for (const SettingUIAllList::Entry& entry : SettingUIAllList::RowNames()) {
    if (entry.name.empty()) {
      mq::GameObject* row = Element("Heading", sheet.content, mq::Vec2(width, 64.0f), mq::Vec2(0.0f));
      LeftLabel(row, entry.label, mq::Vec2(width - 40.0f, 56.0f), mq::Vec2(12.0f, -4.0f), style::SmallSize, style::Hot())
          ->fontStyle = mq::FontStyle::Bold;
      continue;
    }
    mq::GameObject* row = Element(entry.name, sheet.content, mq::Vec2(width, 60.0f), mq::Vec2(0.0f));
    Panel(row, style::Raised(), 10.0f)->raycastTarget = false;
    LeftLabel(row, entry.label, mq::Vec2(640.0f, 56.0f), mq::Vec2(24.0f, 0.0f), style::SmallSize, style::Muted());
    // Anchored to the row's right edge and inset by 24. In a row 1176 wide the value covers 672 to
    // 1152, just clear of the label, which ends at 664.
    mq::Text* value = Label(Element("Value", row, mq::Vec2(480.0f, 56.0f), mq::Vec2(-24.0f, 0.0f), mq::Vec2(1.0f, 0.5f)),
                            "-", style::SmallSize, style::Ink(), mq::TextAnchor::MiddleRight);
    // With the pivot on the right edge, the inset of -24 is measured from the text's right side.
    // With a centred pivot, half of the text would stick out past the row.
    value->GetRectTransform()->pivot = mq::Vec2(1.0f, 0.5f);
    value->fontStyle = mq::FontStyle::Bold;
    // Values are later found by name, so names must be unique: a second entry with the same name
    // would replace the first one's text, and the first row would keep its dash.
    list->texts[entry.name] = value;
  }
  return list;
}

}  // namespace

// Builds the whole screen under the given parent and returns its component, still invisible. The
// garage, its canvas group and the camera rig are only stored here. No page is initialised by this
// function, so a slider change during the build has no effect on the brake page, whose handlers
// return while they have no record.
SettingUI* BuildSettingUI(mq::Transform* parent, ITuningGarage* garage, mq::CanvasGroup* garageGroup,
                          mq::GameObject* cameraRig) {
  mq::GameObject* root = CanvasRoot("SettingUI", parent, kSortOrder);
  auto* ui = root->AddComponent<SettingUI>();
  ui->garageUI = garage;
  ui->garageUICanvasGroup = garageGroup;
  ui->garageVehicleCameraTransform = cameraRig;
  mq::CanvasGroup* group = root->GetComponent<mq::CanvasGroup>();
  // Uses the canvas group the root already has and adds one only if there is none, so the screen
  // is faded through a single group.
  if (!group) group = Group(root, 0.0f);
  group->alpha = 0.0f;
  ui->settingUICanvasGroup = group;

  // A bar across the top, as on the garage screen: it covers the menu's buttons, which would
  // otherwise show and take taps beside the panel.
  mq::GameObject* top = Element("TopBar", root, mq::Vec2(3000.0f, 118.0f), mq::Vec2(0.0f, -59.0f), mq::Vec2(0.5f, 1.0f));
  Panel(top, style::Night());
  Panel(Element("TopLine", top, mq::Vec2(3000.0f, 4.0f), mq::Vec2(0.0f, 2.0f), mq::Vec2(0.5f, 0.0f)), style::Accent())
      ->raycastTarget = false;

  // The panel on the left, leaving the car visible on the right.
  mq::GameObject* card = style::Card(root, "Card", mq::Vec2(kCardWidth, kCardHeight), mq::Vec2(30.0f + kCardWidth / 2, 0.0f),
                                     mq::Vec2(0.0f, 0.5f));
  style::Title(card, "Title", "Tuning", mq::Vec2(260.0f, 80.0f), mq::Vec2(160.0f, -70.0f), mq::Vec2(0.0f, 1.0f));
  Panel(Element("Underline", card, mq::Vec2(110.0f, 6.0f), mq::Vec2(95.0f, -120.0f), mq::Vec2(0.0f, 1.0f)), style::Hot(), 3.0f)
      ->raycastTarget = false;

  // The slot name: a field to type into, and a rename button that focuses it.
  FieldParts name = NumberField(card, "SettingNameInputField", mq::Vec2(300.0f, 76.0f), mq::Vec2(445.0f, -70.0f),
                                mq::Vec2(0.0f, 1.0f), mq::InputContentType::Standard);
  // Keeps the slot name to 24 characters, whether typed or pasted.
  name.field->characterLimit = 24;
  ui->settingNameInputField = name.field;
  // Runs on each change of the text and not just at the end of the edit. The text itself is not
  // passed on, as the screen keeps the field.
  name.field->onValueChanged.AddListener([ref = mq::Ref<SettingUI>(ui)](const std::string&) {
    if (SettingUI* u = ref.Get()) u->OnChangedSettingNameChar();
  });
  style::Button(card, "RenameButton", "Rename", mq::Vec2(140.0f, 76.0f), mq::Vec2(690.0f, -70.0f), ButtonKind::Ghost,
                Sound::Select, style::Bind(ui, &SettingUI::ChangeUserSettingNameBtn), mq::Vec2(0.0f, 1.0f));
  style::Button(card, "SummaryButton", "Summary", mq::Vec2(170.0f, 76.0f), mq::Vec2(-380.0f, -70.0f), ButtonKind::Secondary,
                Sound::Select, style::Bind(ui, &SettingUI::ShowAllList), mq::Vec2(1.0f, 1.0f));
  style::Button(card, "ResetButton", "Reset", mq::Vec2(140.0f, 76.0f), mq::Vec2(-190.0f, -70.0f), ButtonKind::Secondary,
                Sound::Select, style::Bind(ui, &SettingUI::ResetBtnAction), mq::Vec2(1.0f, 1.0f));
  style::IconButton(card, "BackButton", "Cross", 80.0f, mq::Vec2(-55.0f, -70.0f), ButtonKind::Primary, Sound::Cancel,
                    style::Bind(ui, &SettingUI::ShowGarageUI), 0.0f, mq::Vec2(1.0f, 1.0f));

  // The pages, in their content order, with their buttons down the left.
  auto* engine = PageObject<SettingUIEngine>(card, "SettingUIEngine");
  // These pages are created first as bare objects and filled further down by the local builders.
  // The other five pages are created and filled in one step by their own Build functions.
  auto* drivetrain = PageObject<SettingUIDrivetrain>(card, "SettingUIDrivetrain");
  auto* suspension = PageObject<SettingUISuspension>(card, "SettingUISuspension");
  auto* brake = PageObject<SettingUIBrake>(card, "SettingUIBrake");
  // Must come before the suspension and body pages are built, since both are handed this pointer.
  ui->settingUIAllList = BuildAllList(root);
  BuildEngine(card, engine);
  BuildDrivetrain(card, drivetrain);
  BuildSuspension(card, suspension, ui->settingUIAllList.Get());
  BuildBrake(card, brake);
  SettingUITire* tire = SettingUITire::Build(card);
  SettingUIBody* body = SettingUIBody::Build(card, ui->settingUIAllList.Get());
  SettingUIPaint* paint = SettingUIPaint::Build(card);
  SettingUIAssist* assist = SettingUIAssist::Build(card);
  SettingUIWheel* wheel = SettingUIWheel::Build(card);
  ui->settingUISuspension = suspension;

  struct PageButton {
    const char* label;
    SettingUIContent content;
    void (SettingUI::*action)();
    ISettingUIContent* page;
  };
  // One line for each page, in the order of the buttons from top to bottom and of the pages in
  // rawContents. A new page needs a line here, or it gets neither a button nor a place among the
  // screen's pages.
  const PageButton buttons[] = {
      {"Engine", SettingUIContent::Engine, &SettingUI::OnEngineButton, engine},
      {"Drivetrain", SettingUIContent::Drivetrain, &SettingUI::OnDrivetrainButton, drivetrain},
      {"Suspension", SettingUIContent::Suspension, &SettingUI::OnSuspensionButton, suspension},
      {"Brake", SettingUIContent::Brake, &SettingUI::OnBrakeButton, brake},
      {"Tire", SettingUIContent::Tire, &SettingUI::OnTireButton, tire},
      {"Body", SettingUIContent::Body, &SettingUI::OnBodyButton, body},
      {"Paint", SettingUIContent::Paint, &SettingUI::OnPaintButton, paint},
      {"Assist", SettingUIContent::Assist, &SettingUI::OnAssistButton, assist},
      {"Wheel", SettingUIContent::Wheel, &SettingUI::OnWheelButton, wheel},
  };
  // Offsets run down from the card's top edge. Buttons 82 high at steps of 92 leave gaps of 10,
  // and the ninth one is centred at -200 - 8 * 92 = -936.
  float y = -200.0f;
  for (const PageButton& b : buttons) {
    mq::GameObject* object = Element(std::string(b.label) + "Button", card, mq::Vec2(240.0f, 82.0f), mq::Vec2(150.0f, y),
                                     mq::Vec2(0.0f, 1.0f));
    // The member pointer is copied out of the table, because the table is local and the click
    // comes long after it is gone. The sound plays even if the screen no longer exists.
    mq::Button* button = ButtonOn(object, mq::Color(0.62f, 0.72f, 1.0f, 1.0f), 14.0f, [ui = mq::Ref<SettingUI>(ui), a = b.action] {
      style::Play(Sound::Select);
      if (SettingUI* u = ui.Get()) (u->*a)();
    });
    button->SetColors(TovikColor::DisableBtnColorBlock());
    mq::Text* text = Label(Stretched("Text", object), b.label, style::BodySize, style::Ink());
    text->fontStyle = mq::FontStyle::Bold;
    mq::GameObject* mark = Element("Mark", object, mq::Vec2(8.0f, 56.0f), mq::Vec2(-16.0f, 0.0f), mq::Vec2(0.0f, 0.5f));
    Panel(mark, style::Hot(), 4.0f)->raycastTarget = false;
    // Marks start hidden. The page receives its mark below, before the first Show and Hide calls
    // at the end of the build.
    mark->SetActive(false);
    // The page gets its button and mark, then joins rawContents. A null page leaves its button
    // visible but disabled, and the list without a null entry.
    if (b.page) {
      b.page->button = button;
      b.page->buttonMark = mark;
      ui->rawContents.push_back(b.page);
    } else {
      button->SetInteractable(false);
    }
    y -= 92.0f;
  }

  // The steering preview, at the bottom right beside the car.
  // The slot's name above it, as a name plate of the car.
  mq::GameObject* steer = style::Card(root, "SteeringPreview", mq::Vec2(600.0f, 320.0f), mq::Vec2(-330.0f, 190.0f),
                                      mq::Vec2(1.0f, 0.0f));
  ui->settingNameText = style::Body(steer, "SettingNameText", "", mq::Vec2(540.0f, 70.0f), mq::Vec2(0.0f, -62.0f),
                                    mq::Vec2(0.5f, 1.0f), style::HeadingSize);
  ui->settingNameText->fontStyle = mq::FontStyle::Bold;
  // Lets the font size adapt, so that a long slot name still fits the plate's width of 540.
  ui->settingNameText->bestFit = true;
  // Runs from -100 to 100, so the centre is 0. The last two arguments are null: the step buttons
  // and the change listener are attached below.
  style::SliderRow steering = style::Slider(steer, "SteeringSlider", "Steering preview", mq::Vec2(0.0f, -55.0f), 564.0f,
                                            -100.0f, 100.0f, nullptr, nullptr);
  ui->steeringSlider = steering.slider;
  ui->steeringText = steering.valueText;
  {
    mq::Ref<mq::Slider> slider(steering.slider);
    // Each click moves the slider by one unit, as the step function of the brake page does. The
    // buttons act on the slider and not on the screen, whose handler listens to the slider itself.
    if (auto* minus = steering.minusButton->GetComponent<mq::Button>())
      minus->onClick.AddListener([slider] { StepSlider(slider.Get(), -1.0f); });
    if (auto* plus = steering.plusButton->GetComponent<mq::Button>())
      plus->onClick.AddListener([slider] { StepSlider(slider.Get(), 1.0f); });
    steering.slider->onValueChanged.AddListener([ref = mq::Ref<SettingUI>(ui)](float v) {
      if (SettingUI* u = ref.Get()) u->OnChangedSteeringSlider(v);
    });
  }
  // The engine page is the one shown first; the screen is hidden, so nothing needs to fade.
  for (const auto& page : ui->rawContents)
    if (ISettingUIContent* p = page.Get()) {
      const bool shown = p->GetContent() == SettingUIContent::Engine;
      if (shown) p->Show();
      else p->Hide();
      // Show and Hide may start a fade on the page's group. It has to be stopped before the alpha
      // is set, or it would go on changing the value written here. Each page therefore needs its
      // canvas group by this point.
      mq::tween::Kill(p->canvasGroup.Get());
      p->canvasGroup->alpha = shown ? 1.0f : 0.0f;
      // The pages share the same area of the card, and a group with zero alpha can still catch the
      // pointer. Turning this off for the hidden pages lets input reach the one on show.
      p->canvasGroup->blocksRaycasts = shown;
    }
  // The performance card at the top right, its telemetry sheet over the screen.
  BuildPerformanceCard(root, ui);
  // The summary above everything else of the screen.
  ui->settingUIAllList->GetGameObject().GetTransform().SetAsLastSibling();
  return ui;
}

}  // namespace mirquenta
