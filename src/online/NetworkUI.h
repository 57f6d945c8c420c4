#pragma once
// NetworkUI: the online screen. This part holds the screen's record (last player name, room name,
// region, tag) and its three faces (out of a room, connecting, in a room). The inputs, the
// connect buttons and the room information come with the online screen.
#include "online/NetworkUISetting.h"
#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class GameNetwork;

class NetworkUI : public mq::Component {
 public:
  mq::Ref<GameNetwork> gameNetwork;
  mq::Ref<mq::CanvasGroup> outRoomUI, connectingUI, inRoomUI;

  void LoadNetworkUISetting(const NetworkUISetting& setting);
  const NetworkUISetting& GetNetworkUISetting() const { return networkUISetting; }
  // Region list position the record selects.
  std::int32_t RegionDropdownValue() const { return RegionCodeExtension::ToDropdownValue(networkUISetting.regionCode); }

  void SetState(NetworkUIState newState);
  // Refreshes the room information (master, the two other seats, each player's track).
  void UpdateRoomInfo();
  // The room information's lines as last refreshed.
  const std::string& RoomInfoText() const { return roomInfo; }
  mq::Ref<mq::Text> roomInfoText;
  NetworkUIState GetState() const { return state; }

 private:
  NetworkUISetting networkUISetting = NetworkUISetting::GetDefault();
  NetworkUIState state = NetworkUIState::OutRoomUI;
  std::string roomInfo;
};

}  // namespace mirquenta
