#pragma once
// Chat tickets: the room service vouches for a connected player's nick name so the chat service
// can let that player, and nobody else, speak under it.
//
// A ticket is 40 bytes, opaque to clients: the expiry (seconds since the Unix epoch, 8 bytes
// big-endian) and an HMAC-SHA256 over the application id, the exact nick name bytes and that
// expiry, keyed with a secret both services share. It binds the nick byte for byte, so a ticket
// for one nick proves nothing about a look-alike of it.
#include <cstdint>
#include <string>
#include <string_view>

namespace mq::server {

inline constexpr std::size_t kChatTicketBytes = 40;
inline constexpr std::size_t kMinChatSecretBytes = 16;
inline constexpr int kChatTicketSeconds = 300;

// 32 random bytes from the system's generator; throws std::runtime_error when it has none.
std::string RandomChatSecret();

// Seconds since the Unix epoch, the clock tickets are dated by (shared between processes).
std::int64_t ChatTicketNow();

std::string MintChatTicket(std::string_view secret, std::string_view appId, std::string_view nick,
                           std::int64_t expiresAt);

enum class TicketCheck { Valid, Missing, Malformed, Expired, Forged };
// Checks in constant time; "Forged" covers a ticket for another nick, application or secret.
TicketCheck CheckChatTicket(std::string_view secret, std::string_view appId, std::string_view nick,
                            std::string_view ticket, std::int64_t now);
const char* Describe(TicketCheck check);  // a refusal's text for the client

}  // namespace mq::server
