#pragma once
// Standard cryptography for the preferences store (OpenSSL libcrypto underneath): PBKDF2 with
// HMAC-SHA1, AES-256 in CBC mode with PKCS#7 padding, standard Base64, random bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mq::cipher {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// RFC 2898 PBKDF2-HMAC-SHA1: the first `length` bytes of the derived stream.
Bytes Pbkdf2HmacSha1(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                     int iterations, std::size_t length);

// AES-256-CBC with PKCS#7 padding; key 32 bytes, iv 16 bytes. Encrypt returns nothing for keys or
// ivs of the wrong size; Decrypt also for data that is not whole blocks or has bad padding.
std::optional<Bytes> AesCbcEncrypt(std::span<const std::uint8_t> key,
                                   std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> plain);
std::optional<Bytes> AesCbcDecrypt(std::span<const std::uint8_t> key,
                                   std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> cipherText);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Strict: nothing for text with other characters, misplaced padding or a length not a multiple
// of 4.
std::optional<Bytes> Base64Decode(std::string_view text);

// Cryptographically strong random bytes.
Bytes RandomBytes(std::size_t count);

}  // namespace mq::cipher
