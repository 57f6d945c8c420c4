#pragma once
// Enc: the preferences cipher. AES-256 in CBC mode with PKCS#7 padding, one key and
// initialisation vector per installation, derived with PBKDF2-HMAC-SHA1 (1000 iterations) from
// the installation's password and salt (Const::App::PASS and Const::App::SALT, UTF-8). The first
// 32 bytes of the derived stream are the key, the next 16 the initialisation vector. Plain text is
// UTF-8; cipher text is standard Base64 with "=" padding.
//
// The cipher is deterministic for an installation: the same text always gives the same cipher
// text, which is what lets enciphered keys be looked up.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirquenta {

class Enc {
 public:
  Enc() = delete;

  // The password and salt the current key was derived from (copied from Const::App on first use).
  static const std::string& PASS();
  static const std::string& SALT();

  static std::string EncryptString(std::string_view sourceString);
  // The deciphered text, or nothing when `sourceString` is not Base64, does not decipher with
  // this installation's key (bad padding), or was written with other inputs.
  static std::optional<std::string> DecryptString(std::string_view sourceString);

  // PBKDF2-HMAC-SHA1 of Const::App::PASS / SALT, 1000 iterations: keySize / 8 bytes of key, then
  // blockSize / 8 bytes of initialisation vector (sizes in bits).
  static void GenerateKeyFromPassword(int keySize, std::vector<std::uint8_t>& key, int blockSize,
                                      std::vector<std::uint8_t>& iv);

  // Forgets the derived key; the next use derives it again from Const::App.
  static void Reset();
};

}  // namespace mirquenta
