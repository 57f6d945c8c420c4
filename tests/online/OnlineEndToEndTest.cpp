// Five players in one room, each a headless game process playing a scenario script
// (tests/online/e2e/*.mqs) against mirquenta-server on loopback, directly and through
// mirquenta-netproxy with 10 % loss, 50 ms delay and 2 % reordering.
//
// ann creates the room, bob joins it by name, carl at random by its tag. Each drives in turn
// while the others watch; bob's app is paused for 10 s; ann goes to another track and back; dan,
// a fourth player, is refused; carl leaves; ann and bob change cars, places and tracks many times;
// eve joins late. The players wait for each other through what they see of each other and
// through marks they leave in marks/; this test starts dan and eve when their marks are there,
// then checks what each process printed against what the others printed of themselves.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A child process with its output in a file, killed if still running when it goes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) {
    pid = mq::test::SpawnTiedToTest(args, cwd.string(), output.string());
  }
  ~Child() {
    if (pid != 0 && !status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return pid != 0; }
  // The exit status once it ended (-1 for a signal), nothing while it runs.
  std::optional<int> Poll() {
    if (pid == 0 || status) return status;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status;
  }

 private:
  pid_t pid = 0;
  std::optional<int> status;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "key=value" lines of a ready file, or a line "netproxy: HOST:PORT -> ...".
int WaitForPort(const fs::path& file, const std::regex& pattern) {
  for (int i = 0; i < 500; ++i) {
    std::smatch m;
    const std::string text = ReadAll(file);
    if (std::regex_search(text, m, pattern)) return std::stoi(m[1]);
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

struct CarLine {
  std::string name;
  int id = 0;
  std::string model, paint, engine, track, state;
  int rim = 0;
  bool shown = false, parked = false, paused = false;
  double x = 0, y = 0, z = 0;
  double DistanceTo(const CarLine& o) const { return std::hypot(x - o.x, y - o.y, z - o.z); }
};

std::optional<CarLine> ParseCar(const std::string& line) {
  static const std::regex car(
      R"(^(?:other|netcar): (\S+) id=(\d+) model=(\S+) paint=(\S+) rim=(\d+) engine=(\S+) track=(\S+) state=(\S+) )"
      R"(shown=(yes|no) parked=(yes|no) paused=(yes|no) position=\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\))");
  std::smatch m;
  if (!std::regex_search(line, m, car)) return std::nullopt;
  CarLine c;
  c.name = m[1];
  c.id = std::stoi(m[2]);
  c.model = m[3];
  c.paint = m[4];
  c.rim = std::stoi(m[5]);
  c.engine = m[6];
  c.track = m[7];
  c.state = m[8];
  c.shown = m[9] == "yes";
  c.parked = m[10] == "yes";
  c.paused = m[11] == "yes";
  c.x = std::stod(m[12]);
  c.y = std::stod(m[13]);
  c.z = std::stod(m[14]);
  return c;
}

// What one player printed, by the phase named by its last "phase NAME" line.
struct Printed {
  std::map<std::string, std::vector<std::string>> lines;
  std::map<std::string, std::vector<CarLine>> others;
  std::map<std::string, CarLine> own;

  explicit Printed(const std::string& text) {
    std::istringstream in(text);
    std::string line, phase = "start";
    while (std::getline(in, line)) {
      if (line.rfind("phase ", 0) == 0) {
        phase = line.substr(6);
        continue;
      }
      lines[phase].push_back(line);
      if (auto car = ParseCar(line)) {
        if (line.rfind("other: ", 0) == 0) others[phase].push_back(*car);
        else if (!own.count(phase)) own[phase] = *car;
      }
    }
  }
  // The car of `name` as printed in `phase`.
  std::optional<CarLine> Other(const std::string& phase, const std::string& name) const {
    auto it = others.find(phase);
    if (it == others.end()) return std::nullopt;
    for (const CarLine& c : it->second)
      if (c.name == name) return c;
    return std::nullopt;
  }
  bool Said(const std::string& phase, const std::string& text) const {
    auto it = lines.find(phase);
    if (it == lines.end()) return false;
    for (const std::string& l : it->second)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// The tuning a player sees of another's car is the tuning the owner gave it.
void ExpectSameTuning(const CarLine& seen, const CarLine& owner, const std::string& where) {
  EXPECT_EQ(seen.model, owner.model) << where;
  EXPECT_EQ(seen.paint, owner.paint) << where;
  EXPECT_EQ(seen.rim, owner.rim) << where;
  EXPECT_EQ(seen.engine, owner.engine) << where;
}

struct Link {
  const char* name;
  bool proxied;
};
void PrintTo(const Link& link, std::ostream* os) { *os << link.name; }

class OnlineEndToEndTest : public ::testing::TestWithParam<Link> {};

TEST_P(OnlineEndToEndTest, FivePlayersInOneRoomSeeEachOtherAsTheyPlay) {
  const bool proxied = GetParam().proxied;
  mq::test::TempDir tmp("mq-online-e2e");
  ASSERT_TRUE(tmp.Made());
  const fs::path dir = tmp.Path();
  fs::create_directories(dir / "marks");

  Child server({MQ_SERVER_EXE, "--services", "room,chat,http", "--room-port", "0", "--chat-port", "0", "--http-port", "0", "--ready-file",
                (dir / "ready").string(), "--log-level", "warning"},
               dir, dir / "server.log");
  ASSERT_TRUE(server.Started());
  const int roomPort = WaitForPort(dir / "ready", std::regex(R"(room_port=(\d+))"));
  const int httpPort = WaitForPort(dir / "ready", std::regex(R"(http_port=(\d+))"));
  const int chatPort = WaitForPort(dir / "ready", std::regex(R"(chat_port=(\d+))"));
  ASSERT_GT(roomPort, 0);
  ASSERT_GT(httpPort, 0);
  ASSERT_GT(chatPort, 0);
  int port = roomPort;
  std::optional<Child> proxy;
  if (proxied) {
    proxy.emplace(std::vector<std::string>{MQ_NETPROXY_EXE, "--listen-port", "0", "--server-port",
                                           std::to_string(roomPort), "--loss", "0.1", "--delay-ms", "50", "--reorder",
                                           "0.02"},
                  dir, dir / "proxy.log");
    port = WaitForPort(dir / "proxy.log", std::regex(R"(127\.0\.0\.1:(\d+) ->)"));
    ASSERT_GT(port, 0) << ReadAll(dir / "proxy.log");
  }

  auto player = [&](const std::string& name) {
    return std::make_unique<Child>(
        std::vector<std::string>{MQ_GAME_EXE, "--headless", "--real-time", "--data-dir", "data-" + name, "--script",
                                 std::string(MQ_E2E_SCRIPTS) + "/" + name + ".mqs", "--room-servers",
                                 "*=127.0.0.1:" + std::to_string(port), "--version-url",
                                 "http://127.0.0.1:" + std::to_string(httpPort) + "/version", "--chat-server",
                                 "127.0.0.1:" + std::to_string(chatPort)},
        dir, dir / (name + ".log"));
  };
  std::map<std::string, std::unique_ptr<Child>> players;
  for (const char* name : {"ann", "bob", "carl"}) players[name] = player(name);
  const std::map<std::string, std::string> startsOn = {{"dan", "ready-for-full"}, {"eve", "ready-for-late"}};

  // Every wait inside the scripts follows the others' progress and has its own time-out; this
  // one only catches a process that hangs.
  const auto started = std::chrono::steady_clock::now();
  std::string failure;
  while (failure.empty()) {
    for (const auto& [name, mark] : startsOn)
      if (!players.count(name) && fs::exists(dir / "marks" / mark)) players[name] = player(name);
    bool allDone = players.size() == 5;
    for (auto& [name, child] : players) {
      const std::optional<int> status = child->Poll();
      if (status && *status != 0) failure = name + " ended with status " + std::to_string(*status);
      allDone = allDone && status.has_value();
    }
    if (allDone) break;
    if (std::chrono::steady_clock::now() - started > 540s) failure = "the scenario did not end within 540 s";
    std::this_thread::sleep_for(50ms);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("scenario (%s): %.1f s\n", GetParam().name, seconds);
  if (proxy) std::printf("%s", ReadAll(dir / "proxy.log").c_str());
  if (!failure.empty()) {
    for (const char* name : {"ann", "bob", "carl", "dan", "eve"})
      if (fs::exists(dir / (std::string(name) + ".log")))
        std::printf("---- %s\n%s", name, ReadAll(dir / (std::string(name) + ".log")).c_str());
    FAIL() << failure;
  }

  const Printed ann(ReadAll(dir / "ann.log")), bob(ReadAll(dir / "bob.log")), carl(ReadAll(dir / "carl.log")),
      dan(ReadAll(dir / "dan.log")), eve(ReadAll(dir / "eve.log"));
  const std::map<std::string, const Printed*> three = {{"ann", &ann}, {"bob", &bob}, {"carl", &carl}};

  // In the room each sees the other two cars with their owners' names and tuning.
  for (const auto& [viewer, printed] : three)
    for (const auto& [owner, ownPrinted] : three) {
      if (viewer == owner) continue;
      const auto seen = printed->Other("in", owner);
      ASSERT_TRUE(seen) << viewer << " sees " << owner;
      ASSERT_TRUE(ownPrinted->own.count("start"));
      ExpectSameTuning(*seen, ownPrinted->own.at("start"), viewer + " sees " + owner);
    }

  // Each drove and stopped; on the other two screens the car moved there and came to rest
  // within a few centimetres of where its owner stopped it.
  const std::map<std::string, std::string> sawPhase = {{"ann", "saw-ann"}, {"bob", "saw-bob"}, {"carl", "saw-carl"}};
  for (const auto& [owner, ownPrinted] : three) {
    ASSERT_TRUE(ownPrinted->own.count("stopped")) << owner;
    const CarLine& stopped = ownPrinted->own.at("stopped");
    for (const auto& [viewer, printed] : three) {
      if (viewer == owner) continue;
      const auto before = printed->Other("in", owner);
      const auto after = printed->Other(sawPhase.at(owner), owner);
      ASSERT_TRUE(before && after) << viewer << " watching " << owner;
      EXPECT_GT(before->DistanceTo(*after), 3.0) << owner << "'s car moved on " << viewer << "'s screen";
      EXPECT_LT(after->DistanceTo(stopped), 0.05) << owner << "'s car on " << viewer << "'s screen";
    }
  }

  // bob's 10 s pause: a paused car for the others, then the same car again, in its seat.
  for (const Printed* viewer : {&ann, &carl}) {
    const auto paused = viewer->Other("bob-paused", "bob");
    const auto resumed = viewer->Other("bob-resumed", "bob");
    ASSERT_TRUE(paused && resumed);
    EXPECT_TRUE(paused->paused);
    EXPECT_FALSE(resumed->paused);
    EXPECT_EQ(resumed->id, viewer->Other("in", "bob")->id) << "the same car after the pause";
    EXPECT_TRUE(resumed->shown);
  }
  EXPECT_TRUE(ann.Said("bob-resumed", "Client1/Name text: bob")) << "bob keeps its seat";
  EXPECT_TRUE(bob.Said("resumed", "RoomNameText text: e2e")) << "bob is still in the room";

  // ann on another track: parked out of sight for bob and carl, and they for ann; back on the
  // same track, each shows again where its owner left it.
  for (const char* other : {"bob", "carl"}) {
    const auto away = ann.Other("away", other);
    ASSERT_TRUE(away);
    EXPECT_TRUE(away->parked && !away->shown) << other << " on ann's screen while ann is away";
    const auto back = ann.Other("back", other);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->shown && !back->parked);
    EXPECT_LT(back->DistanceTo(three.at(other)->own.at("stopped")), 0.05) << other << " shows where it stands";
  }
  for (const Printed* viewer : {&bob, &carl}) {
    const auto away = viewer->Other("ann-away", "ann");
    const auto back = viewer->Other("ann-back", "ann");
    ASSERT_TRUE(away && back);
    EXPECT_EQ(away->track, "DriftRink");
    EXPECT_TRUE(away->parked && !away->shown);
    EXPECT_NEAR(away->x, 10000.0, 0.01);
    EXPECT_EQ(back->track, "Darlingtom");
    EXPECT_TRUE(back->shown && !back->parked);
  }

  // The fourth player is refused with the service's words and keeps driving offline.
  EXPECT_TRUE(dan.Said("refused", "Title text: Failed"));
  EXPECT_TRUE(dan.Said("refused", "Message text: The room is full."));
  ASSERT_TRUE(dan.own.count("refused"));
  EXPECT_EQ(dan.own.at("refused").id, 0);
  // carl left and drives on offline with its car.
  ASSERT_TRUE(carl.own.count("left"));
  EXPECT_EQ(carl.own.at("left").id, 0);
  EXPECT_EQ(carl.own.at("left").model, "mfd");

  // The late joiner sees exactly the cars of the two players present as they are now, after
  // all their changes: only their current cars' creations reached it.
  ASSERT_EQ(eve.others.count("late"), 1u);
  EXPECT_EQ(eve.others.at("late").size(), 2u);
  for (const auto& [owner, ownPrinted] : std::map<std::string, const Printed*>{{"ann", &ann}, {"bob", &bob}}) {
    const auto seen = eve.Other("late", owner);
    ASSERT_TRUE(seen) << "eve sees " << owner;
    ASSERT_TRUE(ownPrinted->own.count("end"));
    const CarLine& now = ownPrinted->own.at("end");
    ExpectSameTuning(*seen, now, "eve sees " + owner);
    EXPECT_EQ(seen->id, now.id);
    EXPECT_EQ(seen->track, now.track);
    EXPECT_EQ(seen->state, now.state);
    EXPECT_EQ(seen->paused, now.paused);
  }
  EXPECT_TRUE(eve.Other("late", "ann")->parked) << "ann is on another track than eve";
  EXPECT_LT(eve.Other("late", "bob")->DistanceTo(bob.own.at("end")), 0.05);
  EXPECT_TRUE(eve.Said("late", "netstats: car calls received 2"));
}

// A sanitizer build runs five games at a fraction of their speed: there the scenario runs once,
// on loopback, and the impaired link is left to the release build.
#ifdef MQ_E2E_LOOPBACK_ONLY
#define MQ_E2E_LINKS ::testing::Values(Link{"Loopback", false})
#else
#define MQ_E2E_LINKS ::testing::Values(Link{"Loopback", false}, Link{"ThroughImpairedProxy", true})
#endif
INSTANTIATE_TEST_SUITE_P(Links, OnlineEndToEndTest, MQ_E2E_LINKS,
                         [](const ::testing::TestParamInfo<Link>& info) { return std::string(info.param.name); });

}  // namespace
