/*
 * Parses the text form of the region directory and answers which address serves a region. Parse()
 * splits the text at commas and each entry at its first equals sign, lets ParseServerAddress()
 * read the rest, and stores the result by name or as the fallback Find() uses for names without an
 * entry. Both parsers write their output only once everything has been accepted.
 */
#include "platform/net/RegionDirectory.h"

#include <charconv>

namespace mq::net {

bool ParseServerAddress(const std::string& text, ServerAddress& out, std::string& error) {
  // The last colon splits, so earlier ones stay in the host.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    error = "address '" + text + "' is not host:port";
    return false;
  }
  unsigned port = 0;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(begin, end, port);
  // p must reach the end, so 80x fails, as do 0 and 70000.
  if (ec != std::errc() || p != end || port == 0 || port > 65535) {
    error = "address '" + text + "' has no valid port";
    return false;
  }
  out.host = text.substr(0, colon);
  out.port = static_cast<std::uint16_t>(port);
  return true;
}

std::string ToString(const ServerAddress& address) { return address.host + ":" + std::to_string(address.port); }

std::optional<ServerAddress> RegionDirectory::Find(const std::string& region) const {
  auto it = entries.find(region);
  if (it != entries.end()) return it->second;
  return fallback;
}

bool RegionDirectory::Parse(const std::string& text, RegionDirectory& out, std::string& error) {
  RegionDirectory result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    // Empty entries are skipped; one at the end of the text, as after a trailing comma, ends the
    // loop.
    if (item.empty()) {
      if (comma == text.size()) break;
      continue;
    }
    const auto eq = item.find('=');
    if (eq == std::string::npos || eq == 0) {
      error = "directory entry '" + item + "' is not region=host:port";
      return false;
    }
    ServerAddress address;
    if (!ParseServerAddress(item.substr(eq + 1), address, error)) return false;
    const std::string region = item.substr(0, eq);
    if (region == "*") result.SetFallback(address);
    else result.Set(region, address);
  }
  out = std::move(result);
  return true;
}

const std::vector<std::string>& RegionDirectory::StandardRegions() {
  // Position is the code: jp is 3, none is 4, rue is 12, so the order must stay.
  static const std::vector<std::string> regions = {"eu", "us",  "asia", "jp", "none", "au", "usw",
                                                   "sa", "cae", "kr",   "in", "ru",   "rue"};
  return regions;
}

}  // namespace mq::net
