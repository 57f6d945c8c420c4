#include "server/ChatService.h"

#include "platform/net/Protocol.h"
#include "platform/net/Wire.h"
#include "server/ServerLog.h"

namespace mq::server {

using namespace net::proto;
using net::Fields;
using net::MessageWriter;

namespace {
bool GoodText(std::string_view s, std::size_t maxBytes, bool allowEmpty) {
  return s.size() <= maxBytes && (allowEmpty || !s.empty()) && net::IsValidUtf8(s);
}
}  // namespace

ChatService::ChatService(ChatServiceConfig c, ServiceMetrics& m)
    : EnetService("chat service", c.bindHost, c.port, c.service, m), config(std::move(c)) {
  appIds.insert(config.appIds.begin(), config.appIds.end());
}

ChatService::~ChatService() = default;

void ChatService::OnPeerConnected(Peer& peer) {
  User& u = users[peer.id];
  u.peer = &peer;
  u.publishes.Configure(config.chat.publishesPerSecond, config.chat.publishBurst);
}

void ChatService::Drop(User& u, const std::string& channel) {
  const std::string key = u.ns + '\x1f' + channel;
  auto it = channels.find(key);
  if (it == channels.end()) return;
  it->second.erase(u.peer->id);
  if (it->second.empty()) {
    channels.erase(it);
    pending.erase(key);
  }
}

void ChatService::OnPeerGone(Peer& peer) {
  auto it = users.find(peer.id);
  if (it == users.end()) return;
  for (const std::string& c : it->second.channels) Drop(it->second, c);
  if (it->second.greeted) metrics.players--;
  users.erase(it);
  metrics.rooms = static_cast<std::int64_t>(channels.size());
}

void ChatService::SendBye(Peer& peer, std::uint32_t reason, std::string_view text) {
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(kChatBye);
  w.P().pack_uint32(reason);
  w.Str(text);
  Send(peer, w.Take());
}

void ChatService::Refuse(User& u, int requestOp, int code, const std::string& text) {
  metrics.refusals++;
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kChatError);
  w.P().pack_int(requestOp);
  w.P().pack_int(code);
  w.Str(text);
  Send(*u.peer, w.Take());
}

void ChatService::OnMessage(Peer& peer, const msgpack::object& message, std::uint8_t) {
  auto it = users.find(peer.id);
  if (it == users.end()) return;
  User& u = it->second;
  Fields f(message);
  int op = 0;
  if (!f.IsArray() || !f.Int(0, op, 0, 1000)) {
    Strike(peer, "message without an operation");
    return;
  }
  if (!u.greeted) {
    if (op != kChatHello) Strike(peer, "message before the greeting");
    else Hello(u, f);
    return;
  }
  switch (op) {
    case kChatSubscribe: Subscribe(u, f); return;
    case kChatUnsubscribe: Unsubscribe(u, f); return;
    case kChatPublish: Publish(u, f); return;
    default: Strike(peer, "unknown operation " + std::to_string(op)); return;
  }
}

void ChatService::Hello(User& u, const Fields& f) {
  int version = 0;
  std::string_view appId, appVersion, userId;
  const auto& L = config.chat;
  if (!f.Int(1, version, 0, 1 << 20)) {
    Close(*u.peer, kReasonBadHello, "malformed greeting", false);
    return;
  }
  if (version != kProtocolVersion) {
    Close(*u.peer, kReasonProtocolMismatch, "protocol version not supported", false);
    return;
  }
  if (!f.Str(2, appId, L.maxNameBytes) || !f.Str(3, appVersion, L.maxNameBytes) || !f.Str(4, userId, L.maxUserIdBytes) ||
      !GoodText(appId, L.maxNameBytes, false) || !GoodText(appVersion, L.maxNameBytes, true) ||
      !GoodText(userId, L.maxUserIdBytes, false)) {
    Close(*u.peer, kReasonBadHello, "malformed greeting", false);
    return;
  }
  if (!appIds.empty() && !appIds.count(std::string(appId))) {
    Close(*u.peer, kReasonInvalidAppId, "unknown application id", false);
    return;
  }
  u.greeted = true;
  u.peer->greeted = true;
  // Length-prefixed, so no choice of version and channel name can reach another namespace.
  u.ns = std::to_string(appId.size()) + ':' + std::string(appId) + std::to_string(appVersion.size()) + ':' +
         std::string(appVersion);
  u.userId = std::string(userId);
  metrics.players++;
  MessageWriter w;
  w.P().pack_array(1);
  w.P().pack_int(kChatWelcome);
  Send(*u.peer, w.Take());
}

void ChatService::Subscribe(User& u, const Fields& f) {
  Fields list = Fields::Empty();
  if (!f.Array(1, list) || list.Size() > static_cast<std::uint32_t>(config.chat.maxChannelsPerUser)) {
    Strike(*u.peer, "malformed subscription");
    return;
  }
  std::vector<std::string> names;
  std::vector<bool> results;
  for (std::uint32_t i = 0; i < list.Size(); ++i) {
    std::string_view name;
    if (!list.Str(i, name, config.chat.maxChannelBytes) || !GoodText(name, config.chat.maxChannelBytes, false)) {
      Strike(*u.peer, "bad channel name");
      return;
    }
    const std::string channel(name);
    const std::string key = u.ns + '\x1f' + channel;
    bool ok = u.channels.count(channel) > 0;
    if (!ok && static_cast<int>(u.channels.size()) < config.chat.maxChannelsPerUser) {
      auto& subs = channels[key];
      if (static_cast<int>(subs.size()) < config.chat.maxSubscribersPerChannel) {
        subs.insert(u.peer->id);
        u.channels.insert(channel);
        ok = true;
      } else if (subs.empty()) {
        channels.erase(key);
      }
    }
    names.push_back(channel);
    results.push_back(ok);
  }
  metrics.rooms = static_cast<std::int64_t>(channels.size());
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(kChatSubscribed);
  w.P().pack_array(static_cast<std::uint32_t>(names.size()));
  for (const auto& n : names) w.Str(n);
  w.P().pack_array(static_cast<std::uint32_t>(results.size()));
  for (bool r : results) r ? w.P().pack_true() : w.P().pack_false();
  Send(*u.peer, w.Take());
}

void ChatService::Unsubscribe(User& u, const Fields& f) {
  Fields list = Fields::Empty();
  if (!f.Array(1, list) || list.Size() > static_cast<std::uint32_t>(config.chat.maxChannelsPerUser)) {
    Strike(*u.peer, "malformed unsubscription");
    return;
  }
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < list.Size(); ++i) {
    std::string_view name;
    if (!list.Str(i, name, config.chat.maxChannelBytes) || !GoodText(name, config.chat.maxChannelBytes, false)) {
      Strike(*u.peer, "bad channel name");
      return;
    }
    const std::string channel(name);
    if (u.channels.erase(channel)) Drop(u, channel);
    names.push_back(channel);
  }
  metrics.rooms = static_cast<std::int64_t>(channels.size());
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kChatUnsubscribed);
  w.P().pack_array(static_cast<std::uint32_t>(names.size()));
  for (const auto& n : names) w.Str(n);
  Send(*u.peer, w.Take());
}

void ChatService::Publish(User& u, const Fields& f) {
  std::string_view channel, text;
  const auto& L = config.chat;
  if (!f.Str(1, channel, L.maxChannelBytes) || !f.Str(2, text, 64 * 1024)) {
    Strike(*u.peer, "malformed publish");
    return;
  }
  if (text.size() > L.maxMessageBytes || !net::IsValidUtf8(text)) {
    Strike(*u.peer, "message too long or not UTF-8");
    return;
  }
  if (!u.channels.count(std::string(channel)))
    return Refuse(u, kChatPublish, kErrNotSubscribed, "Not subscribed to that channel.");
  if (!u.publishes.Take(1.0, Clock::now())) {
    Strike(*u.peer, "publishing too fast");
    return;
  }
  const std::string key = u.ns + '\x1f' + std::string(channel);
  Pending& p = pending[key];
  p.channel = std::string(channel);
  p.senders.push_back(u.userId);
  p.messages.emplace_back(text);
}

void ChatService::OnBeforeFlush() {
  // A busy channel's batch is cut into pieces of bounded size, so no packet outgrows what a
  // client accepts.
  constexpr std::size_t kBatchBytes = 8 * 1024;
  for (auto& [key, p] : pending) {
    auto subs = channels.find(key);
    if (subs == channels.end() || p.senders.empty()) continue;
    std::size_t begin = 0;
    while (begin < p.senders.size()) {
      std::size_t end = begin, bytes = 0;
      while (end < p.senders.size() && (end == begin || bytes + p.senders[end].size() + p.messages[end].size() <= kBatchBytes)) {
        bytes += p.senders[end].size() + p.messages[end].size();
        ++end;
      }
      MessageWriter w;
      w.P().pack_array(4);
      w.P().pack_int(kChatMessages);
      w.Str(p.channel);
      w.P().pack_array(static_cast<std::uint32_t>(end - begin));
      for (std::size_t i = begin; i < end; ++i) w.Str(p.senders[i]);
      w.P().pack_array(static_cast<std::uint32_t>(end - begin));
      for (std::size_t i = begin; i < end; ++i) w.Str(p.messages[i]);
      const std::string message = w.Take();
      for (std::uint64_t id : subs->second)
        if (Peer* peer = FindPeer(id)) Send(*peer, message);
      begin = end;
    }
  }
  pending.clear();
}

}  // namespace mq::server
