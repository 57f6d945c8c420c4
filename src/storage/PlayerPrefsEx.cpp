/*
 * Stores text, integers and floats as enciphered entries and reads them back. Numbers become text
 * and go through SetString, which enciphers key and value and saves at once; the typed reads go
 * through the optional GetString and then parse, falling back to the caller's default at whichever
 * step fails. Looking an entry up means enciphering its key again, which works because equal keys
 * give equal cipher text.
 */
#include "storage/PlayerPrefsEx.h"

#include <charconv>
#include <cmath>
#include <set>

#include "platform/core/Log.h"
#include "platform/prefs/PrefsStore.h"
#include "storage/Enc.h"

namespace mirquenta {

namespace {

std::string_view Trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // One leading sign: from_chars takes "-" itself, and "+" only when we drop it; "+-5" is no number.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  text = Trim(text);
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole trimmed text: " +5" gives 5, while "12x", or "3.5" read as an
  // integer, gives nothing. A value outside T's range sets ec and is refused too.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

void PlayerPrefsEx::SetString(std::string_view key, std::string_view value) {
  mq::Prefs::SetString(Enc::EncryptString(key), Enc::EncryptString(value));
  mq::Prefs::Save();
}

std::optional<std::string> PlayerPrefsEx::GetString(std::string_view key) {
  std::string stored = mq::Prefs::GetString(Enc::EncryptString(key));
  // This does not hide a saved empty string: its cipher text holds a padding block, so it is not
  // empty and reads back as "".
  if (stored.empty()) return std::nullopt;
  return Enc::DecryptString(stored);
}

std::string PlayerPrefsEx::GetString(std::string_view key, std::string_view defaultValue) {
  auto value = GetString(key);
  return value ? *value : std::string(defaultValue);
}

void PlayerPrefsEx::SetInt(std::string_view key, std::int32_t value) {
  SetString(key, std::to_string(value));
}

std::int32_t PlayerPrefsEx::GetInt(std::string_view key, std::int32_t defaultValue) {
  auto text = GetString(key);
  if (!text) return defaultValue;
  return ParseNumber<std::int32_t>(*text).value_or(defaultValue);
}

void PlayerPrefsEx::SetFloat(std::string_view key, float value) {
  // Keys whose last write was refused: a caller that keeps writing the same bad value is
  // reported once, not on every frame.
  static std::set<std::string, std::less<>> refused;
  if (!std::isfinite(value)) {
    if (refused.emplace(key).second)
      mq::Log::Warning("Preferences: " + std::string(key) + " not saved: " +
                       (std::isnan(value) ? "not a number" : "infinite") +
                       "; the stored value stays");
    return;
  }
  // A finite write arms the warning again for this key.
  if (auto it = refused.find(key); it != refused.end()) refused.erase(it);
  char buffer[64];
  // to_chars writes no terminating zero, so the length comes from result.ptr: 0.1f gives "0.1",
  // three characters.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  SetString(key, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

float PlayerPrefsEx::GetFloat(std::string_view key, float defaultValue) {
  auto text = GetString(key);
  if (!text) return defaultValue;
  auto value = ParseNumber<float>(*text);
  // from_chars accepts "inf" and "nan" as floats, so parsing alone would let them through to the
  // caller.
  if (!value || !std::isfinite(*value)) return defaultValue;
  return *value;
}

bool PlayerPrefsEx::HasKey(std::string_view key) { return mq::Prefs::HasKey(Enc::EncryptString(key)); }

void PlayerPrefsEx::DeleteKey(std::string_view key) {
  mq::Prefs::DeleteKey(Enc::EncryptString(key));
  mq::Prefs::Save();
}

void PlayerPrefsEx::DeleteAll() {
  mq::Prefs::DeleteAll();
  mq::Prefs::Save();
}

void PlayerPrefsEx::Save() { mq::Prefs::Save(); }

}  // namespace mirquenta
