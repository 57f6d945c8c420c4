/*
 * Wraps OpenSSL calls in functions that share no state and return their own buffers. Both AES
 * directions run through Transform, which differs between them by a flag and one extra input
 * check. Each output buffer is sized before OpenSSL writes to it, and the cipher and Base64 ones
 * are then cut to the length really produced. Unusable cipher or Base64 input gives an empty
 * optional, while failed key derivation or random generation throws.
 */
#include "platform/prefs/Cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace mq::cipher {

namespace {

// Frees the context on every return path of Transform, failures included.
struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kBlockBytes = 16;

std::optional<Bytes> Transform(bool encrypt, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> iv,
                               std::span<const std::uint8_t> input) {
  // OpenSSL takes key and iv as bare pointers and reads 32 and 16 bytes, so a shorter span would
  // be read past its end.
  if (key.size() != kKeyBytes || iv.size() != kBlockBytes) return std::nullopt;
  // Padding makes even an empty plain text one full block, so valid cipher text is never empty.
  if (!encrypt && (input.empty() || input.size() % kBlockBytes != 0)) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // Padding adds 1 to 16 bytes: 20 bytes become 32, and 16 become 32 too.
  Bytes out(input.size() + kBlockBytes);
  int n1 = 0;
  int n2 = 0;
  // Final writes behind what Update produced and handles the padding. Encrypting 20 bytes gives n1
  // = 16 and n2 = 16; decrypting those 32 gives 16 and 4.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                        encrypt ? 1 : 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &n1, input.data(), static_cast<int>(input.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
    return std::nullopt;
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

// '=' is left out because Base64Decode counts padding separately.
bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

Bytes Pbkdf2HmacSha1(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                     int iterations, std::size_t length) {
  Bytes out(length);
  // OpenSSL refuses nothing a caller here can pass; a failure would leave zeros, so check it.
  if (PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()),
                             static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, static_cast<int>(length),
                             out.data()) != 1)
    throw std::runtime_error("PBKDF2 derivation failed");
  return out;
}

std::optional<Bytes> AesCbcEncrypt(std::span<const std::uint8_t> key,
                                   std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> plain) {
  return Transform(true, key, iv, plain);
}

std::optional<Bytes> AesCbcDecrypt(std::span<const std::uint8_t> key,
                                   std::span<const std::uint8_t> iv,
                                   std::span<const std::uint8_t> cipherText) {
  return Transform(false, key, iv, cipherText);
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that OpenSSL appends: 5
  // bytes need 9, and the resize below drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
  if (text.empty()) return Bytes{};
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // The text has at least four characters here, so looking at the last two is within range.
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // EVP_DecodeBlock tolerates surrounding white space, so strictness has to come from this check.
  // It also rejects '=' before the counted padding.
  for (std::size_t i = 0; i < text.size() - padding; ++i)
    if (!IsBase64Char(text[i])) return std::nullopt;
  Bytes out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0 || static_cast<std::size_t>(n) < padding) return std::nullopt;
  // OpenSSL counts padding as decoded zero bytes: "QUI=" reports 3, and removing 1 leaves the two
  // bytes of "AB".
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

Bytes RandomBytes(std::size_t count) {
  Bytes out(count);
  // The result is checked so that a zero-filled buffer is never returned as random.
  if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
    throw std::runtime_error("no random bytes available");
  return out;
}

}  // namespace mq::cipher
