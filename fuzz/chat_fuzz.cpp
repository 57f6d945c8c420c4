// Fuzzes the chat client's decoding of what the service sends. Whatever it accepts must be
// consistent: one sender per message, one result per channel, UTF-8 everywhere.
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<mq::chat::ChatEvent> events;
  std::string error;
  mq::chat::ChatDecodeLimits limits;
  limits.maxBatchItems = 256;
  limits.maxTextBytes = 4096;
  if (!mq::chat::DecodeChatPacket(std::span<const std::uint8_t>(data, size), events, error, limits)) {
    Check(events.empty() && !error.empty());
    return 0;
  }
  Check(events.size() <= limits.maxMessagesPerPacket);
  for (const auto& e : events) {
    Check(e.senders.size() == e.messages.size());
    Check(e.senders.size() <= limits.maxBatchItems);
    if (e.kind == mq::chat::ChatEvent::Kind::Subscribed) Check(e.results.size() == e.channels.size());
    Check(AllText(e.senders) && AllText(e.messages) && AllText(e.channels));
    Check(mq::net::IsValidUtf8(e.channel) && mq::net::IsValidUtf8(e.text));
  }
  return 0;
}
