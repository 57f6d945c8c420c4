#pragma once
// Where each region's room service lives. One process may serve every region (the default: all
// of them on the local machine); a directory entry per region moves it to another host or port.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mq::net {

struct ServerAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  bool operator==(const ServerAddress&) const = default;
};

// "host:port" (an IPv4 address or a name); false with an error text otherwise.
bool ParseServerAddress(const std::string& text, ServerAddress& out, std::string& error);
std::string ToString(const ServerAddress& address);

class RegionDirectory {
 public:
  RegionDirectory() = default;
  // Every region at one address.
  explicit RegionDirectory(ServerAddress fallback) : fallback(std::move(fallback)) {}

  void Set(const std::string& region, ServerAddress address) { entries[region] = std::move(address); }
  void SetFallback(ServerAddress address) { fallback = std::move(address); }
  std::optional<ServerAddress> Find(const std::string& region) const;
  const std::map<std::string, ServerAddress>& Entries() const { return entries; }

  // "eu=10.0.0.5:5055,jp=jp.example.org:5055,*=127.0.0.1:5055"; "*" is every other region.
  static bool Parse(const std::string& text, RegionDirectory& out, std::string& error);

  // The region names the service knows, in the order of their codes 0 to 12.
  static const std::vector<std::string>& StandardRegions();

 private:
  std::map<std::string, ServerAddress> entries;
  std::optional<ServerAddress> fallback;
};

}  // namespace mq::net
