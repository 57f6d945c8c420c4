// The room service's message handling: three in-process players (two in a room, one in the
// lobby) send it arbitrary packets, raw or shaped like calls and stream items with arbitrary
// fields. Nothing may crash, and once everyone has gone no room may be left behind.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"
#include "server/RoomService.h"
#include "server/ServerLog.h"

using namespace mq::net::proto;
using mq::net::MessageWriter;
namespace msg = mq::net::msg;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Hello() { return msg::Encode(msg::Hello{kProtocolVersion, "mirquenta", "1.0.0", "eu"}); }

std::string CreateRoom() {
  static const msg::PackedProps tag{{"RoomTag", std::string(1, '\1')}};  // the integer 1, packed
  return msg::Encode(msg::CreateRoom{"fz", msg::RoomSpec{3, true, true, msg::PropsField::Of(tag), {"RoomTag"}}});
}

// An identity number near the ones that matter: the scene's, the players' blocks, edges.
int PickView(std::uint8_t b) {
  switch (b % 8) {
    case 0: return 1;
    case 1: return 0;
    case 2: return -1;
    case 3: return kViewBlockSize;
    case 4: return 0x7fffffff;
    default: return (b % 8 - 4) * kViewBlockSize + (b >> 3);
  }
}

std::string Rpc(mqfuzz::Input& in) {
  static const char* kMethods[] = {"Instantiate", "InstantiateOnJoinRoom", "Destroy", "SetState", "SetIsAppPause", ""};
  const std::uint8_t a = in.Byte(), b = in.Byte(), c = in.Byte();
  const auto params = in.Take(in.Byte());
  // Targets, buffers and lifecycles one past the last valid value on purpose.
  return msg::Encode(msg::Rpc{PickView(a), kMethods[c % 6], static_cast<RpcTarget>((c >> 3) % 3),
                              static_cast<RpcBuffer>((c >> 5) % 4), PickView(b), static_cast<ViewLifecycle>(b % 4),
                              params});
}

std::string Stream(mqfuzz::Input& in) {
  const std::uint8_t n = in.Byte() % 4;
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kStream);
  w.P().pack_array(n);
  for (int i = 0; i < n; ++i) {
    msg::StreamItem item;
    item.view = PickView(in.Byte());
    item.sequence = in.U16();
    const auto data = in.Take(in.Byte());
    item.data = data;
    item.Encode(w);
  }
  return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    mq::server::SetLogLevel(mq::server::LogLevel::Error);
    return true;
  }();
  (void)quiet;
  mq::server::ServiceMetrics metrics;
  mq::server::RoomServiceConfig config;
  config.service.strikesToKick = 32;
  config.rooms.maxLogEntries = 16;
  config.rooms.maxLogBytes = 2048;
  mq::server::RoomService service(config, metrics);

  std::uint64_t peers[3];
  auto feed = [&](int i, const std::string& m, std::uint8_t channel = kChannelReliable) {
    service.FeedLocalPeer(peers[i], reinterpret_cast<const std::uint8_t*>(m.data()), m.size(), channel);
    service.FlushForLocal();
  };
  for (int i = 0; i < 3; ++i) {
    peers[i] = service.AttachLocalPeer();
    feed(i, Hello());
    feed(i, msg::Encode(msg::JoinLobby{}));
    feed(i, msg::Encode(msg::SetNick{i == 0 ? "anna_x" : "ben_y"}));
  }
  feed(0, CreateRoom());
  feed(1, msg::Encode(msg::JoinRoom{"fz"}));
  Check(service.RoomCount() == 1);

  mqfuzz::Input in(data, size);
  while (!in.Empty()) {
    const std::uint8_t h = in.Byte();
    const int peer = h % 3;
    switch ((h / 3) % 4) {
      case 0: {
        const auto raw = in.Take(in.U16() % 4096);
        service.FeedLocalPeer(peers[peer], raw.data(), raw.size(), kChannelReliable);
        break;
      }
      case 1: {
        const auto raw = in.Take(in.Byte());
        service.FeedLocalPeer(peers[peer], raw.data(), raw.size(), kChannelStream);
        break;
      }
      case 2:
        if (h >= 0xF0) {  // a nick name of any bytes, and a request for its chat ticket
          const auto nick = in.Take(in.Byte() % 80);
          feed(peer, msg::Encode(msg::SetNick{std::string_view(reinterpret_cast<const char*>(nick.data()), nick.size())}));
          feed(peer, msg::Encode(msg::ChatTicketRequest{}));
        } else {
          feed(peer, Rpc(in));
        }
        break;
      default: feed(peer, Stream(in), kChannelStream); break;
    }
    service.FlushForLocal();
  }
  for (std::uint64_t id : peers) service.DetachLocalPeer(id);
  Check(service.RoomCount() == 0);
  Check(metrics.players.load() == 0);
  return 0;
}
