// The room chat of the game against the real room and chat services on loopback (in this
// process, each service on its own thread, ports chosen by the system). The game is player A;
// the other players speak the room and chat protocols from the test, each with the room
// service's chat ticket for its own nick name, as the game does. The game's chat is worked
// through its windows as a player works them.
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ChatTestSupport.h"
#include "common/Const.h"
#include "menus/HouseAdvert.h"
#include "menus/OutGameUI.h"
#include "online/ChatMainWindow.h"
#include "online/ChatMiniWindow.h"
#include "online/ChatNode.h"
#include "online/GameNetwork.h"
#include "online/InGameChat.h"
#include "online/PlayerText.h"
#include "platform/core/GameObject.h"
#include "platform/net/RoomClient.h"
#include "platform/script/ScenarioRunner.h"
#include "platform/ui/InputField.h"
#include "server/ServerProcess.h"
#include "platform/ads/AdService.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {
namespace {

using namespace std::chrono_literals;
using testing_support::DataDirTest;
using testing_support::GameProcess;
namespace net = mq::net;

constexpr const char* kWindow = "InGameUI/ChatMiniSlot/ChatMini/ChatMainWindow";
constexpr const char* kMini = "InGameUI/ChatMiniSlot/ChatMini/ChatMiniWindow";

GameNetwork* Network() { return mq::FindObjectOfType<GameNetwork>(); }
InGameChat* Chat() { return mq::FindObjectOfType<InGameChat>(); }

// A player of the test: a room client and a chat user with the room service's ticket.
struct Player {
  Player(std::uint16_t roomPort, std::uint16_t chatPort, const std::string& name, const std::string& guid)
      : room(Settings(roomPort)), chat(chatPort, name + "_" + guid) {
    auto& cb = room.callbacks;
    cb.onConnected = [this] { room.JoinLobby(); };
    cb.onJoinedLobby = [this] { lobby = true; };
    cb.onJoinedRoom = [this] { joined = true; };
    room.SetNickName(chat.id);
    room.ConnectToRegion("jp", Const::App::Version);
  }
  static net::RoomClientSettings Settings(std::uint16_t port) {
    net::RoomClientSettings s;
    s.directory = net::RegionDirectory(net::ServerAddress{"127.0.0.1", port});
    return s;
  }
  void JoinChat(const std::string& channel) {
    chat.ticket = room.ChatTicket();
    chat.channelOnConnect = channel;
    ASSERT_TRUE(chat.Connect(Const::App::Version)) << "the room service has given a ticket";
  }
  void Publish(const std::string& channel, const std::string& message) {
    ASSERT_TRUE(chat.client->PublishMessage(channel, message));
  }
  void Service() {
    room.Service();
    chat.Service();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const chattest::Entry& e : chat.received) out.push_back(e.sender + ": " + e.message);
    return out;
  }
  net::RoomClient room;
  chattest::User chat;
  bool lobby = false, joined = false;
};

// What the chat window lists, oldest first: "name: message" for received entries, "(sent)
// message" for the player's own.
std::vector<std::string> ListedEntries() {
  std::vector<std::string> out;
  ChatMainWindow* window = mq::FindObjectOfType<ChatMainWindow>();
  if (!window || !window->content) return out;
  for (mq::Transform* child : window->content->GetGameObject().GetTransform().Children()) {
    const ChatNode* node = child->GetGameObject().GetComponent<ChatNode>();
    if (!node || !node->IsLaidOut()) continue;
    const std::string message = node->messageText->text;
    out.push_back(node->IsSend() ? "(sent) " + message : node->playerNameText->text + ": " + message);
  }
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class OnlineChatTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    mq::server::ServerOptions options;
    options.room.bindHost = options.chat.bindHost = options.http.bindHost = "127.0.0.1";
    options.room.port = options.chat.port = options.http.port = 0;
    options.http.latestVersion = Const::App::Version;
    options.shutdownGraceMs = 300;
    server = std::make_unique<mq::server::ServerProcess>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    Const::Net::RoomServers = "*=127.0.0.1:" + std::to_string(server->RoomPort());
    Const::Net::ChatServer = "127.0.0.1:" + std::to_string(server->ChatPort());
    Const::App::LatestVersionURL = "http://127.0.0.1:" + std::to_string(server->HttpPort()) + "/version";
  }
  void TearDown() override {
    players.clear();
    game.reset();
    server.reset();
    Const::Net::RoomServers = savedRooms;
    Const::Net::ChatServer = savedChat;
    Const::App::LatestVersionURL = savedVersion;
    Const::App::HouseAdverts = savedAdverts;
    DataDirTest::TearDown();
  }

  Player& AddPlayer(const std::string& name, const std::string& guid) {
    players.push_back(std::make_unique<Player>(server->RoomPort(), server->ChatPort(), name, guid));
    return *players.back();
  }

  // One game frame, then every player's service, paced at the game's frame rate so that the
  // game's clock and the network's agree.
  void Step() {
    const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(1'000'000 / 58);
    game->Frames(1);
    for (auto& p : players) p->Service();
    std::this_thread::sleep_until(next);
  }
  bool Pump(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void PumpFrames(int frames) { Pump([] { return false; }, frames); }

  // Player A starts the game, puts the menus away and creates `room` as "ann"; true once the chat
  // has said it is connected (and subscribed, two service calls later).
  bool StartGame() {
    game = std::make_unique<GameProcess>(/*autoStart=*/true);
    if (!game->Until([&] { return game->run->Finished() && PlayerCar(); })) return false;
    if (OutGameUI* screens = mq::FindObjectOfType<OutGameUI>()) screens->SetState(OutGameUIState::None);
    return true;
  }
  static GVehicle* PlayerCar() {
    GVehicleInstanceContainer* c = mq::FindObjectOfType<GVehicleInstanceContainer>();
    return c ? c->GetPlayerGVehicle() : nullptr;
  }
  bool StartInRoom(const std::string& room) {
    if (!StartGame()) return false;
    Network()->ConnectMasterServer(room, 3, RoomTag::Drive, GameNetwork::ConnectMode::Create, "ann");
    if (!Pump([&] { return Network()->InRoom() && Has(Chat()->Lines(), InGameChat::ConnectedLine); })) return false;
    PumpFrames(2 * (InGameChat::ServiceInterval + 1));
    return true;
  }
  // A player in A's room (or a room of its own), with its chat on that room's channel.
  Player& JoinRoom(const std::string& name, const std::string& guid, const std::string& room, bool create = false) {
    Player& p = AddPlayer(name, guid);
    EXPECT_TRUE(Pump([&] { return p.lobby && !p.room.ChatTicket().empty(); }));
    if (create) {
      net::RoomOptions options;
      options.maxPlayers = 3;
      p.room.CreateRoom(room, options);
    } else {
      p.room.JoinRoom(room);
    }
    EXPECT_TRUE(Pump([&] { return p.joined; }));
    p.JoinChat(room);
    EXPECT_TRUE(Pump([&] { return p.chat.subscribed.size() == 1; }));
    return p;
  }

  // The player's own nick name in the room service (the chat's user id).
  static std::string OwnId() { return Network()->Client().NickName(); }

  // The chat worked through its windows: open the main window, type, tap Send.
  void SendThroughWindow(const std::string& text) {
    std::ostringstream out;
    mq::script::ScenarioRunner runner(*game->engine, out);
    runner.SetFrameFunction([this] { Step(); });
    if (mq::FindObjectOfType<ChatMainWindow>()->chatMainWindowCanvasGroup->alpha < 1.0f) {
      runner.Tap(kMini);
      runner.WaitFrames(15);
    }
    runner.Type(std::string(kWindow) + "/MessageInputField", text, /*submit=*/false);
    runner.Tap(std::string(kWindow) + "/SendButton");
  }
  static std::string FieldText() { return mq::FindObjectOfType<ChatMainWindow>()->messageInputField->GetText(); }

  std::unique_ptr<mq::server::ServerProcess> server;
  std::unique_ptr<GameProcess> game;
  std::vector<std::unique_ptr<Player>> players;
  std::string savedRooms = Const::Net::RoomServers;
  std::string savedChat = Const::Net::ChatServer;
  std::string savedVersion = Const::App::LatestVersionURL;
  bool savedAdverts = Const::App::HouseAdverts;
};

TEST_F(OnlineChatTest, PlayersOfARoomTalkAndAnotherRoomHearsNothing) {
  ASSERT_TRUE(StartInRoom("harbour"));
  EXPECT_EQ(Chat()->ChannelName(), "harbour") << "the channel is named after the room";
  Player& bob = JoinRoom("bob", "2b1c7c0e-35a3-4c43-9d3c-8b3f0f2f7d11", "harbour");
  Player& cid = JoinRoom("cid", "7e0b3f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "quay", /*create=*/true);

  SendThroughWindow("hello bob");
  ASSERT_TRUE(Pump([&] { return !bob.chat.received.empty() && Has(ListedEntries(), "(sent) hello bob"); }));
  EXPECT_EQ(FieldText(), "") << "a sent message leaves the field";
  PumpFrames(2 * (InGameChat::ServiceInterval + 1));
  EXPECT_EQ(bob.Messages(), std::vector<std::string>{OwnId() + ": hello bob"}) << "once, under A's whole user id";
  EXPECT_EQ(CountOf(ListedEntries(), "(sent) hello bob"), 1) << "A's own message comes back once, as a sent entry";
  EXPECT_TRUE(cid.chat.received.empty()) << "another room's channel hears nothing";

  // Two messages in one delivery are listed in order; the preview ends with the second. Mark-up
  // a player typed is shown as typed and opens no tag.
  bob.Publish("harbour", "exactly 17 chars!");
  bob.Publish("harbour", "<b>second</b> message that is long");
  ASSERT_TRUE(Pump([&] { return ListedEntries().size() >= 4; }));
  const std::vector<std::string> listed = ListedEntries();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], ": " + std::string(InGameChat::ConnectedLine));
  EXPECT_EQ(listed[1], "(sent) hello bob");
  EXPECT_EQ(listed[2], "bob: exactly 17 chars!");
  EXPECT_EQ(listed[3], "bob: \u2039b>second\u2039/b> message that is long");
  ChatMiniWindow* mini = mq::FindObjectOfType<ChatMiniWindow>();
  EXPECT_EQ(mini->playerNameText->text, "bob");
  EXPECT_EQ(mini->messageText->text, "\u2039b>second\u2039/b> mes...") << "17 characters and an ellipsis";
  EXPECT_EQ(mini->messageText->PlainText(), mini->messageText->text) << "no tag took effect";

  // Cid talks in its own room: neither A nor B hears it, and cid hears its own message.
  cid.Publish("quay", "anyone here?");
  ASSERT_TRUE(Pump([&] { return !cid.chat.received.empty(); }));
  PumpFrames(2 * (InGameChat::ServiceInterval + 1));
  EXPECT_EQ(ListedEntries().size(), 4u);
  EXPECT_EQ(bob.Messages().size(), 3u) << "bob has A's message and his own two";
  EXPECT_EQ(mini->playerNameText->text, "bob");
}

TEST_F(OnlineChatTest, PausingLeavesTheChatAndResumingComesBackSendingWithoutAClientConnectsAndOfflineSaysSo) {
  ASSERT_TRUE(StartInRoom("harbour"));
  Player& bob = JoinRoom("bob", "2b1c7c0e-35a3-4c43-9d3c-8b3f0f2f7d11", "harbour");
  InGameChat* chat = Chat();
  const std::size_t before = chat->Lines().size();

  // Paused and at once resumed: the old client is still saying goodbye when the new connection
  // is asked for, and the new one follows it under the same user id.
  game->engine->SetApplicationPaused(true);
  EXPECT_FALSE(chat->IsConnectedOrConnecting()) << "the pause disconnects the chat";
  game->engine->SetApplicationPaused(false);
  ASSERT_TRUE(Pump([&] { return chat->Lines().size() >= before + 2; }));
  EXPECT_EQ(chat->Lines()[before], InGameChat::DisconnectedLine);
  EXPECT_EQ(chat->Lines()[before + 1], InGameChat::ConnectedLine);
  PumpFrames(2 * (InGameChat::ServiceInterval + 1));
  EXPECT_EQ(chat->SendChat("back again"), InGameChat::SendResult::Published);
  ASSERT_TRUE(Pump([&] { return !bob.chat.received.empty(); }));
  EXPECT_EQ(bob.Messages(), std::vector<std::string>{OwnId() + ": back again"});

  // A pause that lasts: the chat is gone for the others' chat service while the player is away.
  game->engine->SetApplicationPaused(true);
  PumpFrames(InGameChat::ServiceInterval + 5);
  EXPECT_EQ(chat->Lines().back(), InGameChat::DisconnectedLine);
  EXPECT_EQ(chat->ChatClient(), nullptr);
  game->engine->SetApplicationPaused(false);
  ASSERT_TRUE(Pump([&] { return chat->Lines().back() == InGameChat::ConnectedLine; }));

  // In a room without a client, sending connects and drops the message.
  chat->Disconnect();
  ASSERT_TRUE(Pump([&] { return chat->ChatClient() == nullptr; }));
  EXPECT_EQ(chat->SendChat("lost"), InGameChat::SendResult::Connecting);
  ASSERT_TRUE(Pump([&] { return chat->Lines().back() == InGameChat::ConnectedLine; }));
  PumpFrames(2 * (InGameChat::ServiceInterval + 1));
  EXPECT_EQ(bob.Messages().size(), 1u) << "the message that started the connection is not sent";

  // Leaving the room ends the chat; out of a room it only says that it works online.
  Network()->DisconnectMasterServer();
  ASSERT_TRUE(Pump([&] { return !Network()->InRoom() && chat->ChatClient() == nullptr; }));
  EXPECT_EQ(chat->Lines().back(), InGameChat::DisconnectedLine);
  SendThroughWindow("anyone?");
  EXPECT_EQ(chat->Lines().back(), InGameChat::OnlineOnlyLine);
  EXPECT_EQ(ListedEntries().back(), ": " + std::string(InGameChat::OnlineOnlyLine));
  PumpFrames(InGameChat::ServiceInterval + 1);
  EXPECT_EQ(bob.Messages().size(), 1u);
}

TEST_F(OnlineChatTest, BadInputIsRefusedOrShownSafely) {
  ASSERT_TRUE(StartInRoom("harbour"));
  Player& bob = JoinRoom("bob", "2b1c7c0e-35a3-4c43-9d3c-8b3f0f2f7d11", "harbour");
  InGameChat* chat = Chat();

  // Longer than the service takes (130 characters of 4 bytes): refused with a line, and the text
  // stays in the field so that nothing is lost.
  std::string tooLong;
  for (int i = 0; i < 130; ++i) tooLong += "\xF0\x9F\x9A\x97";  // a car
  SendThroughWindow(tooLong);
  EXPECT_EQ(chat->Lines().back(), InGameChat::TooLongLine);
  EXPECT_EQ(FieldText(), tooLong);

  // An empty message is published as it stands.
  SendThroughWindow("");
  ASSERT_TRUE(Pump([&] { return !bob.chat.received.empty(); }));
  EXPECT_EQ(bob.Messages(), std::vector<std::string>{OwnId() + ": "});

  // A peer's control characters, line breaks and direction overrides are not let through.
  bob.Publish("harbour", "red\x1b[31m\nline\u202Eevil\x7f");
  ASSERT_TRUE(Pump([&] { return Has(ListedEntries(), "bob: red [31m lineevil "); }));

  // A long message wraps inside a bubble of bounded width and grows in height.
  const std::string wide(300, 'w');
  bob.Publish("harbour", wide);
  ASSERT_TRUE(Pump([&] { return Has(ListedEntries(), "bob: " + wide); }));
  ChatMainWindow* window = mq::FindObjectOfType<ChatMainWindow>();
  const auto& rows = window->content->GetGameObject().GetTransform().Children();
  const ChatNode* longest = rows.back()->GetGameObject().GetComponent<ChatNode>();
  ASSERT_NE(longest, nullptr);
  const mq::Vec2 bubble = longest->backGroundImage->GetRectTransform()->Size();
  EXPECT_LE(bubble.x, ChatNode::MaxMessageWidth + 20.0f);
  EXPECT_GT(bubble.y, 100.0f) << "several lines";

  // Someone who puts A's UUID behind a name of their own is not taken for A.
  const std::string guid = PlayerText::Guid(OwnId());
  Player& eve = JoinRoom("eve", guid, "harbour");
  eve.Publish("harbour", "i am ann");
  ASSERT_TRUE(Pump([&] { return Has(ListedEntries(), "eve: i am ann"); }));
  EXPECT_FALSE(Has(ListedEntries(), "(sent) i am ann"));
}

TEST_F(OnlineChatTest, AnAdvertOnJoiningHoldsTheCarAsAPausedGhostAndTheChatUntilItCloses) {
  ASSERT_TRUE(StartGame());
  HouseAdvert* advert = mq::FindObjectOfType<HouseAdvert>();
  ASSERT_NE(advert, nullptr);
  EXPECT_EQ(mq::ads::AdService::Current(), advert) << "the house advert is the game's advertising service";
  EXPECT_FALSE(advert->IsReady()) << "none on the first join of a session";
  advert->minSecondsBetween = 0.0;
  Const::App::HouseAdverts = false;
  EXPECT_FALSE(advert->IsReady()) << "the setting turns it off";
  Const::App::HouseAdverts = true;
  ASSERT_TRUE(advert->IsReady());

  const GVehicleState before = PlayerCar()->GetState();
  Network()->ConnectMasterServer("harbour", 3, RoomTag::Drive, GameNetwork::ConnectMode::Create, "ann");
  ASSERT_TRUE(Pump([&] { return Network()->InRoom(); }));
  ASSERT_TRUE(advert->IsShowing());
  ASSERT_NE(advert->ShownCard(), nullptr);
  EXPECT_FALSE(advert->titleText->text.empty());
  EXPECT_TRUE(Network()->IsAds());
  EXPECT_TRUE(game->engine->ApplicationPaused()) << "an advert counts as the application being away";

  // While it shows, the car waits as a paused ghost and the chat stays off.
  Player& bob = JoinRoom("bob", "2b1c7c0e-35a3-4c43-9d3c-8b3f0f2f7d11", "harbour");
  PumpFrames(InGameChat::ServiceInterval + 1);
  EXPECT_EQ(PlayerCar()->GetState(), GVehicleState::Stealth);
  EXPECT_TRUE(PlayerCar()->IsAppPause());
  EXPECT_EQ(Chat()->ChatClient(), nullptr);
  advert->CloseButton();
  EXPECT_TRUE(advert->IsShowing()) << "not closable before its delay";

  // Closed through its button: the car leaves the pause, the chat connects, the room hears A.
  std::ostringstream out;
  mq::script::ScenarioRunner runner(*game->engine, out);
  runner.SetFrameFunction([this] { Step(); });
  runner.WaitSeconds(HouseAdvert::CloseDelaySeconds + 0.5f);
  runner.Tap("HouseAdvert/Card/CloseButton");
  EXPECT_FALSE(advert->IsShowing());
  EXPECT_FALSE(game->engine->ApplicationPaused());
  EXPECT_FALSE(Network()->IsAds());
  EXPECT_TRUE(Pump([&] { return !PlayerCar()->IsAppPause(); })) << "the pause call comes back from the room";
  EXPECT_EQ(PlayerCar()->GetState(), before == GVehicleState::Stealth ? GVehicleState::Stealth : GVehicleState::Release_Stealth);
  ASSERT_TRUE(Pump([&] { return Has(Chat()->Lines(), InGameChat::ConnectedLine); }));
  PumpFrames(2 * (InGameChat::ServiceInterval + 1));
  EXPECT_EQ(Chat()->SendChat("sorry, an advert"), InGameChat::SendResult::Published);
  ASSERT_TRUE(Pump([&] { return !bob.chat.received.empty(); }));
  EXPECT_EQ(bob.Messages(), std::vector<std::string>{OwnId() + ": sorry, an advert"});

  advert->minSecondsBetween = 300.0;
  EXPECT_FALSE(advert->IsReady()) << "at most one in a while";
}

}  // namespace
}  // namespace mirquenta
