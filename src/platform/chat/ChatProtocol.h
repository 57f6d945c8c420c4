#pragma once
// The chat service's messages as the client sees them: requests it writes and events it reads.
// Decoding trusts nothing: sizes and counts are bounded, texts must be UTF-8, and a packet that
// does not parse is refused whole with an error text. How the service reads requests is in
// ChatRequests.h.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mq::chat {

// What the client checks before it asks (the service enforces the same bounds itself).
struct ChatTextLimits {
  std::size_t maxUserIdBytes = 128;
  std::size_t maxChannelBytes = 64;
  std::size_t maxMessageBytes = 500;
  std::size_t maxNameBytes = 64;  // application id and version
  std::size_t maxChannelsPerRequest = 16;
};

// Bounds on what the client accepts from the service.
struct ChatDecodeLimits {
  std::size_t maxBatchItems = 4096;   // senders or messages in one batch
  std::size_t maxTextBytes = 64 * 1024;
  std::size_t maxMessagesPerPacket = 1024;
};

struct ChatEvent {
  // Unknown: an operation of a newer service, skipped.
  enum class Kind { Welcome, Subscribed, Unsubscribed, Messages, Error, Bye, Unknown };
  Kind kind = Kind::Welcome;
  std::string channel;                 // Messages
  std::vector<std::string> senders;    // Messages, same length as messages
  std::vector<std::string> messages;   // Messages
  std::vector<std::string> channels;   // Subscribed, Unsubscribed
  std::vector<bool> results;           // Subscribed, same length as channels
  int requestOp = 0;                   // Error
  int code = 0;                        // Error
  std::uint32_t reason = 0;            // Bye
  std::string text;                    // Error, Bye
};

// The longest chat ticket either side handles.
inline constexpr std::size_t kMaxTicketBytes = 256;

// Requests, each one MessagePack array. The ticket is the room service's proof that the user
// holds userId as its nick name (net::RoomClient::ChatTicket).
std::string EncodeHello(std::string_view appId, std::string_view appVersion, std::string_view userId,
                        std::string_view ticket = {});
std::string EncodeSubscribe(const std::vector<std::string>& channels);
std::string EncodeUnsubscribe(const std::vector<std::string>& channels);
std::string EncodePublish(std::string_view channel, std::string_view message);

// Every event of one packet from the service, in order. On failure out holds nothing and error
// says why.
bool DecodeChatPacket(std::span<const std::uint8_t> packet, std::vector<ChatEvent>& out, std::string& error,
                      const ChatDecodeLimits& limits = {});

// Where a text breaks a limit: empty when it fits (non-empty unless allowEmpty, UTF-8, short enough).
std::string CheckText(std::string_view what, std::string_view text, std::size_t maxBytes, bool allowEmpty);

}  // namespace mq::chat
