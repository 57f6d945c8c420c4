#pragma once
// The chat service: named channels per application id and version, publish and subscribe, and
// delivery in batches of (channel, senders, messages). The service stamps every sender with the
// user id given at connection; names and messages are bounded.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/chat/ChatProtocol.h"
#include "platform/chat/ChatRequests.h"
#include "platform/net/Message.h"
#include "server/EnetService.h"

namespace mq::server {

struct ChatLimits {
  std::size_t maxUserIdBytes = 128;
  std::size_t maxChannelBytes = 64;
  std::size_t maxMessageBytes = 500;
  std::size_t maxNameBytes = 64;  // application id and version
  int maxChannelsPerUser = 16;
  int maxSubscribersPerChannel = 256;
  double publishesPerSecond = 10, publishBurst = 20;
};

struct ChatServiceConfig {
  std::string bindHost = "127.0.0.1";
  std::uint16_t port = 5056;
  std::vector<std::string> appIds;  // empty: any
  // The room service's liveness policy: a silent user's slot and id are freed.
  ServiceLimits service = WithLiveness();
  ChatLimits chat;
  // Key of the room service's chat tickets: a user id is taken only with a ticket for it. Empty:
  // a random one, which no other process knows.
  std::string secret;
};

// What a user id reads as: ASCII and fullwidth letters in lower case, and Cyrillic and Greek
// letters that look like Latin ones replaced by those. Two ids with the same key are told apart
// by nobody reading the chat.
std::string LookAlikeKey(std::string_view userId);

class ChatService : public EnetService {
 public:
  ChatService(ChatServiceConfig config, ServiceMetrics& metrics);
  ~ChatService() override;
  std::size_t ChannelCount() const { return channels.size(); }

 protected:
  void OnPeerConnected(Peer& peer) override;
  void OnMessage(Peer& peer, const msgpack::object& message, std::uint8_t channel) override;
  void OnPeerGone(Peer& peer) override;
  void SendBye(Peer& peer, std::uint32_t reason, std::string_view text) override;
  void OnBeforeFlush() override;

 private:
  struct User {
    Peer* peer = nullptr;
    bool greeted = false;
    std::string ns, userId, userKey;
    std::set<std::string> channels;  // names without the namespace
    TokenBucket publishes;
  };
  struct Pending {
    std::string channel;
    std::vector<std::string> senders, messages;
  };
  void Hello(User& u, const chat::ChatRequest& r);
  void Subscribe(User& u, const chat::ChatRequest& r);
  void Unsubscribe(User& u, const chat::ChatRequest& r);
  void Publish(User& u, const chat::ChatRequest& r);
  void Refuse(User& u, int requestOp, int code, const std::string& text);
  void Drop(User& u, const std::string& channel);

  ChatServiceConfig config;
  chat::ChatTextLimits textLimits;
  std::set<std::string> appIds;
  std::unordered_map<std::uint64_t, User> users;
  std::map<std::string, std::set<std::uint64_t>> channels;  // namespaced name to peer ids
  std::map<std::string, Pending> pending;                   // namespaced name
  // Namespaced user ids in use, by their look-alike key (LookAlikeKey): while a user is connected
  // nobody takes its id or one that reads the same.
  std::unordered_map<std::string, std::uint64_t> userIds;
};

}  // namespace mq::server
