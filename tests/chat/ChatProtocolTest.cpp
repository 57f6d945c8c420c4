// Decoding what the chat service sends: every event of a packet in order, and nothing at all
// from a packet that is malformed anywhere.
#include <gtest/gtest.h>

#include <functional>

#include "platform/chat/ChatProtocol.h"
#include "platform/chat/ChatRequests.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"

using namespace mq::chat;
using namespace mq::net::proto;
using mq::net::MessageWriter;

namespace {

// The length comes from the iterators, so a zero byte inside a packed string is carried over like
// any other.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Packs one event as [kChatMessages, channel, [senders], [messages]]. The two inner arrays take
// their counts from their own lists, so a caller can build a batch whose lists disagree in length,
// as the malformed cases below do.
std::string Batch(const std::string& channel, const std::vector<std::string>& senders,
                  const std::vector<std::string>& messages) {
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kChatMessages);
  w.Str(channel);
  w.P().pack_array(static_cast<std::uint32_t>(senders.size()));
  for (const auto& s : senders) w.Str(s);
  w.P().pack_array(static_cast<std::uint32_t>(messages.size()));
  for (const auto& m : messages) w.Str(m);
  return w.Take();
}

}  // namespace

// Five events are packed back to back by one writer and a batch is appended as the sixth. No outer
// array or count surrounds them, so the decoder has to find where each event ends from the
// MessagePack structure alone.
TEST(ChatProtocol, APacketOfSeveralEventsDecodesInOrder) {
  MessageWriter w;
  w.P().pack_array(1);
  w.P().pack_int(kChatWelcome);
  w.P().pack_array(3);
  w.P().pack_int(kChatSubscribed);
  w.P().pack_array(2);
  w.Str("a");
  w.Str("b");
  // Results pair with the channels by position: "a" gets true and "b" gets false.
  w.P().pack_array(2);
  w.P().pack_true();
  w.P().pack_false();
  w.P().pack_array(4);
  w.P().pack_int(kChatError);
  // An error names the request operation it answers before its own code, which is how events[2]
  // comes to hold both requestOp and code.
  w.P().pack_int(kChatPublish);
  w.P().pack_int(kErrNotSubscribed);
  w.Str("Not subscribed to that channel.");
  w.P().pack_array(3);
  w.P().pack_int(kChatBye);
  w.P().pack_uint32(kReasonServerShutdown);
  w.Str("bye");
  w.P().pack_array(1);
  // An operation the decoder doesn't know must not fail the packet. It becomes an Unknown event at
  // index 4, and the batch behind it is still read as index 5.
  w.P().pack_int(299);  // an operation of a newer service
  const std::string packet = w.Take() + Batch("room", {"a_1", "b_2"}, {"hi", "ho"});

  std::vector<ChatEvent> events;
  std::string error;
  // These two checks are ASSERT because the lines below index events directly and would read past
  // the end of a shorter vector.
  ASSERT_TRUE(DecodeChatPacket(Bytes(packet), events, error)) << error;
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, ChatEvent::Kind::Welcome);
  EXPECT_EQ(events[1].kind, ChatEvent::Kind::Subscribed);
  EXPECT_EQ(events[1].channels, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(events[1].results, (std::vector<bool>{true, false}));
  EXPECT_EQ(events[2].kind, ChatEvent::Kind::Error);
  EXPECT_EQ(events[2].requestOp, kChatPublish);
  EXPECT_EQ(events[2].code, kErrNotSubscribed);
  EXPECT_EQ(events[3].kind, ChatEvent::Kind::Bye);
  EXPECT_EQ(events[3].reason, kReasonServerShutdown);
  EXPECT_EQ(events[4].kind, ChatEvent::Kind::Unknown);
  EXPECT_EQ(events[5].kind, ChatEvent::Kind::Messages);
  EXPECT_EQ(events[5].channel, "room");
  EXPECT_EQ(events[5].senders, (std::vector<std::string>{"a_1", "b_2"}));
  EXPECT_EQ(events[5].messages, (std::vector<std::string>{"hi", "ho"}));
}

// For each case the decoder has to return false, leave no events behind and give an error text.
// The cases are built so that one property is wrong and the rest of the packet stays well formed.
TEST(ChatProtocol, MalformedPacketsAreRefusedWhole) {
  const std::string good = Batch("room", {"a_1"}, {"hi"});
  MessageWriter notArray;
  // A bare integer: the operation code is a known one, but no array surrounds it.
  notArray.P().pack_int(kChatWelcome);
  MessageWriter badReason;
  badReason.P().pack_array(3);
  badReason.P().pack_int(kChatBye);
  badReason.P().pack_int(-1);
  badReason.Str("x");
  MessageWriter resultsShort;
  resultsShort.P().pack_array(3);
  resultsShort.P().pack_int(kChatSubscribed);
  resultsShort.P().pack_array(1);
  resultsShort.Str("a");
  // One channel but no results. A listener that reads results[i] for each channel, as User in
  // ChatTestSupport.h does, relies on this mismatch being stopped here.
  resultsShort.P().pack_array(0);
  MessageWriter senderNotText;
  senderNotText.P().pack_array(4);
  senderNotText.P().pack_int(kChatMessages);
  senderNotText.Str("room");
  senderNotText.P().pack_array(1);
  // An integer stands where the sender's text belongs. Both lists have one item, so the type is
  // the only reason for refusal.
  senderNotText.P().pack_int(5);
  senderNotText.P().pack_array(1);
  senderNotText.Str("hi");

  struct Case {
    const char* what;
    std::string bytes;
  };
  // The text cases use byte sequences that UTF-8 forbids: ed a0 80 would encode a surrogate, and
  // c0 af is an overlong form. "truncated" drops the last byte of "hi". In "good, then garbage"
  // the first event is complete and c1 is a byte MessagePack never uses, so an empty result shows
  // that events decoded before the fault are not handed out either.
  const std::vector<Case> cases = {
      {"more senders than messages", Batch("room", {"a_1", "b_2"}, {"hi"})},
      {"sender not UTF-8", Batch("room", {std::string("\xed\xa0\x80", 3)}, {"hi"})},
      {"message not UTF-8", Batch("room", {"a_1"}, {std::string("\xc0\xaf", 2)})},
      {"truncated", good.substr(0, good.size() - 1)},
      {"good, then garbage", good + std::string("\xc1", 1)},
      {"not an array", notArray.Take()},
      {"negative reason", badReason.Take()},
      {"results shorter than channels", resultsShort.Take()},
      {"sender not a string", senderNotText.Take()},
  };
  for (const Case& c : cases) {
    std::vector<ChatEvent> events;
    std::string error;
    EXPECT_FALSE(DecodeChatPacket(Bytes(c.bytes), events, error)) << c.what;
    EXPECT_TRUE(events.empty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }

  ChatDecodeLimits tight;
  // Two senders and two messages agree in count, and a batch of that size decodes under the
  // default limits in the first test, so only the bound of 1 can refuse this one.
  tight.maxBatchItems = 1;
  std::vector<ChatEvent> events;
  std::string error;
  EXPECT_FALSE(DecodeChatPacket(Bytes(Batch("room", {"a", "b"}, {"1", "2"})), events, error, tight)) << "batch over the bound";
}

TEST(ChatProtocol, RequestsEncodeAsTheServiceReadsThem) {
  const std::string publish = EncodePublish("room", "hi");
  // The handle owns the memory of the unpacked objects, so it has to stay alive while the fields
  // and the string views taken from them are in use.
  msgpack::object_handle h = msgpack::unpack(publish.data(), publish.size());
  mq::net::Fields f(h.get());
  int op = 0;
  std::string_view channel, message;
  ASSERT_TRUE(f.Int(0, op, 0, 1000));
  EXPECT_EQ(op, kChatPublish);
  ASSERT_TRUE(f.Str(1, channel, 64));
  ASSERT_TRUE(f.Str(2, message, 64));
  EXPECT_EQ(channel, "room");
  EXPECT_EQ(message, "hi");
  EXPECT_EQ(f.Size(), 3u) << "no sender travels: the service stamps it";

  // CheckText answers with an empty string when the text is acceptable and with a description of
  // the problem otherwise. The last argument decides whether empty text passes: a message may be
  // empty, a channel may not. Eleven bytes exceed the limit of 10, while e2 82 is short enough but
  // lacks the third byte of its sequence.
  EXPECT_TRUE(CheckText("message", "", 10, true).empty());
  EXPECT_FALSE(CheckText("channel", "", 10, false).empty());
  EXPECT_FALSE(CheckText("message", std::string(11, 'x'), 10, true).empty());
  EXPECT_FALSE(CheckText("message", std::string("\xe2\x82", 2), 10, true).empty());
}

namespace {

// Small bounds keep the oversized cases short: 11 bytes already exceed the message limit and three
// channels the request limit. Limits not set here keep their defaults.
ChatTextLimits Limits() {
  ChatTextLimits l;
  l.maxMessageBytes = 10;
  l.maxChannelsPerRequest = 2;
  return l;
}

// Takes exactly one complete MessagePack object, since msgpack::unpack throws on broken bytes
// before the decoder is reached. The problems tested through it therefore concern the request's
// content, not its packing.
RequestProblem Read(const std::string& packed, ChatRequest& out) {
  msgpack::object_handle h = msgpack::unpack(packed.data(), packed.size());
  std::string why;
  return DecodeChatRequest(h.get(), out, Limits(), why);
}

// The array header is written from the number of items before any of them runs, so each item must
// write exactly one element or the header would no longer match what follows.
std::string Array(std::initializer_list<std::function<void(MessageWriter&)>> items) {
  MessageWriter w;
  w.P().pack_array(static_cast<std::uint32_t>(items.size()));
  for (const auto& item : items) item(w);
  return w.Take();
}

auto I(int v) { return [v](MessageWriter& w) { w.P().pack_int(v); }; }
// The string is captured by value because the lambda runs later, inside Array, when the argument
// is gone.
auto S(std::string s) { return [s](MessageWriter& w) { w.Str(s); }; }

}  // namespace

// The same request object is passed to each read, so fields are checked right after the read that
// filled them. The table at the end compares only the returned problem.
TEST(ChatProtocol, RequestsAreReadAsTheServiceNeedsThem) {
  ChatRequest r;
  ASSERT_EQ(Read(EncodeHello("mirquenta", "0.1.0", "ann_1"), r), RequestProblem::None);
  EXPECT_EQ(r.op, kChatHello);
  EXPECT_EQ(r.appId, "mirquenta");
  EXPECT_EQ(r.appVersion, "0.1.0");
  EXPECT_EQ(r.userId, "ann_1");
  EXPECT_TRUE(r.ticket.empty());
  // [201, version, "m", "v", "u", bin(01 02)]: the ticket is a sixth element, so a greeting
  // without one still reads (and the service refuses it for that).
  const std::string withTicket = EncodeHello("m", "v", "u", std::string("\x01\x02", 2));
  // Byte by byte: 96 opens an array of six, cc c9 is 201 as an unsigned byte, and the version
  // follows as a single byte, which MessagePack allows for values up to 127. Each a1 introduces a
  // one-character string, and c4 02 a binary value of two bytes.
  EXPECT_EQ(withTicket, std::string("\x96\xcc\xc9") + static_cast<char>(kProtocolVersion) +
                            std::string("\xa1m\xa1v\xa1u\xc4\x02\x01\x02", 10));
  ASSERT_EQ(Read(withTicket, r), RequestProblem::None);
  EXPECT_EQ(r.ticket, std::string("\x01\x02", 2));
  ASSERT_EQ(Read(EncodeSubscribe({"a", "b"}), r), RequestProblem::None);
  EXPECT_EQ(r.channels, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(Read(Array({I(kChatPublish), S("a"), S("hi"), S("bob_2")}), r), RequestProblem::None);
  EXPECT_EQ(r.channel, "a");
  EXPECT_EQ(r.message, "hi") << "a claimed sender is simply not read";

  struct Case {
    const char* what;
    std::string bytes;
    RequestProblem problem;
  };
  // Three answers are told apart. A version one higher gives ProtocolMismatch though the other
  // fields are valid, and [777] gives UnknownOperation because its shape is right. A first element
  // that isn't an integer is Malformed. The ticket "t" fails because it is packed as text rather
  // than binary, and f8 88 80 80 80 fits the ten bytes but uses a five-byte form UTF-8 doesn't
  // have.
  const std::vector<Case> cases = {
      {"other protocol", Array({I(kChatHello), I(kProtocolVersion + 1), S("m"), S("v"), S("u")}), RequestProblem::ProtocolMismatch},
      {"no user id", Array({I(kChatHello), I(kProtocolVersion), S("m"), S("v")}), RequestProblem::Malformed},
      {"empty user id", EncodeHello("m", "v", ""), RequestProblem::Malformed},
      {"empty app id", EncodeHello("", "v", "u"), RequestProblem::Malformed},
      {"ticket that is text", Array({I(kChatHello), I(kProtocolVersion), S("m"), S("v"), S("u"), S("t")}), RequestProblem::Malformed},
      {"ticket over the limit", EncodeHello("m", "v", "u", std::string(kMaxTicketBytes + 1, 't')), RequestProblem::Malformed},
      {"message over the limit", EncodePublish("a", std::string(11, 'x')), RequestProblem::Malformed},
      {"message not UTF-8", EncodePublish("a", std::string("\xf8\x88\x80\x80\x80", 5)), RequestProblem::Malformed},
      {"empty channel", EncodePublish("", "hi"), RequestProblem::Malformed},
      {"no channels", EncodeSubscribe({}), RequestProblem::Malformed},
      {"too many channels", EncodeSubscribe({"a", "b", "c"}), RequestProblem::Malformed},
      {"channel not text", Array({I(kChatUnsubscribe), I(3)}), RequestProblem::Malformed},
      {"no operation", Array({S("x")}), RequestProblem::Malformed},
      {"unknown operation", Array({I(777)}), RequestProblem::UnknownOperation},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes, r), c.problem) << c.what;
}
