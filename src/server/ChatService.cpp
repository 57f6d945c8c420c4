/*
 * Relays chat text between connected users who share an application id and version. A connection
 * gets a User record at once, but its requests count only after Hello has checked its ticket and
 * reserved its id. Subscribe and Unsubscribe keep two views in step: the names in the User and the
 * peer ids in channels. Publish only queues into pending; OnBeforeFlush, which the base class runs
 * once per turn before it flushes, turns the queue into packets. Strike and Close can reach
 * OnPeerGone, which erases the User, so a handler must not touch its User reference after calling
 * either.
 */
#include "server/ChatService.h"

#include <algorithm>

#include "platform/net/Protocol.h"
#include "platform/net/WireMsgpack.h"
#include "server/ChatTicket.h"
#include "server/ServerLog.h"

namespace mq::server {

using namespace net::proto;
using net::MessageWriter;

namespace {

// Cyrillic and Greek letters drawn like a Latin letter in common fonts, with that letter.
constexpr std::pair<char32_t, char> kLookAlikes[] = {
    {U'\u0391', 'a'}, {U'\u0392', 'b'}, {U'\u0395', 'e'}, {U'\u0396', 'z'}, {U'\u0397', 'h'}, {U'\u0399', 'i'},
    {U'\u039A', 'k'}, {U'\u039C', 'm'}, {U'\u039D', 'n'}, {U'\u039F', 'o'}, {U'\u03A1', 'p'}, {U'\u03A4', 't'},
    {U'\u03A5', 'y'}, {U'\u03A7', 'x'}, {U'\u03B1', 'a'}, {U'\u03B9', 'i'}, {U'\u03BA', 'k'}, {U'\u03BD', 'v'},
    {U'\u03BF', 'o'}, {U'\u03C1', 'p'}, {U'\u03C5', 'u'}, {U'\u0405', 's'}, {U'\u0406', 'i'}, {U'\u0408', 'j'},
    {U'\u0410', 'a'}, {U'\u0412', 'b'}, {U'\u0415', 'e'}, {U'\u041A', 'k'}, {U'\u041C', 'm'}, {U'\u041D', 'h'},
    {U'\u041E', 'o'}, {U'\u0420', 'p'}, {U'\u0421', 'c'}, {U'\u0422', 't'}, {U'\u0423', 'y'}, {U'\u0425', 'x'},
    {U'\u0430', 'a'}, {U'\u0435', 'e'}, {U'\u043E', 'o'}, {U'\u0440', 'p'}, {U'\u0441', 'c'}, {U'\u0443', 'y'},
    {U'\u0445', 'x'}, {U'\u0455', 's'}, {U'\u0456', 'i'}, {U'\u0458', 'j'}, {U'\u04BB', 'h'}, {U'\u04CF', 'l'},
    {U'\u0501', 'd'}, {U'\u051B', 'q'}, {U'\u051D', 'w'},
};

}  // namespace

std::string LookAlikeKey(std::string_view id) {
  std::string key;
  key.reserve(id.size());
  std::size_t i = 0;
  while (i < id.size()) {
    const auto b = static_cast<unsigned char>(id[i]);
    // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + n > id.size()) {  // not UTF-8 (the greeting refuses that): kept as it is
      key.append(id.substr(i));
      break;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // Each following byte adds six bits. Bytes D0 90 start with c = 0x10, then (0x10 << 6) | 0x10
    // = 0x410, which the table turns into 'a'.
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(id[i + k]) & 0x3F);
    char mapped = 0;
    if (c < 0x80) mapped = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    else if (c >= 0xFF21 && c <= 0xFF3A) mapped = static_cast<char>('a' + (c - 0xFF21));
    else if (c >= 0xFF41 && c <= 0xFF5A) mapped = static_cast<char>('a' + (c - 0xFF41));
    else if (c >= 0xFF10 && c <= 0xFF19) mapped = static_cast<char>('0' + (c - 0xFF10));
    else
      for (const auto& [from, to] : kLookAlikes)
        if (from == c) mapped = to;
    // Zero means that no replacement was found, so the character's own bytes are kept.
    if (mapped) key.push_back(mapped);
    else key.append(id.substr(i, n));
    i += n;
  }
  return key;
}

// The base class is initialized before config, so it reads c before c is moved from. The body must
// use config, not c.
ChatService::ChatService(ChatServiceConfig c, ServiceMetrics& m)
    : EnetService("chat service", c.bindHost, c.port, c.service, m), config(std::move(c)) {
  appIds.insert(config.appIds.begin(), config.appIds.end());
  if (config.secret.empty()) config.secret = RandomChatSecret();
  const ChatLimits& L = config.chat;
  textLimits.maxUserIdBytes = L.maxUserIdBytes;
  textLimits.maxChannelBytes = L.maxChannelBytes;
  textLimits.maxMessageBytes = L.maxMessageBytes;
  textLimits.maxNameBytes = L.maxNameBytes;
  // The lower bound of 1 also keeps a negative setting from turning into a huge unsigned limit.
  textLimits.maxChannelsPerRequest = static_cast<std::size_t>(std::max(1, L.maxChannelsPerUser));
}

ChatService::~ChatService() = default;

// The record must exist before the greeting, because OnMessage ignores peers without one. The
// publish bucket starts full: with the default limits, 20 messages may go at once and then 10 a
// second.
void ChatService::OnPeerConnected(Peer& peer) {
  User& u = users[peer.id];
  u.peer = &peer;
  u.publishes.Configure(config.chat.publishesPerSecond, config.chat.publishBurst);
}

// Removes the user from the service's side only. The caller takes care of u.channels, since
// OnPeerGone is iterating over that set while it calls this.
void ChatService::Drop(User& u, const std::string& channel) {
  const std::string key = u.ns + '\x1f' + channel;
  auto it = channels.find(key);
  if (it == channels.end()) return;
  it->second.erase(u.peer->id);
  if (it->second.empty()) {
    channels.erase(it);
    // With the last subscriber gone nobody is left to receive the queued batch, and a later
    // subscriber to the same name must not get it.
    pending.erase(key);
  }
}

// Undoes whatever the connection had set up. Channels are dropped first because Drop still needs
// the record's namespace and peer.
void ChatService::OnPeerGone(Peer& peer) {
  auto it = users.find(peer.id);
  if (it == users.end()) return;
  for (const std::string& c : it->second.channels) Drop(it->second, c);
  // A peer refused in Hello never got this far, so neither the player count nor the id held by
  // another connection is touched.
  if (it->second.greeted) {
    metrics.players--;
    auto id = userIds.find(it->second.userKey);
    if (id != userIds.end() && id->second == peer.id) userIds.erase(id);
  }
  users.erase(it);
  metrics.rooms = static_cast<std::int64_t>(channels.size());
}

// Close calls this after OnPeerGone, when the User record is already erased, so it may use only
// the Peer.
void ChatService::SendBye(Peer& peer, std::uint32_t reason, std::string_view text) {
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(kChatBye);
  w.P().pack_uint32(reason);
  w.Str(text);
  Send(peer, w.Take());
}

// Answers a request that was understood but not allowed. Unlike a strike, this does not bring the
// connection closer to being kicked.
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
  chat::ChatRequest r;
  std::string why;
  const chat::RequestProblem problem = chat::DecodeChatRequest(message, r, textLimits, why);
  // The operation is looked at before the decoding result: anything but a greeting costs a strike,
  // while a faulty greeting ends the connection at once, without counting as a kick.
  if (!u.greeted) {
    if (r.op != kChatHello) Strike(peer, "message before the greeting");
    else if (problem == chat::RequestProblem::ProtocolMismatch)
      Close(peer, kReasonProtocolMismatch, "protocol version not supported", false);
    else if (problem != chat::RequestProblem::None) Close(peer, kReasonBadHello, "malformed greeting", false);
    else Hello(u, r);
    return;
  }
  if (problem != chat::RequestProblem::None) {
    Strike(peer, why);
    return;
  }
  switch (r.op) {
    case kChatSubscribe: Subscribe(u, r); return;
    case kChatUnsubscribe: Unsubscribe(u, r); return;
    case kChatPublish: Publish(u, r); return;
    default: Strike(peer, "greeting again"); return;
  }
}

// Nothing is stored in the User until all checks have passed, so a Close on the way finds an
// ungreeted record with nothing to undo.
void ChatService::Hello(User& u, const chat::ChatRequest& r) {
  if (!appIds.empty() && !appIds.count(r.appId)) {
    Close(*u.peer, kReasonInvalidAppId, "unknown application id", false);
    return;
  }
  // A user id names a player: control characters, direction overrides and invisible joiners
  // would make look-alikes of another player's id.
  if (!net::IsPlainText(r.userId)) {
    Close(*u.peer, kReasonBadHello, "control characters in the user id", false);
    return;
  }
  // Length-prefixed, so no choice of version and channel name can reach another namespace.
  // The room service vouches for the id: its ticket binds the exact bytes of the player's nick
  // name and the application, so nobody takes another player's id, nor a look-alike of it
  // without holding that look-alike as a nick name.
  const TicketCheck ticket = CheckChatTicket(config.secret, r.appId, r.userId, r.ticket, ChatTicketNow());
  if (ticket != TicketCheck::Valid) {
    metrics.refusals++;
    Close(*u.peer, kReasonBadHello, Describe(ticket), false);
    return;
  }
  // Application id "ab" with version "1" gives "2:ab1:1". The version is part of the namespace, so
  // the same user id can be connected once under each version.
  std::string ns = std::to_string(r.appId.size()) + ':' + r.appId + std::to_string(r.appVersion.size()) + ':' + r.appVersion;
  std::string key = ns + '\x1f' + LookAlikeKey(r.userId);
  // When the key is taken, emplace leaves the existing entry alone: the user who came first keeps
  // the id.
  if (!userIds.emplace(key, u.peer->id).second) {
    Close(*u.peer, kReasonBadHello, "user id (or one that looks the same) already connected", false);
    return;
  }
  u.userKey = std::move(key);
  u.greeted = true;
  // The base class has its own flag: it ends the greeting time-out and starts the heartbeats and
  // the watch for silence.
  u.peer->greeted = true;
  u.ns = std::move(ns);
  u.userId = r.userId;
  metrics.players++;
  MessageWriter w;
  w.P().pack_array(1);
  w.P().pack_int(kChatWelcome);
  Send(*u.peer, w.Take());
}

// Handles the names one by one, so a request can succeed in part. A name already subscribed, or
// repeated in the request after succeeding, reports true and takes no further place.
void ChatService::Subscribe(User& u, const chat::ChatRequest& r) {
  std::vector<bool> results;
  for (const std::string& channel : r.channels) {
    const std::string key = u.ns + '\x1f' + channel;
    bool ok = u.channels.count(channel) > 0;
    if (!ok && static_cast<int>(u.channels.size()) < config.chat.maxChannelsPerUser) {
      // This creates the channel if it is new. If the subscriber limit is 0 the new set stays
      // empty and is erased below, so channels holds no empty sets.
      auto& subs = channels[key];
      if (static_cast<int>(subs.size()) < config.chat.maxSubscribersPerChannel) {
        subs.insert(u.peer->id);
        u.channels.insert(channel);
        ok = true;
      } else if (subs.empty()) {
        channels.erase(key);
      }
    }
    // One result per requested name, in the same order, lets the client match the two arrays of
    // the reply.
    results.push_back(ok);
  }
  metrics.rooms = static_cast<std::int64_t>(channels.size());
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(kChatSubscribed);
  w.P().pack_array(static_cast<std::uint32_t>(r.channels.size()));
  for (const auto& n : r.channels) w.Str(n);
  w.P().pack_array(static_cast<std::uint32_t>(results.size()));
  for (bool ok : results) ok ? w.P().pack_true() : w.P().pack_false();
  Send(*u.peer, w.Take());
}

void ChatService::Unsubscribe(User& u, const chat::ChatRequest& r) {
  // Drop runs only for names the user really held. The reply still repeats all requested names.
  for (const std::string& channel : r.channels)
    if (u.channels.erase(channel)) Drop(u, channel);
  metrics.rooms = static_cast<std::int64_t>(channels.size());
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kChatUnsubscribed);
  w.P().pack_array(static_cast<std::uint32_t>(r.channels.size()));
  for (const auto& n : r.channels) w.Str(n);
  Send(*u.peer, w.Take());
}

// Success sends no reply of its own; a publisher still subscribed at the flush receives its
// message along with the others.
void ChatService::Publish(User& u, const chat::ChatRequest& r) {
  if (!u.channels.count(r.channel))
    return Refuse(u, kChatPublish, kErrNotSubscribed, "Not subscribed to that channel.");
  if (!u.publishes.Take(1.0, Clock::now())) {
    Strike(*u.peer, "publishing too fast");
    return;
  }
  const std::string key = u.ns + '\x1f' + r.channel;
  Pending& p = pending[key];
  p.channel = r.channel;
  p.senders.push_back(u.userId);  // the service's own record of who this is, never the request's
  p.messages.push_back(r.message);
}

// Recipients are looked up now, not at publish time: someone who subscribed later in the same turn
// gets the batch, and someone who left does not.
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
      // The first entry is taken whatever its size, so the loop always advances. With entries of
      // 628 bytes, 13 fit (8164 bytes) and the 14th would make 8792, so it starts the next piece.
      // Only the text is counted, not the packing around it.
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
      // Packed once per piece and reused for all subscribers.
      const std::string message = w.Take();
      for (std::uint64_t id : subs->second)
        if (Peer* peer = FindPeer(id)) Send(*peer, message);
      begin = end;
    }
  }
  pending.clear();
}

}  // namespace mq::server
