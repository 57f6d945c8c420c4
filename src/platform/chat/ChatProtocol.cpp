/*
 * Turns chat requests and events into MessagePack bytes and back. A message is one array whose
 * element 0 is the operation number; the elements after it are read by position, so writer and
 * reader must agree on the order. The client encodes requests one array at a time and decodes a
 * packet of several arrays into events, while the service decodes one request from an already
 * unpacked object. Nothing is kept between calls.
 */
#include "platform/chat/ChatProtocol.h"
#include "platform/chat/ChatRequests.h"

#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/WireMsgpack.h"

namespace mq::chat {

using namespace net::proto;
using net::Fields;
using net::MessageWriter;

// pack_array writes only the count, so its 6 must match the elements packed after it.
// DecodeChatRequest reads them back by index, from the version at 1 to the ticket at 5.
std::string EncodeHello(std::string_view appId, std::string_view appVersion, std::string_view userId,
                        std::string_view ticket) {
  MessageWriter w;
  w.P().pack_array(6);
  w.P().pack_int(kChatHello);
  w.P().pack_int(kProtocolVersion);
  w.Str(appId);
  w.Str(appVersion);
  w.Str(userId);
  // Packed as binary rather than as a string: the reader takes it with Bin and makes no UTF-8
  // check on it.
  w.Bin({reinterpret_cast<const std::uint8_t*>(ticket.data()), ticket.size()});
  return w.Take();
}

namespace {

// Two channels a and b become [op, ["a", "b"]]. An empty list still encodes, but DecodeChatRequest
// refuses it as malformed.
std::string EncodeChannelList(int op, const std::vector<std::string>& channels) {
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(op);
  w.P().pack_array(static_cast<std::uint32_t>(channels.size()));
  for (const auto& c : channels) w.Str(c);
  return w.Take();
}

// out changes only once both checks have passed.
bool Text(const Fields& f, std::uint32_t i, std::string& out, std::size_t maxBytes) {
  std::string_view s;
  if (!f.Str(i, s, maxBytes) || !net::IsValidUtf8(s)) return false;
  out.assign(s);
  return true;
}

// The count is checked before the resize, so a huge declared length allocates nothing here. After
// a false return out may be partly filled; DecodeChatPacket drops the whole event then.
bool TextList(const Fields& f, std::uint32_t i, std::vector<std::string>& out, const ChatDecodeLimits& limits) {
  Fields list = Fields::Empty();
  if (!f.Array(i, list) || list.Size() > limits.maxBatchItems) return false;
  out.resize(list.Size());
  for (std::uint32_t k = 0; k < list.Size(); ++k)
    if (!Text(list, k, out[k], limits.maxTextBytes)) return false;
  return true;
}

bool DecodeOne(const msgpack::object& o, ChatEvent& e, std::string& error, const ChatDecodeLimits& limits) {
  Fields f(o);
  int op = 0;
  if (!f.IsArray() || !f.Int(0, op, 0, 100000)) {
    error = "message without an operation";
    return false;
  }
  switch (op) {
    case kChatWelcome:
      e.kind = ChatEvent::Kind::Welcome;
      return true;
    case kChatSubscribed: {
      e.kind = ChatEvent::Kind::Subscribed;
      Fields results = Fields::Empty();
      // TextList has to run first, since the length comparison at the end uses the channels it
      // filled.
      if (!TextList(f, 1, e.channels, limits) || !f.Array(2, results) || results.Size() != e.channels.size()) {
        error = "malformed subscription answer";
        return false;
      }
      e.results.resize(results.Size());
      for (std::uint32_t k = 0; k < results.Size(); ++k) {
        // The elements of a vector<bool> are proxies that cannot bind to a bool reference, hence
        // the local.
        bool ok = false;
        if (!results.Bool(k, ok)) {
          error = "malformed subscription answer";
          return false;
        }
        e.results[k] = ok;
      }
      return true;
    }
    case kChatUnsubscribed:
      e.kind = ChatEvent::Kind::Unsubscribed;
      if (!TextList(f, 1, e.channels, limits)) {
        error = "malformed unsubscription answer";
        return false;
      }
      return true;
    case kChatMessages:
      e.kind = ChatEvent::Kind::Messages;
      // Senders and messages are paired by index, so three senders with two messages refuse the
      // batch.
      if (!Text(f, 1, e.channel, limits.maxTextBytes) || !TextList(f, 2, e.senders, limits) ||
          !TextList(f, 3, e.messages, limits) || e.senders.size() != e.messages.size()) {
        error = "malformed message batch";
        return false;
      }
      return true;
    case kChatError:
      e.kind = ChatEvent::Kind::Error;
      if (!f.Int(1, e.requestOp, 0, 100000) || !f.Int(2, e.code, INT32_MIN, INT32_MAX) ||
          !Text(f, 3, e.text, limits.maxTextBytes)) {
        error = "malformed error";
        return false;
      }
      return true;
    case kChatBye: {
      e.kind = ChatEvent::Kind::Bye;
      // Read as 64 bits so that the range can be checked before narrowing; a plain cast would turn
      // -1 into 4294967295.
      std::int64_t reason = 0;
      if (!f.Int(1, reason) || reason < 0 || reason > UINT32_MAX || !Text(f, 2, e.text, limits.maxTextBytes)) {
        error = "malformed farewell";
        return false;
      }
      e.reason = static_cast<std::uint32_t>(reason);
      return true;
    }
    // An unknown operation counts as success, so it does not cost the other messages of the
    // packet. Its number is kept in requestOp.
    default:
      e.kind = ChatEvent::Kind::Unknown;
      e.requestOp = op;
      return true;
  }
}

}  // namespace

std::string EncodeSubscribe(const std::vector<std::string>& channels) {
  return EncodeChannelList(kChatSubscribe, channels);
}

std::string EncodeUnsubscribe(const std::vector<std::string>& channels) {
  return EncodeChannelList(kChatUnsubscribe, channels);
}

std::string EncodePublish(std::string_view channel, std::string_view message) {
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(kChatPublish);
  w.Str(channel);
  w.Str(message);
  return w.Take();
}

bool DecodeChatPacket(std::span<const std::uint8_t> packet, std::vector<ChatEvent>& out, std::string& error,
                      const ChatDecodeLimits& limits) {
  out.clear();
  net::DecodeLimits unpack;
  unpack.maxDepth = 4;
  unpack.maxBytes = limits.maxTextBytes;
  // A message batch carries two lists of up to maxBatchItems each, and the 16 leaves room for the
  // elements around them: 2 * 4096 + 16 = 8208 by default.
  unpack.maxItems = 2 * limits.maxBatchItems + 16;
  std::size_t offset = 0;
  const char* data = reinterpret_cast<const char*>(packet.data());
  // An empty packet skips the loop and succeeds with no events.
  while (offset < packet.size()) {
    // Tested before unpacking: with the default limit the 1024th message is taken and a 1025th
    // refuses the packet.
    if (out.size() >= limits.maxMessagesPerPacket) {
      error = "too many messages in one packet";
      out.clear();
      return false;
    }
    msgpack::object_handle handle;
    // The loop ends only because this call moves offset past the object it read.
    if (!net::UnpackBounded(data, packet.size(), offset, handle, error, unpack)) {
      out.clear();
      return false;
    }
    ChatEvent e;
    if (!DecodeOne(handle.get(), e, error, limits)) {
      out.clear();
      return false;
    }
    out.push_back(std::move(e));
  }
  return true;
}

// out is reset first, but after a failure it can hold the fields read before the bad one. why is
// written only when the result is not None.
RequestProblem DecodeChatRequest(const msgpack::object& message, ChatRequest& out, const ChatTextLimits& limits,
                                 std::string& why) {
  out = ChatRequest{};
  Fields f(message);
  if (!f.IsArray() || !f.Int(0, out.op, 0, 100000)) {
    why = "message without an operation";
    return RequestProblem::Malformed;
  }
  auto text = [&](std::uint32_t i, std::string& into, std::size_t maxBytes, bool allowEmpty, const char* what) {
    std::string_view s;
    if (!f.Str(i, s, maxBytes) || (!allowEmpty && s.empty()) || !net::IsValidUtf8(s)) {
      why = std::string("bad ") + what;
      return false;
    }
    into.assign(s);
    return true;
  };
  switch (out.op) {
    case kChatHello:
      if (!f.Int(1, out.protocolVersion, 0, 1 << 20)) {
        why = "malformed greeting";
        return RequestProblem::Malformed;
      }
      // Checked before the remaining elements are read, so a greeting of another version is
      // reported as a mismatch even if the rest of it has a different layout.
      if (out.protocolVersion != kProtocolVersion) {
        why = "protocol version " + std::to_string(out.protocolVersion) + " not supported";
        return RequestProblem::ProtocolMismatch;
      }
      if (!text(2, out.appId, limits.maxNameBytes, false, "application id") ||
          !text(3, out.appVersion, limits.maxNameBytes, true, "application version") ||
          !text(4, out.userId, limits.maxUserIdBytes, false, "user id"))
        return RequestProblem::Malformed;
      // The ticket is absent in greetings of clients that predate it: the service refuses
      // those for having none.
      if (f.Size() > 5) {
        std::span<const std::uint8_t> ticket;
        if (!f.Bin(5, ticket, kMaxTicketBytes)) {
          why = "malformed chat ticket";
          return RequestProblem::Malformed;
        }
        out.ticket.assign(reinterpret_cast<const char*>(ticket.data()), ticket.size());
      }
      return RequestProblem::None;
    case kChatSubscribe:
    case kChatUnsubscribe: {
      Fields list = Fields::Empty();
      // The count must be 1 to maxChannelsPerRequest, and is checked before the resize below.
      if (!f.Array(1, list) || list.Size() == 0 || list.Size() > limits.maxChannelsPerRequest) {
        why = "malformed channel list";
        return RequestProblem::Malformed;
      }
      out.channels.resize(list.Size());
      for (std::uint32_t i = 0; i < list.Size(); ++i) {
        std::string_view s;
        if (!list.Str(i, s, limits.maxChannelBytes) || s.empty() || !net::IsValidUtf8(s)) {
          why = "bad channel name";
          return RequestProblem::Malformed;
        }
        out.channels[i].assign(s);
      }
      return RequestProblem::None;
    }
    case kChatPublish:
      // An empty message is accepted, an empty channel name is not.
      if (!text(1, out.channel, limits.maxChannelBytes, false, "channel name") ||
          !text(2, out.message, limits.maxMessageBytes, true, "message (too long or not UTF-8)"))
        return RequestProblem::Malformed;
      return RequestProblem::None;
    default:
      why = "unknown operation " + std::to_string(out.op);
      return RequestProblem::UnknownOperation;
  }
}

// Reports the first rule broken: emptiness, then length, then encoding. Length counts bytes, not
// characters, so 300 two-byte letters are 600 bytes and break a limit of 500.
std::string CheckText(std::string_view what, std::string_view text, std::size_t maxBytes, bool allowEmpty) {
  if (text.empty() && !allowEmpty) return std::string(what) + " is empty";
  if (text.size() > maxBytes)
    return std::string(what) + " is " + std::to_string(text.size()) + " bytes, more than " + std::to_string(maxBytes);
  if (!net::IsValidUtf8(text)) return std::string(what) + " is not UTF-8";
  return {};
}

}  // namespace mq::chat
