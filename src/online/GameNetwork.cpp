/*
 * Runs an online session around one RoomClient, from the first network check to the cars in the
 * room. ConnectMasterServer only sets the first step; Update then drives the checks and the
 * service connection, after which the client's callbacks lead from lobby to room. Cars asked for
 * or removed inside a room go through buffered calls to all players, the sender included, so they
 * appear or vanish here only when the call comes back through OnRpc. askedCar and destroying
 * remember the calls still under way, so that a lost connection can finish them offline.
 */
#include "online/GameNetwork.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "common/Const.h"
#include "menus/MenuUI.h"
#include "menus/MessagePopup.h"
#include "menus/Notice.h"
#include "menus/OkCancelPopup.h"
#include "online/AppVersionUtility.h"
#include "online/InGameChat.h"
#include "online/NetworkUI.h"
#include "online/PlayerText.h"
#include "platform/ads/AdService.h"
#include "platform/core/Log.h"
#include "platform/net/Protocol.h"
#include "platform/web/Reachability.h"
#include "platform/web/WebRequest.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingSerializer.h"
#include "vehicle/GVehicleTemplates.h"

namespace mirquenta {

namespace {

// Two 64-bit draws fill the 16 bytes, highest byte first (i = 0 shifts by 56), and two bytes then
// give up their top bits to the version and variant marks. The generator is seeded once and shared
// by later calls.
std::string NewGuid() {
  static std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t hi = random(), lo = random();
  unsigned char b[16];
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<unsigned char>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<unsigned char>(lo >> (56 - 8 * i));
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
  // 32 hex digits, 4 dashes and the terminating zero make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

bool Finite(const mq::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The length is checked as well because Instantiate normalises the rotation, and dividing by a
// length near zero would give no usable one.
bool Finite(const mq::Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) && glm::length(q) > 1e-3f;
}

// The code is an index into the standard regions; a negative or too large one gives an empty name.
std::string RegionName(std::int32_t code) {
  const auto& regions = mq::net::RegionDirectory::StandardRegions();
  return code >= 0 && static_cast<std::size_t>(code) < regions.size() ? regions[static_cast<std::size_t>(code)] : "";
}

}  // namespace

GameNetwork::GameNetwork() { MakeClient(); }
// The client was given `this` as a view, so it is withdrawn while the component still exists.
GameNetwork::~GameNetwork() {
  if (client) client->UnregisterView(SceneViewId, this);
}

// Called by the constructor and again for each connection. A new client knows nothing of the old
// one, so whatever has to outlast it (send rates, track name) is kept in fields and applied again
// here. Rates of zero or less leave the client's own in place, and an unreadable server list is
// logged while the client is still made.
void GameNetwork::MakeClient() {
  if (client) client->UnregisterView(SceneViewId, this);
  mq::net::RoomClientSettings settings;
  std::string error;
  mq::net::RegionDirectory directory;
  if (mq::net::RegionDirectory::Parse(Const::Net::RoomServers, directory, error)) settings.directory = directory;
  else mq::Log::Error("The room servers \"" + Const::Net::RoomServers + "\" cannot be read: " + error);
  GVehicleSettingSerializer::Register();
  client = std::make_unique<mq::net::RoomClient>(std::move(settings));
  if (sendRate > 0) client->SetSendRate(sendRate);
  if (sendRateOnSerialize > 0) client->SetSerializationRate(sendRateOnSerialize);
  client->RegisterView(SceneViewId, this);
  if (!trackSceneName.empty())
    client->SetLocalPlayerProperties({{Const::Net::PropertyKey::TrackSceneName, mq::net::Value(trackSceneName)}});

  // The lambdas hold a bare `this`, which relies on the client living no longer than this
  // component. They belong to this client alone, so each new one needs them set again.
  auto& cb = client->callbacks;
  cb.onConnected = [this] { client->JoinLobby(); };
  cb.onJoinedLobby = [this] { OnJoinedLobby(); };
  cb.onCreatedRoom = [this] { OnCreatedRoom(); };
  cb.onJoinedRoom = [this] { OnJoinedRoom(); };
  cb.onLeftRoom = [this] { Show("leave room " + PlayerText::EscapeMarkup(roomName)); };
  // The nickname is text from another player, so its mark-up is escaped before the notice shows
  // it.
  cb.onPlayerEntered = [this](const mq::net::Player& p) {
    Show("joined " + PlayerText::EscapeMarkup(PlayerText::DisplayName(p.nickName)));
    RefreshRoomInfo();
  };
  cb.onPlayerLeft = [this](const mq::net::Player& p) {
    Show("leave " + PlayerText::EscapeMarkup(PlayerText::DisplayName(p.nickName)));
    RefreshRoomInfo();
  };
  cb.onMasterClientSwitched = [this](const mq::net::Player&) { RefreshRoomInfo(); };
  cb.onRoomPropertiesChanged = [this](const mq::net::Properties&) { RefreshRoomInfo(); };
  cb.onPlayerPropertiesChanged = [this](const mq::net::Player&, const mq::net::Properties&) { RefreshRoomInfo(); };
  cb.onCreateRoomFailed = [this](int, const std::string& m) { OnRoomFailed(m); };
  cb.onJoinRoomFailed = [this](int, const std::string& m) { OnRoomFailed(m); };
  cb.onJoinRandomFailed = [this](int, const std::string& m) { OnRoomFailed(m); };
  // Only a refused change of the room's flags concerns the screen, which has to take back what it
  // showed; other refusals are passed over.
  cb.onRequestRefused = [this](int requestOp, int, const std::string&) {
    if (requestOp != mq::net::proto::kSetRoomFlags) return;
    if (NetworkUI* screen = networkUI.Get()) screen->OnRoomVisibilityRefused();
  };
  cb.onDisconnected = [this](mq::net::DisconnectCause cause) { OnDisconnected(cause); };
  cb.onWarning = [](const std::string& w) { mq::Log::Warning("Room: " + w); };
}

// Stores the rates as well as applying them, so that MakeClient can give them to the next client.
void GameNetwork::SetSendRates(int rate, int rateOnSerialize) {
  sendRate = rate;
  sendRateOnSerialize = rateOnSerialize;
  client->SetSendRate(rate);
  client->SetSerializationRate(rateOnSerialize);
}

// step covers an attempt from its first frame until the room is joined. The client's state is
// asked too, because DisconnectMasterServer sets step to Idle before the client has disconnected,
// and a new attempt must not start in between.
bool GameNetwork::IsConnecting() const {
  return step != Step::Idle || (client->State() != mq::net::ClientState::Disconnected && !client->InRoom());
}

// ---- Connecting -----------------------------------------------------------------------------

void GameNetwork::ConnectMasterServer(const std::string& room, std::int32_t region, RoomTag tag, ConnectMode mode,
                                      const std::string& nick) {
  // A request during an attempt or inside a room is dropped without a message; otherwise it would
  // change the room, mode and name under the running session.
  if (IsConnecting() || InRoom()) return;
  roomName = room;
  regionCode = region;
  roomTag = tag;
  connectMode = mode;
  nickName = nick;
  serviceAttempts = 0;
  // A fresh client, so a changed server setting takes effect and nothing of an old session
  // lingers. Only this component's identity is registered while offline.
  MakeClient();
  // Has to follow MakeClient, since it acts on the current client.
  SetSendRates(Const::Net::SendRate, Const::Net::SendRateOnSerialize);
  step = Step::WaitFrame;
}

// With step at Idle and the request dropped, a check still under way leads nowhere. If the client
// had a connection, the rest of the clean-up is left to OnDisconnected.
void GameNetwork::DisconnectMasterServer() {
  step = Step::Idle;
  versionRequest.reset();
  if (client->State() != mq::net::ClientState::Disconnected) client->Disconnect();
}

// Called once per frame. A step that is still waiting returns without changing step and is looked
// at again next frame; the order is WaitFrame, Reachability, Version, Service. In Service there is
// nothing to do here, as the client's callbacks move things on.
void GameNetwork::StepConnect() {
  switch (step) {
    case Step::Idle:
    case Step::Service:
      return;
    case Step::RetryService:
      ConnectToService();
      return;
    case Step::WaitFrame: {
      // Reachability of the servers this game talks to: the version endpoint (a TCP service).
      std::vector<mq::web::ReachabilityTarget> targets;
      mq::web::ParsedUrl url;
      std::string error;
      if (mq::web::ParseUrl(Const::App::LatestVersionURL, url, error)) targets.push_back({url.host, url.port});
      mq::web::ReachabilityOptions options;
      options.refreshInterval = std::chrono::milliseconds(0);
      reachability = std::make_unique<mq::web::Reachability>(std::move(targets), options);
      reachability->Refresh();
      step = Step::Reachability;
      return;
    }
    case Step::Reachability:
      reachability->Poll();
      // Unknown is waited out like a running probe, so that a missing result is not taken for a
      // missing network.
      if (reachability->Probing() || reachability->Status() == mq::web::ReachabilityStatus::Unknown) return;
      if (!reachability->IsReachable()) {
        step = Step::Idle;
        SetScreen(NetworkUIState::OutRoomUI);
        Popup("Failed", "Please check the network connection");
        return;
      }
      if (!web) web = std::make_unique<mq::web::WebClient>();
      {
        mq::web::WebRequestOptions options;
        options.timeout = std::chrono::seconds(Const::App::WebRequestTimeOutSec);
        versionRequest = web->Get(Const::App::LatestVersionURL, options);
      }
      step = Step::Version;
      return;
    case Step::Version: {
      web->Poll();
      if (!versionRequest || !versionRequest->IsDone()) return;
      // The response is copied out first because the request it came from is dropped on the next
      // line.
      const mq::web::WebResponse response = versionRequest->Response();
      versionRequest.reset();
      if (!response.Ok()) {
        // The check is skipped when the endpoint cannot answer.
        ConnectToService();
        return;
      }
      // Three outcomes: no value means the answer was not a version and the check is skipped,
      // false stops the attempt with a popup, true connects. With 1.4.0 published, a running 1.3.9
      // gives false.
      const std::optional<bool> latest = AppVersionUtility::IsLatestVersion(response.text);
      if (!latest) {
        mq::Log::Warning("The latest-version answer is not a version; connecting without the check.");
        ConnectToService();
        return;
      }
      if (!*latest) {
        step = Step::Idle;
        SetScreen(NetworkUIState::OutRoomUI);
        messages.push_back("App version: please update app version");
        if (OkCancelPopup* popup = OkCancelPopup::Instance())
          popup->Show("App version", "please update app version", [this] { OnOkAppVersionPopup(); });
        return;
      }
      ConnectToService();
      return;
    }
  }
}

// Starts one attempt at the service, first or repeated. step is set before connecting because
// OnDisconnected retries only from Service, and the counter is raised here so that it counts
// retries too. A connection that cannot even be started ends the attempt at once, without a retry.
void GameNetwork::ConnectToService() {
  step = Step::Service;
  ++serviceAttempts;
  client->SetNickName(nickName + "_" + NewGuid());  // replaced on the lobby join
  if (!client->ConnectToRegion(RegionName(regionCode), Const::App::Version)) {
    step = Step::Idle;
    SetScreen(NetworkUIState::OutRoomUI);
    Popup("Failed", "The room service cannot be reached");
  }
}

// The second half of connecting: the name gets a fresh identifier, so two players who chose the
// same nickname still differ, and then the room request for the chosen mode goes out. Its result
// arrives in OnJoinedRoom or OnRoomFailed.
void GameNetwork::OnJoinedLobby() {
  myGuid = NewGuid();
  client->SetNickName(nickName + "_" + myGuid);
  switch (connectMode) {
    case ConnectMode::Join:
      client->JoinRoom(roomName);
      break;
    case ConnectMode::Create: {
      mq::net::RoomOptions options;
      options.maxPlayers = Const::Net::MaxPlayers;
      // Invisible from the start: no random joiner gets in before the owner opens it up.
      options.isVisible = false;
      // The tag uses the same key and int value that JoinRandom asks for below, so the two must
      // change together; it is also listed in the lobby.
      options.customProperties = {{Const::Net::PropertyKey::RoomTag, mq::net::Value(static_cast<int>(roomTag))}};
      options.propertiesListedInLobby = {Const::Net::PropertyKey::RoomTag};
      client->CreateRoom(roomName, options);
      break;
    }
    case ConnectMode::JoinRandom:
      client->JoinRandomRoom({{Const::Net::PropertyKey::RoomTag, mq::net::Value(static_cast<int>(roomTag))}});
      break;
  }
}

void GameNetwork::OnCreatedRoom() { RefreshRoomInfo(); }

// Entering a room ends the connecting phase. The car is announced before its state is set, because
// the announcement is what gives it a network identity. The chat is connected either at the end of
// this method or, after an advert, by OnApplicationPause.
void GameNetwork::OnJoinedRoom() {
  step = Step::Idle;
  wasInRoom = true;
  destroying.clear();  // identities are handed out afresh in each room
  askedCar.reset();
  // A random join did not know its room beforehand; the chat and the later notices need the real
  // name.
  if (const mq::net::RoomInfo* room = client->CurrentRoom()) roomName = room->name;
  Show("join room " + PlayerText::EscapeMarkup(roomName));
  SetScreen(NetworkUIState::InRoomUI);
  if (MenuUI* menu = menuUI.Get()) menu->OnJoinedRoom();
  InstantiateOnJoinRoomRPC();
  // An advert first, when one is ready: the car waits as a paused ghost, and the rest follows
  // when the advert closes (the resume).
  if (mq::ads::AdService* ads = mq::ads::AdService::Current(); ads && ads->IsReady()) {
    // Set before the advert is shown, so that a pause it causes is recognised by
    // OnApplicationPause and leaves the saved state alone.
    isAds = true;
    if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
      if (GVehicle* car = container->GetPlayerGVehicle()) {
        // Saved before the car turns to Stealth, as the resume restores the state from here.
        currentState = car->GetState();
        car->SetStateRPC(GVehicleState::Stealth);
        car->SetIsAppPauseRPC(true);
      }
    RefreshRoomInfo();
    if (!ads->Show()) OnApplicationPause(false);  // it was not shown after all: go on at once
    return;
  }
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    if (GVehicle* car = container->GetPlayerGVehicle())
      car->SetStateRPC(car->GetState() == GVehicleState::Stealth ? GVehicleState::Stealth
                                                                  : GVehicleState::Release_Stealth);
  if (InGameChat* chat = inGameChat.Get()) chat->Connect(roomName);
  RefreshRoomInfo();
}

// A failed room request gives up the whole connection. OnDisconnected then resets the step and the
// screen, and adds no popup of its own when the cause is ClientRequest.
void GameNetwork::OnRoomFailed(const std::string& message) {
  Popup("Failed", message);
  client->Disconnect();
}

void GameNetwork::OnDisconnected(mq::net::DisconnectCause cause) {
  // A connection handshake lost on a bad network is tried again (on the next frame, outside
  // the service's callback) before the attempt counts as failed.
  if (cause == mq::net::DisconnectCause::ConnectFailed && !wasInRoom && step == Step::Service &&
      serviceAttempts < kServiceAttempts) {
    // serviceAttempts already counts the attempt that just failed, so adding one gives the number
    // of the next.
    mq::Log::Warning("The room service did not answer; trying again (attempt " + std::to_string(serviceAttempts + 1) +
                     " of " + std::to_string(kServiceAttempts) + ").");
    step = Step::RetryService;
    return;
  }
  step = Step::Idle;
  // A failure before any room gets a popup, the loss of a joined room a notice, and a disconnect
  // the player asked for neither. wasInRoom decides between them, so it is cleared only
  // afterwards.
  if (cause != mq::net::DisconnectCause::ClientRequest && !wasInRoom)
    Popup("Failed", std::string("The room service could not be reached (") + mq::net::ToString(cause) + ")");
  else if (cause != mq::net::DisconnectCause::ClientRequest && wasInRoom)
    Show("leave room " + PlayerText::EscapeMarkup(roomName));
  wasInRoom = false;
  SetScreen(NetworkUIState::OutRoomUI);
  if (MenuUI* menu = menuUI.Get()) menu->OnDisconnected();
  if (InGameChat* chat = inGameChat.Get()) chat->Disconnect();
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  if (!container) return;
  // Must run before the identities are cleared below, since it finds cars by their ViewId. It may
  // also put a new player's car in place, which is why that car is looked up after it.
  FinishCarCallsOffline();
  // The player's car drives on offline with no identity; every other car goes.
  if (GVehicle* car = container->GetPlayerGVehicle()) car->SetNetworkIdentity(nullptr, 0);
  for (GVehicle* other : container->GetOthersVehicles()) {
    other->SetNetworkIdentity(nullptr, 0);
    mq::Destroy(&other->GetGameObject());
  }
}

// A real pause saves the car's state, leaves the chat and hides the car; the resume undoes this.
// After an advert the resume half runs alone, using the state OnJoinedRoom saved.
void GameNetwork::OnApplicationPause(bool paused) {
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  GVehicle* car = container ? container->GetPlayerGVehicle() : nullptr;
  InGameChat* chat = inGameChat.Get();
  // An advert after joining counts as a pause of its own: its end is met as a resume, which
  // sets the car's state and connects the chat. The advert's own pause changes nothing.
  if (paused && isAds) return;
  // Without a car only the chat has to be connected; with one, the code goes on into the resume
  // branch below.
  if (!paused && isAds) {
    isAds = false;
    if (InRoom() && chat && !chat->IsConnectedOrConnecting()) chat->Connect(roomName);
    if (!car) return;
  }
  if (!car) return;
  if (paused) {
    currentState = car->GetState();
    if (InRoom() && chat && chat->ChatClient()) chat->Disconnect();
    // Both calls have to be made before Service below, or the other players would not hear of the
    // pause in time.
    car->SetStateRPC(GVehicleState::Stealth);
    car->SetIsAppPauseRPC(true);
    client->Service();  // out before the application stops
    client->SetPaused(true);
  } else {
    client->SetPaused(false);
    // A car that was in Show comes back through Release_Stealth; any other saved state is set
    // again as it was.
    car->SetStateRPC(currentState == GVehicleState::Show ? GVehicleState::Release_Stealth : currentState);
    // A client still saying goodbye from the pause counts as none: the new one follows it.
    if (InRoom() && chat && !chat->IsConnectedOrConnecting()) chat->Connect(roomName);
    for (GVehicle* other : container->GetOthersVehicles()) other->SetIsRemoteClientTeleport(true);
    car->SetIsAppPauseRPC(false);
  }
}

void GameNetwork::OnDestroy() {
  if (client && client->State() != mq::net::ClientState::Disconnected) client->Disconnect();
}

// The notice is recorded in messages even when no Notice exists to show it. The text is shown as
// given, so callers escape names before they build it.
void GameNetwork::Show(const std::string& notice) {
  messages.push_back(notice);
  if (Notice* n = Notice::Instance()) n->Run(notice);
}

// Escapes the message itself, so callers pass it raw; escaping it beforehand would do it twice.
// The title is not escaped and has to be the game's own text.
void GameNetwork::Popup(const std::string& title, const std::string& message) {
  messages.push_back(title + ": " + message);
  if (MessagePopup* popup = MessagePopup::Instance()) popup->Show(title, PlayerText::EscapeMarkup(message));
}

void GameNetwork::SetScreen(NetworkUIState state) {
  if (NetworkUI* screen = networkUI.Get()) screen->SetState(state);
}

void GameNetwork::RefreshRoomInfo() {
  if (NetworkUI* screen = networkUI.Get()) screen->UpdateRoomInfo();
}

// ---- Cars -----------------------------------------------------------------------------------

GVehicle* GameNetwork::InstantiateRPC(GVehicleName vehicleName, const mq::Vec3& pos, const mq::Quat& rot,
                                      GVehicleSetting setting) {
  // Stamps the track driven now into this copy of the record, whatever the caller had in it; the
  // caller's own record stays as it was.
  if (TrackSceneManager* tracks = trackSceneManager.Get()) setting.CurrentTrack = tracks->CurrentTrack;
  if (InRoom()) {
    // In a room no car is made here and null is returned even on success: the car appears when the
    // call comes back to this player. Callers must not take null for a failure.
    const int id = client->AllocateViewId();
    if (id == 0) {
      mq::Log::Error("No network identity is free for a new car.");
      return nullptr;
    }
    client->Rpc(SceneViewId, "Instantiate", mq::net::RpcTarget::All,
                {static_cast<int>(vehicleName), pos, rot, mq::net::Value::Custom(GVehicleSettingSerializer::TypeCode, setting),
                 id, mq::net::PlayerRef{client->LocalPlayer()->actorNumber}},
                mq::net::RpcOptions{mq::net::RpcBuffer::Buffered, id, mq::net::ViewLifecycle::Create});
    // Kept until the call returns, so that FinishCarCallsOffline can still make the car if the
    // connection drops first. There is one slot, so a second request replaces the first.
    askedCar = AskedCar{vehicleName, pos, rot, setting, id};
    return nullptr;
  }
  return MakePlayerCarHere(vehicleName, pos, rot, setting);
}

// Makes the car at once and without a network identity, for play outside a room and for a request
// the connection lost. A model without a template is logged and gives null.
GVehicle* GameNetwork::MakePlayerCarHere(GVehicleName vehicleName, const mq::Vec3& pos, const mq::Quat& rot,
                                         const GVehicleSetting& setting) {
  GVehicleTemplates* templates = GVehicleTemplates::Instance();
  if (!templates) return nullptr;  // the singleton lookup has said what is missing
  GVehicle* car = templates->Instantiate(vehicleName, pos, rot);
  if (!car) {
    mq::Log::Error("No car model has the number " + std::to_string(static_cast<int>(vehicleName)) + ".");
    return nullptr;
  }
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    container->SetPlayerGVehicle(car, setting);
  return car;
}

// Carries out locally the calls that were sent but had not come back when the connection ended.
// Removals go first, then the car last asked for is made; without this the player could be left
// with the old car or with none.
void GameNetwork::FinishCarCallsOffline() {
  for (int id : destroying)
    for (GVehicle* car : AllCars())
      if (car->ViewId() == id) {
        car->SetNetworkIdentity(nullptr, 0);
        mq::Destroy(&car->GetGameObject());
      }
  destroying.clear();
  if (!askedCar) return;
  // Copied before the slot is emptied, because the values are still needed at the end.
  const AskedCar asked = *askedCar;
  askedCar.reset();
  // The car it replaces, if that still drives here, goes as it would have with the call.
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    if (GVehicle* replaced = container->GetPlayerGVehicle()) {
      replaced->SetNetworkIdentity(nullptr, 0);
      mq::Destroy(&replaced->GetGameObject());
    }
  MakePlayerCarHere(asked.model, asked.position, asked.rotation, asked.setting);
}

// Outside a room, or for a car with identity 0, the object goes at once. Otherwise this only sends
// the request, and the car stays until Destroy receives the call, so callers may still find it for
// a while.
void GameNetwork::DestroyRPC(mq::GameObject* vehicleObject) {
  if (!vehicleObject) return;
  GVehicle* car = vehicleObject->GetComponent<GVehicle>();
  const int id = car ? car->ViewId() : 0;
  if (!InRoom() || id == 0) {
    if (car) car->SetNetworkIdentity(nullptr, 0);
    mq::Destroy(vehicleObject);
    return;
  }
  // Asked again before the first call came back (a second respawn in a row): once is enough, and
  // a second call would stay in the room's log for every later joiner.
  if (!destroying.insert(id).second) return;
  client->Rpc(SceneViewId, "Destroy", mq::net::RpcTarget::All, {id},
              mq::net::RpcOptions{mq::net::RpcBuffer::Buffered, id, mq::net::ViewLifecycle::Destroy});
}

// Announces the car the player already drives to the room just joined. It goes to the others only,
// as the car exists here, and its identity is set directly instead of on the call's return. Being
// buffered, the call also reaches later joiners.
void GameNetwork::InstantiateOnJoinRoomRPC() {
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  GVehicle* car = container ? container->GetPlayerGVehicle() : nullptr;
  if (!car || !InRoom()) return;
  const int id = client->AllocateViewId();
  if (id == 0) {
    mq::Log::Error("No network identity is free for the player's car.");
    return;
  }
  car->SetNetworkIdentity(client.get(), id);
  const mq::Transform& t = car->GetTransform();
  client->Rpc(SceneViewId, "InstantiateOnJoinRoom", mq::net::RpcTarget::Others,
              {static_cast<int>(car->gVehicleName), t.Position(), t.Rotation(),
               mq::net::Value::Custom(GVehicleSettingSerializer::TypeCode, car->GetSettings()), id,
               mq::net::PlayerRef{client->LocalPlayer()->actorNumber}},
              mq::net::RpcOptions{mq::net::RpcBuffer::Buffered, id, mq::net::ViewLifecycle::Create});
}

// Receives the calls sent to SceneViewId and hands them on by name. The counter includes refused
// and unknown calls.
void GameNetwork::OnRpc(const std::string& method, const mq::net::ValueList& args, const mq::net::RpcInfo& info) {
  ++carCallsReceived;
  if (method == "Instantiate") Instantiate(args, info, false);
  else if (method == "InstantiateOnJoinRoom") Instantiate(args, info, true);
  else if (method == "Destroy") Destroy(args, info);
  else mq::Log::Warning("Refused the unknown call \"" + method + "\" from player " + std::to_string(info.senderActor) + ".");
}

// Makes a car from a received call, the player's own or another's. All values come from the
// network, so types, record, owner, numbers and model are checked before any car is touched; a
// refused call is logged and changes nothing.
void GameNetwork::Instantiate(const mq::net::ValueList& args, const mq::net::RpcInfo& info, bool onJoinRoom) {
  const char* name = onJoinRoom ? "InstantiateOnJoinRoom" : "Instantiate";
  auto refuse = [&](const std::string& why) {
    mq::Log::Warning(std::string("Refused \"") + name + "\" from player " + std::to_string(info.senderActor) + ": " + why + ".");
  };
  // The order and types must match what InstantiateRPC and InstantiateOnJoinRoomRPC send.
  if (args.size() != 6 || !args[0].IsInt() || !args[1].IsVector3() || !args[2].IsQuaternion() || !args[4].IsInt() ||
      !args[5].IsPlayer())
    return refuse("its parameters are not a car model, position, rotation, record, identity and player");
  const GVehicleSetting* setting = args[3].As<GVehicleSetting>();
  if (!setting) return refuse("its record does not decode");
  const std::int64_t model = args[0].AsInt();
  const int id = args[4].AsInt32();
  const mq::Vec3 pos = args[1].AsVector3();
  const mq::Quat rot = args[2].AsQuaternion();
  // The identity must be the sender's, as the service stamped it, and the player named must be
  // the sender: nobody creates cars in someone else's name.
  if (id <= 0 || mq::net::proto::OwnerOfView(id) != info.senderActor || (info.subject != 0 && info.subject != id) ||
      args[5].AsPlayer().actorNumber != info.senderActor)
    return refuse("the car's identity does not belong to the sender");
  if (onJoinRoom && client->LocalPlayer() && info.senderActor == client->LocalPlayer()->actorNumber)
    return;  // our own announcement: the car exists already
  if (!Finite(pos) || !Finite(rot)) return refuse("its position or rotation is not finite");
  // A coarse range check before the cast to the enum: 1001 stops here, while a number within the
  // range that has no model is refused once the templates return no car.
  if (model < 0 || model > 1000) return refuse("no car model has the number " + std::to_string(model));
  GVehicleTemplates* templates = GVehicleTemplates::Instance();
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  if (!templates || !container) return;
  // The same identity made again (a call replayed twice) replaces the old car.
  for (GVehicle* old : AllCars())
    if (old->ViewId() == id) {
      old->SetNetworkIdentity(nullptr, 0);
      mq::Destroy(&old->GetGameObject());
    }
  // The sender's rotation may have any length above 0.001, so it is brought to length one.
  GVehicle* car = templates->Instantiate(static_cast<GVehicleName>(model), pos, glm::normalize(rot));
  if (!car) return refuse("the car could not be made");
  car->SetNetworkIdentity(client.get(), id);
  const bool mine = client->LocalPlayer() && info.senderActor == client->LocalPlayer()->actorNumber;
  if (mine) {
    // The car this one replaces goes for everyone, not only here. It normally went before this
    // call was sent; but when two new cars were asked for before either came back (a respawn
    // right after a track change), the first arrives as the player's car and the second
    // replaces it, and only this call knows the first must go.
    if (GVehicle* replaced = container->GetPlayerGVehicle(); replaced && replaced != car && replaced->ViewId() != 0)
      DestroyRPC(&replaced->GetGameObject());
    // Comes after the lookup above, since from here on the container's player car is the new one
    // and the replaced car could no longer be found through it.
    container->SetPlayerGVehicle(car, *setting);
    // Only the matching call clears the slot. If cars 1001 and 1002 were both asked for, the
    // arrival of 1001 leaves the request for 1002 standing.
    if (askedCar && askedCar->id == id) askedCar.reset();
  } else {
    // The sender may no longer be known when the call is handled; the car is then added with an
    // empty name.
    const std::string who = info.sender ? PlayerText::DisplayName(info.sender->nickName) : std::string();
    container->AddOthersVehicle(car, *setting, PlayerText::EscapeMarkup(who));
  }
}

// Carries out a removal for whoever sent it, this player included, but only for a car whose
// identity belongs to the sender. An identity that matches no car here changes nothing.
void GameNetwork::Destroy(const mq::net::ValueList& args, const mq::net::RpcInfo& info) {
  if (args.size() != 1 || !args[0].IsInt()) {
    mq::Log::Warning("Refused \"Destroy\" from player " + std::to_string(info.senderActor) + ": it takes one identity.");
    return;
  }
  const int id = args[0].AsInt32();
  if (id <= 0 || mq::net::proto::OwnerOfView(id) != info.senderActor) {
    mq::Log::Warning("Refused \"Destroy\" of car " + std::to_string(id) + " from player " +
                     std::to_string(info.senderActor) + ", who does not own it.");
    return;
  }
  // Our own call has come back, so it no longer counts as under way.
  if (client->LocalPlayer() && info.senderActor == client->LocalPlayer()->actorNumber) destroying.erase(id);
  for (GVehicle* car : AllCars())
    if (car->ViewId() == id) {
      car->SetNetworkIdentity(nullptr, 0);
      mq::Destroy(&car->GetGameObject());
    }
}

// Lists the player's car first, then the others, in a vector of its own, so callers can destroy
// cars while they walk it. The pointers are for immediate use, not for keeping.
std::vector<GVehicle*> GameNetwork::AllCars() const {
  std::vector<GVehicle*> cars;
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get()) {
    if (GVehicle* mine = container->GetPlayerGVehicle()) cars.push_back(mine);
    for (GVehicle* other : container->GetOthersVehicles()) cars.push_back(other);
  }
  return cars;
}

void GameNetwork::SetLocalTrackSceneName(const std::string& showName) {
  // Outside a room the client keeps the property and sends it with the next join; a new client
  // (each connect makes one) is given it again.
  trackSceneName = showName;
  client->SetLocalPlayerProperties({{Const::Net::PropertyKey::TrackSceneName, mq::net::Value(showName)}});
}

// Pauses the connection around a stall the caller expects. Holds do not add up: a second one is
// ignored, and a single release ends them both.
void GameNetwork::HoldConnection(bool hold) {
  if (hold == holdingConnection) return;
  holdingConnection = hold;
  if (hold && client->State() != mq::net::ClientState::Disconnected) client->Service();  // out before the stall
  client->SetPaused(hold);
}

// The step comes first, so a connection it starts is serviced in the same frame, and a retry asked
// for by a callback during Service starts in the next one.
void GameNetwork::Update() {
  StepConnect();
  if (client->State() != mq::net::ClientState::Disconnected) client->Service();
}

}  // namespace mirquenta
