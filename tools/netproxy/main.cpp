// mirquenta-netproxy: a UDP link with loss, delay, jitter, reordering and duplication between
// game clients and a server, for trying the online services under bad networks.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <thread>

#include "netproxy/UdpProxy.h"

namespace {
// A type a signal handler may write; volatile makes the main loop reread it.
volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int sig) { stopSignal = sig; }
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"UDP impairment proxy"};
  std::string listen = "127.0.0.1", serverHost = "127.0.0.1";
  int listenPort = 15055, serverPort = 5055;
  unsigned seed = 7;
  mq::netproxy::Impairment imp;
  app.add_option("--listen", listen, "address clients connect to")->capture_default_str();
  app.add_option("--listen-port", listenPort, "port clients connect to")->capture_default_str();
  app.add_option("--server", serverHost, "server address (numeric IPv4)")->capture_default_str();
  app.add_option("--server-port", serverPort, "server port")->capture_default_str();
  app.add_option("--loss", imp.loss, "share of datagrams lost (0..1)")->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--delay-ms", imp.delayMs, "one-way delay")->check(CLI::Range(0, 10000))->capture_default_str();
  app.add_option("--jitter-ms", imp.jitterMs, "extra random delay up to this")->check(CLI::Range(0, 10000))->capture_default_str();
  app.add_option("--reorder", imp.reorder, "share of datagrams reordered (0..1)")->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--duplicate", imp.duplicate, "share of datagrams duplicated (0..1)")->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--seed", seed, "random seed")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  // Checked before the narrowing casts below, where 65536 would turn into 0. Listen port 0 is
  // allowed and means any free port, but a server port must be a real one.
  if (listenPort < 0 || listenPort > 65535 || serverPort <= 0 || serverPort > 65535) {
    std::fprintf(stderr, "ports must be 0..65535\n");
    return 2;
  }
  // Installed before the proxy starts, so a signal during setup is remembered and ends the loop
  // below at its first test.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  mq::netproxy::UdpProxy proxy(static_cast<std::uint16_t>(serverPort), imp, seed, serverHost, listen,
                               static_cast<std::uint16_t>(listenPort));
  // A bad address or failed bind exits with 1, while ports out of range exit with 2.
  if (!proxy.Ok()) {
    std::fprintf(stderr, "netproxy: %s\n", proxy.Error().c_str());
    return 1;
  }
  // Prints proxy.Port() rather than listenPort, since the two differ when 0 was asked for.
  std::fprintf(stderr, "netproxy: %s:%u -> %s:%d (loss %.3f, delay %d ms, jitter %d ms, reorder %.3f, duplicate %.3f)\n",
               listen.c_str(), proxy.Port(), serverHost.c_str(), serverPort, imp.loss, imp.delayMs, imp.jitterMs,
               imp.reorder, imp.duplicate);
  // Counts 100 ms sleeps, not seconds: a statistics line appears after every 100 of them, about 10
  // s apart.
  int seconds = 0;
  while (!stopSignal) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (++seconds % 100 == 0) {
      const auto& s = proxy.Stats();
      // The casts match %llu on platforms where std::uint64_t is a different type, such as
      // unsigned long. Each counter is loaded separately, so the four figures may be from slightly
      // different moments.
      std::fprintf(stderr, "netproxy: forwarded %llu, dropped %llu, reordered %llu, duplicated %llu\n",
                   static_cast<unsigned long long>(s.forwarded.load()), static_cast<unsigned long long>(s.dropped.load()),
                   static_cast<unsigned long long>(s.reordered.load()), static_cast<unsigned long long>(s.duplicated.load()));
    }
  }
  // Leaving main destroys proxy, which stops and joins its thread and closes the sockets.
  return 0;
}
