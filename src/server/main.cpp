// mirquenta-server: the room service, the chat service and the latest-version endpoint.
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server/ServerLog.h"
#include "server/ServerProcess.h"

namespace {
constexpr int kTrimSeconds = 5;
// Fixed, so that the allocator does not raise them itself: after a large block is freed it
// would put the mapping threshold up to that block's size and the trim threshold to twice it,
// and then every service thread's heap arena keeps that much freed memory at its end, which
// the periodic trim does not give back.
constexpr int kAllocatorThresholdBytes = 256 * 1024;
volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int sig) { stopSignal = sig; }
}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, kAllocatorThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kAllocatorThresholdBytes);
  mq::server::ServerOptions options;
  if (int code = mq::server::ParseServerOptions(argc, argv, options); code >= 0) return code;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  mq::server::ServerProcess server(options);
  std::string error;
  if (!server.Start(error)) {
    mq::server::LogError(error);
    return 1;
  }
  // Every service thread allocates from its own heap arena, and each arena keeps the pages of
  // whatever a burst (a wave of players connecting or leaving, a slow receiver's queue) freed.
  // Giving them back now and then keeps the resident size close to what is in use.
  auto lastTrim = std::chrono::steady_clock::now();
  while (!stopSignal) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::chrono::steady_clock::now() - lastTrim >= std::chrono::seconds(kTrimSeconds)) {
      malloc_trim(0);
      lastTrim = std::chrono::steady_clock::now();
    }
  }
  mq::server::LogInfo("shutting down");
  if (!server.Stop()) {
    mq::server::LogError("exiting without the stuck service");
    std::fflush(stderr);
    std::_Exit(1);
  }
  return 0;
}
