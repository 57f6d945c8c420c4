#pragma once
// SettingUI: the tuning screen. It opens over the garage for the car model the garage shows and
// edits the garage's record of the current slot in place, one page at a time (engine,
// drivetrain, suspension, brake, tire, body, paint, assist, wheel). It owns the slot-name field,
// the steering preview that turns the showroom car's front wheels, Reset (after a confirmation)
// and the summary. The record reaches the store when the player goes back to the garage, every
// time, or on a reset.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Selectable.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class ITuningGarage;
class SettingUIAllList;
class SettingUISuspension;

class SettingUI : public mq::Component {
 public:
  mq::Ref<mq::CanvasGroup> garageUICanvasGroup;
  mq::Ref<mq::CanvasGroup> settingUICanvasGroup;
  // The garage view's camera rig; slides aside while the screen is open.
  mq::Ref<mq::GameObject> garageVehicleCameraTransform;
  ITuningGarage* garageUI = nullptr;
  mq::Ref<mq::InputField> settingNameInputField;
  mq::Ref<mq::Text> settingNameText;
  mq::Ref<mq::Slider> steeringSlider;
  mq::Ref<mq::Text> steeringText;
  mq::Ref<SettingUIAllList> settingUIAllList;
  mq::Ref<SettingUISuspension> settingUISuspension;
  std::vector<mq::Ref<ISettingUIContent>> rawContents;
  SettingUIContent current = SettingUIContent::Engine;

  // The garage's tuning button: fades the garage out and this screen in, slides the camera and
  // prepares the screen.
  void Open();
  bool IsOpen() const { return isOpen; }
  // Leaves the screen without storing anything: the edits stay in the garage's record, which
  // the garage drops on its next read. For scripts and for a garage that closes under the screen
  // (which fades both screens itself: `fadeGarageIn` false).
  void Close(bool fadeGarageIn = true);

  void InitializeUI();
  void ShowGarageUI();
  void ShowAllList();
  void OnEngineButton() { OnPageButton(SettingUIContent::Engine); }
  void OnDrivetrainButton() { OnPageButton(SettingUIContent::Drivetrain); }
  void OnSuspensionButton() { OnPageButton(SettingUIContent::Suspension); }
  void OnBrakeButton() { OnPageButton(SettingUIContent::Brake); }
  void OnTireButton() { OnPageButton(SettingUIContent::Tire); }
  void OnBodyButton() { OnPageButton(SettingUIContent::Body); }
  void OnPaintButton() { OnPageButton(SettingUIContent::Paint); }
  void OnAssistButton() { OnPageButton(SettingUIContent::Assist); }
  void OnWheelButton() { OnPageButton(SettingUIContent::Wheel); }
  void OnPageButton(SettingUIContent page);
  void ResetBtnAction();
  void ResetSetting();
  void ChangeUserSettingNameBtn();
  void OnChangedSettingNameChar();
  void OnChangedSteeringSlider(float value);
  void LoadGVehicleSetting(GVehicleSetting& setting);
  // Returns false when a page for either content is missing (nothing changes then).
  bool SetContent(SettingUIContent newContent);

  ISettingUIContent* Page(SettingUIContent content) const;
  // The store key of the garage's current slot.
  std::string SlotKey() const;

  static constexpr float kCameraSlideX = -2.07f;
  static constexpr float kCameraSlideTime = 0.3f;

 private:
  mq::Co CoLoadGVehicleSetting();

  std::vector<ISettingUIContent*> contents;
  bool isOpen = false;
};

}  // namespace mirquenta
