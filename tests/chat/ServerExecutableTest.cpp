// The mirquenta-server executable as an operator runs it: flags, the ready file, the version
// endpoint and the chat service on loopback, and a graceful stop on SIGTERM that tells clients.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "ChatTestSupport.h"
#include "platform/web/WebRequest.h"

extern char** environ;

using namespace chattest;

namespace {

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
  const std::string ready = ::testing::TempDir() + "mq_ready_" + std::to_string(getpid());
  std::remove(ready.c_str());
  std::vector<std::string> args = {MQ_SERVER_EXE, "--services", "chat,http", "--chat-port", "0", "--http-port", "0",
                                   "--latest-version", "3.2.1", "--ready-file", ready, "--log-level", "warning",
                                   "--chat-secret", chattest::kTestChatSecret};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, MQ_SERVER_EXE, nullptr, nullptr, argv.data(), environ), 0);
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
  ASSERT_GT(ports["chat_port"], 0);
  ASSERT_GT(ports["http_port"], 0);
  EXPECT_EQ(ports["room_port"], 0) << "no room service was asked for";

  mq::web::WebClient web;
  auto version = web.Get("http://127.0.0.1:" + std::to_string(ports["http_port"]) + "/version");
  User ann(static_cast<std::uint16_t>(ports["chat_port"]), "ann_1");
  ann.channelOnConnect = "lobby";
  ASSERT_TRUE(ann.Connect());
  ASSERT_TRUE(PumpUntil({&ann}, [&] {
    web.Poll();
    return version->IsDone() && !ann.subscribed.empty();
  }));
  EXPECT_EQ(version->Response().text, "3.2.1");
  ASSERT_TRUE(ann.client->PublishMessage("lobby", "hello server"));
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann.received.size() == 1; }));

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann.disconnected == 1; }));
  EXPECT_EQ(ann.lastCause, mq::chat::ChatDisconnectCause::ServerShutdown);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::remove(ready.c_str());
}

TEST(ServerExecutable, RefusesAVersionThatIsNotThreeNumbers) {
  std::vector<std::string> args = {MQ_SERVER_EXE, "--services", "http", "--http-port", "0", "--latest-version", "1.2"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, MQ_SERVER_EXE, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
}
