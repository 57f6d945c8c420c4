// The room service's message handling: three in-process players (two in a room, one in the
// lobby) send it arbitrary packets, raw or shaped like calls and stream items with arbitrary
// fields. Nothing may crash, and once everyone has gone no room may be left behind.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "server/RoomService.h"
#include "server/ServerLog.h"

using namespace mq::net::proto;
using mq::net::MessageWriter;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Hello() {
  MessageWriter w;
  w.P().pack_array(5);
  w.P().pack_int(kHello);
  w.P().pack_int(kProtocolVersion);
  w.Str("mirquenta");
  w.Str("1.0.0");
  w.Str("eu");
  return w.Take();
}

std::string CreateRoom() {
  MessageWriter w;
  w.P().pack_array(7);
  w.P().pack_int(kCreateRoom);
  w.Str("fz");
  w.P().pack_int(3);
  w.P().pack_true();
  w.P().pack_true();
  w.P().pack_map(1);
  w.Str("RoomTag");
  w.P().pack_int(1);
  w.P().pack_array(1);
  w.Str("RoomTag");
  return w.Take();
}

std::string Simple(int op, const char* text = nullptr) {
  MessageWriter w;
  w.P().pack_array(text ? 2 : 1);
  w.P().pack_int(op);
  if (text) w.Str(text);
  return w.Take();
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
  MessageWriter w;
  w.P().pack_array(8);
  w.P().pack_int(kRpc);
  w.P().pack_int(PickView(a));
  w.Str(kMethods[c % 6]);
  w.P().pack_int((c >> 3) % 3);
  w.P().pack_int((c >> 5) % 4);
  w.P().pack_int(PickView(b));
  w.P().pack_int(b % 4);
  w.Bin(params);
  return w.Take();
}

std::string Stream(mqfuzz::Input& in) {
  const std::uint8_t n = in.Byte() % 4;
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kStream);
  w.P().pack_array(n);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t a = in.Byte();
    w.P().pack_array(3);
    w.P().pack_int(PickView(a));
    w.P().pack_uint32(in.U16());
    w.Bin(in.Take(in.Byte()));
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
    feed(i, Simple(kJoinLobby));
    feed(i, Simple(kSetNick, i == 0 ? "anna_x" : "ben_y"));
  }
  feed(0, CreateRoom());
  feed(1, Simple(kJoinRoom, "fz"));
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
      case 2: feed(peer, Rpc(in)); break;
      default: feed(peer, Stream(in), kChannelStream); break;
    }
    service.FlushForLocal();
  }
  for (std::uint64_t id : peers) service.DetachLocalPeer(id);
  Check(service.RoomCount() == 0);
  Check(metrics.players.load() == 0);
  return 0;
}
