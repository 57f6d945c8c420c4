/*
 * Wraps the ENet calls that clients and the server have in common, and keeps no state beyond the
 * one-time initialisation. Limits come in two sets, one applied to a host and one to a peer.
 * Sending only queues a packet, which leaves when its host is next serviced or flushed. Resolving
 * an address initialises ENet first, so it may come before any host exists.
 */
#include "platform/net/Enet.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <mutex>

#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"

namespace mq::net {

void EnsureEnetInitialized() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A failed start still uses up the flag, so it is not tried again, and the clean-up is
    // registered only when there is something to undo.
    if (enet_initialize() == 0) std::atexit(enet_deinitialize);
  });
}

void ApplyHostLimits(ENetHost* host, const EnetLimits& limits) {
  host->maximumPacketSize = limits.maxPacketBytes;
  host->maximumWaitingData = limits.maxWaitingBytes;
  if (limits.socketBufferBytes > 0) {
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, limits.socketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, limits.socketBufferBytes);
  }
}

void ApplyPeerLimits(ENetPeer* peer, const EnetLimits& limits) {
  // Acceleration and deceleration 0 keep the throttle at its full default for good.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
  enet_peer_timeout(peer, limits.peerTimeoutLimit, limits.peerTimeoutMinMs, limits.peerTimeoutMaxMs);
  enet_peer_ping_interval(peer, limits.pingIntervalMs);
}

bool SendPacket(ENetPeer* peer, std::uint8_t channel, const void* data, std::size_t size, bool reliable) {
  ENetPacket* p = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!p) return false;
  if (enet_peer_send(peer, channel, p) != 0) {
    // A successful send hands the packet over to ENet, which frees it; a refused one still belongs
    // to this function and would leak.
    enet_packet_destroy(p);
    return false;
  }
  return true;
}

std::size_t SendHeartbeat(ENetPeer* peer) {
  const auto beat = msg::Heartbeat::Bytes();
  return SendPacket(peer, proto::kChannelStream, beat.data(), beat.size(), false) ? beat.size() : 0;
}

bool IsNumericAddress(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

bool ResolveAddress(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error) {
  EnsureEnetInitialized();
  out.port = port;
  const int rc = IsNumericAddress(host) ? enet_address_set_host_ip(&out, host.c_str())
                                        : enet_address_set_host(&out, host.c_str());
  if (rc != 0) {
    error = "cannot resolve host '" + host + "'";
    return false;
  }
  return true;
}

std::uint16_t BoundPort(ENetHost* host) {
  ENetAddress a{};
  if (enet_socket_get_address(host->socket, &a) != 0) return host->address.port;
  return a.port;
}

}  // namespace mq::net
