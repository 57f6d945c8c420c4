#pragma once
// Hostile peers of the network tests: an ENet peer that speaks the room protocol by hand, and
// raw UDP datagrams shaped like ENet's own (connection requests, pings inside a session, empty
// datagrams) sent straight at the service's port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/net/Enet.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/Wire.h"

namespace mqtest {

// An ENet peer driven by the test: what it receives is decoded into operation codes.
class RawPeer {
 public:
  explicit RawPeer(std::uint16_t port) {
    mq::net::EnsureEnetInitialized();
    host = enet_host_create(nullptr, 1, mq::net::proto::kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer = enet_host_connect(host, &a, mq::net::proto::kChannelCount, 0);
  }
  ~RawPeer() { enet_host_destroy(host); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  void Send(const std::string& bytes, std::uint8_t channel = mq::net::proto::kChannelReliable) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                       channel == mq::net::proto::kChannelReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
  }
  // Reads what has arrived; a silent peer (acknowledging nothing) skips this.
  void Service() {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        disconnected = true;
        disconnectReason = ev.data;
      }
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        bytesReceived += ev.packet->dataLength;
        if (ev.channelID == mq::net::proto::kChannelStream)
          streamPackets.emplace_back(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength);
        std::size_t off = 0;
        while (off < ev.packet->dataLength) {
          msgpack::object_handle h;
          std::string err;
          if (!mq::net::UnpackBounded(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength, off, h, err,
                                      {16, 1 << 20, 1 << 20}))
            break;
          mq::net::Fields f(h.get());
          int op = 0;
          f.Int(0, op, 0, 100000);
          ops.push_back(op);
          if (op == mq::net::proto::kRoomJoined) f.Int(3, actor, 1, mq::net::proto::kMaxActorNumber);
          if (op == mq::net::proto::kRpcEvent) rpcEvents++;
          if (op == mq::net::proto::kError) {
            int code = 0;
            f.Int(2, code, 0, 1000);
            errors.push_back(code);
          }
        }
        enet_packet_destroy(ev.packet);
      }
    }
  }
  bool Saw(int op) const { return std::find(ops.begin(), ops.end(), op) != ops.end(); }
  int Count(int op) const { return static_cast<int>(std::count(ops.begin(), ops.end(), op)); }
  // Whether a stream datagram that arrived holds these bytes.
  bool Received(const std::string& bytes) const {
    return std::any_of(streamPackets.begin(), streamPackets.end(),
                       [&](const std::string& p) { return p.find(bytes) != std::string::npos; });
  }

  // ENet's own keep-alive inside the session, sent as bare datagrams from this peer's socket.
  void SendPings(int count) {
    std::uint8_t d[6];
    const std::uint16_t header = static_cast<std::uint16_t>(peer->outgoingPeerID |
                                                            (peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
    for (int i = 0; i < count; ++i) {
      const std::uint16_t h = htons(header);
      std::memcpy(d, &h, 2);
      d[2] = static_cast<std::uint8_t>(int(ENET_PROTOCOL_COMMAND_PING) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
      d[3] = 0xFF;
      const std::uint16_t seq = htons(static_cast<std::uint16_t>(++pingSequence));
      std::memcpy(d + 4, &seq, 2);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(peer->address.port);
      to.sin_addr.s_addr = peer->address.host;
      sendto(host->socket, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }

  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false, disconnected = false;
  std::uint32_t disconnectReason = 0;
  std::vector<int> ops, errors;
  int actor = 0;
  int rpcEvents = 0;
  std::vector<std::string> streamPackets;  // as received
  std::size_t bytesReceived = 0;
  std::uint32_t pingSequence = 0;
};

// A plain UDP socket on the loopback address: datagrams of the test's own making.
class RawSocket {
 public:
  // From a loopback address of its own (127.0.0.0/8 all loop back), so per-address limits
  // apply to it and not to the players on 127.0.0.1.
  explicit RawSocket(const char* from = "127.0.0.7") {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~RawSocket() { close(fd); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  void SendTo(std::uint16_t port, const void* data, std::size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t n = sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n >= 0) bytesSent += size, datagramsSent++;
  }
  // A connection request as an ENet client makes it, with a fresh connection id each time.
  void SendConnect(std::uint16_t port) {
    struct ENET_PACKED Datagram {
      enet_uint16 peerID;
      enet_uint16 sentTime;
      ENetProtocolConnect connect;
    } d{};
    d.peerID = htons(static_cast<std::uint16_t>(int(ENET_PROTOCOL_MAXIMUM_PEER_ID) | int(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
    d.sentTime = htons(1);
    d.connect.header.command = static_cast<std::uint8_t>(int(ENET_PROTOCOL_COMMAND_CONNECT) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
    d.connect.header.channelID = 0xFF;
    d.connect.header.reliableSequenceNumber = htons(1);
    d.connect.outgoingPeerID = htons(0);
    d.connect.incomingSessionID = 0xFF;
    d.connect.outgoingSessionID = 0xFF;
    d.connect.mtu = htonl(1392);
    d.connect.windowSize = htonl(65536);
    d.connect.channelCount = htonl(2);
    d.connect.packetThrottleInterval = htonl(5000);
    d.connect.packetThrottleAcceleration = htonl(2);
    d.connect.packetThrottleDeceleration = htonl(2);
    d.connect.connectID = htonl(++connectId);
    SendTo(port, &d, sizeof d);
  }
  void SendEmpty(std::uint16_t port) { SendTo(port, "", 0); }
  // Counts what came back.
  void Drain() {
    char buf[4096];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0) break;
      bytesReceived += static_cast<std::size_t>(n);
      datagramsReceived++;
    }
  }

  int fd = -1;
  std::size_t bytesSent = 0, bytesReceived = 0, datagramsSent = 0, datagramsReceived = 0;
  std::uint32_t connectId = std::random_device{}();
};

}  // namespace mqtest
