#pragma once
// Tweens: values that move from where they are to an end value over time, with an easing curve,
// loops (restart or back and forth, also endless), a start delay, callbacks, sequences, and
// killing (by handle or by target object).
//
// A tween reads and writes its value through a getter and a setter:
//
//   tween::To([&] { return group.alpha; }, [&](float a) { group.alpha = a; }, 0.0f, 1.0f)
//       .SetEase(Ease::InCubic).SetLoops(-1, LoopType::Yoyo).SetTarget(&group);
//
// The start value is read when the tween starts (after its delay), not when it is made. A tween
// with a target is killed, without callbacks, as soon as that object has been destroyed, so its
// setter never touches a dead object. Tweens advance once per frame, after the components'
// Update and the resumable sequences (TweenSystem::OnAfterUpdate); a tween made before that point
// of a frame advances by that frame's time already. Without an ease set, tweens use OutQuad.
//
// A TweenSystem must run: create one next to the Engine (it attaches itself). Tweens made while
// none exists are inert and an error is logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Ease.h"

namespace mq {

class Transform;
class TweenSystem;

enum class LoopType {
  Restart,  // every cycle runs from the start value to the end value
  Yoyo,     // every second cycle runs backwards (and its ease mirrored)
};

namespace detail {
class TweenCore;
class SequenceCore;
}  // namespace detail

// Handle of a tween. Copies refer to the same tween; a default handle refers to none (every
// operation on it does nothing). Handles stay valid after the tween ended.
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenCore> core) : core(std::move(core)) {}

  // Configuration, chainable. Set it in the frame the tween is made.
  Tween& SetEase(Ease ease);
  // Total number of cycles (1 = play once); -1 (or any negative number) loops for ever.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetDelay(float seconds);
  // The tween dies with `target` (nullptr: no target).
  Tween& SetTarget(const Object* target);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnUpdate(std::function<void()> fn);
  Tween& OnStepComplete(std::function<void()> fn);  // after each finished cycle
  Tween& OnComplete(std::function<void()> fn);      // after the last cycle (never when endless)
  Tween& OnKill(std::function<void()> fn);          // when it ends for any reason

  void Pause();
  void Play();
  // Stops the tween where it is; with complete = true it first jumps to its end and runs OnComplete.
  void Kill(bool complete = false);
  // Jumps to the end (of a finite tween), runs OnComplete and ends.
  void Complete() { Kill(true); }

  bool IsActive() const;    // neither killed nor completed
  bool IsPlaying() const;   // active and not paused
  bool IsComplete() const;  // reached its end
  float Duration() const;   // of one cycle, without the delay
  double Elapsed() const;   // time played since the start (all cycles, without the delay)
  int CompletedLoops() const;
  explicit operator bool() const { return core != nullptr; }
  const std::shared_ptr<detail::TweenCore>& Core() const { return core; }

 protected:
  std::shared_ptr<detail::TweenCore> core;
};

// A timeline of tweens, intervals and callbacks, itself a tween (ease, loops, callbacks...).
// Tweens put into a sequence are driven by it only.
class Sequence : public Tween {
 public:
  Sequence() = default;
  explicit Sequence(std::shared_ptr<detail::SequenceCore> core);

  // At the end of the timeline.
  Sequence& Append(Tween tween);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  // At the start of the tween appended or joined last (or at 0).
  Sequence& Join(Tween tween);
  // At a given time of the timeline.
  Sequence& Insert(float atSeconds, Tween tween);
  Sequence& InsertCallback(float atSeconds, std::function<void()> fn);

 private:
  detail::SequenceCore* Seq() const;
};

// Drives every tween of the engine it is attached to.
class TweenSystem final : public EngineSystem {
 public:
  explicit TweenSystem(Engine& engine, int order = 0);
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // The most recently created system that still lives, or nullptr.
  static TweenSystem* Current();

  void OnAfterUpdate(float dt) override;
  // Advances every playing tween by dt seconds (what OnAfterUpdate does).
  void Update(float dt);
  void Add(std::shared_ptr<detail::TweenCore> tween);
  // Kills every tween whose target is `target`; returns how many.
  int Kill(const Object* target, bool complete = false);
  void KillAll();
  int ActiveCount() const;

 private:
  Engine* engine;
  TweenSystem* previous;
  std::vector<std::shared_ptr<detail::TweenCore>> tweens;
};

namespace tween {

Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
Tween To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end, float duration);
Tween To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end, float duration);
Tween To(std::function<Vec4()> getter, std::function<void(Vec4)> setter, Vec4 end, float duration);
Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration);
// Rotation, interpolated along the shortest arc.
Tween To(std::function<Quat()> getter, std::function<void(Quat)> setter, Quat end, float duration);

// A float property reached through getter/setter, dying with `target` (fades of UI groups...).
Tween Fade(const Object* target, std::function<float()> getter, std::function<void(float)> setter,
           float endAlpha, float duration);

// Transform helpers; each tween dies with the transform's object.
Tween Move(Transform& transform, Vec3 worldEnd, float duration);
Tween MoveLocal(Transform& transform, Vec3 localEnd, float duration);
Tween MoveLocalX(Transform& transform, float x, float duration);
Tween MoveLocalY(Transform& transform, float y, float duration);
Tween MoveLocalZ(Transform& transform, float z, float duration);
Tween RotateLocal(Transform& transform, Vec3 localEulerEnd, float duration);
Tween ScaleLocal(Transform& transform, Vec3 localScaleEnd, float duration);

// An empty sequence, started by the current system.
Sequence MakeSequence();
// A tween that only waits (then runs its callbacks).
Tween Delay(float seconds);

// Kills every tween of `target` in the current system.
int Kill(const Object* target, bool complete = false);

}  // namespace tween

namespace detail {

class TweenCore {
 public:
  virtual ~TweenCore() = default;

  float duration = 0.0f;
  float delay = 0.0f;
  Ease ease = Ease::OutQuad;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  std::shared_ptr<LifeFlag> target;
  bool hasTarget = false;
  std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;

  double delayElapsed = 0.0;
  double position = 0.0;     // played time past the delay, over all cycles
  double lastRendered = -1.0;
  bool started = false;
  bool active = true;
  bool complete = false;
  bool playing = true;
  bool owned = false;  // driven by a sequence

  bool Infinite() const { return loops < 0 && duration > 0.0f; }
  double TotalDuration() const;  // all cycles (infinite when endless)
  double Span() const { return delay + TotalDuration(); }
  bool TargetDead() const { return hasTarget && (!target || !target->alive); }
  int LoopsAt(double p) const;

  // Advances by dt: delay first, then the start, then the cycles.
  void Advance(double dt);
  // Plays to position p (past the delay) and fires the callbacks of what was crossed.
  void Goto(double p);
  // Sets the value for position p without callbacks.
  void Render(double p);
  void End(bool jumpToEnd);
  void Start();

 protected:
  virtual void Startup() {}
  virtual void Apply(float eased) = 0;
  friend class SequenceCore;
};

class SequenceCore final : public TweenCore {
 public:
  struct Item {
    double at;
    std::shared_ptr<TweenCore> tween;
  };
  struct Call {
    double at;
    std::function<void()> fn;
  };
  std::vector<Item> items;
  std::vector<Call> calls;
  double lastStart = 0.0;
  double timeline = -1.0;  // timeline position rendered last

  void Add(double at, std::shared_ptr<TweenCore> tween);

 protected:
  void Apply(float eased) override;
};

}  // namespace detail

}  // namespace mq
