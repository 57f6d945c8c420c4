// Fuzzes both sides of chat decoding: the client reading what the service sends, and the service
// reading requests. Whatever either accepts must be consistent: one sender per message, one
// result per channel, texts within their limits and UTF-8 everywhere.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/chat/ChatProtocol.cpp"
#include "platform/net/Value.cpp"
#include "platform/net/Wire.cpp"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
bool AllText(const std::vector<std::string>& v) {
  for (const auto& s : v)
    if (!mq::net::IsValidUtf8(s)) return false;
  return true;
}

void Requests(const std::uint8_t* data, std::size_t size) {
  const mq::chat::ChatTextLimits limits;
  std::size_t offset = 0;
  while (offset < size) {
    msgpack::object_handle handle;
    std::string error;
    if (!mq::net::UnpackBounded(reinterpret_cast<const char*>(data), size, offset, handle, error)) return;
    mq::chat::ChatRequest r;
    std::string why;
    if (mq::chat::DecodeChatRequest(handle.get(), r, limits, why) != mq::chat::RequestProblem::None) {
      Check(!why.empty());
      continue;
    }
    Check(r.userId.size() <= limits.maxUserIdBytes && r.appId.size() <= limits.maxNameBytes);
    Check(r.message.size() <= limits.maxMessageBytes && r.channel.size() <= limits.maxChannelBytes);
    Check(r.channels.size() <= limits.maxChannelsPerRequest);
    Check(r.ticket.size() <= mq::chat::kMaxTicketBytes && (r.op == mq::net::proto::kChatHello || r.ticket.empty()));
    Check(AllText({r.appId, r.appVersion, r.userId, r.channel, r.message}) && AllText(r.channels));
  }
}

void Events(const std::uint8_t* data, std::size_t size) {
  std::vector<mq::chat::ChatEvent> events;
  std::string error;
  mq::chat::ChatDecodeLimits limits;
  limits.maxBatchItems = 256;
  limits.maxTextBytes = 4096;
  if (!mq::chat::DecodeChatPacket(std::span<const std::uint8_t>(data, size), events, error, limits)) {
    Check(events.empty() && !error.empty());
    return;
  }
  Check(events.size() <= limits.maxMessagesPerPacket);
  for (const auto& e : events) {
    Check(e.senders.size() == e.messages.size());
    Check(e.senders.size() <= limits.maxBatchItems);
    if (e.kind == mq::chat::ChatEvent::Kind::Subscribed) Check(e.results.size() == e.channels.size());
    Check(AllText(e.senders) && AllText(e.messages) && AllText(e.channels));
    Check(mq::net::IsValidUtf8(e.channel) && mq::net::IsValidUtf8(e.text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the side, so one corpus serves both.
  if (data[0] & 1) Requests(data + 1, size - 1);
  else Events(data + 1, size - 1);
  return 0;
}
