// The room client's handling of what a (possibly hostile or broken) service sends: after a
// well-formed room join, arbitrary packets, raw or shaped like calls, stream items and player
// events with arbitrary fields, reach handlers that read them the way the game does.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomMessages.h"

using namespace mq::net;
using namespace mq::net::proto;

namespace {

struct Reader : NetworkViewHandler {
  int calls = 0;
  void OnRpc(const std::string& method, const ValueList& args, const RpcInfo& info) override {
    calls++;
    for (const Value& v : args) {
      v.AsInt32();
      v.AsFloat();
      v.AsVector3();
      v.AsQuaternion();
      v.AsPlayer();
      v.AsString();
      v.Describe();
    }
    if (info.sender) info.sender->nickName.size();
    (void)method;
  }
  bool OnStreamWrite(StreamWriter& s) override {
    s.Write(glm::vec3(1.0f));
    return true;
  }
  void OnStreamRead(StreamReader& s, const StreamInfo&) override {
    glm::vec3 p;
    glm::quat q;
    std::int32_t i;
    float f;
    Value v;
    s.Read(p);
    s.Read(q);
    s.Read(i);
    s.Read(f);
    while (s.Remaining() > 0) s.Read(v);
  }
};

void Feed(RoomClient& c, const std::string& m) {
  c.FeedPacketForTesting(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
}

std::string Joined() {
  static const msg::PackedProps tag{{"RoomTag", std::string(1, '\0')}};  // the integer 0, packed
  msg::RoomJoined m;
  m.created = true;
  m.room = msg::RoomRecord{"fz", 3, true, true, msg::PropsField::Of(tag), {"RoomTag"}, 1};
  m.localActor = 1;
  m.players = {msg::PlayerRecord{1, "me_1", {}}, msg::PlayerRecord{2, "you_2", {}}};
  return msg::Encode(m);
}

int PickView(std::uint8_t b) {
  switch (b % 6) {
    case 0: return 1;
    case 1: return 0;
    case 2: return -5;
    default: return (b % 6 - 2) * kViewBlockSize + (b >> 3) % 4;
  }
}

std::string Shaped(mqfuzz::Input& in) {
  const std::uint8_t kind = in.Byte();
  MessageWriter w;
  switch (kind % 6) {
    case 0: {  // a call with arbitrary parameter bytes
      msg::RpcEvent m;
      m.sender = in.Byte() % 4;
      m.view = PickView(in.Byte());
      m.method = kind & 0x80 ? "Instantiate" : "SetState";
      const auto params = in.Take(in.Byte());
      m.params = params;
      m.subject = PickView(in.Byte());
      m.lifecycle = static_cast<ViewLifecycle>(in.Byte() % 4);  // 3 is out of range on purpose
      m.Encode(w);
      break;
    }
    case 1: {  // stream items with arbitrary data and sequences
      const int n = in.Byte() % 4;
      w.P().pack_array(2);
      w.P().pack_int(kStreamEvent);
      w.P().pack_array(n);
      for (int i = 0; i < n; ++i) {
        msg::StreamEventItem item;
        item.sender = in.Byte() % 4;
        item.view = PickView(in.Byte());
        item.sequence = in.U16();
        const auto data = in.Take(in.Byte());
        item.data = data;
        item.Encode(w);
      }
      break;
    }
    case 2: {  // a player arriving or leaving
      const int actor = in.Byte() % 5;
      if (kind & 0x80) msg::PlayerLeft{actor}.Encode(w);
      else msg::PlayerEntered{msg::PlayerRecord{actor, "p_x", {}}}.Encode(w);
      break;
    }
    case 3: {  // master switch or a leave of the room
      w.P().pack_array(2);
      w.P().pack_int(kind & 0x80 ? kRoomLeft : kMasterSwitched);
      w.P().pack_int(in.Byte() % 5);
      break;
    }
    case 4: {  // a chat ticket of any nick, bytes and lifetime
      const auto nick = in.Take(in.Byte() % 80);
      const auto ticket = in.Take(in.Byte());
      msg::ChatTicket{std::string_view(reinterpret_cast<const char*>(nick.data()), nick.size()), ticket,
                      static_cast<int>(in.U16()) - 100}
          .Encode(w);
      break;
    }
    default: {  // a message of any operation with raw fields after it
      const auto raw = in.Take(in.Byte());
      w.P().pack_array(2);
      w.P().pack_int(100 + in.Byte() % 16);
      w.Raw(raw.data(), raw.size());
      break;
    }
  }
  return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RoomClient client;
  client.callbacks.onWarning = [](const std::string&) {};
  Reader scene, mine, theirs;
  client.RegisterView(1, &scene);
  client.RegisterView(kViewBlockSize + 1, &mine);
  client.RegisterView(2 * kViewBlockSize + 1, &theirs);
  Feed(client, Joined());
  if (!client.InRoom()) __builtin_trap();

  mqfuzz::Input in(data, size);
  while (!in.Empty()) {
    const std::uint8_t h = in.Byte();
    if (h & 1) {
      const auto raw = in.Take(in.U16() % 4096);
      client.FeedPacketForTesting(raw.data(), raw.size());
    } else {
      Feed(client, Shaped(in));
    }
    // Whatever the service said, the client's view of the room stays coherent.
    if (client.InRoom()) {
      if (!client.LocalPlayer()) __builtin_trap();
      client.PlayerList();
      client.IsMasterClient();
    }
    // A ticket is only ever handed out for the client's own nick name.
    if (!client.ChatTicket().empty() && client.NickName().empty()) __builtin_trap();
  }
  return 0;
}
