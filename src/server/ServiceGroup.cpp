#include "server/ServiceGroup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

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

void ServiceGroup::Post(int to, std::vector<ShardItem>& items) {
  if (items.empty()) return;
  Inbox& box = *inboxes[static_cast<std::size_t>(to)];
  crossed.fetch_add(items.size(), std::memory_order_relaxed);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(box.mutex);
    if (box.items.empty()) box.items.swap(items);
    else std::move(items.begin(), items.end(), std::back_inserter(box.items));
    wake = !box.signalled;
    box.signalled = true;
  }
  items.clear();
  if (wake && box.wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(box.wake, &one, sizeof one);
  }
}

void ServiceGroup::Take(int member, std::vector<ShardItem>& out) {
  Inbox& box = *inboxes[static_cast<std::size_t>(member)];
  {
    std::lock_guard<std::mutex> lock(box.mutex);
    if (box.items.empty()) return;
    if (out.empty()) out.swap(box.items);
    else std::move(box.items.begin(), box.items.end(), std::back_inserter(out));
    box.items.clear();
    // What a burst made it grow to is given back (the lists go round between the members).
    if (box.items.capacity() > kKeptItems) std::vector<ShardItem>().swap(box.items);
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
