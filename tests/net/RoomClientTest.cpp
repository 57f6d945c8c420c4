// The room client on its own, fed what a service would send: stream sequencing, custom types
// carried as ext values, and events that must not corrupt its view of the room.
#include <gtest/gtest.h>

#include "TestPlayer.h"
#include "platform/net/Message.h"

using namespace mqtest;
using namespace mq::net::proto;
using mq::net::Bytes;
using mq::net::MessageWriter;

namespace {

struct Gearbox {
  std::int32_t gears = 0;
  float finalDrive = 0;
};

// Four bytes of gears and a float, as a registered codec would write them.
bool RegisterGearbox(mq::net::TypeRegistry& types) {
  return types.Register<Gearbox>(
      42, "gearbox",
      [](const Gearbox& g) {
        Bytes out;
        mq::net::PutU32BE(out, static_cast<std::uint32_t>(g.gears));
        mq::net::PutF32BE(out, g.finalDrive);
        return out;
      },
      [](std::span<const std::uint8_t> b) {
        if (b.size() != 8) throw std::runtime_error("a gearbox holds 8 bytes, not " + std::to_string(b.size()));
        return Gearbox{static_cast<std::int32_t>(mq::net::GetU32BE(b.data())), mq::net::GetF32BE(b.data() + 4)};
      });
}

std::string Joined(int localActor) {
  MessageWriter w;
  w.P().pack_array(5);
  w.P().pack_int(kRoomJoined);
  w.P().pack_false();
  w.P().pack_array(7);
  w.Str("r");
  w.P().pack_int(3);
  w.P().pack_true();
  w.P().pack_true();
  w.P().pack_map(0);
  w.P().pack_array(0);
  w.P().pack_int(1);  // the master
  w.P().pack_int(localActor);
  w.P().pack_array(2);
  for (int actor : {1, localActor}) {
    w.P().pack_array(3);
    w.P().pack_int(actor);
    w.Str(actor == localActor ? "me" : "host");
    w.P().pack_map(0);
  }
  return w.Take();
}

std::string StreamEvent(int sender, int view, std::uint32_t seq, float x) {
  const Bytes data = mq::net::EncodeList({glm::vec3(x, 0.0f, 0.0f), glm::quat(1, 0, 0, 0)}, mq::net::TypeRegistry::Default());
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kStreamEvent);
  w.P().pack_array(1);
  w.P().pack_array(4);
  w.P().pack_int(sender);
  w.P().pack_int(view);
  w.P().pack_uint32(seq);
  w.Bin(data);
  return w.Take();
}

std::string Simple(int op, int arg) {
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(op);
  w.P().pack_int(arg);
  return w.Take();
}

void Feed(mq::net::RoomClient& c, const std::string& m) {
  c.FeedPacketForTesting(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
}

struct Follower : mq::net::NetworkViewHandler {
  std::vector<float> xs;
  void OnStreamRead(mq::net::StreamReader& s, const mq::net::StreamInfo&) override {
    glm::vec3 p;
    if (s.Read(p)) xs.push_back(p.x);
  }
};

TEST(RoomClient, StaleAndOutOfOrderStreamsAreDroppedPerIdentity) {
  mq::net::RoomClient client;
  Feed(client, Joined(2));
  ASSERT_TRUE(client.InRoom());
  Follower car, other;
  client.RegisterView(1001, &car);
  client.RegisterView(1002, &other);
  Feed(client, StreamEvent(1, 1001, 5, 5.0f));
  Feed(client, StreamEvent(1, 1001, 3, 3.0f));   // older: dropped
  Feed(client, StreamEvent(1, 1001, 5, 55.0f));  // repeated: dropped
  Feed(client, StreamEvent(1, 1002, 1, 1.0f));   // another identity has its own sequence
  Feed(client, StreamEvent(1, 1001, 0xFFFFFFF0u + 0, 9.0f));  // far behind after wrap-around: dropped
  Feed(client, StreamEvent(1, 1001, 6, 6.0f));
  EXPECT_EQ(car.xs, (std::vector<float>{5.0f, 6.0f}));
  EXPECT_EQ(other.xs, (std::vector<float>{1.0f}));
  EXPECT_EQ(client.GetStats().staleStreamsDropped, 3u);
}

TEST(RoomClient, EventsAboutItselfOrStrangersLeaveTheRoomViewIntact) {
  mq::net::RoomClient client;
  Feed(client, Joined(2));
  ASSERT_TRUE(client.InRoom());
  Feed(client, Simple(kPlayerLeft, 2));      // the local player "leaving" while still in the room
  Feed(client, Simple(kMasterSwitched, 9));  // a master nobody knows
  ASSERT_NE(client.LocalPlayer(), nullptr);
  EXPECT_EQ(client.LocalPlayer()->nickName, "me");
  EXPECT_EQ(client.MasterClient()->actorNumber, 1);
  Feed(client, Simple(kMasterSwitched, 2));
  EXPECT_TRUE(client.IsMasterClient());
  EXPECT_EQ(client.PlayerList().size(), 2u);
}

class CustomTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started) << server.error;
    ASSERT_TRUE(RegisterGearbox(mq::net::TypeRegistry::Default()));
  }
  void TearDown() override { mq::net::TypeRegistry::Default().Unregister(42); }
  ServerThread server;
};

// Reserved codes and codes beyond MessagePack's type byte are refused at registration.
TEST_F(CustomTypes, ReservedCodesCannotBeRegistered) {
  mq::net::TypeRegistry types;
  for (std::uint8_t code : {std::uint8_t('V'), std::uint8_t('Q'), std::uint8_t('P'), std::uint8_t(128), std::uint8_t(200)}) {
    mq::net::CustomType t;
    t.code = code;
    t.name = "x";
    t.serialize = [](const std::any&, Bytes&, std::string&) { return true; };
    t.deserialize = [](std::span<const std::uint8_t>, std::any&, std::string&) { return true; };
    EXPECT_FALSE(types.Register(t)) << int(code);
  }
  EXPECT_TRUE(RegisterGearbox(types));
}

TEST_F(CustomTypes, ARegisteredTypeTravelsAsAnExtValueAndABadPayloadIsRefusedNotDelivered) {
  TestPlayer a(server.Port(), "anna"), b(server.Port(), "ben");
  std::vector<TestPlayer*> all{&a, &b};
  a.Connect();
  b.Connect();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InLobby() && b.client.InLobby(); }));
  a.client.CreateRoom("types", mq::net::RoomOptions{3, true, true, {}, {}});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); }));
  b.client.JoinRoom("types");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.InRoom(); }));

  struct Catcher : mq::net::NetworkViewHandler {
    std::vector<Gearbox> got;
    void OnRpc(const std::string&, const mq::net::ValueList& args, const mq::net::RpcInfo&) override {
      if (args.size() == 1)
        if (const Gearbox* g = args[0].As<Gearbox>()) got.push_back(*g);
    }
  } catcher;
  b.client.RegisterView(7, &catcher);
  a.client.Rpc(7, "Tune", RpcTarget::Others, {mq::net::Value::Custom(42, Gearbox{6, 3.9f})});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return catcher.got.size() == 1; }));
  EXPECT_EQ(catcher.got[0].gears, 6);
  EXPECT_FLOAT_EQ(catcher.got[0].finalDrive, 3.9f);

  // A payload of the wrong length for code 42 (as a peer with another codec would send it):
  // refused with a warning, the call is not delivered, the room goes on.
  a.client.Rpc(7, "Tune", RpcTarget::Others, {mq::net::Value(mq::net::RawExt{42, Bytes{1, 2, 3}})});
  a.client.Rpc(kSceneView, "Ping", RpcTarget::Others, {});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.pings == 1; }));
  EXPECT_EQ(catcher.got.size(), 1u);
  ASSERT_EQ(b.warnings.size(), 1u);
  EXPECT_NE(b.warnings[0].find("gearbox"), std::string::npos) << b.warnings[0];
  EXPECT_EQ(b.client.GetStats().undecodable, 1u);

  // A custom value of a code nobody registered cannot be sent at all.
  EXPECT_FALSE(a.client.Rpc(7, "Tune", RpcTarget::Others, {mq::net::Value::Custom(43, Gearbox{})}));
}

}  // namespace

TEST(WireValues, FloatsStayFloatsWhateverTheirValue) {
  // Whole-number floats are where a packer likes to switch to integers.
  const mq::net::ValueList sent{2.0f, -3.0f, 0.0f, 9.2233720e18f, 2.0, -1e300, 1.5f};
  const Bytes data = mq::net::EncodeList(sent, mq::net::TypeRegistry::Default());
  mq::net::ValueList got;
  std::string error;
  ASSERT_TRUE(mq::net::DecodeList(data, got, &mq::net::TypeRegistry::Default(), error)) << error;
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].Raw().index(), sent[i].Raw().index()) << "value " << i << ": " << got[i].Describe();
    EXPECT_TRUE(got[i] == sent[i]) << "value " << i << ": " << got[i].Describe();
  }
}
