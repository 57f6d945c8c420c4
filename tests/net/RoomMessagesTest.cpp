// The typed room messages: what one side encodes the other decodes to the same fields, and a
// message of the wrong shape is refused with a reason instead of being half read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/net/RoomMessages.h"

using namespace mq::net;
using namespace mq::net::proto;

namespace {

// Unpacks one encoded message and decodes it as M.
template <class M>
bool DecodeAs(const std::string& bytes, M& out, std::string& error, msgpack::object_handle& keep) {
  // The caller owns the handle because decoded messages may still refer to the unpacked objects: a
  // StreamBatch decodes its items on demand after this returns, and a RoomRecord's lobbyKeys are
  // string views. The handle must therefore outlive every read of the message.
  std::size_t offset = 0;
  // One buffer must hold exactly one message. Bytes left over after the first object make the
  // decode fail, even if that object is well formed.
  if (!UnpackBounded(bytes.data(), bytes.size(), offset, keep, error) || offset != bytes.size()) return false;
  Fields f(keep.get());
  int op = 0;
  if (!msg::ReadOp(f, op, error)) return false;
  // Message types without a kOp constant skip this check. For the others a wrong opcode is
  // recorded as a test failure, but decoding still goes on.
  if constexpr (requires { M::kOp; }) {
    EXPECT_EQ(op, M::kOp);
  }
  return out.Decode(f, error);
}

TEST(RoomMessages, CallsAndStreamItemsKeepEveryFieldThroughEncodeAndDecode) {
  // These two bytes are MessagePack for [7]: 0x91 opens an array of one element and 0x07 is the
  // integer itself. A call carries its arguments already packed, so the test compares raw bytes.
  const Bytes params{0x91, 0x07};
  // View 1001 and subject 1002 differ on purpose, so swapping the two fields in either direction
  // would show.
  const std::string call = msg::Encode(msg::Rpc{1001, "SetState", RpcTarget::Others, RpcBuffer::BufferedLatest, 1002,
                                                ViewLifecycle::Create, params});
  msgpack::object_handle h;
  std::string error;
  msg::Rpc rpc;
  ASSERT_TRUE(DecodeAs(call, rpc, error, h)) << error;
  EXPECT_EQ(rpc.view, 1001);
  EXPECT_EQ(rpc.method, "SetState");
  EXPECT_EQ(rpc.target, RpcTarget::Others);
  EXPECT_EQ(rpc.buffer, RpcBuffer::BufferedLatest);
  EXPECT_EQ(rpc.subject, 1002);
  EXPECT_EQ(rpc.lifecycle, ViewLifecycle::Create);
  EXPECT_EQ(Bytes(rpc.params.begin(), rpc.params.end()), params);

  const std::string event = msg::Encode(msg::RpcEvent{3, 1001, "SetState", params, 1002, ViewLifecycle::Destroy});
  msg::RpcEvent ev;
  // Decoding into h again replaces the objects the earlier call was read from, so every check on
  // rpc has to come before this.
  ASSERT_TRUE(DecodeAs(event, ev, error, h)) << error;
  EXPECT_EQ(ev.sender, 3);
  EXPECT_EQ(ev.lifecycle, ViewLifecycle::Destroy);

  MessageWriter w;
  // The batch is put together by hand as [kStreamEvent, [item, [5]]], because the second item has
  // to be malformed.
  w.P().pack_array(2);
  w.P().pack_int(kStreamEvent);
  w.P().pack_array(2);
  // The sequence is the largest 32-bit unsigned value, which would not survive a trip through a
  // signed 32-bit integer.
  msg::StreamEventItem{2, 2001, 0xFFFFFFFFu, params}.Encode(w);
  w.P().pack_array(1);  // a broken item stays where it is, for the receiver to skip
  w.P().pack_int(5);
  msg::StreamBatch batch;
  ASSERT_TRUE(DecodeAs(w.Take(), batch, error, h)) << error;
  // The broken item still counts. Decoding the batch succeeds, and an item's shape is judged only
  // when Item reads it, so one bad item does not cost the receiver the good ones.
  ASSERT_EQ(batch.Size(), 2u);
  msg::StreamEventItem item;
  ASSERT_TRUE(batch.Item(0, item, error)) << error;
  EXPECT_EQ(item.sender, 2);
  EXPECT_EQ(item.sequence, 0xFFFFFFFFu);
  EXPECT_FALSE(batch.Item(1, item, error));
  EXPECT_NE(error.find("stream item"), std::string::npos) << error;
}

TEST(RoomMessages, RoomsPlayersAndPropertiesTravelBetweenPackedAndValueForms) {
  TypeRegistry types;
  const Properties values{{"RoomTag", 7}, {"gone", Value()}};
  msg::PackedProps packed;
  // The single byte 0x07 is the whole MessagePack encoding of the integer 7, matching the value
  // form above.
  packed["RoomTag"] = std::string(1, '\x07');
  packed["gone"] = "";
  // The client's values and the service's packed form are the same bytes.
  EXPECT_EQ(msg::Encode(msg::SetRoomProps{msg::PropsField::Of(values, types)}),
            msg::Encode(msg::SetRoomProps{msg::PropsField::Of(packed)}));

  msg::RoomJoined joined;
  joined.created = true;
  // The two flags have opposite values, so mixing them up would make the visible check below fail.
  joined.room = msg::RoomRecord{"r", 3, false, true, msg::PropsField::Of(packed), {"RoomTag"}, 1};
  joined.localActor = 2;
  joined.players = {msg::PlayerRecord{1, "host", {}}, msg::PlayerRecord{2, "me", msg::PropsField::Of(packed)}};
  msgpack::object_handle h;
  std::string error;
  msg::RoomJoined back;
  ASSERT_TRUE(DecodeAs(msg::Encode(joined), back, error, h)) << error;
  EXPECT_TRUE(back.created);
  EXPECT_EQ(back.room.name, "r");
  EXPECT_FALSE(back.room.visible);
  EXPECT_EQ(back.room.lobbyKeys, std::vector<std::string_view>{"RoomTag"});
  EXPECT_EQ(back.room.masterActor, 1);
  ASSERT_EQ(back.players.size(), 2u);
  EXPECT_EQ(back.players[1].nick, "me");
  Properties props;
  // Turning packed properties into values is a separate step that can fail with its own error. A
  // nil entry stays in the map as nil and is not dropped.
  ASSERT_TRUE(back.players[1].props.ToValues(props, error)) << error;
  EXPECT_EQ(props.at("RoomTag").AsInt(), 7);
  EXPECT_TRUE(props.at("gone").IsNil());
}

TEST(RoomMessages, TheHeartbeatIsTheTwoBytesEverySideRecognises) {
  const auto beat = msg::Heartbeat::Bytes();
  EXPECT_EQ(Bytes(beat.begin(), beat.end()), (Bytes{0x91, 0x00}));  // [0]
  msgpack::object_handle h;
  std::size_t offset = 0;
  std::string error;
  ASSERT_TRUE(UnpackBounded(reinterpret_cast<const char*>(beat.data()), beat.size(), offset, h, error)) << error;
  EXPECT_TRUE(msg::Heartbeat::Is(h.get()));
  // A bare integer is not a heartbeat: the one-element array around the number is part of the
  // format.
  EXPECT_FALSE(msg::Heartbeat::Is(msgpack::object(1)));
}

TEST(RoomMessages, TheChatTicketAndItsRequestHaveTheirWireBytes) {
  EXPECT_EQ(msg::Encode(msg::ChatTicketRequest{}), std::string("\x91\x0d", 2));  // [13]
  const std::uint8_t ticket[] = {0xaa, 0xbb, 0xcc};
  // The expected 14 bytes read: 0x94 array of four, 0x72 = 114, 0xa3 and three letters, 0xc4 0x03
  // and three binary bytes, then 0xcd 0x01 0x2c, a big-endian 16-bit 1 * 256 + 44 = 300. The
  // literal is split around "ann" because the letter a would otherwise be read as part of the hex
  // escape.
  const std::string bytes = msg::Encode(msg::ChatTicket{"ann", ticket, 300});
  // [114, "ann", bin(aa bb cc), 300]
  EXPECT_EQ(bytes, std::string("\x94\x72\xa3" "ann" "\xc4\x03\xaa\xbb\xcc\xcd\x01\x2c", 14));
  msg::ChatTicket back;
  msgpack::object_handle keep;
  std::string error;
  ASSERT_TRUE(DecodeAs(bytes, back, error, keep)) << error;
  EXPECT_EQ(back.nick, "ann");
  EXPECT_EQ(Bytes(back.ticket.begin(), back.ticket.end()), (Bytes{0xaa, 0xbb, 0xcc}));
  EXPECT_EQ(back.validForSeconds, 300);
}

// One refused message. Hiding the message type behind two functions lets a single parameterised
// test cover them all.
struct Malformed {
  std::string name;
  std::function<void(MessageWriter&)> write;
  std::function<bool(const Fields&, std::string&)> decode;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class MalformedMessages : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedMessages, AreRefusedWithAReason) {
  MessageWriter w;
  GetParam().write(w);
  const std::string bytes = w.Take();
  msgpack::object_handle h;
  std::size_t offset = 0;
  std::string error;
  // Each case must be valid MessagePack, so that the refusal below comes from the message's Decode
  // and not from the unpacker.
  ASSERT_TRUE(UnpackBounded(bytes.data(), bytes.size(), offset, h, error)) << error;
  EXPECT_FALSE(GetParam().decode(Fields(h.get()), error));
  EXPECT_FALSE(error.empty());
}

// Makes a decoder for M that starts from a fresh message on each call and discards the fields,
// since only the result and the reason matter.
template <class M>
std::function<bool(const Fields&, std::string&)> As() {
  return [](const Fields& f, std::string& error) {
    M m;
    return m.Decode(f, error);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MalformedMessages,
    ::testing::Values(
        Malformed{"CallWithSevenElements",
                  [](MessageWriter& w) {
                    // The header promises seven elements and seven follow, so the array unpacks
                    // and Decode has to refuse it.
                    w.P().pack_array(7);
                    for (int i = 0; i < 7; ++i) w.P().pack_int(1);
                  },
                  As<msg::Rpc>()},
        Malformed{"CallTargetOutOfRange",
                  [](MessageWriter& w) {
                    // The cast forces a target outside the enum's accepted values through the
                    // normal encoder, leaving the rest of the call in its usual shape.
                    msg::Rpc{1, "m", static_cast<RpcTarget>(2), RpcBuffer::None, 0, ViewLifecycle::None, {}}.Encode(w);
                  },
                  As<msg::Rpc>()},
        Malformed{"GreetingOfAnotherVersion",
                  [](MessageWriter& w) { msg::Hello{kProtocolVersion + 1, "a", "1", "eu"}.Encode(w); },
                  As<msg::Hello>()},
        Malformed{"RoomFlagThatIsANumber",
                  [](MessageWriter& w) {
                    w.P().pack_array(3);
                    w.P().pack_int(kSetRoomFlags);
                    // The integer 1 must not pass for true.
                    w.P().pack_int(1);
                    w.P().pack_nil();
                  },
                  As<msg::SetRoomFlags>()},
        Malformed{"PropertiesThatAreAList",
                  [](MessageWriter& w) {
                    w.P().pack_array(2);
                    w.P().pack_int(kSetPlayerProps);
                    // Even an empty list is refused where a map belongs, although it holds no
                    // entries to misread.
                    w.P().pack_array(0);
                  },
                  As<msg::SetPlayerProps>()},
        Malformed{"RandomJoinWithOptionsThatAreAString",
                  [](MessageWriter& w) {
                    w.P().pack_array(4);
                    w.P().pack_int(kJoinRandom);
                    w.P().pack_map(0);
                    w.P().pack_int(0);
                    w.Str("options");
                  },
                  As<msg::JoinRandom>()},
        Malformed{"PlayerWithActorZero",
                  [](MessageWriter& w) {
                    w.P().pack_array(2);
                    w.P().pack_int(kPlayerEntered);
                    // The record encodes only itself, as the second element of the array opened by
                    // hand above.
                    msg::PlayerRecord{0, "x", {}}.Encode(w);
                  },
                  As<msg::PlayerEntered>()},
        Malformed{"ChatTicketWithoutTicketBytes",
                  [](MessageWriter& w) { msg::ChatTicket{"ann", {}, 300}.Encode(w); }, As<msg::ChatTicket>()},
        Malformed{"ChatTicketGoodForNoTime",
                  [](MessageWriter& w) {
                    // One real ticket byte leaves the duration of 0 as the reason for refusal.
                    const std::uint8_t t[] = {1};
                    msg::ChatTicket{"ann", t, 0}.Encode(w);
                  },
                  As<msg::ChatTicket>()},
        Malformed{"ChatTicketWithATextTicket",
                  [](MessageWriter& w) {
                    w.P().pack_array(4);
                    w.P().pack_int(kChatTicket);
                    w.Str("ann");
                    // Str writes text, a different MessagePack type from the binary a ticket
                    // needs, so the type alone decides here.
                    w.Str("ticket");
                    w.P().pack_int(300);
                  },
                  As<msg::ChatTicket>()},
        Malformed{"RoomJoinWithoutPlayers",
                  [](MessageWriter& w) {
                    // Four elements are the opcode, the created flag, the room and the local
                    // actor; the player list is left out altogether, not sent empty.
                    w.P().pack_array(4);
                    w.P().pack_int(kRoomJoined);
                    w.P().pack_true();
                    msg::RoomRecord{"r", 3, true, true, {}, {}, 1}.Encode(w);
                    w.P().pack_int(1);
                  },
                  As<msg::RoomJoined>()}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return info.param.name; });

}  // namespace
