// What the service threads pass each other: every packet arrives whole, each sender's in the
// order it was posted, however posts and takes interleave.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "server/ServiceGroup.h"

using mq::server::ServiceGroup;
using mq::server::ShardBatch;
using mq::server::ShardItem;

namespace {

// A packet's bytes that tell its sender and number apart, of a length that varies (some empty,
// some larger than what an emptied inbox keeps).
std::string PacketOf(int sender, std::uint64_t seq) {
  const std::size_t length = seq % 7 == 0 ? 0 : (seq % 11 == 0 ? 40000 : 1 + (seq * 37) % 300);
  std::string bytes(length, static_cast<char>('a' + sender));
  for (std::size_t i = 0; i < length && i < 8; ++i) bytes[i] = static_cast<char>(seq >> (8 * i));
  return bytes;
}

struct Round {
  const char* name;
  int postsBeforeTake;  // posts of each sender between two takes
};
void PrintTo(const Round& r, std::ostream* os) { *os << r.name; }

class ServiceGroupPosts : public ::testing::TestWithParam<Round> {};

TEST_P(ServiceGroupPosts, EveryPacketArrivesWholeAndInEachSendersOrder) {
  constexpr int kMembers = 3;
  ServiceGroup group(kMembers);
  std::vector<ShardBatch> outbox(kMembers);
  std::map<int, std::uint64_t> next, expected;
  ShardBatch in;
  int taken = 0;
  const auto take = [&] {
    group.Take(0, in);
    for (const ShardItem& item : in.items) {
      const int sender = item.origin;
      ASSERT_EQ(item.seq, expected[sender]) << "sender " << sender;
      ASSERT_EQ(std::string(in.Bytes(item)), PacketOf(sender, item.seq)) << "sender " << sender << " packet " << item.seq;
      expected[sender]++;
      ++taken;
    }
    in.Clear(16, 1024);
  };
  for (int round = 0; round < 40; ++round) {
    for (int post = 0; post < GetParam().postsBeforeTake; ++post)
      for (int sender = 1; sender < kMembers; ++sender) {
        ShardBatch& out = outbox[static_cast<std::size_t>(sender)];
        for (int i = 0; i < 1 + (round + sender) % 5; ++i) {
          ShardItem item;
          item.origin = static_cast<std::uint16_t>(sender);
          item.seq = next[sender]++;
          const std::string bytes = PacketOf(sender, item.seq);
          // Head and body as the service writes them: one packet in two parts.
          out.Add(std::move(item), std::string_view(bytes).substr(0, bytes.size() / 3),
                  std::string_view(bytes).substr(bytes.size() / 3));
        }
        group.Post(0, out);
        EXPECT_TRUE(out.Empty());
      }
    take();
  }
  take();
  EXPECT_EQ(expected[1], next[1]);
  EXPECT_EQ(expected[2], next[2]);
  EXPECT_EQ(taken, static_cast<int>(next[1] + next[2]));
  EXPECT_EQ(group.Crossed(), static_cast<std::uint64_t>(taken));
}

INSTANTIATE_TEST_SUITE_P(Interleavings, ServiceGroupPosts,
                         ::testing::Values(Round{"TakeAfterEachPost", 1}, Round{"SeveralPostsWaitForOneTake", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
