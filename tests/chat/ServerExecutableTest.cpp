// The mirquenta-server executable as an operator runs it: flags, the ready file, the version
// endpoint, the chat service and the room service on its threads on loopback, and a graceful stop
// on SIGTERM that tells clients.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "ChatTestSupport.h"
#include "support/ChildProcess.h"
#include "platform/net/RoomClient.h"
#include "platform/web/WebRequest.h"

using namespace chattest;

namespace {

// A file that doesn't exist yet gives an empty map, which lets the caller poll. A line such as
// "chat_port=4100" becomes ports["chat_port"] = 4100, and lines without '=' are skipped.
std::map<std::string, int> ReadPorts(const std::string& path) {
  std::map<std::string, int> ports;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) ports[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  }
  return ports;
}

}  // namespace

TEST(ServerExecutable, ServesVersionAndChatThenStopsTellingClients) {
  // The process id keeps simultaneous runs apart. Removing a leftover file matters because its old
  // ports would otherwise be taken for those of the new server.
  const std::string ready = ::testing::TempDir() + "mq_ready_" + std::to_string(getpid());
  std::remove(ready.c_str());
  std::vector<std::string> args = {MQ_SERVER_EXE, "--services", "chat,http", "--chat-port", "0", "--http-port", "0",
                                   "--latest-version", "3.2.1", "--ready-file", ready, "--log-level", "warning",
                                   "--chat-secret", chattest::kTestChatSecret};
  const pid_t pid = mq::test::SpawnTiedToTest(args);
  ASSERT_NE(pid, 0);
  // A failed ASSERT returns from the test at once, so the destructor is what ends the server on
  // that path. The waitpid after the kill collects the child so that no zombie remains.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};

  std::map<std::string, int> ports;
  // Waits at most 500 times 10 ms, about five seconds. Three entries are expected even here, as
  // the room port is listed too, with 0 for a service that isn't running.
  for (int i = 0; i < 500 && ports.size() < 3; ++i) {
    std::this_thread::sleep_for(10ms);
    ports = ReadPorts(ready);
  }
  // operator[] yields 0 for a missing key, so a server that never became ready fails here as well.
  ASSERT_GT(ports["chat_port"], 0);
  ASSERT_GT(ports["http_port"], 0);
  EXPECT_EQ(ports["room_port"], 0) << "no room service was asked for";

  mq::web::WebClient web;
  auto version = web.Get("http://127.0.0.1:" + std::to_string(ports["http_port"]) + "/version");
  User ann(static_cast<std::uint16_t>(ports["chat_port"]), "ann_1");
  // Has to be set before Connect, because the subscription is sent from the OnConnected callback.
  ann.channelOnConnect = "lobby";
  ASSERT_TRUE(ann.Connect());
  // The web request only advances when polled, so it is polled inside the condition and shares the
  // loop with the chat client.
  ASSERT_TRUE(PumpUntil({&ann}, [&] {
    web.Poll();
    return version->IsDone() && !ann.subscribed.empty();
  }));
  EXPECT_EQ(version->Response().text, "3.2.1");
  ASSERT_TRUE(ann.client->PublishMessage("lobby", "hello server"));
  // The publisher is itself subscribed to "lobby", so its own message coming back proves the whole
  // way through the service.
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann.received.size() == 1; }));

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The client must go on being serviced after the signal, or it would never process the farewell
  // that carries the cause.
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann.disconnected == 1; }));
  EXPECT_EQ(ann.lastCause, mq::chat::ChatDisconnectCause::ServerShutdown);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Once waitpid has collected the child, its process id may be given to another process, so the
  // destructor must no longer signal it.
  reaper.reaped = true;
  // Separates a normal end from death by a signal, for which WEXITSTATUS has no meaning.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::remove(ready.c_str());
}

TEST(ServerExecutable, RefusesAVersionThatIsNotThreeNumbers) {
  // "1.2" has two numbers where three are required. The process is expected to end on its own, so
  // no signal is sent.
  std::vector<std::string> args = {MQ_SERVER_EXE, "--services", "http", "--http-port", "0", "--latest-version", "1.2"};
  const pid_t pid = mq::test::SpawnTiedToTest(args);
  ASSERT_NE(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A crash would also end the process, but it must not pass for a refusal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
}

// Several room service threads behind one port: players arriving on any of them meet in rooms
// held by any of them, the metrics page shows every thread beside the totals, and SIGTERM
// tells every player, wherever its room is, before the process ends.
TEST(ServerExecutable, RoomServiceThreadsShareThePortAndAllStopOnSigterm) {
  const std::string ready = ::testing::TempDir() + "mq_ready_threads_" + std::to_string(getpid());
  std::remove(ready.c_str());
  std::vector<std::string> args = {MQ_SERVER_EXE, "--services", "room,http", "--room-port", "0", "--http-port", "0",
                                   "--threads", "4", "--ready-file", ready, "--log-level", "warning"};
  const pid_t pid = mq::test::SpawnTiedToTest(args);
  ASSERT_NE(pid, 0);
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  std::map<std::string, int> ports;
  for (int i = 0; i < 500 && ports.size() < 3; ++i) {
    std::this_thread::sleep_for(10ms);
    ports = ReadPorts(ready);
  }
  ASSERT_GT(ports["room_port"], 0);
  ASSERT_GT(ports["http_port"], 0);

  constexpr int kRooms = 6;
  struct Player {
    std::unique_ptr<mq::net::RoomClient> client;
    std::string cause;
  };
  // Sized once and never resized, because the onDisconnected callbacks keep references to its
  // elements.
  std::vector<Player> players(2 * kRooms);
  for (int i = 0; i < 2 * kRooms; ++i) {
    mq::net::RoomClientSettings s;
    s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(ports["room_port"])});
    Player& p = players[static_cast<std::size_t>(i)];
    p.client = std::make_unique<mq::net::RoomClient>(s);
    // The callbacks capture this plain pointer. They are stored in the client it points to, so it
    // is valid whenever they run.
    auto* c = p.client.get();
    c->callbacks.onConnected = [c] { c->JoinLobby(); };
    // Players 0 to 5 each create a room, while 6 to 11 stay in the lobby until the rooms exist.
    c->callbacks.onJoinedLobby = [c, i] {
      if (i < kRooms) c->CreateRoom("r" + std::to_string(i), mq::net::RoomOptions{3, true, true, {}, {}});
    };
    c->callbacks.onDisconnected = [&p](mq::net::DisconnectCause cause) { p.cause = mq::net::ToString(cause); };
    c->ConnectToRegion("eu", "1.0.0");
  }
  // Services all twelve clients from this thread for up to ten seconds. The condition is tested
  // before each round, so one that already holds returns without servicing.
  auto pump = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) {
      for (auto& p : players) p.client->Service();
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  // Each creator must be in its room before anyone joins by name, since a join could otherwise
  // arrive ahead of its room. Afterwards player i + 6 joins room "r" + i, for example player 8
  // joins "r2".
  ASSERT_TRUE(pump([&] {
    for (int i = 0; i < kRooms; ++i)
      if (!players[i].client->InRoom() || !players[i + kRooms].client->InLobby()) return false;
    return true;
  }));
  for (int i = 0; i < kRooms; ++i) players[i + kRooms].client->JoinRoom("r" + std::to_string(i));
  // Both members of a pair have to see two players, so the creator must have heard of the arrival
  // too.
  ASSERT_TRUE(pump([&] {
    return std::all_of(players.begin(), players.end(), [](const Player& p) { return p.client->PlayerList().size() == 2; });
  }));

  mq::web::WebClient web;
  auto page = web.Get("http://127.0.0.1:" + std::to_string(ports["http_port"]) + "/metrics");
  // The players are still serviced while the page loads, which keeps their connections going for
  // the counts below.
  ASSERT_TRUE(pump([&] {
    web.Poll();
    return page->IsDone();
  }));
  const std::string text = page->Response().text;
  // The newline closes the number, so that a count of 6 isn't found inside 60.
  for (const char* line : {"mirquenta_room_rooms 6\n", "mirquenta_room_players 12\n", "mirquenta_room_connections 12\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Every thread has its series, and they add up to the totals.
  auto sumOf = [&](const std::string& family) {
    // Adds up one family over threads 0 to 3, such as 2 + 1 + 1 + 2 = 6 rooms. A missing series
    // returns -1, which none of the expected values can match, and std::stod stops at the end of
    // the number.
    double sum = 0;
    for (int t = 0; t < 4; ++t) {
      const std::string key = family + "{thread=\"" + std::to_string(t) + "\"} ";
      const auto at = text.find(key);
      if (at == std::string::npos) return -1.0;
      sum += std::stod(text.substr(at + key.size()));
    }
    return sum;
  };
  EXPECT_EQ(sumOf("mirquenta_room_thread_connections"), 12.0);
  EXPECT_EQ(sumOf("mirquenta_room_thread_rooms"), 6.0);
  EXPECT_EQ(sumOf("mirquenta_room_thread_players"), 12.0);
  // The CPU time itself can't be predicted. As a missing series gives -1, this checks that all
  // four threads report one.
  EXPECT_GE(sumOf("mirquenta_room_thread_cpu_seconds_total"), 0.0);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // EXPECT rather than ASSERT, so that after a timeout the loop below still names each player that
  // got no cause or a wrong one.
  EXPECT_TRUE(pump([&] {
    return std::all_of(players.begin(), players.end(), [](const Player& p) { return !p.cause.empty(); });
  }));
  for (std::size_t i = 0; i < players.size(); ++i) EXPECT_EQ(players[i].cause, "server shutdown") << "player " << i;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::remove(ready.c_str());
}
