#include "server/EnetService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <type_traits>
#include <unordered_set>

#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"
#include "platform/net/WireMsgpack.h"
#include "server/ServerLog.h"
#include "server/ServiceGroup.h"

namespace mq::server {

namespace {
constexpr std::size_t kStreamPacketBytes = 1200;

// Events handled before what they caused goes out: a bound on the time a message waits inside
// the service when the socket never runs dry.
constexpr int kEventBudget = 512;
constexpr auto kCloseGrace = std::chrono::seconds(3);
// A half-open slot's reply is held back by making its retransmission time-out longer than the
// slot lives; the service repeats it by hand when the peer sends again.
constexpr enet_uint32 kHeldBack = 0x7fffffff;
constexpr auto kAddressIdle = std::chrono::seconds(10);
constexpr auto kDrainEmptyFor = std::chrono::seconds(1);
// Slots ENet walks at the least, and kept free beyond the highest one in use.
constexpr std::size_t kMinSlots = 64;
constexpr std::size_t kSpareSlots = 32;
// Packets of a moved session that may arrive ahead of an earlier one still on its way.
constexpr std::size_t kMaxHeldPackets = 1024;
// Capacity kept by buffers that are emptied every turn: a busy turn's worth. Beyond it, what a
// burst made them grow to is given back.
constexpr std::size_t kKeptStreamBytes = 64 * 1024;
// Each member's batches for the others stay with it (their contents are copied on posting),
// and its inbox changes places with one batch of the group. Each keeps at most a busy turn's
// worth, and after each housekeeping interval what the interval's turns needed at most.
constexpr std::size_t kKeptCrossingItems = 128;
constexpr std::size_t kKeptCrossingBytes = 8 * 1024;
constexpr std::size_t kKeptInboxItems = 512;
constexpr std::size_t kKeptInboxBytes = 32 * 1024;

template <typename T>
void GiveBackBeyond(std::vector<T>& v, std::size_t kept) {
  if (v.empty() && v.capacity() > kept) std::vector<T>().swap(v);
}
// The service whose loop is running on this thread: ENet's intercept hook has no user data.
thread_local EnetService* tlsService = nullptr;

struct CurrentService {
  explicit CurrentService(EnetService* s) : previous(tlsService) { tlsService = s; }
  ~CurrentService() { tlsService = previous; }
  EnetService* previous;
};

std::string IpText(std::uint32_t ip) {
  char text[INET_ADDRSTRLEN] = "?";
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// ENet commands in a datagram (at least 1; a datagram ENet cannot parse counts as one), and
// whether it starts a packet larger than maxPacket (which ENet drops without a word).
int CommandCount(const std::uint8_t* data, std::size_t size, std::size_t headerSize, std::size_t maxPacket,
                 bool& oversized) {
  int count = 0;
  std::size_t at = headerSize;
  while (at + sizeof(ENetProtocolCommandHeader) <= size && count < 4096) {
    const std::uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
    const std::size_t fixed = enet_protocol_command_size(command);
    if (fixed == 0 || at + fixed > size) break;
    std::size_t payload = 0;
    auto length = [&](std::size_t offset) {
      std::uint16_t v;
      std::memcpy(&v, data + at + offset, 2);
      return static_cast<std::size_t>(ntohs(v));
    };
    switch (command) {
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: payload = length(offsetof(ENetProtocolSendReliable, dataLength)); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: payload = length(offsetof(ENetProtocolSendUnreliable, dataLength)); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: payload = length(offsetof(ENetProtocolSendUnsequenced, dataLength)); break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
        payload = length(offsetof(ENetProtocolSendFragment, dataLength));
        ENetProtocolSendFragment f;
        std::memcpy(&f, data + at, sizeof f);
        if (ntohl(f.fragmentNumber) == 0 && ntohl(f.totalLength) > maxPacket) oversized = true;
        break;
      }
      default: break;
    }
    at += fixed + payload;
    ++count;
  }
  return std::max(count, 1);
}
}  // namespace

void TokenBucket::Configure(double ratePerSecond, double burst) {
  rate = static_cast<float>(ratePerSecond);
  capacity = static_cast<float>(burst);
  tokens = capacity;
  last = {};
}

bool TokenBucket::Take(double cost, std::chrono::steady_clock::time_point now) {
  if (last.time_since_epoch().count() != 0) {
    const double dt = std::chrono::duration<double>(now - last).count();
    tokens = std::min<double>(capacity, tokens + dt * rate);
  }
  last = now;
  if (tokens < cost) return false;
  tokens -= cost;
  return true;
}

bool TokenBucket::Has(double cost, std::chrono::steady_clock::time_point now) {
  Take(0.0, now);
  return tokens >= cost;
}

bool TokenBucket::InDebt(std::chrono::steady_clock::time_point now) {
  Take(0.0, now);
  return tokens <= 0.0 && capacity > 0.0;
}

bool TokenBucket::Charge(double cost, std::chrono::steady_clock::time_point now) {
  if (InDebt(now)) return false;
  tokens -= cost;
  return true;
}

EnetService::EnetService(std::string serviceName, std::string bind, std::uint16_t port, ServiceLimits l,
                         ServiceMetrics& m)
    : name(std::move(serviceName)), limits(l), metrics(m), bindHost(std::move(bind)), requestedPort(port) {}

struct EnetService::Crossing {
  std::vector<ShardBatch> outbox;  // per member
  ShardBatch inbox;
  // Sessions served here for connections of other members (or forwarded on: proxy 0, next),
  // by Key().
  struct Remote {
    std::uint64_t proxy = 0;
    int next = -1;
  };
  std::unordered_map<std::uint64_t, Remote> remotes;
  std::vector<std::uint64_t> moved;  // records of sessions that moved on, to forget
  std::vector<std::uint64_t> relinked;  // whole records whose session moved on, to make smaller
  // Connections whose end arrived before their session did (it was on its way here from a third
  // member when the connection went): the session is not taken up when it comes. Kept a while.
  std::unordered_set<std::uint64_t> ended;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> endedOrder;
  void ForgetEnded(std::chrono::steady_clock::time_point now) {
    while (!endedOrder.empty() && now - endedOrder.front().first > std::chrono::seconds(30)) {
      ended.erase(endedOrder.front().second);
      endedOrder.pop_front();
    }
  }
  static std::uint64_t Key(int origin, std::uint64_t peer) { return (std::uint64_t(origin) << 48) | peer; }
};

void EnetService::JoinGroup(ServiceGroup& g, int index) {
  group = &g;
  shard = index;
  crossing = std::make_unique<Crossing>();
  crossing->outbox.resize(static_cast<std::size_t>(g.Size()));
}

int EnetService::GroupSize() const { return group ? group->Size() : 1; }

EnetService::~EnetService() {
  if (host) {
    host->peerCount = slotCapacity;
    enet_host_destroy(host);
  }
}

bool EnetService::Start(std::string& error) {
  net::EnsureEnetInitialized();
  ENetAddress address{};
  if (!net::ResolveAddress(bindHost, requestedPort, address, error)) return false;
  const int maxPeers = std::clamp(limits.maxPeers, 1, 4095);
  errno = 0;  // ENet keeps the reason of a failed bind only in errno
  if (group) {
    // Every member binds the same port; the kernel spreads the senders over their sockets by
    // address, so each connection keeps arriving at one member.
    // The first member makes sure the port is its own: SO_REUSEPORT alone would also join a
    // group another process of this user already listens with.
    bool free = true;
    if (shard == 0) {
      ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
      free = probe != ENET_SOCKET_NULL && enet_socket_bind(probe, &address) == 0;
      if (free && address.port == 0) {
        ENetAddress picked{};
        if (enet_socket_get_address(probe, &picked) == 0) address.port = picked.port;
      }
      const int reason = errno;
      if (probe != ENET_SOCKET_NULL) enet_socket_destroy(probe);
      errno = reason;
    }
    if (free) host = enet_host_create(nullptr, static_cast<std::size_t>(maxPeers), net::proto::kChannelCount, 0, 0);
    if (host) {
      const int one = 1;
      if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
          enet_socket_bind(host->socket, &address) != 0) {
        const int reason = errno;
        enet_host_destroy(host);
        host = nullptr;
        errno = reason;
      } else {
        enet_socket_get_address(host->socket, &host->address);
      }
    }
  } else {
    host = enet_host_create(&address, static_cast<std::size_t>(maxPeers), net::proto::kChannelCount, 0, 0);
  }
  if (!host) {
    const int reason = errno;
    error = name + ": cannot bind " + bindHost + ":" + std::to_string(requestedPort) +
            (reason ? std::string(": ") + std::strerror(reason) : std::string());
    return false;
  }
  host->duplicatePeers = static_cast<std::size_t>(std::clamp(limits.duplicatePeers, 1, maxPeers));
  slotCapacity = host->peerCount;
  host->peerCount = std::min(slotCapacity, kMinSlots);
  metrics.slots = static_cast<std::int64_t>(host->peerCount);
  host->intercept = &EnetService::Intercept;
  if (limits.halfOpenTotal <= 0) limits.halfOpenTotal = std::max(64, maxPeers / 8);
  limits.halfOpenPerAddress =
      std::clamp(limits.halfOpenPerAddress, 1, std::max(1, static_cast<int>(host->duplicatePeers) / 2));
  overflowAddress.datagrams.Configure(limits.unverifiedPerSecond, limits.unverifiedBurst);
  limits.enet.maxPacketBytes = limits.maxPacketBytes;
  net::ApplyHostLimits(host, limits.enet);
  peerLimits = limits.enet;
  // With the service's own liveness (heartbeats both ways, silence ends a connection) ENet's
  // ping is no longer what notices a dead peer: it is left to measure the round trip when no
  // reliable message did lately, and as the last resort. Every ENet ping is a datagram each way
  // per connection, which a busy service pays for in system calls.
  if (limits.silenceTimeoutMs > 0)
    peerLimits.pingIntervalMs = std::max<std::uint32_t>(peerLimits.pingIntervalMs, static_cast<std::uint32_t>(limits.silenceTimeoutMs) / 2);
  boundPort = net::BoundPort(host);
  LogInfo(name + (group ? " thread " + std::to_string(shard) : std::string()) + " listening on " + bindHost + ":" +
          std::to_string(boundPort));
  return true;
}

void EnetService::Run(const std::atomic<bool>& stop) {
  // A thread without any connection (most threads of a group on a quiet server) has nothing
  // to time: it sleeps until a datagram or another thread's item wakes it, looking at `stop`
  // now and then. Waking every 2 ms regardless would cost each such thread about 1 % of a core.
  constexpr int kIdleWaitMs = 50;
  while (!stop.load()) RunOnce(peers.empty() && halfOpen.empty() ? kIdleWaitMs : 2);
}

void EnetService::RunOnce(int waitMs) {
  if (!host) return;
  // One turn: one read of what has arrived (enet_host_service walks every peer slot, then reads
  // up to 256 datagrams and returns one event; enet_host_check_events hands out the rest of
  // what it read), then everything that caused goes out. Reading again before flushing would
  // keep a busy loop from ever flushing and make each message wait for the whole turn.
  CurrentService current(this);
  DrainEmptyDatagrams();
  if (waitMs > 0) {
    // The wait is here rather than inside ENet, which would end its reading at an empty
    // datagram and start a whole turn over every peer slot for each one.
    auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(waitMs));
    const auto paced = lastTurn + std::chrono::microseconds(std::max(0, limits.turnIntervalUs));
    if (!lastReadFull && metrics.messagesInPerSecond.load(std::memory_order_relaxed) > limits.pacedAbove) {
      const auto start = Clock::now();
      if (paced > start) {
        // Datagrams wait in the socket meanwhile; what the other threads send does not.
        const auto pause = std::min(std::chrono::nanoseconds(paced - start), wait);
        const timespec ts{static_cast<time_t>(pause.count() / 1000000000), static_cast<long>(pause.count() % 1000000000)};
        pollfd wake{group ? group->WakeFd(shard) : -1, POLLIN, 0};
        ppoll(&wake, 1, &ts, nullptr);
        wait -= std::min(wait, std::chrono::nanoseconds(Clock::now() - start));
      }
    }
    const timespec ts{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    pollfd pfd[2] = {{host->socket, POLLIN, 0}, {group ? group->WakeFd(shard) : -1, POLLIN, 0}};
    if (ppoll(pfd, group ? 2 : 1, &ts, nullptr) > 0 && (pfd[0].revents & POLLIN)) DrainEmptyDatagrams();
  }
  TakeInbox();
  ENetEvent ev;
  takenThisTurn = 0;
  const auto readStart = Clock::now();
  lastTurn = readStart;
  readNow = readStart;
  readTick = limits.clock ? limits.clock() : readStart;
  inRead = true;
  const enet_uint32 readBefore = host->totalReceivedPackets;
  // ENet tells every connected peer the host's bandwidth again, with a reliable command each,
  // in every second in which someone connected. The service's is unlimited, as each connection
  // learns in its handshake: on a busy server that would be a command and an acknowledgement per
  // player and second for nothing.
  if (host->incomingBandwidth == 0 && host->outgoingBandwidth == 0) host->recalculateBandwidthLimits = 0;
  int rc = enet_host_service(host, &ev, 0);
  // ENet reads at most this many datagrams in one call.
  lastReadFull = host->totalReceivedPackets - readBefore >= 256;
  // ENet refuses a datagram larger than its receive buffer with an error and stops reading;
  // nothing else is lost, so count it and read on.
  for (int tries = 0; rc < 0 && tries < 16; ++tries) {
    metrics.Drop(DropKind::BadInput);
    rc = enet_host_service(host, &ev, 0);
  }
  // Messages taken in the read were handled from its start.
  const auto firstRead = takenThisTurn > 0 ? readStart : Clock::now();
  const bool handled = rc > 0 || takenThisTurn > 0;
  int budget = kEventBudget;
  if (rc > 0) {
    HandleEvent(ev);
    --budget;
    while (budget > 0 && enet_host_check_events(host, &ev) > 0) {
      HandleEvent(ev);
      --budget;
    }
  }
  inRead = false;
  TrackHalfOpen();
  if (!floodedPeers.empty()) {
    std::vector<std::uint64_t> ids;
    ids.swap(floodedPeers);
    for (std::uint64_t id : ids)
      if (Peer* p = FindPeer(id)) {
        const bool flooded = p->flooded, oversized = p->oversized;
        p->flooded = p->oversized = false;
        if (oversized && !p->closing) Strike(*p, "packet over the size limit (" + std::to_string(host->maximumPacketSize) + " bytes)");
        if (flooded && !p->closing) Strike(*p, "datagram flood");
      }
  }
  OnBeforeFlush();
  FlushAll();
  PostOutbox();
  Relink();
  const auto now = Clock::now();
  // Weighted by the events of the turn: every one of them waited (at most) this long.
  if (handled)
    metrics.turnLatency.Observe(std::chrono::duration<double, std::micro>(now - firstRead).count(),
                                static_cast<std::uint64_t>(kEventBudget - budget + takenThisTurn));
  const auto tick = Now();
  if (tick - lastHousekeeping > std::chrono::milliseconds(250)) {
    lastHousekeeping = tick;
    Housekeeping(tick);
  }
  // ENet's own counts (the datagrams written here are added to them), kept in the metrics.
  metrics.datagramsIn += host->totalReceivedPackets;
  metrics.datagramsOut += host->totalSentPackets;
  host->totalReceivedPackets = host->totalSentPackets = 0;
  rates.Tick(metrics);
  DeleteReleased();
}

void EnetService::DeleteReleased() {
  // The turn's lists of peers (to flush, to stream to) may still name a forgotten record.
  if (!released.empty() && dirty.empty() && streamQueue.empty()) released.clear();
}

void EnetService::HandleEvent(ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      // ENet reuses peer slots and leaves their user data alone: always start afresh.
      PeerPtr p = MakePeer(Peer::Kind::Whole);
      p->id = nextPeerId++;
      p->peer = ev.peer;
      p->connectId = ev.peer->connectID;
      p->ip = ev.peer->address.host;
      p->port = ev.peer->address.port;
      if (group) group->CountConnection(p->ip, 1);
      p->connectedAt = p->lastHeard = p->lastUnreliableSent = Now();
      p->lastStrikeDecay = Clock::now();
      p->Served().messages.Configure(limits.messagesPerSecond, limits.messageBurst);
      p->Served().bytes.Configure(limits.bytesPerSecond, limits.byteBurst);
      p->Link().commands.Configure(limits.commandsPerSecond, limits.commandBurst);
      if (auto ho = halfOpen.find(ev.peer); ho != halfOpen.end()) {
        CountHalfOpen(ho->second.ip, -1, p->lastStrikeDecay);
        halfOpen.erase(ho);
        metrics.halfOpen = halfOpen.size();
      }
      net::ApplyPeerLimits(ev.peer, peerLimits);
      p->slot = ev.peer;
      ev.peer->data = p.get();
      Peer& ref = *p;
      peers.emplace(p->id, std::move(p));
      UpdateConnections();
      OnPeerConnected(ref);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      Peer* p = static_cast<Peer*>(ev.peer->data);
      if (p && !p->gone && p->peer == ev.peer && p->connectId == ev.peer->connectID) {
        p->lastHeard = ReadTick();
        HandlePacket(*p, ev.packet->data, ev.packet->dataLength, ev.channelID);
      } else {
        metrics.Drop(DropKind::BadInput);
      }
      enet_packet_destroy(ev.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      Peer* p = static_cast<Peer*>(ev.peer->data);
      ev.peer->data = nullptr;
      if (!p || p->gone) break;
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
  if (!p.remote) metrics.bytesIn += size;  // counted where it arrived
  if (p.closing) return;
  if (p.route >= 0) {
    // Served by another member: there every check of a message applies, in arrival order.
    ShardItem item;
    item.kind = ShardItem::Kind::Packet;
    item.origin = static_cast<std::uint16_t>(shard);
    item.peer = p.id;
    item.seq = p.Link().nextSeqOut++;
    item.channel = channel;
    crossing->outbox[static_cast<std::size_t>(p.route)].Add(std::move(item),
                                                            std::string_view(reinterpret_cast<const char*>(bytes), size));
    return;
  }
  const auto now = ReadNow();
  if (size > limits.maxPacketBytes) {
    Strike(p, "oversized packet");
    return;
  }
  if (!p.Served().bytes.Take(static_cast<double>(size), now)) {
    Strike(p, "byte rate exceeded");
    return;
  }
  HandleMessages(p, bytes, size, channel, now);
}

void EnetService::HandleMessages(Peer& p, const std::uint8_t* bytes, std::size_t size, std::uint8_t channel,
                                 Clock::time_point now) {
  net::DecodeLimits decode;
  decode.maxBytes = limits.maxMessageBytes;
  decode.maxItems = 4096;
  decode.maxDepth = 8;
  std::size_t offset = 0;
  const char* data = reinterpret_cast<const char*>(bytes);
  while (offset < size && !p.closing && p.moveTo < 0) {
    std::size_t fast = 0;
    if (HandleFast(p, bytes + offset, size - offset, channel, now, fast)) {
      offset += fast;
      continue;
    }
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
    if (!AdmitMessage(p, now)) continue;
    if (net::msg::Heartbeat::Is(handle.get())) continue;
    OnMessage(p, handle.get(), channel);
  }
  if (p.moveTo >= 0 && !p.closing) FinishMove(p, std::string_view(data + offset, size - offset), channel);
}

bool EnetService::AdmitMessage(Peer& p, Clock::time_point now) {
  if (!p.Served().messages.Take(1.0, now)) {
    Strike(p, "message rate exceeded");
    return false;
  }
  metrics.messagesIn++;
  return true;
}

std::uint64_t EnetService::AttachLocalPeer() {
  PeerPtr p = MakePeer(Peer::Kind::Whole);
  p->id = nextPeerId++;
  p->local = true;
  p->connectedAt = p->lastHeard = p->lastUnreliableSent = Now();
  p->lastStrikeDecay = Clock::now();
  p->Served().messages.Configure(limits.messagesPerSecond, limits.messageBurst);
  p->Served().bytes.Configure(limits.bytesPerSecond, limits.byteBurst);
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
  if (dirty.empty()) {
    DeleteReleased();
    return;
  }
  const auto tick = Now();
  for (Peer* p : dirty)
    if (!p->gone) FlushPeer(*p, tick);
  dirty.clear();
  if (host) enet_host_flush(host);
  SendStreams();
  PostOutbox();
  DeleteReleased();
}

void EnetService::Send(Peer& p, std::string message) {
  if ((!p.peer && !p.local && !p.remote) || p.moved) return;
  p.reliable.push_back(std::move(message));
  if (!p.dirty) {
    p.dirty = true;
    dirty.push_back(&p);
  }
}

void EnetService::SendStreamItem(Peer& p, std::string_view head, std::string_view body) {
  SharedItem once;
  SendStreamItem(p, head, body, once);
}

void EnetService::SendStreamItem(Peer& p, std::string_view head, std::string_view body, SharedItem& shared) {
  if ((!p.peer && !p.local && !p.remote) || p.closing || p.moved) return;
  StreamQueue& q = streams;
  if (shared.offset < 0) {
    shared.offset = static_cast<std::int64_t>(q.bytes.size());
    shared.size = static_cast<std::uint32_t>(head.size() + body.size());
    q.bytes.append(head);
    q.bytes.append(body);
  }
  const auto index = static_cast<std::int32_t>(q.items.size());
  q.items.push_back({static_cast<std::uint32_t>(shared.offset), shared.size, -1});
  if (p.streamCount++ == 0) {
    p.streamFirst = index;
    q.peers++;
  } else {
    q.items[static_cast<std::size_t>(p.streamLast)].next = index;
  }
  p.streamLast = index;
  if (!p.dirty) {
    p.dirty = true;
    dirty.push_back(&p);
  }
}

template <typename F>
void EnetService::ForEachStreamRun(const Peer& p, F&& f) {
  StreamQueue& q = streams;
  std::int32_t at = p.streamFirst;
  for (std::uint32_t left = p.streamCount; at >= 0 && left > 0;) {
    std::uint32_t bytes = 0, count = 0;
    std::int32_t end = at;
    while (end >= 0 && count < left) {
      const StreamQueue::Item& item = q.items[static_cast<std::size_t>(end)];
      if (count > 0 && bytes + item.size > kStreamPacketBytes) break;
      bytes += item.size;
      ++count;
      end = item.next;
    }
    f(count, bytes, at, end);
    left -= count;
    at = end;
  }
}

template <typename F>
void EnetService::ForEachStreamBatch(const Peer& p, F&& f) {
  StreamQueue& q = streams;
  ForEachStreamRun(p, [&](std::uint32_t count, std::uint32_t bytes, std::int32_t first, std::int32_t end) {
    const StreamQueue::Item& head = q.items[static_cast<std::size_t>(first)];
    std::string_view body(q.bytes.data() + head.offset, bytes);
    bool contiguous = true;
    std::uint32_t expect = head.offset;
    for (std::int32_t i = first; i != end && contiguous; i = q.items[static_cast<std::size_t>(i)].next) {
      contiguous = q.items[static_cast<std::size_t>(i)].offset == expect;
      expect += q.items[static_cast<std::size_t>(i)].size;
    }
    if (!contiguous) {
      q.gather.clear();
      for (std::int32_t i = first; i != end; i = q.items[static_cast<std::size_t>(i)].next) {
        const StreamQueue::Item& item = q.items[static_cast<std::size_t>(i)];
        q.gather.append(q.bytes, item.offset, item.size);
      }
      body = q.gather;
    }
    f(count, body);
  });
}

void EnetService::ClearStream(Peer& p) {
  if (p.streamCount == 0) return;
  p.streamCount = 0;
  p.streamFirst = p.streamLast = -1;
  StreamQueue& q = streams;
  if (--q.peers > 0) return;
  turnUse.streamBytes = std::max(turnUse.streamBytes, q.bytes.size());
  turnUse.streamItems = std::max(turnUse.streamItems, q.items.size());
  q.bytes.clear();
  q.items.clear();
  if (q.gather.capacity() > kStreamPacketBytes * 2) std::string().swap(q.gather);
}

void EnetService::TrimTurnBuffers() {
  if (crossing) {
    for (ShardBatch& out : crossing->outbox) out.Fit();
    crossing->inbox.Fit();
  }
  // Each keeps what a quiet turn needs, or what the busiest turn of the interval needed: a load
  // that fills a buffer past what is kept on every turn does not grow it again each turn, and
  // what one burst made it grow to is given back once the turns stop needing it.
  const TurnUse use = turnUse;
  turnUse = {};
  const auto fit = [](auto& buffer, std::size_t used, std::size_t kept) {
    if (!buffer.empty() || buffer.capacity() <= std::max(2 * used, kept)) return;
    std::decay_t<decltype(buffer)>().swap(buffer);
    if (used > kept) buffer.reserve(used);
  };
  StreamQueue& q = streams;
  if (q.peers == 0) {
    fit(q.bytes, use.streamBytes, kKeptStreamBytes);
    fit(q.items, use.streamItems, kKeptStreamBytes / 64);
  }
  fit(datagramBytes, use.datagramBytes, 2 * kKeptStreamBytes);
  fit(datagrams, use.datagrams, kKeptStreamBytes / 64);
  fit(forwardedStreams, use.forwardedItems, kKeptStreamBytes / 64);
  fit(forwardedBytes, use.forwardedBytes, kKeptStreamBytes);
  GiveBackBeyond(forwardedViaEnet, 16);
}

void EnetService::FlushPeer(Peer& p, Clock::time_point tick) {
  p.dirty = false;
  if (!p.peer && !p.local && !p.remote) {
    std::vector<std::string>().swap(p.reliable);
    ClearStream(p);
    return;
  }
  if (!p.reliable.empty()) {
    const std::size_t packetLimit = std::max<std::size_t>(limits.maxPacketBytes / 2, 1024);
    net::msg::JoinIntoPackets(p.reliable, packetLimit, [&](const std::string& packet) {
      SendPacket(p, net::proto::kChannelReliable, packet, {}, ENET_PACKET_FLAG_RELIABLE);
    });
    metrics.messagesOut += p.reliable.size();
    std::vector<std::string>().swap(p.reliable);
  }

  if (p.streamCount == 0) return;
  if (QueuedBytes(p) > limits.maxQueuedBytesPerPeer / 4) {
    // The peer is behind: fresh state will follow, old state only adds to the queue.
    metrics.Drop(DropKind::StreamBacklog, p.streamCount);
    ClearStream(p);
    return;
  }
  if (p.peer && !p.remote) {
    // Written and sent after ENet's flush (SendStreams).
    if (!p.streamQueued) {
      p.streamQueued = true;
      streamQueue.push_back(&p);
    }
    return;
  }
  // Each batch goes out as one stream message [op, [item, ...]].
  ForEachStreamBatch(p, [&](std::uint32_t items, std::string_view body) {
    std::uint8_t head[16];
    std::size_t n = net::PutPackedArrayHeader(head, 2);
    n += net::PutPackedUint(head + n, static_cast<std::uint32_t>(StreamOp()));
    n += net::PutPackedArrayHeader(head + n, items);
    SendPacket(p, net::proto::kChannelStream, std::string_view(reinterpret_cast<const char*>(head), n), body, 0);
    metrics.messagesOut += items;
  });
  p.lastUnreliableSent = tick;
  ClearStream(p);
}

namespace {
// The head of a stream message [op, [item x count, ...]].
std::size_t StreamHead(std::uint8_t* out, int op, std::uint32_t count) {
  std::size_t n = net::PutPackedArrayHeader(out, 2);
  n += net::PutPackedUint(out + n, static_cast<std::uint32_t>(op));
  n += net::PutPackedArrayHeader(out + n, count);
  return n;
}

template <typename T>
void PutBig16(std::uint8_t* out, T v) {
  out[0] = static_cast<std::uint8_t>((v >> 8) & 0xff);
  out[1] = static_cast<std::uint8_t>(v & 0xff);
}

// Datagrams handed to the kernel per system call.
constexpr std::size_t kSendBatch = 128;
}  // namespace

bool EnetService::AppendStreamDatagram(ENetPeer* e, std::size_t& open, std::string_view head, std::string_view body) {
  std::uint8_t* out = StreamDatagramSpace(e, open, head, body.size());
  if (!out) return false;
  if (!body.empty()) std::memcpy(out, body.data(), body.size());
  return true;
}

std::uint8_t* EnetService::StreamDatagramSpace(ENetPeer* e, std::size_t& open, std::string_view head, std::size_t bodySize) {
  ENetChannel& channel = e->channels[net::proto::kChannelStream];
  // ENet counts its header as four bytes when it fills a datagram up to the peer's MTU.
  const std::size_t limit = e->mtu > sizeof(ENetProtocolHeader) ? e->mtu - sizeof(ENetProtocolHeader) : 0;
  constexpr std::size_t kCommand = sizeof(ENetProtocolSendUnreliable);
  constexpr std::size_t kHeader = sizeof(enet_uint16);  // peer and session, no sent time
  const std::size_t size = head.size() + bodySize;
  // ENet restarts the channel's unreliable numbers with a reliable packet, and splits what does
  // not fit one datagram: both are left to it.
  if (channel.outgoingUnreliableSequenceNumber >= 0xFFFF || kHeader + kCommand + size > limit ||
      size > host->maximumPacketSize)
    return nullptr;
  if (open >= datagrams.size() || datagrams[open].size + kCommand + size > limit) {
    const std::uint16_t peerField =
        static_cast<std::uint16_t>(e->outgoingPeerID | (e->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID
                                                            ? e->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT
                                                            : 0));
    Datagram d;
    d.offset = static_cast<std::uint32_t>(datagramBytes.size());
    d.size = kHeader;
    d.host = e->address.host;
    d.port = e->address.port;
    datagramBytes.resize(datagramBytes.size() + kHeader);
    PutBig16(&datagramBytes[d.offset], peerField);
    open = datagrams.size();
    datagrams.push_back(d);
    host->totalSentPackets++;
  }
  const std::size_t start = datagramBytes.size();
  datagramBytes.resize(start + kCommand + size);
  std::uint8_t* c = &datagramBytes[start];
  c[0] = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE;
  c[1] = net::proto::kChannelStream;
  PutBig16(c + 2, channel.outgoingReliableSequenceNumber);
  PutBig16(c + 4, ++channel.outgoingUnreliableSequenceNumber);
  PutBig16(c + 6, size);
  if (!head.empty()) std::memcpy(c + kCommand, head.data(), head.size());
  datagrams[open].size += static_cast<std::uint32_t>(kCommand + size);
  e->outgoingDataTotal += static_cast<enet_uint32>(kCommand + size);
  host->totalSentData += static_cast<enet_uint32>(kCommand + size);
  metrics.bytesOut += size;
  return c + kCommand + head.size();
}

void EnetService::WriteStreamDatagrams(Peer& p, Clock::time_point tick) {
  std::size_t open = datagrams.size();
  bool viaEnet = false;  // once one message went through ENet, the rest follow it there, in order
  StreamQueue& q = streams;
  // The items are copied from the stream buffer straight into the datagram.
  ForEachStreamRun(p, [&](std::uint32_t items, std::uint32_t bytes, std::int32_t first, std::int32_t end) {
    std::uint8_t head[16];
    const std::size_t headSize = StreamHead(head, StreamOp(), items);
    const std::string_view headBytes(reinterpret_cast<const char*>(head), headSize);
    metrics.messagesOut += items;
    std::uint8_t* out = viaEnet ? nullptr : StreamDatagramSpace(p.peer, open, headBytes, bytes);
    if (!out) {
      q.gather.clear();
      for (std::int32_t i = first; i != end; i = q.items[static_cast<std::size_t>(i)].next)
        q.gather.append(q.bytes, q.items[static_cast<std::size_t>(i)].offset, q.items[static_cast<std::size_t>(i)].size);
      SendPacket(p, net::proto::kChannelStream, headBytes, q.gather, 0);
      enetAgain = viaEnet = true;
      return;
    }
    for (std::int32_t i = first; i != end; i = q.items[static_cast<std::size_t>(i)].next) {
      const StreamQueue::Item& item = q.items[static_cast<std::size_t>(i)];
      std::memcpy(out, q.bytes.data() + item.offset, item.size);
      out += item.size;
    }
  });
  p.lastUnreliableSent = tick;
}

void EnetService::WriteForwardedStreams() {
  // In the order they came; one peer's messages share a datagram while they follow each other.
  std::uint64_t last = 0;
  std::size_t open = datagrams.size();
  for (const ForwardedStream& f : forwardedStreams) {
    Peer* p = FindPeer(f.peer);
    if (!p || !p->peer || p->closing || p->peer->state != ENET_PEER_STATE_CONNECTED) continue;
    if (f.peer != last) {
      last = f.peer;
      open = datagrams.size();
    }
    const std::string_view bytes(forwardedBytes.data() + f.offset, f.size);
    if (!std::binary_search(forwardedViaEnet.begin(), forwardedViaEnet.end(), f.peer) &&
        AppendStreamDatagram(p->peer, open, bytes, {}))
      continue;
    // Its later messages follow this one through ENet, in order.
    SendPacket(*p, net::proto::kChannelStream, bytes, {}, 0);
    enetAgain = true;
    forwardedViaEnet.insert(std::upper_bound(forwardedViaEnet.begin(), forwardedViaEnet.end(), f.peer), f.peer);
  }
  turnUse.forwardedBytes = std::max(turnUse.forwardedBytes, forwardedBytes.size());
  turnUse.forwardedItems = std::max(turnUse.forwardedItems, forwardedStreams.size());
  forwardedStreams.clear();
  forwardedBytes.clear();
  forwardedViaEnet.clear();
}

void EnetService::SendStreams() {
  if (streamQueue.empty() && forwardedStreams.empty()) return;
  datagramBytes.clear();
  datagrams.clear();
  if (!forwardedStreams.empty()) WriteForwardedStreams();
  const auto tick = Now();
  for (Peer* p : streamQueue) {
    if (p->gone) continue;
    p->streamQueued = false;
    if (p->peer && !p->closing && !p->remote && p->peer->state == ENET_PEER_STATE_CONNECTED && p->streamCount > 0)
      WriteStreamDatagrams(*p, tick);
    ClearStream(*p);
  }
  streamQueue.clear();
  std::array<mmsghdr, kSendBatch> headers;
  std::array<iovec, kSendBatch> parts;
  std::array<sockaddr_in, kSendBatch> to;
  std::size_t next = 0;
  while (next < datagrams.size()) {
    const std::size_t n = std::min(kSendBatch, datagrams.size() - next);
    for (std::size_t i = 0; i < n; ++i) {
      const Datagram& d = datagrams[next + i];
      parts[i].iov_base = &datagramBytes[d.offset];
      parts[i].iov_len = d.size;
      to[i] = sockaddr_in{};
      to[i].sin_family = AF_INET;
      to[i].sin_addr.s_addr = d.host;
      to[i].sin_port = htons(d.port);
      headers[i] = mmsghdr{};
      headers[i].msg_hdr.msg_name = &to[i];
      headers[i].msg_hdr.msg_namelen = sizeof to[i];
      headers[i].msg_hdr.msg_iov = &parts[i];
      headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int sent = sendmmsg(host->socket, headers.data(), static_cast<unsigned>(n), MSG_NOSIGNAL);
    if (sent > 0) {
      next += static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
      // The socket's buffer is full: the rest of this turn's stream is lost, as unreliable
      // datagrams may be anywhere on the way, and fresh state follows.
      metrics.Drop(DropKind::StreamBacklog, datagrams.size() - next);
      break;
    } else {
      // The socket refused this one (a bad address, say): lost the same way.
      metrics.Drop(DropKind::StreamBacklog);
      ++next;
    }
  }
  turnUse.datagramBytes = std::max(turnUse.datagramBytes, datagramBytes.size());
  turnUse.datagrams = std::max(turnUse.datagrams, datagrams.size());
  datagramBytes.clear();
  datagrams.clear();
  if (enetAgain) {
    // What was left to ENet carries later numbers than the datagrams written before it, so it
    // goes after them.
    enetAgain = false;
    enet_host_flush(host);
  }
}

namespace {
struct PacketTag {
  EnetService* service;
  std::uint64_t peer;
  std::size_t bytes;
};
}  // namespace

void EnetService::SendPacket(Peer& p, std::uint8_t channel, std::string_view head, std::string_view body,
                             std::uint32_t flags) {
  const std::size_t size = head.size() + body.size();
  if (p.remote) {
    // Sent by the member holding the connection, and counted there.
    ShardItem item;
    item.kind = ShardItem::Kind::Outgoing;
    const ProxyPart& proxy = p.Proxy();
    item.origin = static_cast<std::uint16_t>(proxy.origin);
    item.peer = proxy.originPeer;
    item.channel = channel;
    item.flags = flags;
    crossing->outbox[static_cast<std::size_t>(proxy.origin)].Add(std::move(item), head, body);
    return;
  }
  if (!p.peer) {
    // An in-process peer: the packet is made as for the network, counted and forgotten.
    metrics.bytesOut += size;
    return;
  }
  ENetPacket* pk = enet_packet_create(nullptr, size, flags);
  if (!pk) return;
  if (!head.empty()) std::memcpy(pk->data, head.data(), head.size());
  if (!body.empty()) std::memcpy(pk->data + head.size(), body.data(), body.size());
  pk->userData = new PacketTag{this, p.id, size};
  pk->freeCallback = &EnetService::OnPacketFreed;
  std::size_t& queued = p.Link().queuedBytes;
  queued += size;
  queuedTotal += size;
  enetQueued = true;
  if (enet_peer_send(p.peer, channel, pk) != 0) enet_packet_destroy(pk);
  metrics.bytesOut += size;
  const bool overTotal = queuedTotal > limits.maxQueuedBytesTotal && queued > limits.maxQueuedBytesPerPeer / 16;
  if ((queued > limits.maxQueuedBytesPerPeer || overTotal) && !p.slow) {
    p.slow = true;
    slowPeers.push_back(p.id);
  }
}

void EnetService::OnPacketFreed(ENetPacket* packet) {
  auto* tag = static_cast<PacketTag*>(packet->userData);
  packet->userData = nullptr;
  if (!tag) return;
  EnetService* self = tag->service;
  self->queuedTotal -= std::min(self->queuedTotal, tag->bytes);
  if (Peer* p = self->FindPeer(tag->peer); p && p->HasLink()) {
    std::size_t& queued = p->Link().queuedBytes;
    queued -= std::min(queued, tag->bytes);
  }
  delete tag;
}

void EnetService::DropSlowPeers() {
  if (slowPeers.empty()) return;
  std::vector<std::uint64_t> ids;
  ids.swap(slowPeers);
  for (std::uint64_t id : ids) {
    Peer* p = FindPeer(id);
    if (!p) continue;
    p->slow = false;
    if (QueuedBytes(*p) <= limits.maxQueuedBytesPerPeer && queuedTotal <= limits.maxQueuedBytesTotal) continue;
    LogWarning(name + ": " + AddressOf(*p) + " is not taking what it is sent (" + std::to_string(QueuedBytes(*p)) +
               " bytes waiting); dropped");
    metrics.Drop(DropKind::SlowReceiver);
    metrics.Kick(KickKind::SlowReceiver);
    if (!p->closing) OnPeerGone(*p);
    p->closing = true;
    if (p->peer) {
      // Nothing more can be queued for it: one unacknowledged notice, and its queue is freed.
      enet_peer_disconnect_now(p->peer, net::proto::kReasonKicked);
      p->peer = nullptr;
    }
    Forget(*p);
  }
  metrics.queuedBytesOut = queuedTotal;
}

void EnetService::FlushAll() {
  if (!dirty.empty() || sentDirect) {
    const auto tick = Now();
    for (Peer* p : dirty)
      if (!p->gone) FlushPeer(*p, tick);
    dirty.clear();
    enetQueued |= sentDirect;
    sentDirect = false;
  }
  // ENet walks every connection to flush: only when it was given something (acknowledgements
  // and pings it owes go out with its own service call).
  if (enetQueued) {
    enetQueued = false;
    enet_host_flush(host);
  }
  SendStreams();
  DropSlowPeers();
  metrics.queuedBytesOut = queuedTotal;
}

void EnetService::Strike(Peer& p, std::string_view why) {
  metrics.Drop(DropKind::BadInput);
  const auto now = Clock::now();
  p.strikes = std::max(0.0, p.strikes - std::chrono::duration<double>(now - p.lastStrikeDecay).count());
  p.lastStrikeDecay = now;
  p.strikes += 1.0;
  if (p.strikes <= 1.0) LogInfo(name + ": dropped input from " + AddressOf(p) + ": " + std::string(why));
  if (p.strikes >= limits.strikesToKick) {
    const bool flood = why == "datagram flood";
    LogWarning(name + ": kicking " + AddressOf(p) + " after repeated bad input (" + std::string(why) + ")");
    Close(p, net::proto::kReasonKicked, "too much invalid input", true, flood ? KickKind::Flood : KickKind::BadInput);
  }
}

void EnetService::Close(Peer& p, std::uint32_t reason, std::string_view text, bool isKick, KickKind kind) {
  if (p.closing) return;
  if (isKick) metrics.Kick(kind);
  OnPeerGone(p);
  p.closing = true;
  p.closingSince = Now();
  ClearStream(p);
  SendBye(p, reason, text);
  FlushPeer(p, p.closingSince);
  if (p.peer) {
    enet_peer_disconnect_later(p.peer, reason);
    enetQueued = true;
  }
  if (p.remote) {
    ShardItem item;
    item.kind = ShardItem::Kind::Disconnect;
    item.origin = static_cast<std::uint16_t>(p.Proxy().origin);
    item.peer = p.Proxy().originPeer;
    item.flags = reason;
    crossing->outbox[static_cast<std::size_t>(p.Proxy().origin)].Add(std::move(item));
  }
}

void EnetService::PeerDelete::operator()(Peer* p) const {
  switch (p->kind) {
    case Peer::Kind::Whole: delete static_cast<WholePeer*>(p); return;
    case Peer::Kind::Link: delete static_cast<LinkPeer*>(p); return;
    case Peer::Kind::Proxy: delete static_cast<ProxyPeer*>(p); return;
  }
}

EnetService::PeerPtr EnetService::MakePeer(Peer::Kind kind) {
  Peer* p = nullptr;
  switch (kind) {
    case Peer::Kind::Whole: p = new WholePeer(); break;
    case Peer::Kind::Link: p = new LinkPeer(); break;
    case Peer::Kind::Proxy: p = new ProxyPeer(); break;
  }
  p->kind = kind;
  return PeerPtr(p);
}

std::string EnetService::AddressOf(const Peer& p) {
  if (p.local) return "local#" + std::to_string(p.id);
  return IpText(p.ip) + ":" + std::to_string(p.port);
}

EnetService::Peer* EnetService::FindPeer(std::uint64_t id) {
  auto it = peers.find(id);
  return it == peers.end() ? nullptr : it->second.get();
}

void EnetService::CountHalfOpen(std::uint32_t ip, int delta, Clock::time_point now) {
  Address(ip, now).halfOpen += delta;
  if (group) group->CountHalfOpen(ip, delta);
}

void EnetService::Forget(Peer& p) {
  if (p.gone) return;
  ClearStream(p);
  OnPeerReleased(p);
  if (p.ip != 0 && !p.remote && !p.local && group) group->CountConnection(p.ip, -1);
  if (p.slot && p.slot->data == &p) p.slot->data = nullptr;
  if (p.peer) {
    p.peer->data = nullptr;
    enet_peer_reset(p.peer);
  }
  if (p.route >= 0 && crossing) {
    // Wherever the session went (and whatever forwards to it), it is over.
    for (auto& out : crossing->outbox) {
      ShardItem item;
      item.kind = ShardItem::Kind::Gone;
      item.origin = static_cast<std::uint16_t>(shard);
      item.peer = p.id;
      out.Add(std::move(item));
    }
  }
  if (p.remote) {
    --proxyCount;
    auto it = crossing->remotes.find(Crossing::Key(p.Proxy().origin, p.Proxy().originPeer));
    if (it != crossing->remotes.end() && it->second.proxy == p.id) crossing->remotes.erase(it);
  }
  if (auto it = peers.find(p.id); it != peers.end()) {
    p.gone = true;
    released.push_back(std::move(it->second));
    peers.erase(it);
  }
  UpdateConnections();
}

void EnetService::UpdateConnections() {
  metrics.connections = static_cast<std::int64_t>(peers.size() - proxyCount);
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
    LogInfo(name + ": " + AddressOf(*p) + " went silent; dropped");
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
  TrimTurnBuffers();
  ExpireHalfOpen(now);
  ShrinkSlots();
  if (now - lastAddressSweep > kAddressIdle) {
    lastAddressSweep = now;
    std::erase_if(addresses, [&](const auto& kv) { return kv.second.halfOpen <= 0 && now - kv.second.lastSeen > kAddressIdle; });
  }
  OnHousekeeping(now);
}

int EnetService::Intercept(ENetHost* h, ENetEvent*) {
  EnetService* self = tlsService;
  if (!self || self->host != h) return 0;
  return self->OnDatagram();
}

EnetService::AddressState& EnetService::Address(std::uint32_t ip, Clock::time_point now) {
  auto it = addresses.find(ip);
  if (it == addresses.end()) {
    // A flood from ever new (spoofed) addresses shares one budget once the table is full.
    if (addresses.size() >= limits.maxTrackedAddresses) return overflowAddress;
    it = addresses.emplace(ip, AddressState{}).first;
    it->second.datagrams.Configure(limits.unverifiedPerSecond, limits.unverifiedBurst);
  }
  it->second.lastSeen = now;
  return it->second;
}

bool EnetService::TakeUnverified(std::uint32_t ip, Clock::time_point now, const char* what) {
  AddressState& a = Address(ip, now);
  if (a.datagrams.Take(1.0, now)) return true;
  metrics.Drop(DropKind::AddressFlood);
  if (now - a.lastLogged > kAddressIdle) {
    a.lastLogged = now;
    LogWarning(name + ": dropping " + what + " from " + IpText(ip) + " (over the rate for datagrams outside a session)");
  }
  return false;
}

int EnetService::OnDatagram() {
  const auto now = ReadNow();
  const std::uint8_t* data = host->receivedData;
  const std::size_t size = host->receivedDataLength;
  const std::uint32_t ip = host->receivedAddress.host;
  const std::uint16_t port = host->receivedAddress.port;
  if (now < drainEmptyUntil) DrainEmptyDatagrams();
  if (size < 2) {
    TakeUnverified(ip, now, "runt datagrams");
    return 1;
  }
  std::uint16_t raw;
  std::memcpy(&raw, data, 2);
  raw = ntohs(raw);
  const std::uint16_t peerId = raw & ENET_PROTOCOL_MAXIMUM_PEER_ID;
  const std::size_t headerSize = (raw & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    // Outside a session ENet takes nothing but a connection request.
    if (!TakeUnverified(ip, now, "datagrams")) return 1;
    if (size < headerSize + sizeof(ENetProtocolConnect) ||
        (data[headerSize] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
      return 1;
    ENetProtocolConnect connect;
    std::memcpy(&connect, data + headerSize, sizeof connect);
    const std::uint32_t connectId = ntohl(connect.connectID);
    for (auto& [slot, ho] : halfOpen)
      if (ho.ip == ip && ho.port == port && ho.connectId == connectId) {
        ReleaseReply(slot);  // the reply was lost: one more, for this request
        return 1;
      }
    // The reply (the service's half of the handshake) also acknowledges the request, so ENet's
    // separate acknowledgement is left out: the answer stays smaller than the request.
    host->receivedData[headerSize] &= static_cast<std::uint8_t>(~ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    AddressState& a = Address(ip, now);
    if (a.halfOpen >= limits.halfOpenPerAddress ||
        static_cast<int>(halfOpen.size() + pendingHalfOpen.size()) >= limits.halfOpenTotal ||
        (group && !group->TryOpen(ip, limits.halfOpenPerAddress, limits.duplicatePeers))) {
      metrics.Drop(DropKind::HalfOpenRefused);
      if (now - a.lastLogged > kAddressIdle) {
        a.lastLogged = now;
        LogWarning(name + ": refusing connection requests from " + IpText(ip) + " (too many unfinished connections)");
      }
      return 1;
    }
    // Counted at once (ENet may give many slots in one read; the group counted it in TryOpen);
    // settled against the slots ENet really gave after the read.
    ++a.halfOpen;
    pendingHalfOpen.push_back(ip);
    EnsureFreeSlots(1);
    return 0;
  }
  if (peerId >= host->peerCount) {
    TakeUnverified(ip, now, "datagrams");
    return 1;
  }
  ENetPeer* slot = &host->peers[peerId];
  if (slot->address.host != ip || slot->address.port != port) {
    TakeUnverified(ip, now, "datagrams");
    return 1;  // ENet would drop it too
  }
  if (auto ho = halfOpen.find(slot); ho != halfOpen.end()) {
    if (!TakeUnverified(ip, now, "datagrams")) return 1;
    ReleaseReply(slot);
    return 0;
  }
  Peer* p = static_cast<Peer*>(slot->data);
  if (p && (p->gone || p->peer != slot || p->connectId != slot->connectID)) p = nullptr;
  if (!p) return TakeUnverified(ip, now, "datagrams") ? 0 : 1;
  bool oversized = false;
  const int commands = CommandCount(data, size, headerSize, host->maximumPacketSize, oversized);
  if (oversized && !p->oversized) {
    p->oversized = true;
    floodedPeers.push_back(p->id);
  }
  if (p->Link().commands.Take(commands, now)) return TakeStreamDatagram(*p, slot, data, size, headerSize) ? 1 : 0;
  metrics.Drop(DropKind::PeerFlood);
  if (!p->flooded) {
    p->flooded = true;
    if (!p->oversized) floodedPeers.push_back(p->id);
  }
  return 1;
}

bool EnetService::TakeStreamDatagram(Peer& p, ENetPeer* slot, const std::uint8_t* data, std::size_t size,
                                     std::size_t headerSize) {
  std::uint16_t raw;
  std::memcpy(&raw, data, 2);
  raw = ntohs(raw);
  if ((raw & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || host->checksum || slot->state != ENET_PEER_STATE_CONNECTED ||
      p.closing || p.moveTo >= 0)
    return false;
  if (slot->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID &&
      ((raw & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT) != slot->incomingSessionID)
    return false;
  // Anything ENet still holds for the peer would be handed out after this: it keeps the order.
  if ((slot->flags & ENET_PEER_FLAG_NEEDS_DISPATCH) || !enet_list_empty(&slot->dispatchedCommands) ||
      slot->channelCount <= net::proto::kChannelStream)
    return false;
  ENetChannel& channel = slot->channels[net::proto::kChannelStream];
  if (!enet_list_empty(&channel.incomingUnreliableCommands)) return false;
  // First only looked at: either every command is one ENet would hand out at once, in order,
  // or ENet handles the whole datagram.
  std::uint16_t last = channel.incomingUnreliableSequenceNumber;
  std::size_t at = headerSize;
  int count = 0;
  while (at < size) {
    if (size - at < sizeof(ENetProtocolSendUnreliable)) return false;
    ENetProtocolSendUnreliable c;
    std::memcpy(&c, data + at, sizeof c);
    const std::size_t length = ntohs(c.dataLength);
    if (c.header.command != ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE || c.header.channelID != net::proto::kChannelStream ||
        ntohs(c.header.reliableSequenceNumber) != channel.incomingReliableSequenceNumber ||
        ntohs(c.unreliableSequenceNumber) <= last || length > host->maximumPacketSize ||
        size - at - sizeof c < length)
      return false;
    last = ntohs(c.unreliableSequenceNumber);
    at += sizeof c + length;
    ++count;
  }
  if (count == 0) return false;
  slot->incomingDataTotal += static_cast<enet_uint32>(size);
  at = headerSize;
  while (at < size) {
    ENetProtocolSendUnreliable c;
    std::memcpy(&c, data + at, sizeof c);
    const std::size_t length = ntohs(c.dataLength);
    channel.incomingUnreliableSequenceNumber = ntohs(c.unreliableSequenceNumber);
    at += sizeof c;
    // A handler may close or even forget the peer; a forgotten record stays until the turn's
    // end.
    if (!p.gone && p.peer == slot && !p.closing) {
      p.lastHeard = ReadTick();
      HandlePacket(p, data + at, length, net::proto::kChannelStream);
    }
    ++takenThisTurn;
    at += length;
  }
  return true;
}

void EnetService::EnsureFreeSlots(std::size_t needed) {
  while (host->peerCount < slotCapacity) {
    std::size_t free = 0;
    for (std::size_t i = 0; i < host->peerCount && free < needed; ++i)
      if (host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) ++free;
    if (free >= needed) return;
    host->peerCount = std::min(slotCapacity, std::max(host->peerCount * 2, host->peerCount + needed + kSpareSlots));
    metrics.slots = static_cast<std::int64_t>(host->peerCount);
  }
}

void EnetService::ShrinkSlots() {
  if (!host) return;
  std::size_t used = 0;
  for (std::size_t i = host->peerCount; i > 0; --i)
    if (host->peers[i - 1].state != ENET_PEER_STATE_DISCONNECTED) {
      used = i;
      break;
    }
  const std::size_t target = std::min(slotCapacity, std::max(kMinSlots, used + std::max(kSpareSlots, used / 4)));
  // Only by a good step, so that the count does not follow every connection.
  if (target < host->peerCount / 2 + host->peerCount / 4) host->peerCount = target;
  metrics.slots = static_cast<std::int64_t>(host->peerCount);
}

void EnetService::DrainEmptyDatagrams() {
  const auto now = Clock::now();
  for (int i = 0; i < 4096; ++i) {
    char byte;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = recvfrom(host->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n != 0) return;
    recvfrom(host->socket, &byte, 1, MSG_DONTWAIT, nullptr, nullptr);
    metrics.Drop(DropKind::EmptyDatagram);
    drainEmptyUntil = now + kDrainEmptyFor;
    AddressState& a = Address(from.sin_addr.s_addr, now);
    if (now - a.lastLogged > kAddressIdle) {
      a.lastLogged = now;
      LogWarning(name + ": dropping empty datagrams from " + IpText(from.sin_addr.s_addr));
    }
  }
}

void EnetService::ReleaseReply(ENetPeer* slot) {
  slot->nextTimeout = host->serviceTime;
  for (ENetListIterator it = enet_list_begin(&slot->sentReliableCommands); it != enet_list_end(&slot->sentReliableCommands);
       it = enet_list_next(it))
    reinterpret_cast<ENetOutgoingCommand*>(it)->roundTripTimeout = 1;
}

void EnetService::TrackHalfOpen() {
  const auto now = Clock::now();
  if (!pendingHalfOpen.empty()) {
    // The slots ENet gave are counted before the provisional counts go, so the address never
    // looks less busy to the other threads than it is.
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer* slot = &host->peers[i];
      if (slot->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || halfOpen.count(slot)) continue;
      HalfOpen ho;
      ho.connectId = slot->connectID;
      ho.ip = slot->address.host;
      ho.port = slot->address.port;
      ho.since = now;
      CountHalfOpen(ho.ip, 1, now);
      halfOpen.emplace(slot, ho);
    }
    for (std::uint32_t ip : pendingHalfOpen) CountHalfOpen(ip, -1, now);
    pendingHalfOpen.clear();
  }
  for (auto it = halfOpen.begin(); it != halfOpen.end();) {
    ENetPeer* slot = it->first;
    if (slot->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || slot->connectID != it->second.connectId) {
      CountHalfOpen(it->second.ip, -1, now);
      it = halfOpen.erase(it);
      continue;
    }
    for (ENetListIterator c = enet_list_begin(&slot->sentReliableCommands); c != enet_list_end(&slot->sentReliableCommands);
         c = enet_list_next(c)) {
      auto* command = reinterpret_cast<ENetOutgoingCommand*>(c);
      command->roundTripTimeout = kHeldBack;
      command->roundTripTimeoutLimit = 0xffffffffu;
    }
    ++it;
  }
  metrics.halfOpen = halfOpen.size();
}

void EnetService::ExpireHalfOpen(Clock::time_point now) {
  const auto limit = std::chrono::milliseconds(limits.halfOpenTimeoutMs);
  for (auto it = halfOpen.begin(); it != halfOpen.end();) {
    if (now - it->second.since <= limit) {
      ++it;
      continue;
    }
    // Released without a word: an answer would only go to an address that never proved itself.
    if (it->first->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && it->first->connectID == it->second.connectId) {
      enet_peer_reset(it->first);
      metrics.Drop(DropKind::HalfOpenExpired);
    }
    CountHalfOpen(it->second.ip, -1, now);
    it = halfOpen.erase(it);
  }
  metrics.halfOpen = halfOpen.size();
}

void EnetService::Shutdown(int graceMs) {
  if (!host) return;
  CurrentService current(this);
  std::vector<Peer*> open, proxies;
  for (auto& [id, p] : peers) (p->remote ? proxies : open).push_back(p.get());
  // Sessions of other members' connections: those members say goodbye to their own.
  for (Peer* p : proxies) {
    if (!p->closing) OnPeerGone(*p);
    Forget(*p);
  }
  std::erase_if(open, [](Peer* p) { return p->closing; });
  for (Peer* p : open) Close(*p, net::proto::kReasonServerShutdown, "the server is shutting down", false);
  enet_host_flush(host);
  const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
  // The members of a group keep their sockets until all of them are done: the kernel spreads
  // the senders over the sockets it has, and one closing early would send the others' clients'
  // last acknowledgements to sockets that do not know them.
  bool done = false;
  while (Clock::now() < deadline) {
    if (peers.empty()) {
      if (!done && group) group->SaidGoodbye();
      done = true;
      if (!group || group->AllSaidGoodbye()) break;
    }
    ENetEvent ev;
    int rc = enet_host_service(host, &ev, 10);
    for (int budget = kEventBudget; rc != 0 && budget > 0; --budget) {
      if (rc > 0) HandleEvent(ev);
      rc = enet_host_service(host, &ev, 0);
    }
  }
  if (!done && group) group->SaidGoodbye();
  while (!peers.empty()) Forget(*peers.begin()->second);
  dirty.clear();
  streamQueue.clear();
  released.clear();
  enet_host_flush(host);
  PostOutbox();
  halfOpen.clear();
  host->peerCount = slotCapacity;
  enet_host_destroy(host);
  host = nullptr;
  LogInfo(name + " stopped");
}

// ---- between the members of a group ----------------------------------------------------------

void EnetService::MovePeer(Peer& p, int to, std::unique_ptr<PeerHandoff> handoff) {
  if (!crossing || to < 0 || to >= GroupSize() || p.moveTo >= 0 || !p.HasServed()) return;
  p.moveTo = static_cast<std::int16_t>(to);
  p.Served().handoff = std::move(handoff);
}

void EnetService::FinishMove(Peer& p, std::string_view rest, std::uint8_t channel) {
  const int to = p.moveTo;
  p.moveTo = -1;
  std::unique_ptr<PeerHandoff> h = std::move(p.Served().handoff);
  if (!h) return;
  h->ip = p.ip;
  h->port = p.port;
  h->connectedAt = p.connectedAt;
  h->lastStrikeDecay = p.lastStrikeDecay;
  h->messages = p.Served().messages;
  h->bytes = p.Served().bytes;
  h->strikes = p.strikes;
  h->moves++;
  h->rest.assign(rest);
  h->channel = channel;
  ShardItem adopt;
  adopt.kind = ShardItem::Kind::Adopt;
  if (p.remote) {
    adopt.origin = static_cast<std::uint16_t>(p.Proxy().origin);
    adopt.peer = p.Proxy().originPeer;
    h->nextSeq = p.Proxy().nextSeqIn;
    // What this member sent the connection goes out before anything from the next one.
    FlushPeer(p, Now());
    PostOutbox(p.Proxy().origin);
  } else {
    adopt.origin = static_cast<std::uint16_t>(shard);
    adopt.peer = p.id;
    h->nextSeq = p.Link().nextSeqOut;
    FlushPeer(p, Now());
    sentDirect = true;
    p.route = static_cast<std::int16_t>(to);
    // Only the connection stays here: its record is made smaller once nothing refers to it.
    crossing->relinked.push_back(p.id);
  }
  adopt.handoff = std::move(h);
  auto& out = crossing->outbox[static_cast<std::size_t>(to)];
  out.Add(std::move(adopt));
  if (p.remote) {
    ProxyPart& proxy = p.Proxy();
    // Packets that came ahead of their turn follow, and later ones are passed on from here.
    if (proxy.held) {
      for (auto& [seq, packet] : *proxy.held) {
        ShardItem item;
        item.kind = ShardItem::Kind::Packet;
        item.origin = static_cast<std::uint16_t>(proxy.origin);
        item.peer = proxy.originPeer;
        item.seq = seq;
        item.channel = packet.first;
        out.Add(std::move(item), packet.second);
      }
      proxy.held.reset();
    }
    crossing->remotes[Crossing::Key(proxy.origin, proxy.originPeer)] = Crossing::Remote{0, to};
    p.moved = true;
    p.dirty = false;
    crossing->moved.push_back(p.id);
  }
}

void EnetService::Relink() {
  if (!crossing || crossing->relinked.empty()) return;
  std::vector<std::uint64_t> ids;
  ids.swap(crossing->relinked);
  for (std::uint64_t id : ids) {
    auto it = peers.find(id);
    if (it == peers.end() || it->second->kind != Peer::Kind::Whole || it->second->route < 0) continue;
    Peer& p = *it->second;
    // (The turn's lists hold records, not ids: the rare move waits until none names this one.)
    const auto named = [&](const std::vector<Peer*>& list) { return std::find(list.begin(), list.end(), &p) != list.end(); };
    if (p.streamCount > 0 || p.streamQueued || p.dirty || named(dirty) || named(streamQueue)) {
      crossing->relinked.push_back(id);  // still has something to send: next turn
      continue;
    }
    // Every list refers to the peer by id, which stays; the ENet slot is pointed at the new
    // record, and the old one is kept until the turn's end like a forgotten one.
    PeerPtr link(new LinkPeer(std::move(static_cast<WholePeer&>(p))));
    if (link->slot && link->slot->data == &p) link->slot->data = link.get();
    p.gone = true;
    p.slot = nullptr;
    released.push_back(std::move(it->second));
    it->second = std::move(link);
  }
}

void EnetService::ReleaseMoved() {
  if (!crossing || crossing->moved.empty()) return;
  std::vector<std::uint64_t> ids;
  ids.swap(crossing->moved);
  for (std::uint64_t id : ids)
    if (Peer* p = FindPeer(id)) Forget(*p);
}

void EnetService::PostOutbox(int to) {
  if (!group) return;
  for (int m = 0; m < group->Size(); ++m)
    if (to < 0 || m == to) {
      ShardBatch& out = crossing->outbox[static_cast<std::size_t>(m)];
      out.NoteUse();
      group->Post(m, out);
      out.Clear(kKeptCrossingItems, kKeptCrossingBytes);
    }
}

void EnetService::TakeInbox() {
  if (!group) return;
  ShardBatch& in = crossing->inbox;
  group->Take(shard, in);
  if (in.Empty()) return;
  // Handling an item only adds to the outboxes, never to the inbox.
  for (ShardItem& item : in.items) {
    HandleItem(item, in.Bytes(item));
    ReleaseMoved();
  }
  in.Clear(kKeptInboxItems, kKeptInboxBytes);
}

void EnetService::Deliver(Peer& p, std::uint8_t channel, std::string_view bytes) {
  p.Proxy().nextSeqIn++;
  HandlePacket(p, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), channel);
}

void EnetService::HandleItem(ShardItem& item, std::string_view bytes) {
  using Kind = ShardItem::Kind;
  switch (item.kind) {
    case Kind::Packet: {
      auto it = crossing->remotes.find(Crossing::Key(item.origin, item.peer));
      if (it == crossing->remotes.end()) return;  // the session is over
      if (it->second.proxy == 0) {
        crossing->outbox[static_cast<std::size_t>(it->second.next)].Add(std::move(item), bytes);
        return;
      }
      Peer* p = FindPeer(it->second.proxy);
      if (!p || !p->remote) return;
      ProxyPart& proxy = p->Proxy();
      if (item.seq < proxy.nextSeqIn) return;
      if (item.seq > proxy.nextSeqIn) {
        if (!proxy.held) proxy.held = std::make_unique<ProxyPart::Held>();
        if (proxy.held->size() >= kMaxHeldPackets) {
          LogWarning(name + ": " + AddressOf(*p) + " has too many packets out of order; dropped");
          Close(*p, net::proto::kReasonKicked, "connection out of order", false);
          return;
        }
        proxy.held->emplace(item.seq, std::make_pair(item.channel, std::string(bytes)));
        return;
      }
      Deliver(*p, item.channel, bytes);
      while (proxy.held && !p->moved && !p->closing) {
        auto next = proxy.held->find(proxy.nextSeqIn);
        if (next == proxy.held->end()) break;
        auto packet = std::move(next->second);
        proxy.held->erase(next);
        if (proxy.held->empty()) proxy.held.reset();
        Deliver(*p, packet.first, packet.second);
      }
      return;
    }
    case Kind::Adopt:
      Adopt(item);
      return;
    case Kind::Outgoing: {
      Peer* p = FindPeer(item.peer);
      if (!p || !p->peer) return;
      if (item.channel == net::proto::kChannelStream && QueuedBytes(*p) > limits.maxQueuedBytesPerPeer / 4) {
        metrics.Drop(DropKind::StreamBacklog);
        return;
      }
      if (!(item.flags & ENET_PACKET_FLAG_RELIABLE)) p->lastUnreliableSent = Now();
      if (item.channel == net::proto::kChannelStream && item.flags == 0) {
        // Written with this turn's own stream datagrams, after ENet's flush, as for the peers
        // served here: no ENet packet or command for each.
        forwardedStreams.push_back({p->id, static_cast<std::uint32_t>(forwardedBytes.size()), item.size});
        forwardedBytes.append(bytes);
        return;
      }
      SendPacket(*p, item.channel, bytes, {}, item.flags);
      sentDirect = true;
      return;
    }
    case Kind::Disconnect: {
      Peer* p = FindPeer(item.peer);
      if (!p || p->closing) return;
      p->closing = true;
      p->closingSince = Now();
      ClearStream(*p);
      FlushPeer(*p, p->closingSince);
      if (p->peer) enet_peer_disconnect_later(p->peer, item.flags);
      sentDirect = true;
      return;
    }
    case Kind::Gone: {
      const std::uint64_t key = Crossing::Key(item.origin, item.peer);
      auto it = crossing->remotes.find(key);
      if (it == crossing->remotes.end()) {
        // Every member hears of the end; this one may yet be sent the session by another.
        const auto now = Clock::now();
        crossing->ForgetEnded(now);
        if (crossing->ended.insert(key).second) crossing->endedOrder.emplace_back(now, key);
        return;
      }
      const std::uint64_t proxy = it->second.proxy;
      crossing->remotes.erase(it);
      if (Peer* p = proxy ? FindPeer(proxy) : nullptr) {
        if (!p->closing) OnPeerGone(*p);
        Forget(*p);
      }
      return;
    }
  }
}

void EnetService::Adopt(ShardItem& item) {
  {
    crossing->ForgetEnded(Clock::now());
    auto ended = crossing->ended.find(Crossing::Key(item.origin, item.peer));
    if (ended != crossing->ended.end()) {
      // The connection went while its session was on the way: whatever the session held goes
      // with the handoff.
      crossing->ended.erase(ended);
      return;
    }
  }
  PeerHandoff& h = *item.handoff;
  PeerPtr p = MakePeer(Peer::Kind::Proxy);
  p->id = nextPeerId++;
  p->remote = true;
  p->greeted = true;
  p->Proxy().origin = item.origin;
  p->Proxy().originPeer = item.peer;
  p->Proxy().nextSeqIn = h.nextSeq;
  p->ip = h.ip;  // for the log only: the connection is counted where it is held
  p->port = h.port;
  p->connectedAt = h.connectedAt;
  p->lastHeard = p->lastUnreliableSent = Now();
  p->lastStrikeDecay = h.lastStrikeDecay;
  p->Served().messages = h.messages;
  p->Served().bytes = h.bytes;
  p->strikes = h.strikes;
  Peer& ref = *p;
  auto& entry = crossing->remotes[Crossing::Key(item.origin, item.peer)];
  if (entry.proxy != 0)
    if (Peer* old = FindPeer(entry.proxy)) {
      // Cannot happen while each session has one home; never leave two.
      old->remote = false;
      old->ip = 0;
      --proxyCount;
      Forget(*old);
    }
  entry = Crossing::Remote{ref.id, -1};
  peers.emplace(ref.id, std::move(p));
  ++proxyCount;
  OnPeerAdopted(ref, h);
  if (!h.request.empty()) {
    msgpack::object_handle handle;
    std::size_t offset = 0;
    std::string error;
    net::DecodeLimits decode;
    decode.maxBytes = limits.maxMessageBytes;
    if (net::UnpackBounded(h.request.data(), h.request.size(), offset, handle, error, decode)) {
      arrival = &h;
      OnMessage(ref, handle.get(), h.channel);
      arrival = nullptr;
    }
  }
  if (ref.closing) return;
  const auto* rest = reinterpret_cast<const std::uint8_t*>(h.rest.data());
  if (ref.moveTo >= 0) FinishMove(ref, h.rest, h.channel);
  else if (!h.rest.empty()) HandleMessages(ref, rest, h.rest.size(), h.channel, Clock::now());
}

}  // namespace mq::server
