#pragma once
// GarageUI: the garage screen. It shows a showroom copy of the focused car model (in garage
// mode, under `targetParent`), the three tuning slots of that model with the current slot's
// name, the rims, the model's stock engine and wheel, the engine-sound preview, the way to the
// tuning screen, and the button that takes the focused model with the current slot as the car
// to drive.
//
// The tuning screen sits above this layer: it reads the record being edited through
// GVehicleName(), UserSettingNum and GVehicleSetting() (edited in place), the showroom car through
// VehicleInstance, and is opened through `hooks.showSettingUI`, which the game scene fills.
#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class Garage;
class GarageUI;
class EngineWheelPopup;
class GarageUIEngineSoundButton;
class GVehicleInstanceContainer;
class ObservationCamera;
class TrackSceneManager;

// An entry of the car list.
class SelectVehicleNode : public mq::Component {
 public:
  GVehicleName gVehicleName = GVehicleName::tgt86;
  mq::Ref<GarageUI> garageUI;
  mq::Ref<mq::RawImage> picture;  // filled with the model's picture when the list first shows
  GVehicleName GetGVehicleName() const { return gVehicleName; }
  void SelectVehicle();
};

// An entry of the rim list.
class SelectWheelNode : public mq::Component {
 public:
  GWheelName gWheelName = GWheelName::Car_Wheel_1;
  mq::Ref<GarageUI> garageUI;
  mq::Ref<mq::RawImage> picture;
  void SelectWheelNodeButtonAction();
};

class GarageUI : public mq::Component {
 public:
  // Blockers against a second press while a change runs.
  static constexpr float FocusBlockSeconds = 0.4f;
  static constexpr float SlotBlockSeconds = 0.5f;
  // The small jump of the showroom car when a slot is applied.
  static constexpr float JumpHeight = 0.15f;
  // Where the camera arm moves (local x) while the tuning screen is open, and how fast.
  static constexpr float SettingCameraShiftX = -2.07f;
  static constexpr float SettingCameraShiftSeconds = 0.3f;

  mq::Ref<mq::GameObject> targetParent;
  mq::Ref<mq::GameObject> selectButton;
  mq::Ref<mq::Button> SettingBtn;
  mq::Ref<mq::Button> UserSetting1Btn, UserSetting2Btn, UserSetting3Btn;
  mq::Ref<mq::Text> SettingNameText;
  mq::Ref<mq::Text> nameText;
  mq::Ref<mq::GameObject> preventRepeatedPressImage;
  mq::Ref<mq::GameObject> gVehicleScrollViewPreventImage;
  mq::Ref<mq::CanvasGroup> garageUICanvasGroup;
  mq::Ref<mq::CanvasGroup> settingUICanvasGroup;
  mq::Ref<ObservationCamera> observationCamera;
  mq::Ref<mq::GameObject> garageVehicleCameraTransform;
  mq::Ref<EngineWheelPopup> engineWheelPopup;
  mq::Ref<GarageUIEngineSoundButton> engineSoundButton;
  Garage* garage = nullptr;
  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  mq::Ref<TrackSceneManager> trackSceneManager;
  std::vector<mq::Ref<SelectVehicleNode>> vehicleNodes;
  std::vector<mq::Ref<SelectWheelNode>> wheelNodes;

  struct Hooks {
    // Opens the tuning screen over the garage (its InitializeUI). Unset: there is none.
    std::function<void()> showSettingUI;
    // Leaves the tuning screen when the garage screen hides under it (its edits are not stored).
    std::function<void()> hideSettingUI;
  } hooks;

  GVehicleName GetGVehicleName() const { return gVehicleName; }
  // The record of the current slot of the focused model; the tuning screen edits it in place.
  GVehicleSetting& GetGVehicleSetting() { return gVehicleSetting; }
  int UserSettingNum = 1;
  GVehicle* VehicleInstance() const { return vehicleInstance.Get(); }
  bool FocusRunning() const { return focusRunning; }
  bool SlotChangeRunning() const { return slotRunning; }

  void FocusProduct(GVehicleName name);
  void UserSettingBtn1Action() { StartSlot(1); }
  void UserSettingBtn2Action() { StartSlot(2); }
  void UserSettingBtn3Action() { StartSlot(3); }
  void ApplyUserSetting(int userSettingNum, bool isJump);
  void ResetSetting();
  // Stores the record being edited in the current slot (the tuning screen calls it when it closes).
  void SaveSetting();
  void SelectButtonAction();
  void ShowSettingUI();
  void ChangeGWheel(GWheelName gWheelName);
  void Show();
  void Hide();
  void EnableObservationCamera();
  void DisableObservationCamera();
  void LoadVehicle(GVehicleName name);

  // Draws the list pictures that are still missing, one per frame, while the screen shows.
  void Update() override;

 private:
  void StartSlot(int slot);
  mq::Co CoFocus(GVehicleName name);
  mq::Co CoSlot(int slot);
  void MarkChosenRim();

  GVehicleName gVehicleName = GVehicleName::tgt86;
  GVehicleSetting gVehicleSetting{};
  mq::Ref<GVehicle> vehicleInstance;
  bool focusRunning = false;
  bool slotRunning = false;
  bool showing = false;
  std::size_t nextPicture = 0;
};

}  // namespace mirquenta
