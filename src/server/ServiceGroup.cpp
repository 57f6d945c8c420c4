#include "server/ServiceGroup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace mq::server {

ServiceGroup::ServiceGroup(int members) {
  for (int i = 0; i < std::max(1, members); ++i) {
    auto box = std::make_unique<Inbox>();
    box->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    inboxes.push_back(std::move(box));
  }
}

ServiceGroup::~ServiceGroup() {
  for (auto& box : inboxes)
    if (box->wake >= 0) close(box->wake);
}

void ShardBatch::Append(ShardBatch& from) {
  const auto base = static_cast<std::uint32_t>(bytes.size());
  bytes.append(from.bytes);
  items.reserve(items.size() + from.items.size());
  for (ShardItem& item : from.items) {
    item.offset += base;
    items.push_back(std::move(item));
  }
  from.items.clear();
  from.bytes.clear();
}

void ServiceGroup::Post(int to, ShardBatch& batch) {
  if (batch.Empty()) return;
  Inbox& box = *inboxes[static_cast<std::size_t>(to)];
  crossed.fetch_add(batch.items.size(), std::memory_order_relaxed);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(box.mutex);
    // Copied: the sender's buffers stay with it, so that none is given up and made anew on
    // every turn.
    box.batch.Append(batch);
    wake = !box.signalled;
    box.signalled = true;
  }
  if (wake && box.wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(box.wake, &one, sizeof one);
  }
}

void ServiceGroup::Take(int member, ShardBatch& out) {
  Inbox& box = *inboxes[static_cast<std::size_t>(member)];
  {
    std::lock_guard<std::mutex> lock(box.mutex);
    if (box.batch.Empty()) return;
    // The inbox and the member's own batch change places: two buffers go back and forth
    // between them, keeping what a busy turn needs.
    if (out.Empty()) std::swap(out, box.batch);
    else out.Append(box.batch);
    box.batch.Clear(kKeptItems, kKeptBytes);
    if (box.signalled) {
      // Cleared under the lock: a post after this signals again.
      std::uint64_t value = 0;
      [[maybe_unused]] const auto n = read(box.wake, &value, sizeof value);
      box.signalled = false;
    }
  }
}

bool ServiceGroup::TryOpen(std::uint32_t ip, int halfOpenLimit, int connectionLimit) {
  std::lock_guard<std::mutex> lock(addressMutex);
  AddressCount& c = addresses[ip];
  if (c.halfOpen < halfOpenLimit && c.halfOpen + c.connections < connectionLimit) {
    ++c.halfOpen;
    return true;
  }
  if (c.halfOpen <= 0 && c.connections <= 0) addresses.erase(ip);
  return false;
}

void ServiceGroup::Count(std::uint32_t ip, int halfOpen, int connections) {
  std::lock_guard<std::mutex> lock(addressMutex);
  AddressCount& c = addresses[ip];
  c.halfOpen += halfOpen;
  c.connections += connections;
  if (c.halfOpen <= 0 && c.connections <= 0) addresses.erase(ip);
}

}  // namespace mq::server
