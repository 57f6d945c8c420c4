#include "menus/MenuUI.h"

#include <cmath>

#include "common/Const.h"
#include "common/UIAnimation.h"
#include "audio/UISound.h"
#include "driving/LongTapButton.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"
#include "storage/PlayerPrefsEx.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {

void MenuUI::ShowGarageButton() { UIAnimation::FadeIn(garageButton.Get()); }
void MenuUI::HideGarageButton() { UIAnimation::FadeOut(garageButton.Get()); }

void MenuUI::SetNetworkButtonNormalColor(mq::Color color) {
  mq::Button* button = networkButton.Get();
  if (!button) return;
  mq::ColorBlock colors = button->Colors();
  colors.normalColor = color;
  button->SetColors(colors);
}

void MenuUI::OnJoinedRoom() { SetNetworkButtonNormalColor(mq::Color(0.0f, 1.0f, 0.0f, 1.0f)); }
void MenuUI::OnDisconnected() { SetNetworkButtonNormalColor(mq::Color(1.0f, 1.0f, 1.0f, 1.0f)); }

// OpenX and ClosedX are measured from the middle of a 1920-wide screen. On a wider or narrower
// one the drawer moves by the difference, so closed it still shows just its tab at the left edge.
float MenuUI::ScreenEdgeOffset() const {
  mq::GameObject* parent = menuUIParent.Get();
  if (!parent) return 0.0f;
  auto* rect = parent->GetComponent<mq::RectTransform>();
  mq::RectTransform* screen = rect ? rect->ParentRect() : nullptr;
  if (!screen) return 0.0f;
  const float offset = screen->GetRect().x + 960.0f;
  return std::isfinite(offset) ? offset : 0.0f;
}

void MenuUI::SlideTo(float x) {
  mq::GameObject* parent = menuUIParent.Get();
  if (!parent) return;
  mq::Transform& transform = parent->GetTransform();
  mq::tween::Kill(parent);
  appliedEdgeOffset = ScreenEdgeOffset();
  mq::tween::MoveLocalX(transform, x + appliedEdgeOffset, SlideTime);
}

void MenuUI::LateUpdate() {
  // Follows the screen's width (first layout, window resizes) without waiting for a slide.
  mq::GameObject* parent = menuUIParent.Get();
  if (!parent) return;
  const float offset = ScreenEdgeOffset();
  if (offset == appliedEdgeOffset) return;
  parent->GetTransform().localPosition.x += offset - appliedEdgeOffset;
  appliedEdgeOffset = offset;
}

void MenuUI::OpenMenuUI() {
  SlideTo(OpenX);
  if (openButton) openButton->SetActive(false);
  if (closeButton) closeButton->SetActive(true);
}

void MenuUI::CloseMenuUI() {
  SlideTo(ClosedX);
  if (openButton) openButton->SetActive(true);
  if (closeButton) closeButton->SetActive(false);
}

void MenuUI::HomeGarageShortTapButton() { StartCoroutine(CoHomeGarage(false)); }
void MenuUI::HomeGarageLongTapButton() { StartCoroutine(CoHomeGarage(true)); }

mq::Co MenuUI::CoHomeGarage(bool resetTuning) {
  if (UISound* sound = UISound::Instance()) sound->PlaySelectClip();
  if (resetTuning) {
    // Only the record of the car being driven goes back to stock; the garage's slots stay.
    GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
    if (GVehicle* car = container ? container->GetPlayerGVehicle() : nullptr)
      if (auto stock = GVehicleSettingPreset::Get(car->gVehicleName))
        PlayerPrefsEx::SetObject(Const::PrefsKey::GVehicleSetting, *stock);
  }
  if (TrackSceneManager* tracks = trackSceneManager.Get()) tracks->ReInstantiateCurrentGarage();
  mq::Ref<mq::Button> button = homeGarageButton;
  auto setLocked = [button](bool locked) {
    if (mq::Button* b = button.Get()) {
      b->SetInteractable(!locked);
      if (auto* longTap = b->GetGameObject().GetComponent<LongTapButton>()) longTap->SetEnabled(!locked);
    }
  };
  setLocked(true);
  co_await mq::WaitSeconds{HomeGarageLockSeconds};
  setLocked(false);
}

}  // namespace mirquenta
