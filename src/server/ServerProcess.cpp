/*
 * Turns command-line options into one ServerOptions, then builds the enabled services from it and
 * runs each room or chat service on a thread of its own. Start opens every enabled service before
 * it launches a service thread, so a failed start leaves none of these threads behind. The threads
 * share one stop flag and, when done, count themselves under a mutex; Stop raises the flag and
 * waits a limited time for that count before it joins. Metrics are summed over the room threads
 * when asked for, through a callback given to the HTTP endpoint.
 */
#include "server/ServerProcess.h"

#include <CLI/CLI.hpp>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/net/RegionDirectory.h"
#include "server/ChatTicket.h"
#include "server/ServerLog.h"

namespace mq::server {

// Counts the CPUs in the affinity mask, so a process pinned to 2 of 16 cores gets 2. If the mask
// can't be read, the hardware count stands in; the standard lets that be 0 when unknown, hence the
// floor of 1.
int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Many options write straight into o, whose values beforehand are therefore the defaults that
// --help shows. The ones held in locals are checked or combined after parsing and only then copied
// over. On a non-zero result o may be partly filled and should not be used.
int ParseServerOptions(int argc, char** argv, ServerOptions& o) {
  CLI::App app{"Mirquenta online services: room service, chat service and latest-version endpoint"};
  app.set_config("--config", "", "configuration file (INI or TOML; keys are the long option names)");
  std::string bind = "127.0.0.1";
  std::string services = "room,chat,http";
  std::string logLevel = "info";
  std::vector<std::string> regions;
  std::vector<std::string> appIds;
  // Held as int so that a value such as 70000 or -1 reaches the range check below before it is
  // narrowed to 16 bits.
  int roomPort = 5055, chatPort = 5056, httpPort = HttpConfig{}.port;
  auto& R = o.room;
  auto& C = o.chat;
  app.add_option("--bind", bind, "address every service listens on")->capture_default_str();
  app.add_option("--services", services, "services this process runs: any of room, chat, http")->capture_default_str();
  app.add_option("--room-port", roomPort, "UDP port of the room service (0: any free port)")->capture_default_str();
  app.add_option("--chat-port", chatPort, "UDP port of the chat service (0: any free port)")->capture_default_str();
  app.add_option("--http-port", httpPort, "TCP port of the version and metrics endpoint (0: any free port)")->capture_default_str();
  // The delimiter lets one argument carry several values: "a,b" becomes two entries. An empty list
  // means no restriction.
  app.add_option("--regions", regions, "regions the room service serves (default: all)")->delimiter(',');
  app.add_option("--app-ids", appIds, "application ids accepted (default: any)")->delimiter(',');
  app.add_option("--latest-version", o.http.latestVersion, "version answered by GET /version")->capture_default_str();
  app.add_option("--threads", o.roomThreads,
                 "room service threads, each with its own socket and rooms (0: one per core, " +
                     std::to_string(AvailableCores()) + " here)")
      ->check(CLI::Range(0, 256))->capture_default_str();
  app.add_option("--max-peers", R.service.maxPeers, "connections per service and thread (at most 4095)")->check(CLI::Range(1, 4095))->capture_default_str();
  app.add_option("--max-peers-per-ip", R.service.duplicatePeers, "connections from one address (over all threads)")->check(CLI::Range(1, 1 << 20))->capture_default_str();
  app.add_option("--max-rooms", R.rooms.maxRooms, "rooms this process holds")->check(CLI::Range(1, 10000000))->capture_default_str();
  app.add_option("--max-players-per-room", R.rooms.maxPlayersPerRoom, "largest room")->check(CLI::Range(1, 999))->capture_default_str();
  app.add_option("--max-message-bytes", R.service.maxMessageBytes, "largest message from a client")->check(CLI::Range(256, 1 << 20))->capture_default_str();
  app.add_option("--max-call-bytes", R.rooms.maxParamsBytes, "largest remote-call parameter list")->check(CLI::Range(64, 1 << 20))->capture_default_str();
  app.add_option("--max-log-entries", R.rooms.maxLogEntries, "buffered calls per room")->check(CLI::Range(0, 1 << 20))->capture_default_str();
  app.add_option("--max-log-bytes", R.rooms.maxLogBytes, "bytes of buffered calls per room")->check(CLI::Range(0, 1 << 30))->capture_default_str();
  app.add_option("--max-log-entries-per-player", R.rooms.maxLogEntriesPerPlayer, "buffered calls per player")->check(CLI::Range(0, 1 << 20))->capture_default_str();
  app.add_option("--messages-per-second", R.service.messagesPerSecond, "message rate per client")->check(CLI::Range(1.0, 1e6))->capture_default_str();
  app.add_option("--bytes-per-second", R.service.bytesPerSecond, "byte rate per client")->check(CLI::Range(1024.0, 1e9))->capture_default_str();
  app.add_option("--strikes-to-kick", R.service.strikesToKick, "bad messages (decaying 1/s) before a kick")->check(CLI::Range(1, 1000000))->capture_default_str();
  app.add_option("--peer-timeout-ms", R.service.silenceTimeoutMs, "silence after which a room or chat client counts as gone")
      ->check(CLI::Range(1000, 600000))->capture_default_str();
  app.add_option("--max-half-open-per-ip", R.service.halfOpenPerAddress,
                 "unfinished connections from one address (at most half of --max-peers-per-ip)")
      ->check(CLI::Range(1, 4095))->capture_default_str();
  app.add_option("--commands-per-second", R.service.commandsPerSecond, "network commands per connected client (pings, acknowledgements, sends)")
      ->check(CLI::Range(10.0, 1e7))->capture_default_str();
  app.add_option("--max-queued-bytes-per-peer", R.service.maxQueuedBytesPerPeer, "bytes waiting for one client before it is dropped")
      ->check(CLI::Range(64 * 1024, 1 << 30))->capture_default_str();
  app.add_option("--turn-interval-us", R.service.turnIntervalUs,
                 "shortest time between two turns of a service thread that receives over 20,000 messages a second (microseconds; 0: no pause)")
      ->check(CLI::Range(0, 20000))->capture_default_str();
  // The abuse limits above hold for both services; these override them for the chat service.
  std::optional<double> chatMessagesPerSecond, chatBytesPerSecond;
  // Left unset unless the option is given, which tells "not given" apart from a value equal to the
  // default. The fallback to the room service's value has to wait until parsing is over, since
  // options may come in any order.
  std::optional<int> chatStrikesToKick;
  std::optional<std::size_t> chatMaxPacketMessageBytes;
  app.add_option("--chat-messages-per-second", chatMessagesPerSecond, "message rate per chat client (default: --messages-per-second)")
      ->check(CLI::Range(1.0, 1e6));
  app.add_option("--chat-bytes-per-second", chatBytesPerSecond, "byte rate per chat client (default: --bytes-per-second)")
      ->check(CLI::Range(1024.0, 1e9));
  app.add_option("--chat-strikes-to-kick", chatStrikesToKick, "bad chat messages before a kick (default: --strikes-to-kick)")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--chat-max-request-bytes", chatMaxPacketMessageBytes, "largest message from a chat client (default: --max-message-bytes)")
      ->check(CLI::Range(256, 1 << 20));
  app.add_option("--chat-max-message-bytes", C.chat.maxMessageBytes, "longest chat message")->capture_default_str();
  app.add_option("--chat-publishes-per-second", C.chat.publishesPerSecond, "chat messages per user and second")->capture_default_str();
  std::string chatSecret;
  app.add_option("--chat-secret", chatSecret,
                 "key the room service signs chat tickets with and the chat service checks them with; both must "
                 "hold the same (at least 16 bytes; default: random at start, good when both run in this process)");
  app.add_option("--chat-ticket-seconds", R.chatTicketSeconds, "how long a chat ticket from the room service is good for")
      ->check(CLI::Range(10, 24 * 3600))->capture_default_str();
  app.add_option("--log-level", logLevel, "debug, info, warning or error")->capture_default_str();
  app.add_option("--ready-file", o.readyFile, "file written with the bound ports once listening");
  app.add_option("--shutdown-grace-ms", o.shutdownGraceMs, "time given to clients on shutdown")->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help through an exception too; exit prints the help or the error and returns
    // the matching code.
    return app.exit(e);
  }
  LogLevel level;
  if (!ParseLogLevel(logLevel, level)) {
    std::fprintf(stderr, "--log-level: unknown level '%s'\n", logLevel.c_str());
    return 2;
  }
  SetLogLevel(level);
  // An empty secret passes here, because Start fills it in. Only a key that was given but is too
  // short is refused.
  if (!chatSecret.empty() && chatSecret.size() < kMinChatSecretBytes) {
    std::fprintf(stderr, "--chat-secret: shorter than %zu bytes\n", kMinChatSecretBytes);
    return 2;
  }
  R.chatSecret = C.secret = chatSecret;
  o.runRoom = services.find("room") != std::string::npos;
  o.runChat = services.find("chat") != std::string::npos;
  o.runHttp = services.find("http") != std::string::npos;
  if (!o.runRoom && !o.runChat && !o.runHttp) {
    std::fprintf(stderr, "--services: nothing to run\n");
    return 2;
  }
  // Writes out only when the number fits a port; 0 passes and asks for any free port. The calls
  // below are chained with ||, so the first bad port ends the check and only that one is reported.
  auto port = [](int p, const char* name, std::uint16_t& out) {
    if (p < 0 || p > 65535) {
      std::fprintf(stderr, "%s: %d is not a port\n", name, p);
      return false;
    }
    out = static_cast<std::uint16_t>(p);
    return true;
  };
  if (!port(roomPort, "--room-port", R.port) || !port(chatPort, "--chat-port", C.port) ||
      !port(httpPort, "--http-port", o.http.port))
    return 2;
  // A region outside the standard list is still served; the warning is there to make a misspelt
  // name noticeable.
  for (const auto& r : regions) {
    const auto& known = net::RegionDirectory::StandardRegions();
    if (std::find(known.begin(), known.end(), r) == known.end()) LogWarning("serving unlisted region '" + r + "'");
  }
  // A burst of two seconds' worth, as the defaults have.
  R.service.messageBurst = 2 * R.service.messagesPerSecond;
  R.service.byteBurst = 2 * R.service.bytesPerSecond;
  R.bindHost = C.bindHost = o.http.bindHost = bind;
  R.regions = regions;
  R.appIds = C.appIds = appIds;
  // The chat limits are copied field by field. A limit added to ServiceLimits that should hold for
  // both services needs a line here too, or the chat service keeps its default.
  C.service.maxPeers = R.service.maxPeers;
  C.service.duplicatePeers = R.service.duplicatePeers;
  C.service.enet = R.service.enet;
  C.service.silenceTimeoutMs = R.service.silenceTimeoutMs;  // one liveness policy for both services
  // The same abuse limits, unless the chat service has its own.
  C.service.messagesPerSecond = chatMessagesPerSecond.value_or(R.service.messagesPerSecond);
  C.service.bytesPerSecond = chatBytesPerSecond.value_or(R.service.bytesPerSecond);
  // Worked out from the chat rates just settled, not copied from the room service: with
  // --chat-messages-per-second 50 the burst is 100, whatever the room service allows.
  C.service.messageBurst = 2 * C.service.messagesPerSecond;
  C.service.byteBurst = 2 * C.service.bytesPerSecond;
  C.service.strikesToKick = chatStrikesToKick.value_or(R.service.strikesToKick);
  C.service.maxMessageBytes = chatMaxPacketMessageBytes.value_or(R.service.maxMessageBytes);
  C.service.halfOpenPerAddress = R.service.halfOpenPerAddress;
  C.service.commandsPerSecond = R.service.commandsPerSecond;
  // Three seconds' worth for both services: 200 commands a second allow a burst of 600.
  C.service.commandBurst = R.service.commandBurst = 3 * R.service.commandsPerSecond;
  C.service.maxQueuedBytesPerPeer = R.service.maxQueuedBytesPerPeer;
  C.service.turnIntervalUs = R.service.turnIntervalUs;
  if (!IsVersionText(o.http.latestVersion)) {
    std::fprintf(stderr, "--latest-version: '%s' is not major.minor.patch\n", o.http.latestVersion.c_str());
    return 2;
  }
  return -1;
}

ServerProcess::ServerProcess(ServerOptions o) : options(std::move(o)) {}

// Stop may already have been called: after a successful stop no threads are left to wait for, so
// the second call returns true. On failure _Exit ends the process without running the member
// destructors, which would free services in use and destroy joinable threads.
ServerProcess::~ServerProcess() {
  // A stuck service thread still uses what would be destroyed here.
  if (!Stop()) std::_Exit(1);
}

// Each room thread has its own counters; they are added into a fresh total, and the parts are
// listed per thread as well. With a single room thread there is no group, so the crossed count is
// 0. Services that were not created add no text.
std::string ServerProcess::MetricsText() const {
  std::string text;
  if (!rooms.empty()) {
    std::vector<const ServiceMetrics*> parts;
    for (const auto& m : roomMetrics) parts.push_back(m.get());
    ServiceMetrics total;
    for (const ServiceMetrics* m : parts) AddMetrics(total, *m);
    text += FormatMetrics("mirquenta_room", total);
    text += FormatThreadMetrics("mirquenta_room", parts, roomGroup ? roomGroup->Crossed() : 0);
  }
  if (chat) text += FormatMetrics("mirquenta_chat", chatMetrics);
  return text;
}

// Builds in dependency order: keys, room services, chat, HTTP, and only then the service threads.
// On false, error comes from the service that failed, and what was built before it stays in the
// members until destruction.
bool ServerProcess::Start(std::string& error) {
  // The two services share one key; without one set, a random one serves both in this process.
  std::string& roomKey = options.room.chatSecret;
  std::string& chatKey = options.chat.secret;
  // If just one key is set, the other service takes it over. If both are set they are left as they
  // are, even when they differ.
  if (roomKey.empty() && chatKey.empty()) {
    if (options.runRoom != options.runChat)
      LogWarning("no --chat-secret set: chat tickets work only with a chat and room service in this process");
    roomKey = chatKey = RandomChatSecret();
  } else if (roomKey.empty()) {
    roomKey = chatKey;
  } else if (chatKey.empty()) {
    chatKey = roomKey;
  }
  if (options.runRoom) {
    const int count = options.roomThreads > 0 ? options.roomThreads : AvailableCores();
    // The group and the directory exist only for several threads. A single service is handed a
    // null directory and keeps its own.
    if (count > 1) {
      roomGroup = std::make_unique<ServiceGroup>(count);
      // The clamp comes before the cast, since a negative int would turn into a huge size_t.
      roomDirectory = std::make_unique<RoomDirectory>(static_cast<std::size_t>(std::max(0, options.room.rooms.maxRooms)));
    }
    RoomServiceConfig config = options.room;
    // Each thread gets an equal share, but never less than four full peer queues. With a total of
    // 64 MiB, 8 threads and 1 MiB per peer, a share is 8 MiB; with 4 MiB per peer it is raised to
    // 16 MiB, so the shares together may exceed the configured total.
    if (count > 1) {
      // The memory bound of the service as a whole, shared out. (The per-address limits on
      // connections and handshakes count over all threads; the rate of datagrams outside a
      // session stays per thread, since every request is answered at most once anyway.)
      config.service.maxQueuedBytesTotal = std::max<std::size_t>(config.service.maxQueuedBytesTotal / count,
                                                                 4 * config.service.maxQueuedBytesPerPeer);
    }
    for (int i = 0; i < count; ++i) {
      // Allocated one by one because each service is given a reference to its metrics: growing the
      // vector moves the pointers, not the objects.
      roomMetrics.push_back(std::make_unique<ServiceMetrics>());
      auto service = std::make_unique<RoomService>(config, *roomMetrics.back(), roomDirectory.get());
      // Joining comes before Start, so the service already belongs to the group when it opens its
      // socket.
      if (roomGroup) service->JoinGroup(*roomGroup, i);
      if (!service->Start(error)) return false;
      // This matters when port 0 was asked for: if the first service is given 40000, the rest must
      // ask for 40000 rather than each for a free port of its own.
      config.port = service->Port();  // the others share the first one's port
      rooms.push_back(std::move(service));
    }
    if (count > 1) LogInfo("room service: " + std::to_string(count) + " threads on port " + std::to_string(RoomPort()));
  }
  if (options.runChat) {
    chat = std::make_unique<ChatService>(options.chat, chatMetrics);
    if (!chat->Start(error)) return false;
  }
  if (options.runHttp) {
    // Started after the room and chat services are in place, so a metrics request can't walk the
    // list of rooms while it is still growing. The callback holds this, so the endpoint must be
    // stopped before the object goes away.
    http = std::make_unique<HttpEndpoint>(options.http, [this] { return MetricsText(); });
    if (!http->Start(error)) return false;
  }
  // Cleared before any service thread exists; a flag left over from an earlier Stop would tell the
  // new threads to end.
  stopping = false;
  const int grace = options.shutdownGraceMs;
  // The body of each service thread: serve until the flag is raised, say goodbye to clients, then
  // report as finished. The count changes under the mutex that Stop waits with, so the last
  // wake-up can't slip in between its check and its sleep.
  auto run = [this, grace](EnetService* service) {
    service->Run(stopping);
    service->Shutdown(grace);
    std::lock_guard<std::mutex> lock(finishedMutex);
    ++finishedThreads;
    finishedWake.notify_all();
  };
  finishedThreads = 0;
  for (auto& r : rooms) threads.emplace_back(run, r.get());
  if (chat) threads.emplace_back(run, chat.get());
  started = true;
  if (!options.readyFile.empty()) {
    // Written under another name and then renamed, so a process waiting for the file doesn't find
    // it half written. The inner scope closes the stream first, which flushes it. A service that
    // is not running is listed with port 0.
    const std::string tmp = options.readyFile + ".tmp";
    {
      std::ofstream f(tmp);
      f << "room_port=" << RoomPort() << "\nchat_port=" << ChatPort() << "\nhttp_port=" << HttpPort() << "\n";
    }
    std::rename(tmp.c_str(), options.readyFile.c_str());
  }
  return true;
}

// The flag goes up first, so the service threads begin to wind down while the HTTP endpoint is
// being stopped. When nothing was launched, as after a failed Start, there is nothing to wait for
// and the result is true.
bool ServerProcess::Stop() {
  stopping = true;
  if (http) http->Stop();
  if (!threads.empty()) {
    // A service gets its grace time to say goodbye, and a little more; one that is still busy
    // after that is stuck, and the caller has to end the process without it.
    const auto limit = std::chrono::milliseconds(std::max(0, options.shutdownGraceMs) + kStopMarginMs);
    std::unique_lock<std::mutex> lock(finishedMutex);
    // Waits on the count because std::thread has no join with a time limit. With the default grace
    // of 1000 ms and the margin of 500 the limit is 1500 ms for the threads together, not for
    // each. On a timeout the threads stay unjoined.
    if (!finishedWake.wait_for(lock, limit, [&] { return finishedThreads == threads.size(); })) {
      LogError("a service did not stop within " + std::to_string(limit.count()) + " ms");
      return false;
    }
    lock.unlock();
    // Every thread has counted itself as its last piece of work, so these joins only wait for it
    // to return and can't hang on a busy service.
    for (auto& t : threads)
      if (t.joinable()) t.join();
    threads.clear();
  }
  started = false;
  return true;
}

}  // namespace mq::server
