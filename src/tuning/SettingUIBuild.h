#pragma once
// The tuning screen's layout: a canvas with the panel on the left (title, slot name, summary,
// reset and back; the nine page buttons; the visible page), the steering preview at the bottom
// right beside the showroom car, and the summary sheet over it all. Built hidden.
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"

namespace mirquenta {

class ITuningGarage;
class SettingUI;

// `garageGroup` and `cameraRig` may be empty (no garage screen to fade, no camera to slide).
SettingUI* BuildSettingUI(mq::Transform* parent, ITuningGarage* garage, mq::CanvasGroup* garageGroup,
                          mq::GameObject* cameraRig);

}  // namespace mirquenta
