#include "server/EnetService.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/Wire.h"
#include "server/ServerLog.h"

namespace mq::server {

namespace {
constexpr std::size_t kStreamPacketBytes = 1200;

bool IsHeartbeat(const msgpack::object& o) {
  return o.type == msgpack::type::ARRAY && o.via.array.size == 1 &&
         o.via.array.ptr[0].type == msgpack::type::POSITIVE_INTEGER && o.via.array.ptr[0].via.u64 == net::proto::kHeartbeat;
}
// Events handled before what they caused goes out: a bound on the time a message waits inside
// the service when the socket never runs dry.
constexpr int kEventBudget = 512;
constexpr auto kCloseGrace = std::chrono::seconds(3);
}  // namespace

void TokenBucket::Configure(double ratePerSecond, double burst) {
  rate = ratePerSecond;
  capacity = burst;
  tokens = burst;
  last = {};
}

bool TokenBucket::Take(double cost, std::chrono::steady_clock::time_point now) {
  if (last.time_since_epoch().count() != 0) {
    const double dt = std::chrono::duration<double>(now - last).count();
    tokens = std::min(capacity, tokens + dt * rate);
  }
  last = now;
  if (tokens < cost) return false;
  tokens -= cost;
  return true;
}

EnetService::EnetService(std::string serviceName, std::string bind, std::uint16_t port, ServiceLimits l,
                         ServiceMetrics& m)
    : name(std::move(serviceName)), limits(l), metrics(m), bindHost(std::move(bind)), requestedPort(port) {}

EnetService::~EnetService() {
  if (host) enet_host_destroy(host);
}

bool EnetService::Start(std::string& error) {
  net::EnsureEnetInitialized();
  ENetAddress address{};
  if (!net::ResolveAddress(bindHost, requestedPort, address, error)) return false;
  const int maxPeers = std::clamp(limits.maxPeers, 1, 4095);
  errno = 0;  // ENet keeps the reason of a failed bind only in errno
  host = enet_host_create(&address, static_cast<std::size_t>(maxPeers), net::proto::kChannelCount, 0, 0);
  if (!host) {
    const int reason = errno;
    error = name + ": cannot bind " + bindHost + ":" + std::to_string(requestedPort) +
            (reason ? std::string(": ") + std::strerror(reason) : std::string());
    return false;
  }
  host->duplicatePeers = static_cast<std::size_t>(std::clamp(limits.duplicatePeers, 1, maxPeers));
  limits.enet.maxPacketBytes = limits.maxPacketBytes;
  net::ApplyHostLimits(host, limits.enet);
  boundPort = net::BoundPort(host);
  LogInfo(name + " listening on " + bindHost + ":" + std::to_string(boundPort));
  return true;
}

void EnetService::Run(const std::atomic<bool>& stop) {
  while (!stop.load()) RunOnce(2);
}

void EnetService::RunOnce(int waitMs) {
  if (!host) return;
  // One turn: one read of what has arrived (enet_host_service walks every peer slot, then reads
  // up to 256 datagrams and returns one event; enet_host_check_events hands out the rest of
  // what it read), then everything that caused goes out. Reading again before flushing would
  // keep a busy loop from ever flushing and make each message wait for the whole turn.
  ENetEvent ev;
  int rc = enet_host_service(host, &ev, static_cast<enet_uint32>(std::max(waitMs, 0)));
  // ENet refuses a datagram larger than its receive buffer with an error and stops reading;
  // nothing else is lost, so count it and read on.
  for (int tries = 0; rc < 0 && tries < 16; ++tries) {
    metrics.drops++;
    rc = enet_host_service(host, &ev, 0);
  }
  const auto firstRead = Clock::now();
  const bool handled = rc > 0;
  int budget = kEventBudget;
  if (rc > 0) {
    HandleEvent(ev);
    --budget;
    while (budget > 0 && enet_host_check_events(host, &ev) > 0) {
      HandleEvent(ev);
      --budget;
    }
  }
  OnBeforeFlush();
  FlushAll();
  const auto now = Clock::now();
  // Weighted by the events of the turn: every one of them waited (at most) this long.
  if (handled)
    metrics.turnLatency.Observe(std::chrono::duration<double, std::micro>(now - firstRead).count(),
                                static_cast<std::uint64_t>(kEventBudget - budget));
  if (now - lastHousekeeping > std::chrono::milliseconds(250)) {
    lastHousekeeping = now;
    Housekeeping(now);
  }
  rates.Tick(metrics);
}

void EnetService::HandleEvent(ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      // ENet reuses peer slots and leaves their user data alone: always start afresh.
      auto p = std::make_unique<Peer>();
      p->id = nextPeerId++;
      p->peer = ev.peer;
      p->connectId = ev.peer->connectID;
      char ip[64] = "?";
      enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip);
      p->address = std::string(ip) + ":" + std::to_string(ev.peer->address.port);
      p->connectedAt = Clock::now();
      p->lastStrikeDecay = p->lastHeard = p->lastUnreliableSent = p->connectedAt;
      p->messages.Configure(limits.messagesPerSecond, limits.messageBurst);
      p->bytes.Configure(limits.bytesPerSecond, limits.byteBurst);
      net::ApplyPeerLimits(ev.peer, limits.enet);
      ev.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(p->id));
      Peer& ref = *p;
      peers.emplace(p->id, std::move(p));
      metrics.connections = static_cast<std::int64_t>(peers.size());
      OnPeerConnected(ref);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
      Peer* p = FindPeer(id);
      if (p && p->peer == ev.peer && p->connectId == ev.peer->connectID) {
        p->lastHeard = Clock::now();
        HandlePacket(*p, ev.packet->data, ev.packet->dataLength, ev.channelID);
      } else {
        metrics.drops++;
      }
      enet_packet_destroy(ev.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
      ev.peer->data = nullptr;
      Peer* p = FindPeer(id);
      if (!p) break;
      p->peer = nullptr;  // ENet resets the slot after this event
      if (!p->closing) OnPeerGone(*p);
      Forget(*p);
      break;
    }
    default:
      break;
  }
}

void EnetService::HandlePacket(Peer& p, const std::uint8_t* bytes, std::size_t size, std::uint8_t channel) {
  metrics.bytesIn += size;
  if (p.closing) return;
  const auto now = Clock::now();
  if (size > limits.maxPacketBytes) {
    Strike(p, "oversized packet");
    return;
  }
  if (!p.bytes.Take(static_cast<double>(size), now)) {
    Strike(p, "byte rate exceeded");
    return;
  }
  net::DecodeLimits decode;
  decode.maxBytes = limits.maxMessageBytes;
  decode.maxItems = 4096;
  decode.maxDepth = 8;
  std::size_t offset = 0;
  const char* data = reinterpret_cast<const char*>(bytes);
  while (offset < size && !p.closing) {
    const std::size_t start = offset;
    msgpack::object_handle handle;
    std::string error;
    if (!net::UnpackBounded(data, size, offset, handle, error, decode)) {
      Strike(p, error);
      return;
    }
    if (offset - start > limits.maxMessageBytes) {
      Strike(p, "oversized message");
      continue;
    }
    if (!p.messages.Take(1.0, now)) {
      Strike(p, "message rate exceeded");
      continue;
    }
    metrics.messagesIn++;
    if (IsHeartbeat(handle.get())) continue;
    OnMessage(p, handle.get(), channel);
  }
}

std::uint64_t EnetService::AttachLocalPeer() {
  auto p = std::make_unique<Peer>();
  p->id = nextPeerId++;
  p->address = "local#" + std::to_string(p->id);
  p->local = true;
  p->connectedAt = p->lastStrikeDecay = p->lastHeard = p->lastUnreliableSent = Clock::now();
  p->messages.Configure(limits.messagesPerSecond, limits.messageBurst);
  p->bytes.Configure(limits.bytesPerSecond, limits.byteBurst);
  Peer& ref = *p;
  peers.emplace(p->id, std::move(p));
  OnPeerConnected(ref);
  return ref.id;
}

bool EnetService::FeedLocalPeer(std::uint64_t id, const std::uint8_t* data, std::size_t size, std::uint8_t channel) {
  Peer* p = FindPeer(id);
  if (!p || p->closing) return false;
  HandlePacket(*p, data, size, channel);
  return !p->closing;
}

void EnetService::DetachLocalPeer(std::uint64_t id) {
  Peer* p = FindPeer(id);
  if (!p) return;
  if (!p->closing) OnPeerGone(*p);
  Forget(*p);
}

void EnetService::FlushForLocal() {
  OnBeforeFlush();
  if (dirty.empty()) return;
  for (std::uint64_t id : dirty)
    if (Peer* p = FindPeer(id)) {
      metrics.messagesOut += p->reliable.size() + p->streamItems.size();
      FlushPeer(*p);
    }
  dirty.clear();
  if (host) enet_host_flush(host);
}

void EnetService::Send(Peer& p, std::string message) {
  if (!p.peer && !p.local) return;
  p.reliable.push_back(std::move(message));
  if (!p.dirty) {
    p.dirty = true;
    dirty.push_back(p.id);
  }
}

void EnetService::SendStreamItem(Peer& p, std::string item) {
  if ((!p.peer && !p.local) || p.closing) return;
  p.streamItems.push_back(std::move(item));
  if (!p.dirty) {
    p.dirty = true;
    dirty.push_back(p.id);
  }
}

void EnetService::FlushPeer(Peer& p) {
  p.dirty = false;
  if (!p.peer) {
    p.reliable.clear();
    p.streamItems.clear();
    return;
  }
  const std::size_t packetLimit = std::max<std::size_t>(limits.maxPacketBytes / 2, 1024);
  std::string packet;
  auto sendReliable = [&] {
    if (packet.empty()) return;
    ENetPacket* pk = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(p.peer, net::proto::kChannelReliable, pk) != 0) enet_packet_destroy(pk);
    metrics.bytesOut += packet.size();
    packet.clear();
  };
  for (std::string& m : p.reliable) {
    if (!packet.empty() && packet.size() + m.size() > packetLimit) sendReliable();
    packet += m;
    metrics.messagesOut++;
  }
  sendReliable();
  p.reliable.clear();

  std::size_t i = 0;
  const auto& items = p.streamItems;
  while (i < items.size()) {
    std::size_t j = i, bytes = 0;
    while (j < items.size() && (j == i || bytes + items[j].size() <= kStreamPacketBytes)) bytes += items[j++].size();
    net::MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(StreamOp());
    w.P().pack_array(static_cast<std::uint32_t>(j - i));
    for (std::size_t k = i; k < j; ++k) w.Raw(items[k]);
    ENetPacket* pk = enet_packet_create(w.Data(), w.Size(), 0);
    if (enet_peer_send(p.peer, net::proto::kChannelStream, pk) != 0) enet_packet_destroy(pk);
    metrics.bytesOut += w.Size();
    metrics.messagesOut += j - i;
    i = j;
  }
  if (!p.streamItems.empty()) p.lastUnreliableSent = Clock::now();
  p.streamItems.clear();
}

void EnetService::FlushAll() {
  if (dirty.empty()) return;
  for (std::uint64_t id : dirty)
    if (Peer* p = FindPeer(id)) FlushPeer(*p);
  dirty.clear();
  enet_host_flush(host);
}

void EnetService::Strike(Peer& p, std::string_view why) {
  metrics.drops++;
  const auto now = Clock::now();
  p.strikes = std::max(0.0, p.strikes - std::chrono::duration<double>(now - p.lastStrikeDecay).count());
  p.lastStrikeDecay = now;
  p.strikes += 1.0;
  if (p.strikes <= 1.0) LogInfo(name + ": dropped input from " + p.address + ": " + std::string(why));
  if (p.strikes >= limits.strikesToKick) {
    LogWarning(name + ": kicking " + p.address + " after repeated bad input (" + std::string(why) + ")");
    Close(p, net::proto::kReasonKicked, "too much invalid input", true);
  }
}

void EnetService::Close(Peer& p, std::uint32_t reason, std::string_view text, bool isKick) {
  if (p.closing) return;
  if (isKick) metrics.kicks++;
  OnPeerGone(p);
  p.closing = true;
  p.closingSince = Clock::now();
  p.streamItems.clear();
  SendBye(p, reason, text);
  FlushPeer(p);
  if (p.peer) enet_peer_disconnect_later(p.peer, reason);
}

EnetService::Peer* EnetService::FindPeer(std::uint64_t id) {
  auto it = peers.find(id);
  return it == peers.end() ? nullptr : it->second.get();
}

void EnetService::Forget(Peer& p) {
  OnPeerReleased(p);
  if (p.peer) {
    p.peer->data = nullptr;
    enet_peer_reset(p.peer);
  }
  peers.erase(p.id);
  metrics.connections = static_cast<std::int64_t>(peers.size());
}

void EnetService::Housekeeping(Clock::time_point now) {
  std::vector<Peer*> late, stuck, silent;
  const bool watchSilence = limits.silenceTimeoutMs > 0;
  const auto silence = std::chrono::milliseconds(limits.silenceTimeoutMs);
  const auto heartbeat = std::chrono::milliseconds(std::max(limits.heartbeatIntervalMs, 50));
  bool sentHeartbeat = false;
  for (auto& [id, p] : peers) {
    if (!p->closing && !p->greeted && now - p->connectedAt > std::chrono::milliseconds(limits.helloTimeoutMs))
      late.push_back(p.get());
    if (p->closing && now - p->closingSince > kCloseGrace) stuck.push_back(p.get());
    // Before the greeting only the greeting time-out applies.
    if (!watchSilence || p->closing || !p->peer || !p->greeted) continue;
    if (now - p->lastHeard > silence) {
      silent.push_back(p.get());
    } else if (now - p->lastUnreliableSent >= heartbeat) {
      // An unreliable beat: unlike ENet's reliable ping it is never retried with back-off.
      metrics.bytesOut += net::SendHeartbeat(p->peer);
      p->lastUnreliableSent = now;
      sentHeartbeat = true;
    }
  }
  for (Peer* p : late) Close(*p, net::proto::kReasonBadHello, "no greeting", false);
  for (Peer* p : stuck) Forget(*p);
  for (Peer* p : silent) {
    LogInfo(name + ": " + p->address + " went silent; dropped");
    metrics.timeouts++;
    OnPeerGone(*p);
    if (p->peer) {
      // One unacknowledged notice, in case the peer still listens on a bad link.
      enet_peer_disconnect_now(p->peer, net::proto::kReasonTimedOut);
      p->peer = nullptr;
    }
    Forget(*p);
  }
  if (sentHeartbeat) enet_host_flush(host);
  OnHousekeeping(now);
}

void EnetService::Shutdown(int graceMs) {
  if (!host) return;
  std::vector<Peer*> open;
  for (auto& [id, p] : peers)
    if (!p->closing) open.push_back(p.get());
  for (Peer* p : open) Close(*p, net::proto::kReasonServerShutdown, "the server is shutting down", false);
  enet_host_flush(host);
  const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
  while (!peers.empty() && Clock::now() < deadline) {
    ENetEvent ev;
    int rc = enet_host_service(host, &ev, 10);
    for (int budget = kEventBudget; rc != 0 && budget > 0; --budget) {
      if (rc > 0) HandleEvent(ev);
      rc = enet_host_service(host, &ev, 0);
    }
  }
  while (!peers.empty()) Forget(*peers.begin()->second);
  enet_host_flush(host);
  enet_host_destroy(host);
  host = nullptr;
  LogInfo(name + " stopped");
}

}  // namespace mq::server
