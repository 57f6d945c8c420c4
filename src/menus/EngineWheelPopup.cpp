/*
 * Fills the panel from the model's stock preset, which names an engine and a wheel that are then
 * looked up in their own tables. Set touches only the contents, while Show and Hide touch only the
 * flag and the fade, so they can be called in any order.
 */
#include "menus/EngineWheelPopup.h"

#include "common/UIAnimation.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GWheelTemplates.h"

namespace mirquenta {

void EngineWheelPopup::Set(GVehicleName gVehicleName) {
  const auto stock = GVehicleSettingPreset::Get(gVehicleName);
  // A model without a preset leaves the previous contents standing.
  if (!stock) return;
  std::optional<GVehicleEngineData> engine;
  if (const GVehicleEnginePreset* presets = GVehicleEnginePreset::Instance()) engine = presets->GetEngineData(stock->GVehicleEngine);
  if (mq::Text* text = engineText.Get()) text->text = engine ? engine->ShowName : std::string("-");
  if (mq::RawImage* image = engineCurveImage.Get()) {
    image->texture = GVehicleAssets::EngineCurvePicture(stock->GVehicleEngine);
    // The alpha follows the texture, so a missing picture is fully transparent.
    image->color.a = image->texture ? 1.0f : 0.0f;
  }
  // Stays default-built when there are no templates; an empty name is then shown as "-".
  GWheelData wheel;
  if (const GWheelTemplates* wheels = GWheelTemplates::Instance()) wheel = wheels->GetWheelData(stock->GWheelName);
  if (mq::Text* text = wheelText.Get()) text->text = wheel.Name.empty() ? std::string("-") : wheel.Name;
  if (mq::RawImage* image = wheelImage.Get()) {
    image->texture = wheel.Sprite;
    image->color.a = image->texture ? 1.0f : 0.0f;
  }
}

void EngineWheelPopup::Show() {
  isShowing = true;
  UIAnimation::FadeIn(canvasGroup.Get());
}

void EngineWheelPopup::Hide() {
  isShowing = false;
  UIAnimation::FadeOut(canvasGroup.Get());
}

// Goes by the flag, which changes as a fade starts, so a press during a fade already asks for the
// opposite one.
void EngineWheelPopup::ButotnAction() {
  if (isShowing)
    Hide();
  else
    Show();
}

}  // namespace mirquenta
