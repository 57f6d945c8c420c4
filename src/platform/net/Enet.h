#pragma once
// ENet set-up shared by the clients and the server: one-time initialisation and the limits and
// time-outs every host and peer gets (ENet's own defaults allow 32 MiB packets, throttle
// unreliable traffic on perceived congestion and notice a dead peer only after 30 s).
//
// ENet's time-out follows one reliable command through exponentially growing retransmissions,
// so a short limit cuts off healthy peers on a lossy link (at 10 % loss each way a six-try chain
// fails about once in twenty thousand). Its limits here are only the last resort; the room
// service and its client detect a dead peer themselves from the silence between heartbeats.
#include <cstddef>
#include <cstdint>
#include <string>

#include <enet/enet.h>

#include "platform/net/Protocol.h"  // kSilenceTimeoutMs, kHeartbeatIntervalMs

namespace mq::net {

struct EnetLimits {
  std::size_t maxPacketBytes = 64 * 1024;
  std::size_t maxWaitingBytes = 1024 * 1024;
  std::uint32_t peerTimeoutLimit = 64;  // retransmissions (times the first time-out)
  std::uint32_t peerTimeoutMinMs = 10000;
  std::uint32_t peerTimeoutMaxMs = 20000;
  std::uint32_t pingIntervalMs = 1000;
  // Kernel socket buffers (0: ENet's 256 KiB receive buffer). A busy server wants room for the
  // datagrams that arrive while its thread is not scheduled; the kernel caps it at rmem_max.
  int socketBufferBytes = 0;
};

// Queues one packet (copied); false when ENet refused it.
bool SendPacket(ENetPeer* peer, std::uint8_t channel, const void* data, std::size_t size, bool reliable);

// Queues one heartbeat on the stream channel: unreliable, so never retried with back-off. The
// caller flushes. Returns the bytes queued (0 when ENet refused it).
std::size_t SendHeartbeat(ENetPeer* peer);

// Safe to call from any thread, any number of times.
void EnsureEnetInitialized();

void ApplyHostLimits(ENetHost* host, const EnetLimits& limits);
// Fixed full throttle (no dropping of unreliable packets by ENet itself) and bounded time-outs.
void ApplyPeerLimits(ENetPeer* peer, const EnetLimits& limits);

// Numeric addresses resolve at once; names go through the resolver (blocking: call off the
// frame loop). False with an error text when the host cannot be resolved.
bool ResolveAddress(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error);
bool IsNumericAddress(const std::string& host);

// The port a host is bound to (useful after binding to port 0).
std::uint16_t BoundPort(ENetHost* host);

}  // namespace mq::net
