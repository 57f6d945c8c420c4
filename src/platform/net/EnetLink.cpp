/*
 * Takes a client from a host name to a live connection and through to its end. A lookup is started
 * and polled until it yields an address, which then opens a host with one peer. Polling that host
 * drives the handshake and delivers events, and the peer's limits wait until it is connected. The
 * peer's memory belongs to the host, so teardown deals with the peer first.
 */
#include "platform/net/EnetLink.h"

#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"

namespace mq::net {

// The helper thread owns its share of this; the client may go away first without waiting.
struct HostLookup::Shared {
  std::mutex mutex;
  bool done = false;
  std::optional<ENetAddress> result;
};

void HostLookup::Start(const ServerAddress& address) {
  shared = std::make_shared<Shared>();
  if (IsNumericAddress(address.host)) {
    ENetAddress out{};
    std::string error;
    if (ResolveAddress(address.host, address.port, out, error)) shared->result = out;
    // No lock is needed on this path, since no other thread has seen this state yet.
    shared->done = true;
    return;
  }
  // Both captures are copies, so the thread does not depend on this object; after a second Start
  // the old thread still writes to its own abandoned state.
  std::thread([lookup = shared, address] {
    ENetAddress out{};
    std::string error;
    const bool ok = ResolveAddress(address.host, address.port, out, error);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (ok) lookup->result = out;
    lookup->done = true;
  }).detach();
}

void HostLookup::StartFailed() {
  shared = std::make_shared<Shared>();
  shared->done = true;
}

HostLookup::Result HostLookup::Poll(ENetAddress& out) {
  if (!shared) return Result::Idle;
  std::lock_guard<std::mutex> lock(shared->mutex);
  if (!shared->done) return Result::Pending;
  if (!shared->result) return Result::NotFound;
  // The result is kept, so later polls return it again until Reset or a new Start.
  out = *shared->result;
  return Result::Found;
}

EnetLink::~EnetLink() {
  if (peer) enet_peer_disconnect_now(peer, proto::kReasonClientRequest);
  if (host) enet_host_destroy(host);
}

bool EnetLink::Open(const ENetAddress& address, const EnetLimits& limits, std::uint32_t initialRoundTripMs,
                    const ENetAddress* local) {
  Close();
  EnsureEnetInitialized();
  host = enet_host_create(local, 1, proto::kChannelCount, 0, 0);
  if (!host) return false;
  ApplyHostLimits(host, limits);
  peer = enet_host_connect(host, &address, proto::kChannelCount, 0);
  if (!peer) {
    Close();
    return false;
  }
  // The connect command is only queued at this point, so the value already shapes its first
  // retransmission time-out.
  if (initialRoundTripMs > 0) peer->roundTripTime = initialRoundTripMs;
  return true;
}

bool EnetLink::Poll(ENetEvent& ev) { return host && enet_host_service(host, &ev, 0) > 0; }

void EnetLink::OnConnected(const EnetLimits& limits) {
  if (peer) ApplyPeerLimits(peer, limits);
}

void EnetLink::SendReliable(const std::vector<std::string>& messages, std::size_t maxPacketBytes, std::uint64_t* packets,
                            std::uint64_t* bytes) {
  if (!peer) return;
  msg::JoinIntoPackets(messages, maxPacketBytes, [&](const std::string& packet) {
    if (packets) ++*packets;
    if (bytes) *bytes += packet.size();
    SendPacket(peer, proto::kChannelReliable, packet.data(), packet.size(), true);
  });
}

void EnetLink::SendUnreliable(const void* data, std::size_t size) {
  if (peer) SendPacket(peer, proto::kChannelStream, data, size, false);
}

void EnetLink::SendHeartbeat() {
  if (!peer) return;
  net::SendHeartbeat(peer);
  Flush();
}

void EnetLink::Flush() {
  if (host) enet_host_flush(host);
}

void EnetLink::DisconnectLater(std::uint32_t reason) {
  // The pointer stays, because ENet first delivers what is queued and then reports the disconnect
  // through Poll.
  if (peer) enet_peer_disconnect_later(peer, reason);
}

void EnetLink::DisconnectNow(std::uint32_t reason) {
  if (!peer) return;
  enet_peer_disconnect_now(peer, reason);
  // ENet raises no event for an immediate disconnect, so the pointer has to be dropped here.
  peer = nullptr;
}

void EnetLink::Close() {
  if (peer) {
    enet_peer_reset(peer);
    peer = nullptr;
  }
  if (host) {
    enet_host_destroy(host);
    host = nullptr;
  }
}

}  // namespace mq::net
