#include "online/NetworkUI.h"

#include "common/Const.h"
#include "common/UIAnimation.h"
#include "online/GameNetwork.h"
#include "online/PlayerText.h"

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

namespace mirquenta {

void NetworkUI::UpdateRoomInfo() {
  GameNetwork* network = gameNetwork.Get();
  roomInfo.clear();
  if (network && network->InRoom()) {
    mq::net::RoomClient& client = network->Client();
    const mq::net::Player* master = client.MasterClient();
    auto line = [](const mq::net::Player* p) {
      if (!p) return std::string("---");
      const mq::net::Value* track = nullptr;
      if (auto it = p->properties.find(Const::Net::PropertyKey::TrackSceneName); it != p->properties.end())
        track = &it->second;
      std::string text = PlayerText::EscapeMarkup(PlayerText::DisplayName(p->nickName));
      if (track && track->IsString()) text += " (" + PlayerText::EscapeMarkup(track->AsString()) + ")";
      return text;
    };
    const mq::net::RoomInfo* room = client.CurrentRoom();
    roomInfo = "Room: " + PlayerText::EscapeMarkup(room ? room->name : std::string()) + "\nMaster: " + line(master);
    int seat = 0;
    for (const mq::net::Player* p : client.PlayerList()) {
      if (p == master) continue;
      roomInfo += "\nPlayer " + std::to_string(++seat) + ": " + line(p);
    }
    for (; seat < Const::Net::MaxPlayers - 1; ++seat) roomInfo += "\nPlayer " + std::to_string(seat + 1) + ": ---";
  }
  if (mq::Text* text = roomInfoText.Get()) text->text = roomInfo;
}

}  // namespace mirquenta
