#pragma once
// The performance card's layout on the tuning screen's canvas (top right, above the steering
// preview) and its telemetry sheet over the whole screen.
#include "platform/core/GameObject.h"

namespace mirquenta {

class PerformanceCard;
class SettingUI;

PerformanceCard* BuildPerformanceCard(mq::GameObject* root, SettingUI* ui);

}  // namespace mirquenta
