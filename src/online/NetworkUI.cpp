/*
 * Drives the three faces of the online screen. A start button reads the typed fields, checks them,
 * stores them as the last used setting and shows the connecting face before the network is asked
 * to connect. Once in a room, UpdateRoomInfo redraws owner, seats and switch from the room
 * client's current state, so it can be called again after each change. The master's visibility
 * choice is held in `pendingVisible` between CanJoinRandom and the service's answer. Widget
 * references may be unset; each is tested before use.
 */
#include "online/NetworkUI.h"

#include "common/Const.h"
#include "common/UIAnimation.h"
#include "menus/MessagePopup.h"
#include "menus/OkCancelPopup.h"
#include "online/GameNetwork.h"
#include "online/PlayerText.h"
#include "storage/PlayerPrefsEx.h"

namespace mirquenta {

namespace {

// A room without the tag property, or with an unknown number, shows an empty tag: UpdateRoomInfo
// reads the property with -1 as the fallback, which lands in the default case.
const char* TagName(std::int64_t tag) {
  switch (tag) {
    case 0: return "Drive";
    case 1: return "Drift";
    case 2: return "Grip";
    default: return "";
  }
}

// The track name comes from another player's properties, so a missing or non-string value gives an
// empty text and the rest is escaped before it is shown.
std::string TrackOf(const mq::net::Player& p) {
  auto it = p.properties.find(Const::Net::PropertyKey::TrackSceneName);
  if (it == p.properties.end() || !it->second.IsString()) return {};
  return PlayerText::EscapeMarkup(it->second.AsString());
}

// Cuts the id off first and escapes what is left: "a<b_123" becomes "a‹b".
std::string NameOf(const mq::net::Player& p) { return PlayerText::EscapeMarkup(PlayerText::DisplayName(p.nickName)); }

void SetText(const mq::Ref<mq::Text>& ref, const std::string& value) {
  if (mq::Text* t = ref.Get()) t->text = value;
}

}  // namespace

// Copies the record into the fields. The region goes through ToDropdownValue because list
// positions and region codes differ above code 3; the tag's number is used as its list position
// directly.
void NetworkUI::LoadNetworkUISetting(const NetworkUISetting& setting) {
  networkUISetting = setting;
  if (mq::InputField* f = roomNameInputField.Get()) f->SetText(setting.RoomName);
  if (mq::InputField* f = nickNameInputField.Get()) f->SetText(setting.NickName);
  if (mq::Dropdown* d = regionDropdown.Get()) d->SetValue(RegionCodeExtension::ToDropdownValue(setting.regionCode));
  if (mq::Dropdown* d = tagDropdown.Get()) d->SetValue(static_cast<int>(setting.roomTag));
}

// Fades one face in and the other two out. Entering the room also fills in the room's name, which
// UpdateRoomInfo does not touch afterwards.
void NetworkUI::SetState(NetworkUIState newState) {
  state = newState;
  pendingVisible.reset();  // a choice belongs to the room it was made in
  switch (newState) {
    case NetworkUIState::OutRoomUI:
      UIAnimation::FadeOut(inRoomUI.Get());
      UIAnimation::FadeOut(connectingUI.Get());
      UIAnimation::FadeIn(outRoomUI.Get());
      isRotateWheelImage = false;
      break;
    case NetworkUIState::ConnectingUI:
      UIAnimation::FadeOut(inRoomUI.Get());
      UIAnimation::FadeOut(outRoomUI.Get());
      UIAnimation::FadeIn(connectingUI.Get());
      isRotateWheelImage = true;
      break;
    case NetworkUIState::InRoomUI:
      UIAnimation::FadeIn(inRoomUI.Get());
      UIAnimation::FadeOut(outRoomUI.Get());
      UIAnimation::FadeOut(connectingUI.Get());
      if (GameNetwork* network = gameNetwork.Get())
        if (const mq::net::RoomInfo* room = network->Client().CurrentRoom())
          SetText(roomNameText, PlayerText::EscapeMarkup(room->name));
      UpdateRoomInfo();
      isRotateWheelImage = false;
      break;
  }
}

void NetworkUI::Update() {
  if (!isRotateWheelImage) return;
  if (mq::GameObject* wheel = rotateWheelImage.Get()) {
    mq::Transform& t = wheel->GetTransform();
    // Adds one fixed turn per call, by default -3 degrees about Z, so the wheel's speed follows
    // the frame rate.
    t.localRotation = t.localRotation * mq::EulerToQuat(imageaRot);
  }
}

// Shows the one button that matches `outGameButtonValue`. The hidden ones also give up interaction
// and ray casts, since a group at alpha 0 could otherwise still take touches.
void NetworkUI::ShowStartButton() {
  auto show = [](const mq::Ref<mq::CanvasGroup>& group, bool shown) {
    if (mq::CanvasGroup* g = group.Get()) {
      g->alpha = shown ? 1.0f : 0.0f;
      g->interactable = shown;
      g->blocksRaycasts = shown;
    }
  };
  show(CreateButton, outGameButtonValue == 0);
  show(JoinButton, outGameButtonValue == 1);
  show(RandomJoinButton, outGameButtonValue == 2);
  // A random join needs no room name, and a join by name takes a room whose tag is already set, so
  // the field without a use is locked.
  if (mq::InputField* f = roomNameInputField.Get()) f->SetInteractable(outGameButtonValue != 2);
  if (mq::Dropdown* d = tagDropdown.Get()) d->SetInteractable(outGameButtonValue != 1);
}

void NetworkUI::LeftButton() {
  outGameButtonValue = (outGameButtonValue + 1) % 3;
  ShowStartButton();
}

void NetworkUI::RightButton() {
  // Adding 2 modulo 3 steps back by one without going negative: 0, 2, 1, 0. LeftButton runs the
  // other way: 0, 1, 2, 0.
  outGameButtonValue = (outGameButtonValue + 2) % 3;
  ShowStartButton();
}

void NetworkUI::CreateWorld() { ConnectServer(static_cast<std::int32_t>(GameNetwork::ConnectMode::Create)); }
void NetworkUI::JoinWorld() { ConnectServer(static_cast<std::int32_t>(GameNetwork::ConnectMode::Join)); }
void NetworkUI::JoinRandomWorld() { ConnectServer(static_cast<std::int32_t>(GameNetwork::ConnectMode::JoinRandom)); }

// Checks come before anything is stored, so a refused input leaves the saved record and the
// current face as they were.
void NetworkUI::ConnectServer(std::int32_t connectMode) {
  const auto mode = static_cast<GameNetwork::ConnectMode>(connectMode);
  const std::string nick = nickNameInputField ? nickNameInputField->GetText() : networkUISetting.NickName;
  const std::string room = roomNameInputField ? roomNameInputField->GetText() : networkUISetting.RoomName;
  auto refuse = [](const std::string& message) {
    if (MessagePopup* popup = MessagePopup::Instance()) popup->Show("input error", message);
  };
  if (nick.empty()) return refuse("please input player name");
  if (const PlayerText::Problem p = PlayerText::CheckNickName(nick); p != PlayerText::Problem::None)
    return refuse(PlayerText::Describe(p, false));
  // For a random join the room name is neither required nor checked, yet whatever stands in the
  // field is still stored and passed on.
  if (mode != GameNetwork::ConnectMode::JoinRandom && room.empty()) return refuse("please input room name");
  if (mode != GameNetwork::ConnectMode::JoinRandom)
    if (const PlayerText::Problem p = PlayerText::CheckRoomName(room); p != PlayerText::Problem::None)
      return refuse(PlayerText::Describe(p, true));

  networkUISetting.RoomName = room;
  networkUISetting.NickName = nick;
  networkUISetting.regionCode = RegionCodeExtension::ToRegionCode(regionDropdown ? regionDropdown->Value() : 0);
  networkUISetting.roomTag = static_cast<RoomTag>(tagDropdown ? tagDropdown->Value() : 0);
  PlayerPrefsEx::SetObject(Const::PrefsKey::NetworkUISetting, networkUISetting);
  PlayerPrefsEx::Save();
  // The face changes before the network is called, so a state set during that call is not
  // overwritten by the connecting face.
  SetState(NetworkUIState::ConnectingUI);
  if (GameNetwork* network = gameNetwork.Get())
    network->ConnectMasterServer(room, networkUISetting.regionCode, networkUISetting.roomTag, mode, nick);
}

// Does nothing outside a room or while the master or the room is not known yet.
void NetworkUI::UpdateRoomInfo() {
  GameNetwork* network = gameNetwork.Get();
  if (!network || !network->InRoom()) return;
  mq::net::RoomClient& client = network->Client();
  const mq::net::Player* master = client.MasterClient();
  const mq::net::RoomInfo* room = client.CurrentRoom();
  if (!master || !room) return;
  // The master's own choice holds until the service's state agrees with it (its echo) or the
  // service refuses it; a player who is no longer the master has no choice pending.
  if (pendingVisible && (!client.IsMasterClient() || room->isVisible == *pendingVisible)) pendingVisible.reset();
  if (mq::Toggle* toggle = canJoinRandomToggle.Get()) {
    toggle->SetInteractable(client.IsMasterClient());
    // Set without notification, so that a redraw does not count as the player flipping the switch
    // and send a new request.
    toggle->SetIsOnWithoutNotify(pendingVisible.value_or(room->isVisible));
  }
  auto tag = room->properties.find(Const::Net::PropertyKey::RoomTag);
  SetText(roomTagText, tag != room->properties.end() ? TagName(tag->second.AsInt(-1)) : "");
  SetText(masterClientNameText, NameOf(*master));
  SetText(masterClientTrackText, TrackOf(*master));
  // Both seats are emptied first, so a player who has left does not stay on the screen.
  for (std::size_t i = 0; i < clientNameTexts.size(); ++i) {
    SetText(clientNameTexts[i], EmptySeat);
    SetText(clientTrackTexts[i], "");
  }
  std::size_t seat = 0;
  for (const mq::net::Player* p : client.PlayerList()) {
    // The master has a place of his own and takes no seat; the actor number also catches him when
    // the list holds another object for him.
    if (p == master || p->actorNumber == master->actorNumber) continue;
    if (seat >= clientNameTexts.size()) break;
    SetText(clientNameTexts[seat], NameOf(*p));
    SetText(clientTrackTexts[seat], TrackOf(*p));
    ++seat;
  }
}

void NetworkUI::CanJoinRandom() {
  GameNetwork* network = gameNetwork.Get();
  mq::Toggle* toggle = canJoinRandomToggle.Get();
  if (!network || !toggle || !network->InRoom() || !network->Client().IsMasterClient()) return;
  // The choice is kept as pending just when the client accepts the request; otherwise the next
  // refresh shows the room's own state again.
  if (network->Client().SetRoomVisible(toggle->IsOn())) pendingVisible = toggle->IsOn();
}

void NetworkUI::OnRoomVisibilityRefused() {
  // With the choice dropped, the refresh below puts the switch back to what the room reports.
  pendingVisible.reset();
  UpdateRoomInfo();
}

void NetworkUI::LeaveRoomPopup() {
  // The callback captures this screen, which therefore has to exist when the player confirms.
  if (OkCancelPopup* popup = OkCancelPopup::Instance())
    popup->Show("Leave room", "Do you want to leave room?", [this] { LeaveWorld(); });
}

void NetworkUI::LeaveWorld() {
  if (GameNetwork* network = gameNetwork.Get()) network->DisconnectMasterServer();
}

}  // namespace mirquenta
