#pragma once
// NetworkUI: the online screen. Three faces: out of a room (player name, room name, region,
// tag, the way to start with its arrows and one start button), connecting (a spinning wheel) and
// in a room (the room's name and tag, the owner and the two other seats with each player's
// track, the switch that opens the room to random joins, leaving). The last inputs are kept in
// `NetworkUISetting`, stored when a connection starts.
#include <array>
#include <optional>
#include <string>

#include "online/NetworkUISetting.h"
#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Selectable.h"

namespace mirquenta {

class GameNetwork;

class NetworkUI : public mq::Component {
 public:
  // Shown in an empty seat.
  static constexpr const char* EmptySeat = "- - - - - - - - -";

  mq::Ref<GameNetwork> gameNetwork;
  mq::Ref<mq::CanvasGroup> outRoomUI, connectingUI, inRoomUI;
  mq::Ref<mq::InputField> nickNameInputField, roomNameInputField;
  mq::Ref<mq::Dropdown> regionDropdown, tagDropdown;
  mq::Ref<mq::CanvasGroup> CreateButton, JoinButton, RandomJoinButton;
  // The way to start: 0 create, 1 join, 2 random join.
  std::int32_t outGameButtonValue = 0;
  mq::Ref<mq::Text> roomNameText, roomTagText;
  mq::Ref<mq::Toggle> canJoinRandomToggle;
  mq::Ref<mq::Text> masterClientNameText, masterClientTrackText;
  std::array<mq::Ref<mq::Text>, 2> clientNameTexts{}, clientTrackTexts{};
  mq::Ref<mq::GameObject> rotateWheelImage;
  bool isRotateWheelImage = false;
  mq::Vec3 imageaRot{0.0f, 0.0f, -3.0f};

  void LoadNetworkUISetting(const NetworkUISetting& setting);
  const NetworkUISetting& GetNetworkUISetting() const { return networkUISetting; }
  // Region list position the record selects.
  std::int32_t RegionDropdownValue() const { return RegionCodeExtension::ToDropdownValue(networkUISetting.regionCode); }

  void SetState(NetworkUIState newState);
  NetworkUIState GetState() const { return state; }
  // Refreshes the in-room face (owner, seats, tracks, the visibility switch).
  void UpdateRoomInfo();

  // The screen's controls.
  void LeftButton();
  void RightButton();
  void CreateWorld();
  void JoinWorld();
  void JoinRandomWorld();
  void LeaveRoomPopup();
  void LeaveWorld();
  void CanJoinRandom();
  // The room service refused the master's change of the room's visibility.
  void OnRoomVisibilityRefused();

  void Update() override;

 private:
  void ShowStartButton();
  void ConnectServer(std::int32_t connectMode);

  NetworkUISetting networkUISetting = NetworkUISetting::GetDefault();
  NetworkUIState state = NetworkUIState::OutRoomUI;
  // The visibility the master last chose, until the room service's word on it arrives: the
  // switch shows this choice meanwhile, so that room events arriving in between do not flip it
  // back to the old state.
  std::optional<bool> pendingVisible;
};

}  // namespace mirquenta
