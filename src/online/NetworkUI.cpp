#include "online/NetworkUI.h"

#include "common/UIAnimation.h"

namespace mirquenta {

void NetworkUI::LoadNetworkUISetting(const NetworkUISetting& setting) { networkUISetting = setting; }

void NetworkUI::SetState(NetworkUIState newState) {
  state = newState;
  switch (newState) {
    case NetworkUIState::OutRoomUI:
      UIAnimation::FadeOut(inRoomUI.Get());
      UIAnimation::FadeOut(connectingUI.Get());
      UIAnimation::FadeIn(outRoomUI.Get());
      break;
    case NetworkUIState::ConnectingUI:
      UIAnimation::FadeOut(inRoomUI.Get());
      UIAnimation::FadeOut(outRoomUI.Get());
      UIAnimation::FadeIn(connectingUI.Get());
      break;
    case NetworkUIState::InRoomUI:
      UIAnimation::FadeIn(inRoomUI.Get());
      UIAnimation::FadeOut(outRoomUI.Get());
      UIAnimation::FadeOut(connectingUI.Get());
      break;
  }
}

}  // namespace mirquenta
