/*
 * Makes and checks the tickets by which one service vouches for a nick name to another. Minting
 * and checking both go through Mac, so they agree on the signed bytes, and any change to that
 * layout invalidates tickets already handed out. The expiry travels in clear in front of the MAC
 * and is also signed, so altering it breaks the match.
 */
#include "server/ChatTicket.h"

#include <chrono>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace mq::server {

namespace {

// Writes the highest byte first: 300 becomes 00 00 00 00 00 00 01 2C.
void PutU64(std::string& out, std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void PutText(std::string& out, std::string_view s) {
  PutU64(out, s.size());
  out.append(s);
}

std::string Mac(std::string_view secret, std::string_view appId, std::string_view nick, std::uint64_t expiresAt) {
  // Every part is length-prefixed, so no choice of application id and nick can stand for another.
  std::string data = "mirquenta chat ticket 1";
  PutText(data, appId);
  PutText(data, nick);
  PutU64(data, expiresAt);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The size check holds the ticket layout together: 8 bytes of expiry and 32 of MAC make
  // kChatTicketBytes.
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &size) ||
      size != 32)
    throw std::runtime_error("HMAC-SHA256 failed");
  // The length is passed explicitly because a MAC may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(mac), size);
}

}  // namespace

std::string RandomChatSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the chat secret");
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::int64_t ChatTicketNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The expiry is an absolute time; the caller adds the lifetime to the current time.
std::string MintChatTicket(std::string_view secret, std::string_view appId, std::string_view nick,
                           std::int64_t expiresAt) {
  std::string ticket;
  PutU64(ticket, static_cast<std::uint64_t>(expiresAt));
  ticket += Mac(secret, appId, nick, static_cast<std::uint64_t>(expiresAt));
  return ticket;
}

TicketCheck CheckChatTicket(std::string_view secret, std::string_view appId, std::string_view nick,
                            std::string_view ticket, std::int64_t now) {
  if (ticket.empty()) return TicketCheck::Missing;
  // The exact length must be settled before the fixed offsets below are read.
  if (ticket.size() != kChatTicketBytes) return TicketCheck::Malformed;
  std::uint64_t expiresAt = 0;
  // The cast to unsigned keeps bytes from 0x80 up from being sign-extended over the bits already
  // gathered.
  for (int i = 0; i < 8; ++i) expiresAt = (expiresAt << 8) | static_cast<unsigned char>(ticket[i]);
  const std::string expected = Mac(secret, appId, nick, expiresAt);
  // The MAC is compared before the expiry is judged, so Expired is reported only for a ticket that
  // was really signed with this secret for this nick and application.
  if (CRYPTO_memcmp(expected.data(), ticket.data() + 8, expected.size()) != 0) return TicketCheck::Forged;
  // The last second counts: with now at 1000, an expiry of 1000 passes and 999 does not. A value
  // above INT64_MAX, such as a negative expiry given to MintChatTicket, is refused as expired.
  if (static_cast<std::int64_t>(expiresAt) < now || expiresAt > static_cast<std::uint64_t>(INT64_MAX))
    return TicketCheck::Expired;
  return TicketCheck::Valid;
}

const char* Describe(TicketCheck check) {
  switch (check) {
    case TicketCheck::Valid: return "valid chat ticket";
    case TicketCheck::Missing: return "no chat ticket: connect to the room service with this nick name first";
    case TicketCheck::Malformed: return "malformed chat ticket";
    case TicketCheck::Expired: return "chat ticket expired: ask the room service for a new one";
    case TicketCheck::Forged: return "chat ticket not valid for this user id and application";
  }
  // Reached only by a value outside the enumeration, as all the enumerators return above.
  return "chat ticket refused";
}

}  // namespace mq::server
