// The server process as operators run it: options from a file and flags, the room service with
// the HTTP endpoint's version and metrics pages, and a shutdown that tells clients.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/chat/ChatClient.h"
#include "platform/net/RoomClient.h"
#include "server/ServerLog.h"
#include "server/ServerProcess.h"

namespace {

using namespace std::chrono_literals;
using mq::server::ServerOptions;

// Builds an argv the way main would get one. The result is -1 when the options were read and the
// server may go on to run; the refused command lines below give some other, nonzero code. The char
// pointers are collected only after the program name is inserted, because that insert shifts the
// strings and could leave earlier pointers wrong. They point into args, a by-value copy, so they
// last until this call returns.
int Parse(std::vector<std::string> args, ServerOptions& out) {
  args.insert(args.begin(), "mirquenta-server");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return mq::server::ParseServerOptions(static_cast<int>(argv.size()), argv.data(), out);
}

// Writes text to a file whose name carries the process id, so test processes running side by side
// do not share it. The unnamed ofstream is destroyed at the end of its statement, which flushes
// and closes the file before the path is handed out. The caller removes the file.
std::filesystem::path TempFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::ofstream(path) << text;
  return path;
}

TEST(ServerOptions, ConfigFileSetsLimitsAndFlagsOverrideIt) {
  const auto file = TempFile("mq-server.toml",
                             "room-port = 6055\n"
                             "max-rooms = 50\n"
                             "regions = [\"eu\", \"jp\"]\n"
                             "latest-version = \"1.4.2\"\n"
                             "max-log-entries = 64\n"
                             "peer-timeout-ms = 8000\n");
  ServerOptions o;
  // max-rooms is given twice, 50 in the file and 9 as a flag, and the flag wins. The other file
  // values have no flag against them and must come through unchanged.
  ASSERT_EQ(Parse({"--config", file.string(), "--max-rooms", "9", "--services", "room,http"}, o), -1);
  EXPECT_EQ(o.room.port, 6055);
  EXPECT_EQ(o.room.rooms.maxRooms, 9);
  EXPECT_EQ(o.room.rooms.maxLogEntries, 64);
  EXPECT_EQ(o.room.service.silenceTimeoutMs, 8000);
  EXPECT_EQ(o.room.regions, (std::vector<std::string>{"eu", "jp"}));
  EXPECT_EQ(o.http.latestVersion, "1.4.2");
  EXPECT_TRUE(o.runRoom);
  // Naming services leaves out the ones not named: "room,http" turns chat off.
  EXPECT_FALSE(o.runChat);
  EXPECT_TRUE(o.runHttp);
  std::filesystem::remove(file);
}

TEST(ServerOptions, TheExampleConfigurationIsValid) {
  ServerOptions o;
  // Reads the example from the source tree through MQ_SOURCE_DIR, so editing the values checked
  // below in that file means editing this test as well.
  ASSERT_EQ(Parse({"--config", std::string(MQ_SOURCE_DIR) + "/src/server/mirquenta-server.example.toml"}, o), -1);
  EXPECT_EQ(o.room.bindHost, "0.0.0.0");
  EXPECT_EQ(o.room.service.duplicatePeers, 64);
  EXPECT_EQ(o.room.regions.size(), 4u);
  EXPECT_DOUBLE_EQ(o.room.service.messageBurst, 480.0);
  EXPECT_EQ(o.room.service.halfOpenPerAddress, 32);
  EXPECT_DOUBLE_EQ(o.chat.service.messagesPerSecond, 60.0);
  EXPECT_EQ(o.chat.service.strikesToKick, 20);
  // The log level belongs to the process and not to the ServerOptions object, so it is put back to
  // Info for the tests that follow.
  mq::server::SetLogLevel(mq::server::LogLevel::Info);
}

// A limit flag without a prefix sets both services. The same flag with chat- in front changes the
// chat service alone and leaves the room service's value as it was.
TEST(ServerOptions, AbuseLimitsHoldForBothServicesUnlessTheChatServiceHasItsOwn) {
  ServerOptions shared;
  ASSERT_EQ(Parse({"--messages-per-second", "50", "--bytes-per-second", "8192", "--strikes-to-kick", "7",
                   "--max-message-bytes", "1024"}, shared), -1);
  for (const auto* s : {&shared.room.service, &shared.chat.service}) {
    EXPECT_DOUBLE_EQ(s->messagesPerSecond, 50.0);
    // No burst was passed, so it follows from the rate at twice its value: 50 messages a second
    // give 100.
    EXPECT_DOUBLE_EQ(s->messageBurst, 100.0);
    EXPECT_DOUBLE_EQ(s->bytesPerSecond, 8192.0);
    EXPECT_EQ(s->strikesToKick, 7);
    EXPECT_EQ(s->maxMessageBytes, 1024u);
  }
  ServerOptions own;
  ASSERT_EQ(Parse({"--messages-per-second", "50", "--chat-messages-per-second", "5", "--chat-strikes-to-kick", "3",
                   "--chat-bytes-per-second", "2048", "--chat-max-request-bytes", "600"}, own), -1);
  EXPECT_DOUBLE_EQ(own.room.service.messagesPerSecond, 50.0);
  EXPECT_DOUBLE_EQ(own.chat.service.messagesPerSecond, 5.0);
  // The burst follows the chat service's own rate, 5 to 10, and not the shared rate of 50, which
  // would give 100.
  EXPECT_DOUBLE_EQ(own.chat.service.messageBurst, 10.0);
  EXPECT_DOUBLE_EQ(own.chat.service.bytesPerSecond, 2048.0);
  EXPECT_EQ(own.chat.service.strikesToKick, 3);
  // The chat flag speaks of request bytes but fills the same field that --max-message-bytes fills.
  EXPECT_EQ(own.chat.service.maxMessageBytes, 600u);
  // Compared with a default-constructed ServiceLimits instead of a number, so the check survives a
  // change of the default; what matters is that the chat value 3 did not reach the room service.
  EXPECT_EQ(own.room.service.strikesToKick, mq::server::ServiceLimits{}.strikesToKick);
  mq::server::SetLogLevel(mq::server::LogLevel::Info);
}

TEST(ServerOptions, BadValuesAreRefusedWithAnErrorCode) {
  // Each entry is a command line of its own with a single thing wrong: a number out of range
  // (70000 is above 65535, the highest port), text where a number belongs, an unknown word or
  // option, or a file that does not exist.
  const std::vector<std::vector<std::string>> bad = {
      {"--latest-version", "1.2"},     {"--room-port", "70000"},          {"--services", "nothing"},
      {"--log-level", "loud"},         {"--peer-timeout-ms", "10"},       {"--max-rooms", "many"},
      {"--config", "/nonexistent/mq"}, {"--no-such-option"},       {"--max-rooms", "-5"},
      {"--messages-per-second", "0"},  {"--max-players-per-room", "0"}, {"--chat-secret", "too short"},
      {"--chat-ticket-seconds", "1"},  {"--turn-interval-us", "-1"},
  };
  for (const auto& args : bad) {
    ServerOptions o;
    const int code = Parse(args, o);
    // Both codes have to be ruled out: -1 would let the server start with the bad value, and 0
    // would tell the calling shell that the run succeeded.
    EXPECT_NE(code, -1) << args[0];
    EXPECT_NE(code, 0) << args[0];
  }
  mq::server::SetLogLevel(mq::server::LogLevel::Info);
}

TEST(ServerProcess, ServesRoomsVersionAndMetricsAndTellsClientsOnShutdown) {
  ServerOptions o;
  // Port 0 lets the system choose a free port, so tests do not collide with each other or with a
  // running server. The real numbers are asked from the server once it has started.
  o.room.port = 0;
  o.chat.port = 0;
  o.http.port = 0;
  o.http.latestVersion = "2.3.4";
  o.readyFile = (std::filesystem::temp_directory_path() / ("mq-ready-" + std::to_string(::getpid()))).string();
  mq::server::ServerProcess server(o);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;

  // The file is read without waiting, so Start must have written it by the time it returns, and
  // with the port really bound instead of the 0 that was asked for.
  std::ifstream ready(o.readyFile);
  std::stringstream readyText;
  readyText << ready.rdbuf();
  EXPECT_NE(readyText.str().find("room_port=" + std::to_string(server.RoomPort())), std::string::npos);

  mq::net::RoomClientSettings s;
  s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", server.RoomPort()});
  mq::net::RoomClient client(s);
  std::string cause;
  // Each step is requested from the callback of the one before: connected, then lobby, then room.
  // The test itself only waits for InRoom.
  client.callbacks.onConnected = [&] { client.JoinLobby(); };
  client.callbacks.onJoinedLobby = [&] { client.CreateRoom("ops", mq::net::RoomOptions{3, true, true, {}, {}}); };
  client.callbacks.onDisconnected = [&](mq::net::DisconnectCause c) { cause = mq::net::ToString(c); };
  client.ConnectToRegion("eu", "1.0.0");
  // Services the client until done holds or five seconds have passed. The condition is evaluated
  // once more at the end, so one that came true in the last pass still counts, and a timeout shows
  // as false instead of a hang.
  auto pump = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < end) {
      client.Service();
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return client.InRoom(); }));

  httplib::Client http("127.0.0.1", server.HttpPort());
  http.set_connection_timeout(2);
  auto version = http.Get("/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  // Only the first five characters are compared, so the page may carry more after the version.
  EXPECT_EQ(version->body.substr(0, 5), "2.3.4");
  auto metrics = http.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  // The gauges read 1 because the client above is still in its room. The newline is part of each
  // search text, so that "rooms 1" cannot match a line saying 10.
  for (const char* line : {"mirquenta_room_rooms 1\n", "mirquenta_room_players 1\n", "mirquenta_room_connections 1\n",
                           "# TYPE mirquenta_room_kicks_total counter\n", "mirquenta_room_timeouts_total 0\n",
                           "mirquenta_room_dropped_total{kind=\"peer_flood\"} 0\n",
                           "mirquenta_room_dropped_total{kind=\"half_open_refused\"} 0\n",
                           "mirquenta_room_kicked_total{kind=\"flood\"} 0\n", "mirquenta_room_half_open_connections 0\n"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << "\n" << metrics->body;

  // Stop runs on its own thread so that this one can keep servicing the client and receive the
  // shutdown notice. The result is kept and the thread joined before the ASSERT, since a failed
  // ASSERT returns from the test and destroying a thread that is still joinable ends the process.
  std::thread stopper([&] { server.Stop(); });
  const bool told = pump([&] { return !cause.empty(); });
  stopper.join();
  ASSERT_TRUE(told);
  EXPECT_EQ(cause, "server shutdown");
  std::filesystem::remove(o.readyFile);
}

// A chat client together with a record of what it reported, for tests to poll. The client is given
// this object as its listener, so the object must stay at its address while the client lives.
struct ChatUser : mq::chat::ChatListener {
  explicit ChatUser(std::uint16_t port) {
    mq::chat::ChatClientSettings s;
    s.address = {"127.0.0.1", port};
    client = std::make_unique<mq::chat::ChatClient>(*this, s);
  }
  void OnConnected() override { client->Subscribe({"lobby"}); }
  void OnDisconnected(mq::chat::ChatDisconnectCause c) override { cause = c; }
  void OnGetMessages(const std::string&, const std::vector<std::string>& senders,
                     const std::vector<std::string>& messages) override {
    // The two lists run in parallel, one sender for each message, and are stored as "alice:
    // hello".
    for (std::size_t i = 0; i < senders.size(); ++i) received.push_back(senders[i] + ": " + messages[i]);
  }
  void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override { subscribed = true; }
  void DebugReturn(mq::chat::ChatDebugLevel, const std::string& message) override { notes.push_back(message); }
  std::unique_ptr<mq::chat::ChatClient> client;
  mq::chat::ChatDisconnectCause cause = mq::chat::ChatDisconnectCause::None;
  bool subscribed = false;
  std::vector<std::string> received, notes;
};

// The room service hands each player a ticket for its nick name, the chat client presents it,
// and the chat service lets that player, and no one else, speak under the name.
TEST(ServerProcess, ChatUserIdsAreVouchedForByTheRoomService) {
  // An unmistakable text, because the end of the test searches the log and the metrics page for
  // it.
  const std::string secret = "operator's chat secret 7f3a9c";
  ServerOptions o;
  // Debug level makes the log as talkative as this test can ask for, which gives the search for
  // the secret more to look through.
  ASSERT_EQ(Parse({"--room-port", "0", "--chat-port", "0", "--http-port", "0", "--chat-secret", secret,
                   "--log-level", "debug"},
                  o),
            -1);
  // Capturing starts before the server exists and is read after the inner block has destroyed it,
  // so output from construction, start and shutdown is all included.
  testing::internal::CaptureStderr();
  std::string logged, metricsText;
  {
    mq::server::ServerProcess server(o);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The nick name is set before connecting, because the ticket is issued for that name.
    auto player = [&](const std::string& nick) {
      mq::net::RoomClientSettings s;
      s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", server.RoomPort()});
      s.appId = "mirquenta";
      auto c = std::make_unique<mq::net::RoomClient>(s);
      c->SetNickName(nick);
      c->ConnectToRegion("eu", "1.0.0");
      return c;
    };
    auto alice = player("alice"), bob = player("bob");
    ChatUser aliceChat(server.ChatPort()), impostor(server.ChatPort()), lookAlike(server.ChatPort()),
        lateAlice(server.ChatPort());
    std::vector<ChatUser*> chats = {&aliceChat, &impostor, &lookAlike, &lateAlice};
    // One loop services both room clients and all four chat clients, since they share this thread
    // and a step of one may wait on another.
    auto pump = [&](const std::function<bool()>& done) {
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (!done() && std::chrono::steady_clock::now() < end) {
        alice->Service();
        bob->Service();
        for (ChatUser* c : chats) c->client->Service();
        std::this_thread::sleep_for(1ms);
      }
      return done();
    };
    ASSERT_TRUE(pump([&] { return !alice->ChatTicket().empty() && !bob->ChatTicket().empty(); }));
    EXPECT_NE(alice->ChatTicket(), bob->ChatTicket());

    // The real flow: alice's nick name is her chat id.
    ASSERT_TRUE(aliceChat.client->Connect("mirquenta", "1.0.0", mq::chat::AuthenticationFrom(*alice)));
    // Alice has to be in the chat before the look-alike tries, because that refusal depends on her
    // being present.
    ASSERT_TRUE(pump([&] { return aliceChat.subscribed; }));
    // Bob claims alice's name with his own ticket; and "Аlice" (Cyrillic А) with a ticket the
    // room service gave for that very nick name reads as alice while she is here.
    ASSERT_TRUE(impostor.client->Connect("mirquenta", "1.0.0", {"alice", bob->ChatTicket()}));
    // The bytes D0 90 are UTF-8 for the Cyrillic letter. The impostor's attempt must come first,
    // as it uses the ticket for "bob". The wait below relies on the rename dropping that ticket at
    // once; otherwise it would end immediately with the old one.
    bob->SetNickName("\xD0\x90lice");
    ASSERT_TRUE(pump([&] { return !bob->ChatTicket().empty(); }));
    ASSERT_TRUE(lookAlike.client->Connect("mirquenta", "1.0.0", mq::chat::AuthenticationFrom(*bob)));
    ASSERT_TRUE(pump([&] { return impostor.cause != mq::chat::ChatDisconnectCause::None &&
                                  lookAlike.cause != mq::chat::ChatDisconnectCause::None; }));
    EXPECT_EQ(impostor.cause, mq::chat::ChatDisconnectCause::InvalidAuthentication);
    EXPECT_EQ(lookAlike.cause, mq::chat::ChatDisconnectCause::InvalidAuthentication);
    // Both refusals end with the same cause, so only the text of the notes shows that each was
    // refused for its own reason.
    auto said = [](const ChatUser& u, const std::string& text) {
      return std::any_of(u.notes.begin(), u.notes.end(), [&](const std::string& n) { return n.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said(impostor, "not valid for this user id")) << testing::PrintToString(impostor.notes);
    EXPECT_TRUE(said(lookAlike, "looks the same")) << testing::PrintToString(lookAlike.notes);

    ASSERT_TRUE(aliceChat.client->PublishMessage("lobby", "hello"));
    ASSERT_TRUE(pump([&] { return !aliceChat.received.empty(); }));
    EXPECT_EQ(aliceChat.received, std::vector<std::string>{"alice: hello"});
    // A client that leaves the room service keeps no ticket to use later.
    alice->Disconnect();
    ASSERT_TRUE(pump([&] { return alice->State() == mq::net::ClientState::Disconnected; }));
    EXPECT_TRUE(alice->ChatTicket().empty());
    // No pump is needed here: with an empty ticket, Connect itself returns false.
    EXPECT_FALSE(lateAlice.client->Connect("mirquenta", "1.0.0", mq::chat::AuthenticationFrom(*alice)));

    httplib::Client http("127.0.0.1", server.HttpPort());
    if (auto metrics = http.Get("/metrics")) metricsText = metrics->body;
    server.Stop();
  }
  logged = testing::internal::GetCapturedStderr();
  mq::server::SetLogLevel(mq::server::LogLevel::Info);
  // A failed request leaves this text empty, and an empty text would pass the search for the
  // secret without proving anything. The "listening" check does the same for the log.
  EXPECT_FALSE(metricsText.empty());
  EXPECT_EQ(metricsText.find(secret), std::string::npos);
  EXPECT_NE(logged.find("listening"), std::string::npos) << "the log was captured";
  EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
}

}  // namespace

// A second server on ports the first holds fails to start and says why, whichever service clashes.
TEST(ServerProcess, PortsInUseAreRefusedWithTheSystemsReason) {
  ServerOptions first;
  first.room.port = 0;
  first.chat.port = 0;
  first.http.port = 0;
  mq::server::ServerProcess running(first);
  std::string error;
  ASSERT_TRUE(running.Start(error)) << error;

  // The names serve twice, to choose which port clashes and as the expected start of the error.
  // The other two ports stay 0, so each round has exactly one clash.
  for (const char* service : {"room service", "chat service", "http endpoint"}) {
    ServerOptions second;
    second.room.port = 0;
    second.chat.port = 0;
    second.http.port = 0;
    const std::string name = service;
    if (name == "room service") second.room.port = running.RoomPort();
    if (name == "chat service") second.chat.port = running.ChatPort();
    if (name == "http endpoint") second.http.port = running.HttpPort();
    mq::server::ServerProcess clashing(second);
    std::string why;
    EXPECT_FALSE(clashing.Start(why)) << service;
    EXPECT_NE(why.find(name + ": cannot bind"), std::string::npos) << why;
    // This is the wording Linux gives for EADDRINUSE, so the check depends on the platform's own
    // message text.
    EXPECT_NE(why.find("Address already in use"), std::string::npos) << why;
    // Stop is called although Start failed, so it has to cope with a server that never came up
    // fully.
    clashing.Stop();
  }
  running.Stop();
}
