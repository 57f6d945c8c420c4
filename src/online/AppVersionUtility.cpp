/*
 * Turns version texts into three numbers and compares them as arrays, so 1.10.0 ranks above 1.9.3.
 * Parse hands each dot-separated piece to Number, and one bad piece leaves the whole answer empty,
 * which a caller must tell apart from false.
 */
#include "online/AppVersionUtility.h"

#include <cctype>
#include <charconv>
#include <string>

#include "common/Const.h"

namespace mirquenta {

namespace {

std::optional<long long> Number(std::string_view piece) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!piece.empty() && space(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && space(piece.back())) piece.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so a leading plus is removed first.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  long long v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  // The number must fill the whole piece: "3b" stops early and a value too big for long long
  // reports an error.
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::array<long long, 3>> AppVersionUtility::Parse(std::string_view text) {
  std::array<long long, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    // "1.2" ends here at i = 1, having no dot before a third piece.
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    const std::optional<long long> n = Number(text.substr(0, dot));
    if (!n) return std::nullopt;
    out[i] = *n;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return out;
}

std::optional<bool> AppVersionUtility::IsLatestVersion(std::string_view latest, std::string_view running) {
  const auto l = Parse(latest);
  const auto r = Parse(running);
  if (!l || !r) return std::nullopt;
  return *r >= *l;  // lexicographic: major, then minor, then patch
}

std::optional<bool> AppVersionUtility::IsLatestVersion(std::string_view latest) {
  return IsLatestVersion(latest, Const::App::Version);
}

}  // namespace mirquenta
