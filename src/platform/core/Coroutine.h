#pragma once
// Resumable sequences: C++20 coroutines returning Co, started by a component
// (Component::StartCoroutine) and resumed by the frame loop after Update. Inside one:
//   co_await NextFrame{};             resumes on the next frame
//   co_await WaitFrames{n};           resumes n frames later
//   co_await WaitSeconds{s};          resumes once s seconds of game time have passed
//   co_await WaitUntil{pred};         resumes on the first frame pred() is true (WaitWhile: false)
//   co_await operation;               a std::shared_ptr<AsyncOperation> (scene loads and the like)
//   co_await waitObject;              any object with bool KeepWaiting() const
//   co_await OtherSequence();         runs a nested sequence to its end
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mq {

class Component;

// Result of work that completes on a later frame (scene loads and unloads, for instance).
class AsyncOperation {
 public:
  bool IsDone() const { return done; }
  bool Failed() const { return failed; }
  const std::string& Error() const { return error; }
  float Progress() const { return done ? 1.0f : progress; }
  // Runs fn when the operation completes (at once if it already has).
  void OnCompleted(std::function<void()> fn);
  // Called by whoever performs the work.
  void SetProgress(float value) { progress = value; }
  void Complete();
  void Fail(std::string message);

 private:
  bool done = false;
  bool failed = false;
  float progress = 0.0f;
  std::string error;
  std::vector<std::function<void()>> completed;
};
using AsyncOp = std::shared_ptr<AsyncOperation>;

struct NextFrame {};
struct WaitFrames {
  int frames;
};
struct WaitSeconds {
  float seconds;
};
struct WaitUntil {
  std::function<bool()> condition;
};
struct WaitWhile {
  std::function<bool()> condition;
};

template <class T>
concept CustomWait = requires(const T& t) {
  { t.KeepWaiting() } -> std::convertible_to<bool>;
};

struct CoroutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class Co {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // Suspends the sequence until ready() holds, checked once per frame by the scheduler.
  struct Awaiter {
    std::function<bool()> ready;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h) { h.promise().ready = std::move(ready); }
    void await_resume() const noexcept {}
  };

  struct promise_type {
    std::function<bool()> ready;                       // empty: resume at the next check
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
    std::exception_ptr error;
    Component* owner = nullptr;

    Co get_return_object() { return Co(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      *finished = true;
      return {};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    Awaiter await_transform(NextFrame);
    Awaiter await_transform(WaitFrames wait);
    Awaiter await_transform(WaitSeconds wait);
    Awaiter await_transform(WaitUntil wait);
    Awaiter await_transform(WaitWhile wait);
    Awaiter await_transform(AsyncOp operation);
    Awaiter await_transform(Co nested);
    template <CustomWait W>
    Awaiter await_transform(W wait) {
      return Awaiter{[w = std::move(wait)] { return !w.KeepWaiting(); }};
    }
  };

  Co() = default;
  explicit Co(Handle h) : handle(h) {}
  Co(Co&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  Co& operator=(Co&& other) noexcept {
    if (this != &other) {
      if (handle) handle.destroy();
      handle = std::exchange(other.handle, {});
    }
    return *this;
  }
  Co(const Co&) = delete;
  Co& operator=(const Co&) = delete;
  ~Co() {
    if (handle) handle.destroy();
  }
  // Hands the coroutine frame to the scheduler.
  Handle Release() { return std::exchange(handle, {}); }

 private:
  Handle handle;
};

}  // namespace mq
