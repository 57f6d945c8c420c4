/*
 * Turns text into Base64 cipher text and back with a key held in one process-wide state. Both
 * directions fetch that state through Ready, which derives the key and initialisation vector on
 * first use, and again whenever the inputs in Const::App differ from the copies kept beside them.
 * Reset empties the state, so the next call that needs the key starts with the derivation.
 */
#include "storage/Enc.h"

#include "common/Const.h"
#include "platform/prefs/Cipher.h"

namespace mirquenta {

namespace {

constexpr int kIterations = 1000;
constexpr int kKeyBits = 256;
constexpr int kBlockBits = 128;

struct CipherState {
  bool ready = false;
  std::string pass;
  std::string salt;
  std::vector<std::uint8_t> key;
  std::vector<std::uint8_t> iv;
};

CipherState& State() {
  static CipherState state;
  return state;
}

// Derives the key when first needed. Should the installation's inputs change afterwards (the
// launch sequence settles them before the store is first used), the key follows them instead of
// enciphering with stale ones.
const CipherState& Ready() {
  CipherState& s = State();
  if (!s.ready || s.pass != Const::App::PASS || s.salt != Const::App::SALT) {
    s.pass = Const::App::PASS;
    s.salt = Const::App::SALT;
    Enc::GenerateKeyFromPassword(kKeyBits, s.key, kBlockBits, s.iv);
    s.ready = true;
  }
  return s;
}

}  // namespace

// The reference points into the shared state: its text changes when the key is derived anew or
// Reset runs, so copy it to keep it.
const std::string& Enc::PASS() { return Ready().pass; }
const std::string& Enc::SALT() { return Ready().salt; }

void Enc::Reset() { State() = CipherState{}; }

void Enc::GenerateKeyFromPassword(int keySize, std::vector<std::uint8_t>& key, int blockSize,
                                  std::vector<std::uint8_t>& iv) {
  const auto keyBytes = static_cast<std::size_t>(keySize / 8);
  const auto ivBytes = static_cast<std::size_t>(blockSize / 8);
  // Key and vector are cut from one stream: 256 and 128 bits give 32 + 16 = 48 bytes.
  auto stream = mq::cipher::Pbkdf2HmacSha1(mq::cipher::AsBytes(Const::App::PASS),
                                           mq::cipher::AsBytes(Const::App::SALT), kIterations,
                                           keyBytes + ivBytes);
  key.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keyBytes));
  iv.assign(stream.begin() + static_cast<std::ptrdiff_t>(keyBytes), stream.end());
}

std::string Enc::EncryptString(std::string_view sourceString) {
  const CipherState& s = Ready();
  auto encrypted = mq::cipher::AesCbcEncrypt(s.key, s.iv, mq::cipher::AsBytes(sourceString));
  // Padding makes even an empty text one full 16-byte block, 24 characters of Base64, so an empty
  // result means that enciphering failed.
  return encrypted ? mq::cipher::Base64Encode(*encrypted) : std::string();
}

std::optional<std::string> Enc::DecryptString(std::string_view sourceString) {
  auto bytes = mq::cipher::Base64Decode(sourceString);
  if (!bytes) return std::nullopt;
  const CipherState& s = Ready();
  auto plain = mq::cipher::AesCbcDecrypt(s.key, s.iv, *bytes);
  if (!plain) return std::nullopt;
  return std::string(plain->begin(), plain->end());
}

}  // namespace mirquenta
