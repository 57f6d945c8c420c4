// The tuning record travelling with a remote call through the real room service: the service
// relays ext value 71 untouched, the receiver decodes it into the same record, and a payload the
// codec refuses reaches no handler.
#include <gtest/gtest.h>

#include <chrono>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "platform/net/RoomClient.h"
#include "server/ServerProcess.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

using namespace std::chrono_literals;
using namespace mirquenta;
using mq::net::RoomClient;
using mq::net::Value;

namespace {

// Stands in for a scene object and keeps what reaches it: the name of every call, and the tuning
// record when the call carries one in the expected place.
struct SceneView : mq::net::NetworkViewHandler {
  std::vector<GVehicleSetting> records;
  std::vector<std::string> methods;
  void OnRpc(const std::string& method, const mq::net::ValueList& args, const mq::net::RpcInfo&) override {
    // Stored before the arguments are looked at, so a refused call that got through would show up
    // here even without a usable record.
    methods.push_back(method);
    // Six arguments with the record at index 3 is the shape sent by the test's call helper. Change
    // both together, or records stays empty and the wait for it times out.
    if (args.size() == 6)
      if (const GVehicleSetting* s = args[3].As<GVehicleSetting>()) records.push_back(*s);
  }
};

// Services the given clients in turn until done holds, for at most five seconds. The millisecond
// sleep avoids a busy loop, and the steady clock keeps the limit unaffected by changes to the
// system time.
bool Pump(const std::vector<RoomClient*>& clients, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    for (auto* c : clients) c->Service();
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // Asks once more, in case the condition became true during the last pass.
  return done();
}

mq::net::RoomClientSettings Settings(std::uint16_t port) {
  mq::net::RoomClientSettings s;
  s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", port});
  return s;
}

}  // namespace

TEST(RecordOverRoom, ArrivesWholeAndPoisonedPayloadsAreRefusedByTheReceiver) {
  // Has to come before any record is sent: neither client is given a registry of its own, so both
  // rely on the default one knowing type 71.
  ASSERT_TRUE(GVehicleSettingSerializer::Register());
  mq::server::ServerOptions o;
  o.runChat = o.runHttp = false;
  // Port 0 lets the operating system choose a free port, which is read back through RoomPort after
  // Start, so parallel runs do not collide.
  o.room.port = 0;
  o.shutdownGraceMs = 100;
  mq::server::ServerProcess server(o);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;

  RoomClient owner(Settings(server.RoomPort())), other(Settings(server.RoomPort()));
  // Declared after the clients and therefore destroyed before them, which is why both views are
  // unregistered at the end of the test.
  SceneView ownerView, otherView;
  owner.RegisterView(1, &ownerView);
  other.RegisterView(1, &otherView);
  std::vector<std::string> warnings;
  other.callbacks.onWarning = [&](const std::string& w) { warnings.push_back(w); };
  bool ownerIn = false, otherIn = false;
  // Each step starts from the callback of the one before: connected, then lobby, then room. Pump
  // drives the chain until the last callback sets its flag.
  owner.callbacks.onConnected = [&] { owner.JoinLobby(); };
  owner.callbacks.onJoinedLobby = [&] {
    mq::net::RoomOptions options;
    options.maxPlayers = 3;
    owner.CreateRoom("garage", options);
  };
  owner.callbacks.onJoinedRoom = [&] { ownerIn = true; };
  other.callbacks.onConnected = [&] { other.JoinLobby(); };
  other.callbacks.onJoinedLobby = [&] { other.JoinRoom("garage"); };
  other.callbacks.onJoinedRoom = [&] { otherIn = true; };
  owner.SetNickName("owner_1");
  other.SetNickName("other_2");
  ASSERT_TRUE(owner.ConnectToRegion("eu", "1.0.0"));
  // The owner must be inside the room before the other client connects, because that client joins
  // "garage" by name and needs it to exist.
  ASSERT_TRUE(Pump({&owner}, [&] { return ownerIn; }));
  ASSERT_TRUE(other.ConnectToRegion("eu", "1.0.0"));
  ASSERT_TRUE(Pump({&owner, &other}, [&] { return otherIn; }));

  GVehicleSetting sent = *GVehicleSettingPreset::Get(GVehicleName::evoX);
  sent.CurrentTrack = Track::Macau;
  sent.BodyColor = {0.2f, 0.4f, 0.6f, 1.0f};
  auto poisoned = GVehicleSettingSerializer::Serialize(sent);
  const std::uint32_t nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
  // Writes the NaN most significant byte first over bytes 100 to 103: k = 0 shifts by 24 and k = 3
  // by 0. That word is SuspensionSpringRateFront.
  for (int k = 0; k < 4; ++k) poisoned[100 + k] = static_cast<std::uint8_t>(nan >> (24 - 8 * k));
  auto shortPayload = GVehicleSettingSerializer::Serialize(sent);
  // Keeps all 75 value words and drops the 200-byte tail, so the length alone is the reason for
  // refusal.
  shortPayload.resize(300);

  // Sends one buffered call with a fresh view id. A failed ASSERT in here leaves the lambda and
  // not the test, which then goes on to the waits below.
  auto call = [&](Value record) {
    const int id = owner.AllocateViewId();
    ASSERT_NE(id, 0);
    ASSERT_TRUE(owner.Rpc(1, "Instantiate", mq::net::RpcTarget::All,
                          {8, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), record, id, mq::net::PlayerRef{owner.LocalPlayer()->actorNumber}},
                          mq::net::RpcOptions{mq::net::RpcBuffer::Buffered, id, mq::net::ViewLifecycle::Create}));
  };
  // RawExt carries ready-made bytes, so the bad payloads leave the sender without being built from
  // a record. Both go out ahead of the good one, so they are already on their way when its arrival
  // is awaited.
  call(Value(mq::net::RawExt{71, poisoned}));
  call(Value(mq::net::RawExt{71, shortPayload}));
  call(Value::Custom(GVehicleSettingSerializer::TypeCode, sent));
  ASSERT_TRUE(Pump({&owner, &other}, [&] { return otherView.records.size() == 1 && ownerView.records.size() == 1; }));
  const auto settle = std::chrono::steady_clock::now() + 200ms;  // nothing else may arrive
  Pump({&owner, &other}, [&] { return std::chrono::steady_clock::now() > settle; });

  EXPECT_EQ(otherView.methods, std::vector<std::string>{"Instantiate"}) << "refused calls reach no handler";
  GVehicleSetting expected = sent;  // what does not travel comes back at its constructor value
  expected.SettingName.clear();
  expected.DefaultWheelColliderPosXFront = expected.DefaultWheelColliderPosXRear = 0;
  expected.MinBodyHeight = expected.MaxBodyHeight = 0;
  expected.WheelColliderPosYOffsetFront = expected.WheelColliderPosYOffsetRear = 0;
  EXPECT_EQ(otherView.records.front(), expected);
  EXPECT_EQ(ownerView.records.front(), expected) << "the sender's own call comes back the same";
  // One count for each bad payload. The warnings are expected in sending order, the NaN first and
  // the short payload second.
  EXPECT_EQ(other.GetStats().undecodable, 2u);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("SuspensionSpringRateFront"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("500 bytes"), std::string::npos) << warnings[1];
  owner.UnregisterView(1, &ownerView);
  other.UnregisterView(1, &otherView);
}
