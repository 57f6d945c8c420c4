#pragma once
// A client's connection to one service over ENet, shared by the room and chat clients: the
// host-name lookup, the host with its single peer, sending, heartbeats and the cause a
// connection ended with.
//
// Internal to the platform's network clients: this header brings in ENet.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Enet.h"
#include "platform/net/RegionDirectory.h"

namespace mq::net {

// One host-name lookup. A numeric address resolves at once; a name is looked up on a detached
// helper thread, so nothing waits for a slow resolver when the client goes away (the thread
// then fills a result nobody reads).
class HostLookup {
 public:
  enum class Result { Idle, Pending, Found, NotFound };
  void Start(const ServerAddress& address);
  // A lookup that has failed before it began (no directory entry, say).
  void StartFailed();
  // Found fills out (once); Pending until the helper thread has answered.
  Result Poll(ENetAddress& out);
  void Reset() { shared.reset(); }
  bool Active() const { return shared != nullptr; }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared;
};

// The ENet host of one client and its peer.
class EnetLink {
 public:
  EnetLink() = default;
  ~EnetLink();  // an open peer is told the client leaves
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  // Creates the host and asks for the connection. initialRoundTripMs replaces ENet's assumed
  // 500 ms round trip until one is measured (0 keeps it). With local, the host's socket is bound
  // to that address (any free port), otherwise to any. False when ENet cannot.
  bool Open(const ENetAddress& address, const EnetLimits& limits, std::uint32_t initialRoundTripMs = 0,
            const ENetAddress* local = nullptr);
  bool IsOpen() const { return host != nullptr; }
  bool HasPeer() const { return peer != nullptr; }
  ENetHost* Host() const { return host; }
  ENetPeer* Peer() const { return peer; }

  // The next event, without waiting.
  bool Poll(ENetEvent& ev);
  // The connection is up: its limits apply from now (ENet's throttle command sent before the
  // handshake completes stalls the connection).
  void OnConnected(const EnetLimits& limits);
  // ENet reported the peer gone and has reset it.
  void OnPeerGone() { peer = nullptr; }

  // Joins the messages into reliable packets of at most maxPacketBytes; returns the packets
  // and bytes queued through counters when given.
  void SendReliable(const std::vector<std::string>& messages, std::size_t maxPacketBytes,
                    std::uint64_t* packets = nullptr, std::uint64_t* bytes = nullptr);
  void SendUnreliable(const void* data, std::size_t size);
  // A heartbeat on the stream channel, sent at once.
  void SendHeartbeat();
  void Flush();

  void DisconnectLater(std::uint32_t reason);
  // One unacknowledged notice, for a peer that may still listen on a bad link.
  void DisconnectNow(std::uint32_t reason);
  // Drops the peer and the host without a word.
  void Close();

 private:
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
};

// Why a connection ended, from what was known when ENet reported it gone: the farewell the
// service sent (pending), else the reason ENet carried, else what the client was doing. A
// client that was leaving reports its own request unless the service shut down or kicked it.
template <class Cause>
Cause EndCause(Cause pending, Cause fromReason, bool disconnecting, bool connecting) {
  Cause cause = pending;
  if (cause == Cause::None) cause = fromReason;
  if (cause == Cause::None) {
    if (disconnecting) cause = Cause::ClientRequest;
    else if (connecting) cause = Cause::ConnectFailed;
    else cause = Cause::Timeout;
  }
  if (disconnecting && cause != Cause::ServerShutdown && cause != Cause::Kicked) cause = Cause::ClientRequest;
  return cause;
}

}  // namespace mq::net
