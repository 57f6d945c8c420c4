#pragma once
// The whole server: whichever of the room service, chat service and HTTP endpoint are enabled,
// each on its own thread, started together and stopped together (clients are told).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/ChatService.h"
#include "server/HttpEndpoint.h"
#include "server/Metrics.h"
#include "server/RoomDirectory.h"
#include "server/RoomService.h"
#include "server/ServiceGroup.h"

namespace mq::server {

struct ServerOptions {
  bool runRoom = true, runChat = true, runHttp = true;
  RoomServiceConfig room;
  ChatServiceConfig chat;
  HttpConfig http;
  std::string readyFile;  // written with the bound ports once everything listens
  // Service threads of the room service, each with its own socket on the room port and its
  // own rooms (0: one per core the process may run on).
  int roomThreads = 0;
  int shutdownGraceMs = 1000;
};

// The cores this process may run on (its CPU affinity), at least one.
int AvailableCores();

// Reads flags and an optional config file (INI or TOML, keys as the long flag names).
// Returns -1 to go on, otherwise the exit code (0 after --help).
int ParseServerOptions(int argc, char** argv, ServerOptions& out);

class ServerProcess {
 public:
  explicit ServerProcess(ServerOptions options);
  ~ServerProcess();
  bool Start(std::string& error);
  // Stops every service, giving clients the shutdown grace time. False when a service thread
  // did not finish within the grace time and a margin: the process must then end at once
  // (std::_Exit), since that thread still uses the services.
  bool Stop();
  static constexpr int kStopMarginMs = 500;

  std::uint16_t RoomPort() const { return rooms.empty() ? 0 : rooms.front()->Port(); }
  std::uint16_t ChatPort() const { return chat ? chat->Port() : 0; }
  std::uint16_t HttpPort() const { return http ? http->Port() : 0; }
  std::string MetricsText() const;
  std::size_t RoomThreads() const { return rooms.size(); }
  const ServiceMetrics& RoomThreadMetrics(std::size_t thread) const { return *roomMetrics.at(thread); }
  const ServiceMetrics& ChatMetrics() const { return chatMetrics; }

 private:
  ServerOptions options;
  std::vector<std::unique_ptr<ServiceMetrics>> roomMetrics;  // per room service thread
  ServiceMetrics chatMetrics;
  // The directory outlives the group: sessions on their way between threads hold seats in it.
  std::unique_ptr<RoomDirectory> roomDirectory;
  std::unique_ptr<ServiceGroup> roomGroup;
  std::vector<std::unique_ptr<RoomService>> rooms;
  std::unique_ptr<ChatService> chat;
  std::unique_ptr<HttpEndpoint> http;
  std::atomic<bool> stopping{false};
  std::vector<std::thread> threads;
  std::mutex finishedMutex;
  std::condition_variable finishedWake;
  std::size_t finishedThreads = 0;
  bool started = false;
};

}  // namespace mq::server
