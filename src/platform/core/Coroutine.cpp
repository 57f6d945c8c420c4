/*
 * Supplies the conditions on which sequences wait and the completion of asynchronous operations.
 * Each await_transform captures what it needs at the moment of the co_await and returns a test,
 * which the engine's frame loop polls before resuming the sequence.
 */
#include "platform/core/Coroutine.h"

#include "platform/core/Engine.h"

namespace mq {

void AsyncOperation::OnCompleted(std::function<void()> fn) {
  if (done) {
    fn();
    return;
  }
  completed.push_back(std::move(fn));
}

void AsyncOperation::Complete() {
  if (done) return;
  done = true;
  progress = 1.0f;
  // The list is moved out before the calls; done is already set, so a listener that registers
  // another has it run at once.
  auto listeners = std::move(completed);
  completed.clear();
  for (auto& fn : listeners) fn();
}

void AsyncOperation::Fail(std::string message) {
  // Set before Complete so that listeners already see the failure.
  failed = true;
  error = std::move(message);
  Complete();
}

using Awaiter = Co::Awaiter;

Awaiter Co::promise_type::await_transform(NextFrame) {
  const int frame = Engine::Current().FrameCount();
  return Awaiter{[frame] { return Engine::Current().FrameCount() > frame; }};
}

Awaiter Co::promise_type::await_transform(WaitFrames wait) {
  // WaitFrames{3} awaited in frame 10 resumes in frame 13.
  const int until = Engine::Current().FrameCount() + wait.frames;
  const int frame = Engine::Current().FrameCount();
  // Even a wait of zero frames lets the frame loop run once.
  return Awaiter{[until, frame] {
    const int now = Engine::Current().FrameCount();
    return now >= until && now > frame;
  }};
}

Awaiter Co::promise_type::await_transform(WaitSeconds wait) {
  const double until = Engine::Current().TimeSeconds() + wait.seconds;
  // A small tolerance keeps float frame times from costing an extra frame.
  return Awaiter{[until] { return Engine::Current().TimeSeconds() + 1e-6 >= until; }};
}

Awaiter Co::promise_type::await_transform(WaitUntil wait) {
  // An empty condition counts as met, so it cannot block the sequence forever.
  return Awaiter{[c = std::move(wait.condition)] { return !c || c(); }};
}

Awaiter Co::promise_type::await_transform(WaitWhile wait) {
  return Awaiter{[c = std::move(wait.condition)] { return !c || !c(); }};
}

Awaiter Co::promise_type::await_transform(AsyncOp operation) {
  return Awaiter{[op = std::move(operation)] { return !op || op->IsDone(); }};
}

Awaiter Co::promise_type::await_transform(Co nested) {
  Co::Handle child = nested.Release();
  if (!child) return Awaiter{[] { return true; }};
  // Fetched before the start, which may destroy the child's frame; the shared flag outlives it.
  std::shared_ptr<bool> finished = child.promise().finished;
  Engine::Current().StartCoroutine(owner, child);
  return Awaiter{[finished] { return *finished; }};
}

}  // namespace mq
