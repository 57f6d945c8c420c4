// The chat client against the real server process on loopback.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include "ChatTestSupport.h"
#include "platform/net/Enet.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"

using namespace chattest;
using mq::chat::ChatDisconnectCause;
using mq::chat::ChatState;

namespace {

// Gives each test its own server process object, started in SetUp, so metrics, user ids and
// channels do not carry over from one test to the next. StartServer is separate so that a test can
// stop that server and start another with different limits.
class ChatLoopback : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(ChatOnlyOptions()); }
  void StartServer(mq::server::ServerOptions options) {
    // The new process is constructed before the assignment destroys the old one, so a test that
    // restarts stops the old server first.
    server = std::make_unique<mq::server::ServerProcess>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    // Read back after each start, so users created after a restart reach the new server. A fatal
    // assertion here leaves only this helper; a test body that called it would carry on.
    port = server->ChatPort();
    ASSERT_NE(port, 0);
  }
  // A user connected and subscribed to one channel.
  std::unique_ptr<User> Joined(const std::string& id, const std::string& channel, const std::string& version = "0.1.0") {
    // Allocated on the heap so that the raw pointer used in the wait below stays valid while
    // ownership moves to the caller. The checks are EXPECT because fatal assertions need a
    // function returning void, so a user who failed to join is still returned.
    auto u = std::make_unique<User>(port, id);
    u->channelOnConnect = channel;
    EXPECT_TRUE(u->Connect(version));
    User* p = u.get();
    EXPECT_TRUE(PumpUntil({p}, [p] { return !p->subscribed.empty(); })) << id << " never subscribed";
    return u;
  }

  std::unique_ptr<mq::server::ServerProcess> server;
  std::uint16_t port = 0;
};

// A bare ENet peer speaking the chat protocol by hand, to send what the client library never would.
class RawPeer {
 public:
  // ENet has to be initialised before a host is created. The host has no address and a single peer
  // slot, which is enough for one outgoing connection. The connect call only starts the handshake;
  // it completes during later calls to Service().
  explicit RawPeer(std::uint16_t port) {
    mq::net::EnsureEnetInitialized();
    host = enet_host_create(nullptr, 1, mq::net::proto::kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer = enet_host_connect(host, &a, mq::net::proto::kChannelCount, 0);
  }
  // The reset drops the connection without telling the other end, and it must come before the host
  // that owns the peer is destroyed.
  ~RawPeer() {
    if (peer) enet_peer_reset(peer);
    enet_host_destroy(host);
  }
  // Works off the events that are ready and returns without waiting, so callers run it repeatedly
  // inside their wait conditions. Received packets belong to the receiver, so each is counted and
  // then destroyed.
  void Service() {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        packets++;
        enet_packet_destroy(ev.packet);
      }
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        // After this event the peer is no longer a live connection. Clearing the pointer turns
        // later Send calls into no-ops and keeps the destructor from resetting it.
        peer = nullptr;
        gone = true;
      }
    }
  }
  void Send(const std::string& bytes) {
    if (!peer) return;
    // ENet copies the bytes with these flags, so a temporary string may be passed in.
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // A successful send hands the packet to ENet; after a failed one it still belongs to the
    // caller. The flush puts it on the wire now instead of at the next Service().
    if (enet_peer_send(peer, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
  }
  bool connected = false, gone = false;
  int packets = 0;

 private:
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
};

}  // namespace

TEST_F(ChatLoopback, EverySubscriberAndTheSenderGetTheChannelsBatchesStampedInOrder) {
  auto alice = Joined("alice_1111", "room1");
  auto bob = Joined("bob_2222", "room1");
  auto carol = Joined("carol_3333", "room1");
  auto other = Joined("dave_4444", "room2");
  auto newer = Joined("erin_5555", "room1", "0.2.0");  // another app version: another world
  // Names that would meet if version and channel were simply joined with a separator.
  auto trickA = Joined("gina_1", std::string("x\x1fy"), "0.1.0");
  // Joined with \x1f, both pairs would spell 0.1.0, x, y with the same separators: one has the
  // extra separator in its channel, the other in its version.
  auto trickB = Joined("hank_2", "y", std::string("0.1.0\x1fx"));
  // The users who should hear nothing are pumped as well; without service calls their empty lists
  // would prove nothing.
  std::vector<User*> all = {alice.get(), bob.get(), carol.get(), other.get(), newer.get(), trickA.get(), trickB.get()};
  ASSERT_TRUE(trickA->client->PublishMessage(std::string("x\x1fy"), "only for x-y"));

  // Two messages queued between two service calls travel and arrive together.
  ASSERT_TRUE(alice->client->PublishMessage("room1", "hello"));
  ASSERT_TRUE(alice->client->PublishMessage("room1", "second"));
  // Bob publishes only after Carol has both of Alice's messages. Otherwise his could overtake the
  // second one or join its batch, and the expected order and batch size would not be fixed.
  ASSERT_TRUE(PumpUntil(all, [&] { return carol->received.size() >= 2; }));
  ASSERT_TRUE(bob->client->PublishMessage("room1", ""));  // an empty message is a message
  ASSERT_TRUE(PumpUntil(all, [&] {
    return alice->received.size() >= 3 && bob->received.size() >= 3 && carol->received.size() >= 3;
  }));
  // Goes on pumping after the expected messages are in, so that a duplicate or a stray delivery
  // has time to show up in the exact comparisons below.
  PumpFor(all, 100ms);

  const std::vector<Entry> expected = {
      {"room1", "alice_1111", "hello"}, {"room1", "alice_1111", "second"}, {"room1", "bob_2222", ""}};
  for (User* u : {alice.get(), bob.get(), carol.get()}) {
    EXPECT_EQ(u->received, expected) << u->id;
    ASSERT_FALSE(u->batches.empty());
    EXPECT_EQ(u->batches.front(), 2u) << u->id << ": the first two came as one batch";
  }
  EXPECT_TRUE(other->received.empty()) << "another channel hears nothing";
  EXPECT_TRUE(newer->received.empty()) << "another application version hears nothing";
  EXPECT_EQ(trickA->received.size(), 1u);
  EXPECT_TRUE(trickB->received.empty()) << "a version and channel that spell the same joined text stay apart";

  // Every callback came from a service call on this thread.
  for (User* u : all)
    for (auto id : u->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ChatLoopback, NothingHappensBetweenServiceCalls) {
  User u(port, "frank_6666");
  u.channelOnConnect = "room1";
  ASSERT_TRUE(u.Connect());
  EXPECT_EQ(u.client->State(), ChatState::Connecting);
  // Gives the server time to answer. Whatever has arrived by then must wait in the client until
  // Service() is called.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(u.Callbacks(), 0u) << "no callback without a service call";
  EXPECT_FALSE(u.client->CanChat());
  EXPECT_FALSE(u.client->PublishMessage("room1", "too early")) << "publishing needs a connection";
  ASSERT_TRUE(PumpUntil({&u}, [&] { return !u.subscribed.empty(); }));
  EXPECT_EQ(u.connected, 1);
  // Connecting is missing from the reported states because Connect() had already entered it before
  // returning.
  EXPECT_EQ(u.states, (std::vector<ChatState>{ChatState::Authenticating, ChatState::ConnectedToFrontEnd}));
  EXPECT_EQ(u.subscribed, std::vector<std::string>{"room1"});
  EXPECT_TRUE(u.client->CanChat());
}

TEST_F(ChatLoopback, TheServiceStampsTheSenderWhateverTheMessageClaims) {
  auto alice = Joined("alice_1111", "room1");
  RawPeer mallory(port);
  // PumpUntil drives only User objects, so the raw peer is serviced inside the condition. Alice is
  // pumped along with it to keep her connection going.
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] {
    mallory.Service();
    return mallory.connected;
  }));
  using namespace mq::net::proto;
  // Greeting, subscription and publishes go out without waiting for answers. They are reliable
  // packets on one ENet channel, so the server receives them in this order.
  mallory.Send(mq::chat::EncodeHello("mirquenta", "0.1.0", "mallory_9999", TicketFor("mallory_9999")));
  mallory.Send(mq::chat::EncodeSubscribe({"room1"}));
  {
    mq::net::MessageWriter w;  // a publish that names someone else as its sender
    // Four elements: the message type, the channel, the text and a claimed sender. The message is
    // expected to be delivered, but under the id given in the greeting.
    w.P().pack_array(4);
    w.P().pack_int(kChatPublish);
    w.Str("room1");
    w.Str("it was alice");
    w.Str("alice_1111");
    mallory.Send(w.Take());
  }
  // The byte 0xC1 is reserved in MessagePack and starts no valid value.
  mallory.Send(std::string("\xc1\xc1\xc1", 3));                                     // not MessagePack
  mallory.Send(mq::chat::EncodePublish("room1", std::string(600, 'x')));           // over the limit
  mallory.Send(mq::chat::EncodePublish("room1", std::string("\xff\xfe", 2)));      // not UTF-8
  mallory.Send(mq::chat::EncodePublish("room1", "still here"));
  // The last valid message was sent after the three bad ones on an ordered channel, so its arrival
  // shows that those were already dealt with and that the connection survived them.
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] {
    mallory.Service();
    return alice->received.size() >= 2;
  }));
  PumpFor({alice.get()}, 100ms);
  const std::vector<Entry> expected = {{"room1", "mallory_9999", "it was alice"}, {"room1", "mallory_9999", "still here"}};
  EXPECT_EQ(alice->received, expected);
  // One drop for each of the three bad packets; the publish with a claimed sender is delivered, so
  // it need not count.
  EXPECT_GE(server->ChatMetrics().drops.load(), 3u);
}

TEST_F(ChatLoopback, LimitsAreCheckedByTheClientAndEnforcedByTheService) {
  auto alice = Joined("alice_1111", "room1");
  struct Case {
    const char* what;
    std::string channel, message;
  };
  // The sizes sit one byte past the limits, 501 for a message and 65 for a channel. The bytes C3
  // 28 are a two-byte UTF-8 lead followed by something that is no continuation byte.
  const std::vector<Case> refusedLocally = {
      {"message over 500 bytes", "room1", std::string(501, 'm')},
      {"message not UTF-8", "room1", std::string("\xc3\x28", 2)},
      {"empty channel", "", "hi"},
      {"channel over 64 bytes", std::string(65, 'c'), "hi"},
  };
  for (const Case& c : refusedLocally) EXPECT_FALSE(alice->client->PublishMessage(c.channel, c.message)) << c.what;
  EXPECT_TRUE(alice->client->PublishMessage("room1", std::string(500, 'm'))) << "500 bytes fit";
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] { return alice->received.size() == 1; }));

  User empty(port, "");
  EXPECT_FALSE(empty.Connect()) << "an empty user id";
  User longId(port, std::string(129, 'u'));
  EXPECT_FALSE(longId.Connect()) << "a user id over 128 bytes";
  // The id is refused before the attempt begins, so the state has not moved.
  EXPECT_EQ(longId.client->State(), ChatState::Uninitialized);

  // A client built with looser limits meets the service's own.
  mq::chat::ChatClientSettings loose;
  // Only the client's own checks are loosened here, so that oversized input gets past them and
  // reaches the server, whose limits are unchanged.
  loose.limits.maxUserIdBytes = 1000;
  loose.limits.maxMessageBytes = 10000;
  User forced(port, std::string(200, 'u'), loose);
  // Connect() returns true because the 200-byte id passes the loosened local check; the refusal
  // comes from the server and shows up later as a disconnection.
  ASSERT_TRUE(forced.Connect());
  ASSERT_TRUE(PumpUntil({&forced}, [&] { return forced.disconnected == 1; }));
  EXPECT_EQ(forced.lastCause, ChatDisconnectCause::InvalidAuthentication);
  EXPECT_EQ(forced.connected, 0);

  User wordy(port, "wordy_7777", loose);
  wordy.channelOnConnect = "room1";
  ASSERT_TRUE(wordy.Connect());
  ASSERT_TRUE(PumpUntil({&wordy, alice.get()}, [&] { return !wordy.subscribed.empty(); }));
  ASSERT_TRUE(wordy.client->PublishMessage("room1", std::string(501, 'w')));
  // Follows the oversized message on the same connection, so once it arrives the earlier one has
  // been handled. Alice then holds two messages: her own 500-byte one and this.
  ASSERT_TRUE(wordy.client->PublishMessage("room1", "short"));
  ASSERT_TRUE(PumpUntil({&wordy, alice.get()}, [&] { return alice->received.size() == 2; }));
  PumpFor({&wordy, alice.get()}, 100ms);
  EXPECT_EQ(alice->received.back(), (Entry{"room1", "wordy_7777", "short"}));
  EXPECT_EQ(alice->received.size(), 2u) << "the oversized message went nowhere";
}

TEST_F(ChatLoopback, PublishingToAChannelNotSubscribedIsRefused) {
  auto alice = Joined("alice_1111", "room1");
  auto bob = Joined("bob_2222", "room2");
  // The client accepts this although Alice is not in room2: the subscription is checked by the
  // server, and the refusal comes back through the error callback.
  ASSERT_TRUE(alice->client->PublishMessage("room2", "sneaking in"));
  ASSERT_TRUE(PumpUntil({alice.get(), bob.get()}, [&] { return !alice->errors.empty(); }));
  EXPECT_NE(alice->errors.front().find("Not subscribed"), std::string::npos) << alice->errors.front();
  EXPECT_TRUE(bob->received.empty());
}

TEST_F(ChatLoopback, DisconnectIsReportedFromServiceAndTheClientMayBeDroppedThere) {
  auto alice = Joined("alice_1111", "room1");
  auto bob = Joined("bob_2222", "room1");
  // Makes the user destroy its client inside the disconnected callback, so the service call that
  // is running must not touch the client's members after that callback returns.
  alice->dropClientOnDisconnect = true;
  // Only starts the disconnection; the callback waits for the next service calls.
  alice->client->Disconnect();
  EXPECT_EQ(alice->disconnected, 0) << "reported only from a service call";
  ASSERT_TRUE(PumpUntil({alice.get(), bob.get()}, [&] { return alice->disconnected == 1; }));
  EXPECT_EQ(alice->lastCause, ChatDisconnectCause::ClientRequest);
  EXPECT_EQ(alice->client, nullptr) << "dropped inside its own callback without harm";

  // The channel goes on for the others.
  ASSERT_TRUE(bob->client->PublishMessage("room1", "anyone?"));
  ASSERT_TRUE(PumpUntil({bob.get()}, [&] { return bob->received.size() == 1; }));
  EXPECT_TRUE(alice->received.empty());

  // A client can connect again after a disconnection.
  bob->subscribed.clear();
  bob->channelOnConnect = "room1";
  bob->client->Disconnect();
  ASSERT_TRUE(PumpUntil({bob.get()}, [&] { return bob->disconnected == 1; }));
  EXPECT_FALSE(bob->client->PublishMessage("room1", "gone"));
  ASSERT_TRUE(bob->Connect());
  // The list was emptied before reconnecting, so this waits for the new subscription and is not
  // satisfied by the one from the first connection.
  ASSERT_TRUE(PumpUntil({bob.get()}, [&] { return !bob->subscribed.empty(); }));
  // The counter runs across connections: one from Joined and one from the second Connect().
  EXPECT_EQ(bob->connected, 2);
}

TEST_F(ChatLoopback, ServerShutdownAndUnreachableServersEndInTheDisconnectedCallback) {
  auto alice = Joined("alice_1111", "room1");
  // Stop() runs on its own thread because this one has to keep servicing Alice, or she would not
  // see the server's goodbye while it shuts down.
  std::thread stopper([&] { server->Stop(); });
  // Kept in a variable instead of being asserted at once: a failed ASSERT would leave the function
  // with the thread still joinable, and destroying it then ends the whole program.
  const bool told = PumpUntil({alice.get()}, [&] { return alice->disconnected == 1; });
  stopper.join();
  ASSERT_TRUE(told);
  EXPECT_EQ(alice->lastCause, ChatDisconnectCause::ServerShutdown);

  // Nothing listens there any more: the attempt ends after the connect time-out.
  mq::chat::ChatClientSettings quick;
  // Shortens the wait for an attempt that can only run out.
  quick.connectTimeoutMs = 300;
  User late(port, "late_8888", quick);
  // Starting the attempt succeeds even with nobody listening; the failure is known only when the
  // time-out passes.
  ASSERT_TRUE(late.Connect());
  ASSERT_TRUE(PumpUntil({&late}, [&] { return late.disconnected == 1; }));
  EXPECT_EQ(late.lastCause, ChatDisconnectCause::ConnectFailed);
  EXPECT_EQ(late.connected, 0);
  EXPECT_EQ(late.client->State(), ChatState::Disconnected);
}

TEST_F(ChatLoopback, AFlooderIsCutOffAndTheChannelGoesOn) {
  auto alice = Joined("alice_1111", "room1");
  mq::chat::ChatClientSettings roomy;
  // Raises the client's own queue limit so that it takes 200 publishes in one go. The limit that
  // ends the connection is then the server's.
  roomy.maxQueuedRequests = 1000;
  User flooder(port, "flood_0000", roomy);
  flooder.channelOnConnect = "room1";
  ASSERT_TRUE(flooder.Connect());
  ASSERT_TRUE(PumpUntil({&flooder, alice.get()}, [&] { return !flooder.subscribed.empty(); }));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(flooder.client->PublishMessage("room1", "spam " + std::to_string(i)));
  ASSERT_TRUE(PumpUntil({&flooder, alice.get()}, [&] { return flooder.disconnected == 1; }));
  EXPECT_EQ(flooder.lastCause, ChatDisconnectCause::Kicked);

  // Only the burst the service allows got through, in order.
  ASSERT_FALSE(alice->received.empty());
  EXPECT_LE(alice->received.size(), 25u);
  // Comparing entry i with "spam i" shows that Alice received an unbroken run from the start: a
  // gap or a swap among the delivered messages would shift the numbers.
  for (std::size_t i = 0; i < alice->received.size(); ++i)
    EXPECT_EQ(alice->received[i], (Entry{"room1", "flood_0000", "spam " + std::to_string(i)}));
  EXPECT_GE(server->ChatMetrics().kicks.load(), 1u);

  // How many messages got through is only bounded, not fixed, so the next check counts from here.
  const std::size_t before = alice->received.size();
  ASSERT_TRUE(alice->client->PublishMessage("room1", "quiet again"));
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] { return alice->received.size() == before + 1; }));
  EXPECT_EQ(alice->received.back().message, "quiet again");
}

TEST_F(ChatLoopback, NobodySpeaksAsAUserWhoIsConnected) {
  auto alice = Joined("alice_1111", "room1");
  User impostor(port, "alice_1111");
  // Starting the connection succeeds; the clash is found by the server. The same id made in the
  // same way is let in further down, so it is the connected Alice that stands in the way.
  ASSERT_TRUE(impostor.Connect());
  ASSERT_TRUE(PumpUntil({&impostor, alice.get()}, [&] { return impostor.disconnected == 1; }));
  EXPECT_EQ(impostor.lastCause, ChatDisconnectCause::InvalidAuthentication);
  EXPECT_EQ(impostor.connected, 0);

  // The same id under another application version is another user; the original goes on.
  auto elsewhere = Joined("alice_1111", "room1", "0.2.0");
  EXPECT_EQ(elsewhere->connected, 1);
  ASSERT_TRUE(alice->client->PublishMessage("room1", "still me"));
  ASSERT_TRUE(PumpUntil({alice.get(), elsewhere.get()}, [&] { return alice->received.size() == 1; }));

  // Once the owner has left, the id is free again.
  alice->client->Disconnect();
  // Waiting for the disconnection matters: joining again while the server still held the id would
  // be refused like the impostor.
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] { return alice->disconnected == 1; }));
  auto back = Joined("alice_1111", "room1");
  EXPECT_EQ(back->connected, 1);
}

// A user id is taken only with the room service's ticket for exactly that id and application.
TEST_F(ChatLoopback, UserIdsNeedAValidTicketForThemselves) {
  auto alice = Joined("alice", "room1");
  const std::string forAlice = TicketFor("alice");
  std::string tampered = forAlice;
  tampered[20] ^= 1;
  std::string laterExpiry = forAlice;  // the expiry moved on without the key to sign it
  laterExpiry[7] = static_cast<char>(laterExpiry[7] + 1);
  // Each entry pairs the id to claim with the ticket to present. The ticket made with another key
  // has the right application, id and a future expiry, so only the key differs. The last two hold
  // proper tickets for their own ids and are refused for resembling Alice, who is connected.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> refused = {
      {"another user's ticket", {"mallory", forAlice}},
      {"a ticket for another application", {"mallory", TicketFor("mallory", "othergame")}},
      {"an expired ticket", {"mallory", TicketFor("mallory", "mirquenta", -1)}},
      {"a ticket made with another key", {"mallory", mq::server::MintChatTicket("another secret, 32 bytes long!!", "mirquenta",
                                                                              "mallory", mq::server::ChatTicketNow() + 60)}},
      {"a tampered ticket", {"alice2", tampered}},
      {"a ticket with its expiry changed", {"alice2", laterExpiry}},
      {"a cut ticket", {"mallory", forAlice.substr(0, 20)}},
      {"a look-alike with its own ticket (other case)", {"ALICE", TicketFor("ALICE")}},
      {"a look-alike with its own ticket (Cyrillic a)", {"\xD0\xB0lice", TicketFor("\xD0\xB0lice")}},
  };
  // Taken before the loop so that only refusals from these nine attempts count towards the bound
  // below.
  const auto refusalsBefore = server->ChatMetrics().refusals.load();
  for (const auto& [name, attempt] : refused) {
    User u(port, attempt.first);
    u.ticket = attempt.second;
    ASSERT_TRUE(u.Connect()) << name;
    // Alice is serviced through each attempt so that she stays connected; the look-alike cases
    // depend on her being there.
    EXPECT_TRUE(PumpUntil({&u, alice.get()}, [&] { return u.disconnected == 1; })) << name;
    EXPECT_EQ(u.connected, 0) << name;
    EXPECT_EQ(u.lastCause, ChatDisconnectCause::InvalidAuthentication) << name;
  }
  EXPECT_GE(server->ChatMetrics().refusals.load() - refusalsBefore, 7u);

  // A greeting without a ticket (as clients before tickets send it) is refused too.
  RawPeer old(port);
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] {
    old.Service();
    return old.connected;
  }));
  {
    mq::net::MessageWriter w;
    // Five elements: message type, protocol version, application, application version and user id,
    // with no ticket after them.
    w.P().pack_array(5);
    w.P().pack_int(mq::net::proto::kChatHello);
    w.P().pack_int(mq::net::proto::kProtocolVersion);
    w.Str("mirquenta");
    w.Str("0.1.0");
    w.Str("mallory");
    old.Send(w.Take());
  }
  // The raw peer has no disconnect cause to inspect, so being dropped by the server is what counts
  // as refusal.
  EXPECT_TRUE(PumpUntil({alice.get()}, [&] {
    old.Service();
    return old.gone;
  }));

  // The client refuses to go without one.
  User none(port, "bob");
  // Calls the client directly with an empty ticket. The error is already recorded when Connect()
  // returns, without a service call.
  EXPECT_FALSE(none.client->Connect("mirquenta", "0.1.0", mq::chat::AuthenticationValues{"bob", ""}));
  ASSERT_FALSE(none.errors.empty());
  EXPECT_NE(none.errors.back().find("no chat ticket"), std::string::npos);

  // Alice is untouched, and once she is gone a player who really is "ALICE" gets in.
  ASSERT_TRUE(alice->client->PublishMessage("room1", "still alice"));
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] { return alice->received.size() == 1; }));
  EXPECT_EQ(alice->received[0].sender, "alice");
  alice->client->Disconnect();
  // The id ALICE was refused above while alice was connected, so her departure must be complete
  // before it is tried again.
  ASSERT_TRUE(PumpUntil({alice.get()}, [&] { return alice->disconnected == 1; }));
  auto upper = Joined("ALICE", "room1");
  EXPECT_EQ(upper->connected, 1);
}

TEST_F(ChatLoopback, UserIdsWithControlOrDirectionCharactersAreRefused) {
  auto alice = Joined("alice", "room1");
  // The explicit length of 6 keeps the trailing NUL, which a plain literal would lose. Two
  // literals are split because a hex escape takes in as many hex digits as follow, so \xAE would
  // swallow the "ec" of "ecila".
  const std::vector<std::pair<std::string, std::string>> lookAlikes = {
      {"trailing NUL", std::string("alice\0", 6)},
      {"tab", "ali\tce"},
      {"right-to-left override", "\xE2\x80\xAE" "ecila"},
      {"zero-width joiner", "ali\xE2\x80\x8D" "ce"},
      {"C1 control", "alice\xC2\x85"},
  };
  int tried = 0;
  for (const auto& [name, id] : lookAlikes) {
    User u(port, id);
    if (!u.Connect()) continue;  // the client may refuse it itself
    ++tried;
    EXPECT_TRUE(PumpUntil({&u, alice.get()}, [&] { return u.disconnected == 1; })) << name;
    EXPECT_EQ(u.connected, 0) << name;
  }
  // Turns the skip above into a failure: if the client refused one of these ids itself, the
  // server's own check would go untested for it.
  EXPECT_EQ(tried, static_cast<int>(lookAlikes.size()));
  // A plain id that is not taken still gets in.
  auto bob = Joined("bob", "room1");
  EXPECT_EQ(bob->connected, 1);
  ASSERT_TRUE(alice->client->PublishMessage("room1", "still here"));
  EXPECT_TRUE(PumpUntil({alice.get(), bob.get()}, [&] { return bob->received.size() == 1; }));
}

TEST_F(ChatLoopback, ChannelAndSubscriberCapsHold) {
  // The server from SetUp runs with the default options, so it is stopped and replaced by one with
  // small caps.
  server->Stop();
  auto options = ChatOnlyOptions();
  options.chat.chat.maxSubscribersPerChannel = 2;
  options.chat.chat.maxChannelsPerUser = 2;
  StartServer(options);

  auto a = Joined("a_1", "full");
  auto b = Joined("b_2", "full");
  // Built by hand because Joined waits for a successful subscription, which a full channel does
  // not give.
  User c(port, "c_3");
  ASSERT_TRUE(c.Connect());
  ASSERT_TRUE(PumpUntil({&c}, [&] { return c.connected == 1; }));
  ASSERT_TRUE(c.client->Subscribe({"full"}));
  // Answers are counted apart from successes. Each Subscribe call gets one answer, even when
  // nothing was granted, and waiting for it is how a refusal is told from a reply still under way.
  ASSERT_TRUE(PumpUntil({&c, a.get(), b.get()}, [&] { return c.subscribeAnswers == 1; }));
  EXPECT_TRUE(c.subscribed.empty()) << "a full channel takes nobody else";
  ASSERT_TRUE(c.client->PublishMessage("full", "let me in"));
  ASSERT_TRUE(PumpUntil({&c, a.get(), b.get()}, [&] { return !c.errors.empty(); }));
  EXPECT_TRUE(a->received.empty());

  ASSERT_TRUE(c.client->Subscribe({"one", "two"}));
  ASSERT_TRUE(PumpUntil({&c}, [&] { return c.subscribed.size() == 2; }));
  ASSERT_TRUE(c.client->Subscribe({"three"}));
  // The third answer: one for "full", one for "one" and "two" together, one for "three".
  ASSERT_TRUE(PumpUntil({&c}, [&] { return c.subscribeAnswers == 3; }));
  EXPECT_EQ(c.subscribed, (std::vector<std::string>{"one", "two"})) << "no more channels than the cap";

  // Leaving makes room.
  ASSERT_TRUE(b->client->Unsubscribe({"full"}));
  ASSERT_TRUE(c.client->Unsubscribe({"one"}));
  // There is no condition to wait for after an unsubscribe, so both users are pumped for a while
  // to let the requests reach the server before the place is asked for again.
  PumpFor({b.get(), &c}, 100ms);
  ASSERT_TRUE(c.client->Subscribe({"full"}));
  ASSERT_TRUE(PumpUntil({&c, a.get(), b.get()}, [&] { return c.subscribeAnswers == 4; }));
  // Two places had to come free: Bob's in the channel "full", and "one" in this user's own list of
  // two.
  EXPECT_EQ(c.subscribed.back(), "full") << "a place freed in the channel and in the user's list";
  ASSERT_TRUE(a->client->PublishMessage("full", "b left"));
  ASSERT_TRUE(PumpUntil({a.get(), b.get(), &c}, [&] { return a->received.size() == 1 && c.received.size() == 1; }));
  PumpFor({a.get(), b.get(), &c}, 100ms);
  EXPECT_TRUE(b->received.empty()) << "an unsubscribed user hears nothing";
}

TEST_F(ChatLoopback, ABusyChannelArrivesInBoundedPieces) {
  server->Stop();
  auto options = ChatOnlyOptions();
  // Fifty publishes in a row would otherwise run into the flood limit and get the talker
  // disconnected.
  options.chat.chat.publishBurst = 60;
  StartServer(options);
  // A listener that takes at most 20000 bytes in one packet still gets every message of a
  // turn that carries more than that.
  mq::chat::ChatClientSettings small;
  small.maxIncomingPacketBytes = 20000;
  auto listener = std::make_unique<User>(port, "ear_1", small);
  listener->channelOnConnect = "busy";
  ASSERT_TRUE(listener->Connect());
  ASSERT_TRUE(PumpUntil({listener.get()}, [&] { return !listener->subscribed.empty(); }));
  auto talker = Joined("mouth_2", "busy");

  std::vector<Entry> expected;
  for (int i = 0; i < 50; ++i) {
    // Each text is 471 or 472 bytes, under the 500-byte message limit. Together they make 10 x 471
    // + 40 x 472 = 23590 bytes, more than the 20000 the listener takes in one packet.
    std::string text = std::to_string(i) + std::string(470, 'x');
    ASSERT_TRUE(talker->client->PublishMessage("busy", text));
    expected.push_back({"busy", "mouth_2", text});
  }
  ASSERT_TRUE(PumpUntil({listener.get(), talker.get()}, [&] { return listener->received.size() == 50; }));
  // Splitting must not lose, repeat or reorder messages, so the whole list is compared, not just
  // its size.
  EXPECT_EQ(listener->received, expected);
  EXPECT_GE(listener->batches.size(), 3u) << "about 24 KB of messages cannot fit one piece";
}

TEST_F(ChatLoopback, AHostNameIsResolvedOffTheFrameLoop) {
  User u(port, "named_1");
  mq::chat::ChatClientSettings byName;
  byName.address = {"localhost", port};
  // Replaces the client that User built for the numeric address; the settings with the name have
  // to be in place before Connect().
  u.client = std::make_unique<mq::chat::ChatClient>(u, byName);
  u.channelOnConnect = "room1";
  ASSERT_TRUE(u.Connect());
  // Connect() returns while the look-up is still open, so a slow resolver does not hold up the
  // calling thread. Connecting is reported later, from a service call.
  EXPECT_EQ(u.client->State(), ChatState::Resolving);
  ASSERT_TRUE(PumpUntil({&u}, [&] { return !u.subscribed.empty(); }));
  EXPECT_EQ(u.states.front(), ChatState::Connecting);

  // A client dropped while its look-up runs leaves nothing behind.
  User v(port, "named_2");
  v.client = std::make_unique<mq::chat::ChatClient>(v, byName);
  ASSERT_TRUE(v.Connect());
  // Destroys the client straight after the look-up was started, when it may still be running. Its
  // late result must not reach the user, who outlives the client.
  v.client.reset();
  EXPECT_EQ(v.Callbacks(), 0u);
}

TEST_F(ChatLoopback, ThroughALossySlowLinkEveryMessageArrivesInOrder) {
  // Only the far user goes through the proxy; the near one connects to the server directly.
  mq::netproxy::UdpProxy link(port, {.loss = 0.10, .delayMs = 50});
  ASSERT_TRUE(link.Ok()) << link.Error();
  mq::chat::ChatClientSettings patient;
  // Lost handshake packets have to be sent again, so the attempt gets more time than on a clean
  // link.
  patient.connectTimeoutMs = 10000;
  auto far = std::make_unique<User>(link.Port(), "far_1", patient);
  far->channelOnConnect = "room1";
  ASSERT_TRUE(far->Connect());
  auto near = Joined("near_2", "room1");
  ASSERT_TRUE(PumpUntil({far.get(), near.get()}, [&] { return !far->subscribed.empty(); }, 15000ms));

  // From here the far client is serviced at the game's pace: about every half second.
  auto paced = [&](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto nextFar = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() < end) {
      // The near client is serviced on each turn, about every 2 ms, and the far one only when its
      // half second is up.
      near->Service();
      if (std::chrono::steady_clock::now() >= nextFar) {
        far->Service();
        // Advances from the planned time and not from the current one, so a late turn does not
        // stretch the average pace.
        nextFar += 500ms;
      }
      std::this_thread::sleep_for(2ms);
    }
    // Asks once more, so that a condition met during the last turn counts even though the time is
    // up.
    return done();
  };
  std::vector<Entry> expected;
  for (int round = 0; round < 4; ++round) {
    // Three messages are queued between two service calls of the far client, so they leave
    // together; four rounds make 12 messages.
    for (int k = 0; k < 3; ++k) {
      const std::string text = "r" + std::to_string(round) + "m" + std::to_string(k);
      ASSERT_TRUE(far->client->PublishMessage("room1", text));
      expected.push_back({"room1", "far_1", text});
    }
    // The condition is false throughout, so this runs for the full 500 ms. The far client is due
    // at once on each call, which sends the round just queued before the next is added.
    paced([] { return false; }, 500ms);
  }
  ASSERT_TRUE(paced([&] { return far->received.size() == expected.size() && near->received.size() == expected.size(); },
                    15000ms));
  EXPECT_EQ(far->received, expected);
  EXPECT_EQ(near->received, expected);
  // Without this the test could pass on a link that happened to lose nothing.
  EXPECT_GT(link.Dropped(), 0u) << "the link did lose datagrams";
}

// Heartbeats both ways keep an idle connection alive on a bad link; silence ends it on both
// sides well before ENet's own last-resort limits (10 to 20 s) would.
TEST_F(ChatLoopback, AnIdleUserOnALossyLinkStaysConnected) {
  mq::netproxy::UdpProxy link(port, {.loss = 0.10, .delayMs = 50}, 23);
  ASSERT_TRUE(link.Ok()) << link.Error();
  mq::chat::ChatClientSettings patient;
  // Leaves room for handshake packets to be lost and sent again; the test is about the idle time
  // afterwards.
  patient.connectTimeoutMs = 10000;
  User far(link.Port(), "far_1", patient);
  far.channelOnConnect = "room1";
  ASSERT_TRUE(far.Connect());
  ASSERT_TRUE(PumpUntil({&far}, [&] { return !far.subscribed.empty(); }, 10000ms));

  // Nothing to say for twice the silence limit and more.
  PumpFor({&far}, 12000ms);
  EXPECT_EQ(far.disconnected, 0) << "dropped: " << ToString(far.lastCause);
  EXPECT_EQ(far.client->State(), ChatState::ConnectedToFrontEnd);
  // Checked on the server as well, because one end can give up while the other still believes in
  // the connection.
  EXPECT_EQ(server->ChatMetrics().timeouts.load(), 0u) << "the service let the idle user go";
  EXPECT_GT(link.Dropped(), 0u) << "the link did lose datagrams";

  // Both ends still know each other: a message makes the round trip.
  ASSERT_TRUE(far.client->PublishMessage("room1", "still here"));
  ASSERT_TRUE(PumpUntil({&far}, [&] { return far.received.size() == 1; }, 5000ms));
  EXPECT_EQ(far.received[0], (Entry{"room1", "far_1", "still here"}));
}

TEST_F(ChatLoopback, ACutLinkEndsInATimeOutOnBothSidesAndFreesTheUsersSlot) {
  mq::netproxy::UdpProxy link(port, {});
  ASSERT_TRUE(link.Ok()) << link.Error();
  User far(link.Port(), "far_1");
  far.channelOnConnect = "room1";
  ASSERT_TRUE(far.Connect());
  auto near = Joined("near_2", "room1");
  ASSERT_TRUE(PumpUntil({&far, near.get()}, [&] { return !far.subscribed.empty(); }));
  // Held as a reference so that each later load() reads the current value, not one copied before
  // the cut.
  const auto& metrics = server->ChatMetrics();
  // Fixes the starting point: two users now, so a count of 1 later means that exactly one was let
  // go.
  ASSERT_EQ(metrics.players.load(), 2);

  // Neither end gets a goodbye through a cut link, so each has to notice the silence by itself.
  link.Cut();
  // The silence limit and a margin for the service turn and the client's service calls; ENet's
  // own limits could not fire before 10 s.
  const auto limit = std::chrono::milliseconds(mq::net::kSilenceTimeoutMs + 2000);
  // Near is serviced during both waits. Left alone it would fall silent too, and the counts below
  // would include it.
  ASSERT_TRUE(PumpUntil({&far, near.get()}, [&] { return far.disconnected == 1; }, limit));
  EXPECT_EQ(far.lastCause, ChatDisconnectCause::Timeout);
  EXPECT_EQ(far.client->State(), ChatState::Disconnected);
  ASSERT_TRUE(PumpUntil({near.get()}, [&] { return metrics.players.load() == 1; }, limit))
      << "the service still holds the silent user";
  EXPECT_EQ(metrics.timeouts.load(), 1u);
  EXPECT_EQ(near->disconnected, 0) << "the user next to it goes on";

  // The id is free again, and the channel holds the newcomer and the one who stayed.
  User back(port, "far_1");
  back.channelOnConnect = "room1";
  // Connects to the server's own port, not through the cut link.
  ASSERT_TRUE(back.Connect());
  ASSERT_TRUE(PumpUntil({&back, near.get()}, [&] { return !back.subscribed.empty(); }));
  EXPECT_EQ(back.connected, 1);
  ASSERT_TRUE(near->client->PublishMessage("room1", "welcome back"));
  ASSERT_TRUE(PumpUntil({&back, near.get()}, [&] { return back.received.size() == 1 && near->received.size() == 1; }));
  // The first user object shares its id with the newcomer, but its connection is gone, so the
  // message reaches only the new one.
  EXPECT_TRUE(far.received.empty());
}
