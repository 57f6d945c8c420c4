#pragma once
// What the room and chat services share: one ENet host, its peers with their rate limits and
// strike counts, batched outgoing traffic, greeting time-outs, kicks and a graceful shutdown.
//
// One thread runs a service: Start(), then RunOnce() in a loop (or Run()), then Shutdown().
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <msgpack.hpp>

#include "platform/net/Enet.h"
#include "server/Metrics.h"

namespace mq::server {

struct ServiceLimits {
  int maxPeers = 4000;              // ENet allows at most 4095 per host
  int duplicatePeers = 256;         // connections from one IP address
  std::size_t maxPacketBytes = net::proto::kMaxPacketBytes;
  std::size_t maxMessageBytes = 8 * 1024;
  double messagesPerSecond = 240, messageBurst = 480;
  double bytesPerSecond = 128 * 1024, byteBurst = 256 * 1024;
  int strikesToKick = 30;           // strikes decay by one per second
  // A connection must introduce itself within this time (generous: the greeting is one reliable
  // message that a lossy link may need several tries for).
  int helloTimeoutMs = 10000;
  // A peer that sends nothing at all for this long counts as gone (0: leave it to ENet). The
  // service then sends heartbeats to idle peers, and its clients do the same.
  int silenceTimeoutMs = 0;
  int heartbeatIntervalMs = net::kHeartbeatIntervalMs;
  // Traffic below the messages, counted per datagram before ENet handles it. A connected peer
  // may send this many ENet commands (pings, acknowledgements, sends) per second; a legitimate
  // client needs a few hundred at most.
  double commandsPerSecond = 1000, commandBurst = 3000;
  // Datagrams from one address outside any session: connection requests and strays.
  double unverifiedPerSecond = 200, unverifiedBurst = 400;
  // Connection slots given before the peer has proven its address (it answers the service's
  // reply): per address (at most half of duplicatePeers, so an address never locks out its
  // own finished connections), for the whole service (0: an eighth of maxPeers, at least 64),
  // and how long such a slot is kept.
  int halfOpenPerAddress = 32;
  int halfOpenTotal = 0;
  int halfOpenTimeoutMs = 4000;
  std::size_t maxTrackedAddresses = 65536;
  // What the service has handed to the network for one peer and the peer has not yet taken
  // (reliable data not acknowledged, anything not yet sent). A receiver that lets it grow past
  // this is dropped; past a quarter of it, stream items for it are skipped. The total over all
  // peers is bounded too: past it, any peer with more than a sixteenth of its bound is dropped.
  std::size_t maxQueuedBytesPerPeer = 1024 * 1024;
  std::size_t maxQueuedBytesTotal = 48 * 1024 * 1024;
  // A busy loop (over pacedAbove messages received in the last second) starts a turn at most
  // this often (microseconds; 0: whenever something arrives), unless the last one left datagrams
  // unread. Each turn costs ENet walks over every connection, and what arrives meanwhile shares
  // the turn, and its datagrams. A quiet loop answers at once.
  int turnIntervalUs = 1000;
  double pacedAbove = 20000;
  net::EnetLimits enet = ServerEnetLimits();
  // The time that greetings, silence, heartbeats and closing connections are judged by;
  // steady_clock when empty. Tests give one they drive, so that what they check does not
  // depend on how busy the machine is. Rates, strikes and addresses follow steady_clock.
  std::function<std::chrono::steady_clock::time_point()> clock;

  static net::EnetLimits ServerEnetLimits() {
    net::EnetLimits l;
    l.socketBufferBytes = 4 * 1024 * 1024;
    return l;
  }
};

// Limits that follow the shared liveness policy: heartbeats to idle peers, and silence for
// net::kSilenceTimeoutMs means the peer is gone. ENet's own dead-peer limits stay the last resort.
inline ServiceLimits WithLiveness() {
  ServiceLimits l;
  l.silenceTimeoutMs = net::kSilenceTimeoutMs;
  return l;
}

class TokenBucket {
 public:
  void Configure(double ratePerSecond, double burst);
  bool Take(double cost, std::chrono::steady_clock::time_point now);
  // For costs known only afterwards: refused while the bucket is in debt, otherwise the whole
  // cost is taken, even into debt.
  bool Charge(double cost, std::chrono::steady_clock::time_point now);
  bool InDebt(std::chrono::steady_clock::time_point now);
  // Whether Take(cost) would succeed now, taking nothing.
  bool Has(double cost, std::chrono::steady_clock::time_point now);

 private:
  // Rates and bursts are settings, so single precision holds them (every peer has several
  // buckets); the running count keeps double precision.
  float rate = 0, capacity = 0;
  double tokens = 0;
  std::chrono::steady_clock::time_point last{};
};

// What moves with a session when another service thread of the same service takes it over
// (ServiceGroup): the peer's rates and strikes, and the request that moved it. A service adds
// its own session state.
struct PeerHandoff {
  virtual ~PeerHandoff() = default;
  std::uint32_t ip = 0;  // the connection's address, for the log
  std::uint16_t port = 0;
  std::chrono::steady_clock::time_point connectedAt, lastStrikeDecay;
  TokenBucket messages, bytes;
  double strikes = 0;
  int moves = 0;              // times this session has moved so far
  std::uint64_t nextSeq = 0;  // the first of the connection's packets the new member handles
  std::uint8_t channel = 0;
  std::string request;  // handled first there, as if it had just arrived (already counted)
  std::string rest;     // what followed the request in its packet
};

class ServiceGroup;
struct ShardItem;

class EnetService {
 public:
  using Clock = std::chrono::steady_clock;

  EnetService(std::string name, std::string bindHost, std::uint16_t port, ServiceLimits limits,
              ServiceMetrics& metrics);
  virtual ~EnetService();
  EnetService(const EnetService&) = delete;
  EnetService& operator=(const EnetService&) = delete;

  // Makes this service member index of group, before Start: it then shares its port with the
  // other members (SO_REUSEPORT), and sessions may move between them.
  void JoinGroup(ServiceGroup& group, int index);
  int Shard() const { return shard; }
  bool Start(std::string& error);
  std::uint16_t Port() const { return boundPort; }
  const std::string& Name() const { return name; }
  void RunOnce(int waitMs);
  void Run(const std::atomic<bool>& stop);
  // Tells every client the service is going away and waits (at most graceMs) for them to go.
  void Shutdown(int graceMs);

  // In-process peers without a network, for fuzzing and benchmarks: their input goes through
  // exactly the checks and handlers of real peers; what the service sends them is counted in
  // the metrics and discarded. Not for use while Run() is going on another thread.
  std::uint64_t AttachLocalPeer();
  // False once the peer is gone (closed or kicked).
  bool FeedLocalPeer(std::uint64_t id, const std::uint8_t* data, std::size_t size, std::uint8_t channel);
  void DetachLocalPeer(std::uint64_t id);
  // Sends what is queued to real peers; for local peers the packets are made the same way,
  // counted and discarded.
  void FlushForLocal();

 protected:
  // A peer's record comes in three kinds, each holding only what it uses: a whole peer (its
  // connection held here and its session served here), the connection of a session that moved
  // to another member (Link only), and a session served here for another member's connection
  // (Served and Proxy). With several threads most players in rooms are the last two.
  struct LinkPart {
    TokenBucket commands;  // ENet commands of the datagrams it sends
    std::size_t queuedBytes = 0;  // handed to ENet and not yet released by it
    std::uint64_t nextSeqOut = 0;  // the next packet forwarded to the member serving it
  };
  struct ServedPart {
    TokenBucket messages, bytes;
    // A move the running handler asked for (MovePeer), done once it returns.
    std::unique_ptr<PeerHandoff> handoff;
  };
  struct ProxyPart {
    // Served here for a connection that member origin holds (as originPeer): what it sends
    // arrives numbered, and what is sent to it goes back there.
    int origin = -1;
    std::uint64_t originPeer = 0;
    std::uint64_t nextSeqIn = 0;
    // Packets that arrived ahead of their turn (made when the first one does).
    using Held = std::map<std::uint64_t, std::pair<std::uint8_t, std::string>>;
    std::unique_ptr<Held> held;
  };
  struct Peer {
    enum class Kind : std::uint8_t { Whole, Link, Proxy };
    std::uint64_t id = 0;
    ENetPeer* peer = nullptr;
    // The ENet slot the connection was given: its user data points to this record while the two
    // belong together (until the connection ends or the record is forgotten).
    ENetPeer* slot = nullptr;
    // Forgotten: no longer found by id, and kept (for whoever still holds it within the turn)
    // until the turn's end.
    bool gone = false;
    // The service's own record of the session, kept by the service for as long as it lives.
    void* session = nullptr;
    std::uint32_t connectId = 0;
    // The connection's address (of the member holding it, for a remote record); AddressOf()
    // writes it out for the log.
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    Kind kind = Kind::Whole;
    bool greeted = false;
    bool closing = false;
    bool local = false;      // in-process, without a network
    bool flooded = false;    // datagrams dropped this turn
    bool oversized = false;  // began a packet over the size limit this turn
    bool slow = false;       // to be dropped for not taking what it was sent
    bool dirty = false;
    bool streamQueued = false;  // its stream goes out with the next direct send
    bool remote = false;        // a Proxy record
    bool moved = false;         // a Proxy record whose session moved on
    // Held by this service, its session served by group member route (-1: here); its packets
    // are numbered for that member in the order they arrived.
    std::int16_t route = -1;
    // A move the running handler asked for (MovePeer), done once it returns.
    std::int16_t moveTo = -1;
    // State items due to the peer this turn: the first and last of its items in the service's
    // stream buffer (StreamQueue), and how many.
    std::int32_t streamFirst = -1, streamLast = -1;
    std::uint32_t streamCount = 0;
    Clock::time_point connectedAt, closingSince, lastHeard, lastUnreliableSent;
    double strikes = 0;
    Clock::time_point lastStrikeDecay;
    std::vector<std::string> reliable;  // given back once sent: most peers rarely have any

    bool HasLink() const { return kind != Kind::Proxy; }
    bool HasServed() const { return kind != Kind::Link; }
    // The parts of its kind (Link: not Proxy; Served: not Link; Proxy: Proxy only).
    LinkPart& Link();
    const LinkPart& Link() const;
    ServedPart& Served();
    ProxyPart& Proxy();

   protected:
    Peer() = default;
    Peer(Peer&&) = default;
  };
  struct WholePeer : Peer {
    LinkPart link;
    ServedPart served;
  };
  struct LinkPeer : Peer {
    LinkPart link;
    LinkPeer() = default;
    // The connection's record once its session moved on: what a connection needs, taken over.
    explicit LinkPeer(WholePeer&& whole) : Peer(std::move(whole)), link(whole.link) { kind = Kind::Link; }
  };
  struct ProxyPeer : Peer {
    ServedPart served;
    ProxyPart proxy;
  };
  struct PeerDelete {
    void operator()(Peer* peer) const;
  };
  using PeerPtr = std::unique_ptr<Peer, PeerDelete>;
  static PeerPtr MakePeer(Peer::Kind kind);

  // "address:port" of the peer's connection, or "local#id", for the log.
  static std::string AddressOf(const Peer& peer);

  virtual void OnPeerConnected(Peer& peer) = 0;
  virtual void OnMessage(Peer& peer, const msgpack::object& message, std::uint8_t channel) = 0;
  // The peer disconnected, timed out, or is being closed: drop everything it held.
  virtual void OnPeerGone(Peer& peer) = 0;
  // The peer's record is about to be deleted. A kick may happen in the middle of a handler, so
  // per-peer state must live until here, not only until OnPeerGone.
  virtual void OnPeerReleased(Peer&) {}
  virtual void SendBye(Peer& peer, std::uint32_t reason, std::string_view text) = 0;
  virtual int StreamOp() const { return 0; }
  // A message the service can take straight from its bytes, without unpacking it. True (with
  // its length) when the service took it; then it must have called AdmitMessage first and acted
  // only if that allowed it. False, with nothing done, sends it the general way, which applies
  // every check again.
  virtual bool HandleFast(Peer&, const std::uint8_t* /*data*/, std::size_t /*size*/, std::uint8_t /*channel*/,
                          Clock::time_point /*now*/, std::size_t& /*length*/) {
    return false;
  }
  // The per-message rate and counting of the general path, for a message taken by HandleFast.
  bool AdmitMessage(Peer& peer, Clock::time_point now);
  virtual void OnHousekeeping(Clock::time_point) {}
  // Hands the peer's session over to group member `to`, together with the request being handled
  // (packed into handoff->request by the caller) and whatever follows it in the packet. Done
  // when the running handler returns; the service must already have let go of the session, and
  // must not touch the peer again.
  void MovePeer(Peer& peer, int to, std::unique_ptr<PeerHandoff> handoff);
  // A session moved here: the service takes up its state (peer is a new record for it). The
  // request that moved it is handled next, with Arrival() telling the handler so (and giving it
  // what the service itself moved along).
  virtual void OnPeerAdopted(Peer& /*peer*/, PeerHandoff& /*handoff*/) {}
  PeerHandoff* Arrival() const { return arrival; }
  int GroupSize() const;
  // Runs once per loop turn, before everything queued goes out.
  virtual void OnBeforeFlush() {}

  // The time of greetings, silence, heartbeats and closing (ServiceLimits::clock).
  Clock::time_point Now() const { return limits.clock ? limits.clock() : Clock::now(); }
  void Send(Peer& peer, std::string message);
  // Queues one state item (head and body written one after the other) for the peer's next
  // stream message; items due in one turn share datagrams.
  void SendStreamItem(Peer& peer, std::string_view head, std::string_view body = {});
  // The same item for several peers, its bytes kept once: `shared` starts empty and, once the
  // first of them took the item, names its bytes for the rest (within one handler).
  struct SharedItem {
    std::int64_t offset = -1;
    std::uint32_t size = 0;
  };
  void SendStreamItem(Peer& peer, std::string_view head, std::string_view body, SharedItem& shared);
  // Input that must not be used: counted, dropped, and past a threshold the peer is kicked.
  void Strike(Peer& peer, std::string_view why);
  void Close(Peer& peer, std::uint32_t reason, std::string_view text, bool isKick,
             KickKind kind = KickKind::BadInput);
  Peer* FindPeer(std::uint64_t id);
  std::size_t PeerCount() const { return peers.size(); }
  // Bytes queued for the peer, waiting for it.
  static std::size_t QueuedBytes(const Peer& peer) { return peer.HasLink() ? peer.Link().queuedBytes : 0; }

  std::string name;
  ServiceLimits limits;
  ServiceMetrics& metrics;
  net::EnetLimits peerLimits;  // what each connection gets (limits.enet, with the ping interval the liveness allows)

 private:
  void HandleEvent(ENetEvent& ev);
  void HandlePacket(Peer& peer, const std::uint8_t* data, std::size_t size, std::uint8_t channel);
  void HandleMessages(Peer& peer, const std::uint8_t* data, std::size_t size, std::uint8_t channel, Clock::time_point now);

  // Between the members of a group.
  ServiceGroup* group = nullptr;
  int shard = 0;
  struct Crossing;
  std::unique_ptr<Crossing> crossing;
  PeerHandoff* arrival = nullptr;
  std::size_t proxyCount = 0;
  bool sentDirect = false;  // packets handed to ENet outside FlushPeer this turn
  void TakeInbox();
  void HandleItem(ShardItem& item, std::string_view bytes);
  void Deliver(Peer& proxy, std::uint8_t channel, std::string_view bytes);
  void Adopt(ShardItem& item);
  void FinishMove(Peer& peer, std::string_view rest, std::uint8_t channel);
  void ReleaseMoved();
  void Relink();
  void PostOutbox(int to = -1);
  void UpdateConnections();
  void FlushAll();
  // tick: the time it goes out (Now()), read once for all peers flushed together.
  void FlushPeer(Peer& peer, Clock::time_point tick);
  // The state items due this turn to every peer, in one buffer per service thread rather than
  // one per peer: their bytes one after the other as they were queued, and each peer's items
  // linked from its first to its last. Emptied once no peer has items left (after each turn's
  // sending), so nothing is allocated per item once it has grown; capacity beyond a busy turn's
  // is given back once turns stop needing it (TrimTurnBuffers).
  struct StreamQueue {
    struct Item {
      std::uint32_t offset = 0, size = 0;
      std::int32_t next = -1;
    };
    std::string bytes;
    std::vector<Item> items;
    std::size_t peers = 0;  // peers with items queued
    std::string gather;     // a batch whose items do not lie one after the other
  };
  StreamQueue streams;
  // Forgets the state items due to the peer.
  void ClearStream(Peer& peer);
  // The turn's buffers (stream items, datagrams) keep the capacity a busy turn needs while turns
  // keep needing it; what a burst grew them to is given back once they have not needed it for a
  // housekeeping interval.
  void TrimTurnBuffers();
  // The most a turn since the last trim needed of each buffer.
  struct TurnUse {
    std::size_t streamBytes = 0, streamItems = 0, forwardedBytes = 0, forwardedItems = 0, datagramBytes = 0,
                datagrams = 0;
  };
  TurnUse turnUse;
  // Calls f(items, bytes) for each stream message's worth of the peer's items in order: items
  // of at most kStreamPacketBytes together, or one larger item. The bytes last until the next
  // call of f.
  template <typename F>
  void ForEachStreamBatch(const Peer& peer, F&& f);
  // The same batches as items: f(count, bytes, first, end) with the items from first up to (not
  // including) end in the buffer's links.
  template <typename F>
  void ForEachStreamRun(const Peer& peer, F&& f);
  // Stream messages to peers over the network are written here as ENet datagrams of their own
  // (unreliable, sequenced on the stream channel exactly as ENet numbers them) and sent in
  // batches after ENet's flush: no packet, command or queue per message, one system call for
  // many datagrams. What ENet must do itself (fragments, the sequence restart) goes through ENet.
  void SendStreams();
  void WriteStreamDatagrams(Peer& peer, Clock::time_point tick);
  std::vector<Peer*> streamQueue;
  // Appends one stream message (head then body) for the peer to the turn's datagrams: to the
  // datagram at index open while it fits, else to a new one (open then names it). False, with
  // nothing written, when ENet must send it.
  bool AppendStreamDatagram(ENetPeer* peer, std::size_t& open, std::string_view head, std::string_view body);
  // The same with the body left to the caller: where its bodySize bytes go (null: as above).
  std::uint8_t* StreamDatagramSpace(ENetPeer* peer, std::size_t& open, std::string_view head, std::size_t bodySize);
  // Stream messages other members sent for connections held here, written the same way.
  struct ForwardedStream {
    std::uint64_t peer = 0;
    std::uint32_t offset = 0, size = 0;
  };
  std::vector<ForwardedStream> forwardedStreams;
  std::string forwardedBytes;
  std::vector<std::uint64_t> forwardedViaEnet;  // peers whose stream went through ENet this turn (sorted)
  void WriteForwardedStreams();
  struct Datagram {
    std::uint32_t offset = 0, size = 0;
    std::uint32_t host = 0;
    std::uint16_t port = 0;
  };
  std::vector<std::uint8_t> datagramBytes;
  std::vector<Datagram> datagrams;
  bool enetAgain = false;  // stream packets were handed to ENet while sending directly
  bool enetQueued = false;  // packets handed to ENet since its last flush
  Clock::time_point lastTurn{};
  bool lastReadFull = false;  // the last turn's read stopped at ENet's limit
  void Housekeeping(Clock::time_point now);
  void Forget(Peer& peer);
  // Forgotten records, deleted once no list of the turn can name them any more.
  std::vector<PeerPtr> released;
  void DeleteReleased();
  // The time of the read going on (steady_clock and Now()): read once for all the datagrams and
  // events of one read, where a few hundred microseconds make no difference.
  bool inRead = false;
  Clock::time_point readNow{}, readTick{};
  Clock::time_point ReadNow() const { return inRead ? readNow : Clock::now(); }
  Clock::time_point ReadTick() const { return inRead ? readTick : Now(); }

  // Every datagram passes here before ENet sees it (ENet's intercept hook): 1 drops it.
  static int Intercept(ENetHost* host, ENetEvent* event);
  int OnDatagram();
  // A datagram of a connected peer that holds nothing but stream messages next in their
  // channel's order is handled here, at once, instead of being queued by ENet (which would
  // allocate a packet and a command for each): true when it was.
  bool TakeStreamDatagram(Peer& peer, ENetPeer* slot, const std::uint8_t* data, std::size_t size, std::size_t headerSize);
  int takenThisTurn = 0;  // messages taken that way in this turn
  struct AddressState {
    TokenBucket datagrams;
    Clock::time_point lastSeen, lastLogged;
    int halfOpen = 0;
  };
  AddressState& Address(std::uint32_t ip, Clock::time_point now);
  // Unfinished handshakes of an address, here and over the group.
  void CountHalfOpen(std::uint32_t ip, int delta, Clock::time_point now);
  bool TakeUnverified(std::uint32_t ip, Clock::time_point now, const char* what);
  // ENet stops reading at a zero-length datagram until its next turn; these are taken off the
  // socket here, counted and dropped.
  void DrainEmptyDatagrams();
  // Slots ENet gave to connection requests: tracked until connected, expired silently, and
  // their reply is repeated only when the peer sends again (no more answers than requests).
  void TrackHalfOpen();
  void ReleaseReply(ENetPeer* slot);
  // Sends one packet, counting its bytes against the peer until ENet releases it.
  void SendPacket(Peer& peer, std::uint8_t channel, std::string_view head, std::string_view body, std::uint32_t flags);
  static void OnPacketFreed(ENetPacket* packet);
  void DropSlowPeers();
  std::vector<std::uint64_t> slowPeers;
  std::size_t queuedTotal = 0;
  void ExpireHalfOpen(Clock::time_point now);
  // ENet walks every slot it has on each turn, in use or not, so it is given only the slots in
  // use and some to spare: more before a connection request would find none free, fewer when
  // the high slots have stayed empty. ENet takes the lowest free slot, so those in use stay low.
  void EnsureFreeSlots(std::size_t needed);
  void ShrinkSlots();
  std::size_t slotCapacity = 0;
  struct HalfOpen {
    std::uint32_t connectId = 0, ip = 0;
    std::uint16_t port = 0;
    Clock::time_point since;
  };
  std::unordered_map<ENetPeer*, HalfOpen> halfOpen;
  std::unordered_map<std::uint32_t, AddressState> addresses;
  AddressState overflowAddress;
  std::vector<std::uint32_t> pendingHalfOpen;  // requests let through in this read
  Clock::time_point drainEmptyUntil{};
  std::vector<std::uint64_t> floodedPeers;
  Clock::time_point lastAddressSweep{};

  std::string bindHost;
  std::uint16_t requestedPort;
  std::uint16_t boundPort = 0;
  ENetHost* host = nullptr;
  std::unordered_map<std::uint64_t, PeerPtr> peers;
  std::vector<Peer*> dirty;  // given something to send this turn (may be gone meanwhile)
  std::uint64_t nextPeerId = 1;
  Clock::time_point lastHousekeeping{};
  RateKeeper rates;
};

inline EnetService::LinkPart& EnetService::Peer::Link() {
  return kind == Kind::Whole ? static_cast<WholePeer*>(this)->link : static_cast<LinkPeer*>(this)->link;
}
inline const EnetService::LinkPart& EnetService::Peer::Link() const {
  return kind == Kind::Whole ? static_cast<const WholePeer*>(this)->link : static_cast<const LinkPeer*>(this)->link;
}
inline EnetService::ServedPart& EnetService::Peer::Served() {
  return kind == Kind::Whole ? static_cast<WholePeer*>(this)->served : static_cast<ProxyPeer*>(this)->served;
}
inline EnetService::ProxyPart& EnetService::Peer::Proxy() { return static_cast<ProxyPeer*>(this)->proxy; }

}  // namespace mq::server
