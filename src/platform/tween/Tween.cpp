/*
 * Runs values from a start to an end over time. A factory builds a core and Register hands it to
 * the current TweenSystem, whose per-frame Update calls Advance; that uses up the delay, calls
 * Start, then Goto, which renders the eased value and fires the callbacks for what was crossed. A
 * sequence is a core too: its Apply turns eased progress into timeline time and drives its
 * children, which the system skips because they are marked owned. Handles share the core with the
 * system, so they can still be queried after the tween has left the system's list.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"

namespace mq {
namespace {
// The newest system; on destruction it puts its predecessor back here if it is still the current
// one.
TweenSystem* currentSystem = nullptr;

template <class T>
T Lerp(const T& a, const T& b, float t) {
  return a + (b - a) * t;
}
Color Lerp(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Mixing the components would not keep a rotation at unit length, hence slerp. As a non-template
// overload it is preferred to the generic Lerp.
Quat Lerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, t); }

// Negative, NaN and infinite times become 0, which the core treats as no delay or as a zero-length
// tween.
float Sanitize(float seconds) { return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f; }

template <class T>
class ValueTween final : public detail::TweenCore {
 public:
  ValueTween(std::function<T()> get, std::function<void(T)> set, T end)
      : getter(std::move(get)), setter(std::move(set)), endValue(end) {}

 protected:
  void Startup() override {
    // Start() gets here once per tween, so later loops return to the same start value even if the
    // property was changed meanwhile.
    if (getter) startValue = getter();
  }
  void Apply(float eased) override {
    if (!setter) return;
    // Eases that overshoot (Back) may leave [0, 1]; only the exact ends are pinned.
    if (eased == 1.0f)
      setter(endValue);
    else if (eased == 0.0f)
      setter(startValue);
    else
      setter(Lerp(startValue, endValue, eased));
  }

 private:
  std::function<T()> getter;
  std::function<void(T)> setter;
  T startValue{};
  T endValue;
};

// TweenCore handles time, loops and callbacks, so a plain wait has nothing to apply.
class DelayTween final : public detail::TweenCore {
 protected:
  void Apply(float) override {}
};

Tween Register(std::shared_ptr<detail::TweenCore> core, float duration) {
  core->duration = Sanitize(duration);
  if (TweenSystem* system = TweenSystem::Current()) {
    // The system keeps its own reference, so the tween plays on when the caller drops the handle.
    system->Add(core);
  } else {
    Log::Error("A tween was made while no TweenSystem runs; it will not play.");
    core->active = false;
  }
  return Tween(std::move(core));
}

template <class T>
Tween MakeTo(std::function<T()> getter, std::function<void(T)> setter, T end, float duration) {
  return Register(std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end), duration);
}
}  // namespace

// ----- TweenCore -----

namespace detail {

double TweenCore::TotalDuration() const {
  // Tested before loops: an endless tween of zero length has a total of 0 and ends at once.
  if (duration <= 0.0f) return 0.0;
  if (loops < 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(duration) * std::max(loops, 1);
}

int TweenCore::LoopsAt(double p) const {
  if (duration <= 0.0f) return p >= 0.0 && started ? 1 : 0;
  // The small tolerance absorbs rounding in summed frame times: a quotient of 1.9999999999 counts
  // as 2 finished cycles.
  int n = static_cast<int>(std::floor(p / duration + 1e-9));
  if (loops >= 0) n = std::min(n, std::max(loops, 1));
  return n;
}

void TweenCore::Start() {
  if (started) return;
  started = true;
  // The start value is read before onStart runs, so a change made by that callback does not alter
  // it.
  Startup();
  if (onStart) onStart();
}

void TweenCore::Render(double p) {
  float t;
  int cycle = 0;
  if (duration <= 0.0f) {
    t = 1.0f;
  } else {
    const double total = TotalDuration();
    // At the exact end, floor would select a cycle that does not exist. With 2 loops of 1 s and p
    // = 2 it gives cycle 2 at t = 0; this branch gives cycle 1 at t = 1, which under Yoyo is the
    // start value.
    if (p >= total) {
      cycle = std::max(loops, 1) - 1;
      t = 1.0f;
    } else {
      cycle = static_cast<int>(std::floor(p / duration));
      double local = p - static_cast<double>(cycle) * duration;
      t = static_cast<float>(std::clamp(local / duration, 0.0, 1.0));
    }
  }
  if (loopType == LoopType::Yoyo && (cycle % 2) == 1) {
    // The backward cycle replays the forward one in reverse, ease included.
    Apply(EaseValue(ease, 1.0f - t));
  } else {
    Apply(EaseValue(ease, t));
  }
  lastRendered = p;
}

// Clamps p to the played range, renders if the position is new, then fires onUpdate,
// onStepComplete and onComplete in that order.
void TweenCore::Goto(double p) {
  if (!active && !owned) return;
  const double total = TotalDuration();
  if (p < 0.0) p = 0.0;
  if (p > total) p = total;
  const int loopsBefore = LoopsAt(position);
  // lastRendered starts at -1, so the first call renders even at position 0.
  const bool firstRender = lastRendered < 0.0;
  position = p;
  if (firstRender || p != lastRendered) Render(p);
  if (onUpdate) onUpdate();
  const int loopsAfter = duration <= 0.0f ? 1 : LoopsAt(p);
  // A long frame can finish several cycles. With a duration of 1, going from 0.9 to 2.1 takes the
  // count from 0 to 2, and the callback fires twice.
  for (int i = std::max(loopsBefore, 0); i < loopsAfter && onStepComplete; ++i) onStepComplete();
  if (!complete && p >= total) {
    // Set before the callback, so a Kill(true) from inside onComplete does not jump to the end
    // again.
    complete = true;
    if (onComplete) onComplete();
    // An owned tween stays active because a looping or reversing sequence may need to render it
    // again; its complete flag keeps onComplete from repeating.
    if (!owned) End(false);
  }
}

void TweenCore::Advance(double dt) {
  if (!active || !playing) return;
  if (delayElapsed < delay) {
    delayElapsed += dt;
    if (delayElapsed < delay) return;
    // Time beyond the delay goes into playing: with delay 0.5, 0.4 already waited and dt 0.2, the
    // tween moves on by 0.1.
    dt = delayElapsed - delay;
    delayElapsed = delay;
  }
  Start();
  if (!active) return;  // killed by its start callback
  Goto(position + dt);
}

void TweenCore::End(bool jumpToEnd) {
  if (!active) return;
  // An endless tween has no end to jump to, and a dead target must not reach the setter; both are
  // just stopped.
  if (jumpToEnd && !complete && !Infinite() && !TargetDead()) {
    // The tween may still be in its delay; the start value and onStart must come before the jump.
    Start();
    Goto(TotalDuration());
    // Goto has already ended a tween that no sequence owns, so going on would repeat the work.
    if (!active) return;
  }
  // Cleared before onKill runs, so a nested End from that callback returns at once.
  active = false;
  playing = false;
  if (onKill) {
    auto fn = std::move(onKill);
    onKill = nullptr;
    fn();
  }
}

void SequenceCore::Add(double at, std::shared_ptr<TweenCore> tween) {
  if (!tween) return;
  if (at < 0.0 || !std::isfinite(at)) at = 0.0;
  // From now on the system ignores this tween and drops it from its list at the end of its next
  // Update; the item below keeps it alive.
  tween->owned = true;
  // An endless tween inside a timeline plays one cycle.
  if (tween->loops < 0) tween->loops = 1;
  items.push_back({at, tween});
  // The span is read here, so a child's delay and loops must be set before it is added. A child at
  // 2 with delay 0.5 and one 1 s cycle stretches the timeline to at least 3.5.
  duration = std::max(duration, static_cast<float>(at + tween->Span()));
}

// Places each live child at its local time, then fires the callbacks passed since the last call.
void SequenceCore::Apply(float eased) {
  const double now = static_cast<double>(eased) * duration;
  double previous = timeline;
  // A restarting loop begins its timeline again: its callbacks fire once more.
  if (loopType == LoopType::Restart && now < previous) previous = -1.0;
  for (auto& item : items) {
    TweenCore& t = *item.tween;
    if (!t.active) continue;
    if (t.TargetDead()) {
      t.active = false;
      continue;
    }
    double local = now - item.at;
    // Not reached yet. A child that has started goes on instead and is clamped to 0, so a rewind
    // returns it to its start value.
    if (local < 0.0 && !t.started) continue;
    local = std::clamp(local, 0.0, t.Span());
    if (local < t.delay) {
      // Rewound into its own delay: hold the start value, without callbacks.
      if (t.started) t.Render(0.0);
      continue;
    }
    const double p = local - t.delay;
    // Nothing moved, for instance because the child is past its end, so its onUpdate stays quiet.
    if (t.started && p == t.lastRendered) continue;
    t.Start();
    t.Goto(p);
  }
  // The range excludes previous and includes now, so consecutive steps do not fire a call twice.
  // The initial timeline of -1 lets a call at 0 fire; on the backward cycle of a Yoyo now falls,
  // and none fire.
  for (auto& call : calls)
    if (call.fn && previous < call.at && call.at <= now) call.fn();
  timeline = now;
}

}  // namespace detail

// ----- Tween handle -----

Tween& Tween::SetEase(Ease ease) {
  if (core) core->ease = ease;
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  if (core) {
    // 0 is played once, and negative counts are stored as -1.
    core->loops = loops < 0 ? -1 : std::max(loops, 1);
    core->loopType = type;
  }
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (core) core->delay = Sanitize(seconds);
  return *this;
}
Tween& Tween::SetTarget(const Object* target) {
  if (core) {
    core->hasTarget = target != nullptr;
    // Holds the shared life flag, not the object, so a tween does not keep its target alive.
    core->target = target ? target->Life() : nullptr;
  }
  return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
  if (core) core->onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
  if (core) core->onUpdate = std::move(fn);
  return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
  if (core) core->onStepComplete = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  if (core) core->onComplete = std::move(fn);
  return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
  if (core) core->onKill = std::move(fn);
  return *this;
}
// Has no effect inside a sequence, which does not look at the children's playing flag.
void Tween::Pause() {
  if (core && core->active) core->playing = false;
}
void Tween::Play() {
  if (core && core->active) core->playing = true;
}
void Tween::Kill(bool complete) {
  if (core) core->End(complete);
}
bool Tween::IsActive() const { return core && core->active; }
bool Tween::IsPlaying() const { return core && core->active && core->playing; }
bool Tween::IsComplete() const { return core && core->complete; }
float Tween::Duration() const { return core ? core->duration : 0.0f; }
double Tween::Elapsed() const { return core ? core->position : 0.0; }
int Tween::CompletedLoops() const { return core ? core->LoopsAt(core->position) : 0; }

// ----- Sequence -----

Sequence::Sequence(std::shared_ptr<detail::SequenceCore> c) : Tween(std::move(c)) {}

// The constructor takes a SequenceCore, which this unchecked cast relies on.
detail::SequenceCore* Sequence::Seq() const { return static_cast<detail::SequenceCore*>(core.get()); }

// Adding a sequence to itself is ignored. Appending 2 s and then 1 s gives starts 0 and 2; a
// joined 4 s tween then starts at 2 and the next Append at 6.
Sequence& Sequence::Append(Tween tween) {
  if (auto* s = Seq(); s && tween.Core() && tween.Core() != core) {
    s->lastStart = s->duration;
    s->Add(s->duration, tween.Core());
  }
  return *this;
}
Sequence& Sequence::AppendInterval(float seconds) {
  if (auto* s = Seq()) {
    // A Join after an interval therefore starts together with the interval.
    s->lastStart = s->duration;
    s->duration += Sanitize(seconds);
  }
  return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  if (auto* s = Seq()) s->calls.push_back({s->duration, std::move(fn)});
  return *this;
}
Sequence& Sequence::Join(Tween tween) {
  if (auto* s = Seq(); s && tween.Core() && tween.Core() != core) s->Add(s->lastStart, tween.Core());
  return *this;
}
Sequence& Sequence::Insert(float atSeconds, Tween tween) {
  if (auto* s = Seq(); s && tween.Core() && tween.Core() != core) s->Add(Sanitize(atSeconds), tween.Core());
  return *this;
}
Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> fn) {
  if (auto* s = Seq()) {
    s->calls.push_back({Sanitize(atSeconds), std::move(fn)});
    // Stretches the timeline so that playback reaches the callback.
    s->duration = std::max(s->duration, Sanitize(atSeconds));
  }
  return *this;
}

// ----- TweenSystem -----

TweenSystem::TweenSystem(Engine& e, int order) : engine(&e), previous(currentSystem) {
  engine->AddSystem(this, order);
  currentSystem = this;
}

TweenSystem::~TweenSystem() {
  // The engine may already be gone, so it is touched only while it is still the current one.
  if (Engine::TryCurrent() == engine) engine->RemoveSystem(this);
  if (currentSystem == this) currentSystem = previous;
}

TweenSystem* TweenSystem::Current() { return currentSystem; }

void TweenSystem::OnAfterUpdate(float dt) { Update(dt); }

void TweenSystem::Add(std::shared_ptr<detail::TweenCore> tween) {
  if (tween) tweens.push_back(std::move(tween));
}

void TweenSystem::Update(float dt) {
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  // Tweens made by callbacks during this pass start advancing next frame.
  const std::size_t n = tweens.size();
  // Callbacks may append to the vector and reallocate it, hence the index instead of iterators.
  for (std::size_t i = 0; i < n; ++i) {
    auto core = tweens[i];  // keeps it alive through its callbacks
    if (!core->active || core->owned) continue;
    if (core->TargetDead()) {
      core->active = false;  // its object is gone: no callback may touch it
      continue;
    }
    core->Advance(dt);
  }
  // Removal waits until the loop is over so that the indices stay valid. Tweens taken over by a
  // sequence leave here too.
  std::erase_if(tweens, [](const auto& t) { return !t->active || t->owned; });
}

int TweenSystem::Kill(const Object* target, bool complete) {
  if (!target) return 0;
  const auto& life = target->Life();
  int killed = 0;
  // End runs callbacks that may change the list, so the loop walks a copy; testing active at each
  // turn skips tweens an earlier callback has ended.
  auto snapshot = tweens;
  for (auto& t : snapshot)
    if (t->active && !t->owned && t->hasTarget && t->target == life) {
      t->End(complete);
      ++killed;
    }
  return killed;
}

void TweenSystem::KillAll() {
  auto snapshot = tweens;
  for (auto& t : snapshot) t->End(false);
  tweens.clear();
}

// Paused tweens count; children of sequences do not.
int TweenSystem::ActiveCount() const {
  return static_cast<int>(std::count_if(tweens.begin(), tweens.end(),
                                        [](const auto& t) { return t->active && !t->owned; }));
}

// ----- factories -----

namespace tween {

Tween To(std::function<float()> g, std::function<void(float)> s, float end, float d) {
  return MakeTo<float>(std::move(g), std::move(s), end, d);
}
Tween To(std::function<Vec2()> g, std::function<void(Vec2)> s, Vec2 end, float d) {
  return MakeTo<Vec2>(std::move(g), std::move(s), end, d);
}
Tween To(std::function<Vec3()> g, std::function<void(Vec3)> s, Vec3 end, float d) {
  return MakeTo<Vec3>(std::move(g), std::move(s), end, d);
}
Tween To(std::function<Vec4()> g, std::function<void(Vec4)> s, Vec4 end, float d) {
  return MakeTo<Vec4>(std::move(g), std::move(s), end, d);
}
Tween To(std::function<Color()> g, std::function<void(Color)> s, Color end, float d) {
  return MakeTo<Color>(std::move(g), std::move(s), end, d);
}
Tween To(std::function<Quat()> g, std::function<void(Quat)> s, Quat end, float d) {
  return MakeTo<Quat>(std::move(g), std::move(s), end, d);
}

Tween Fade(const Object* target, std::function<float()> getter, std::function<void(float)> setter,
           float endAlpha, float duration) {
  return To(std::move(getter), std::move(setter), endAlpha, duration).SetTarget(target);
}

Tween Move(Transform& t, Vec3 end, float d) {
  // The lambdas hold a reference to the transform; SetTarget is what stops them from being called
  // once the object is destroyed.
  return To([&t] { return t.Position(); }, [&t](Vec3 v) { t.SetPosition(v); }, end, d)
      .SetTarget(&t.GetGameObject());
}
Tween MoveLocal(Transform& t, Vec3 end, float d) {
  return To([&t] { return t.localPosition; }, [&t](Vec3 v) { t.localPosition = v; }, end, d)
      .SetTarget(&t.GetGameObject());
}
Tween MoveLocalX(Transform& t, float x, float d) {
  // Writes one component, so tweens on the other axes can run at the same time.
  return To([&t] { return t.localPosition.x; }, [&t](float v) { t.localPosition.x = v; }, x, d)
      .SetTarget(&t.GetGameObject());
}
Tween MoveLocalY(Transform& t, float y, float d) {
  return To([&t] { return t.localPosition.y; }, [&t](float v) { t.localPosition.y = v; }, y, d)
      .SetTarget(&t.GetGameObject());
}
Tween MoveLocalZ(Transform& t, float z, float d) {
  return To([&t] { return t.localPosition.z; }, [&t](float v) { t.localPosition.z = v; }, z, d)
      .SetTarget(&t.GetGameObject());
}
Tween RotateLocal(Transform& t, Vec3 euler, float d) {
  // The angles become one quaternion, so turns are not counted: from no rotation, three quarters
  // of a turn plays as a quarter turn the other way.
  return To([&t] { return t.localRotation; }, [&t](Quat q) { t.localRotation = q; }, EulerToQuat(euler), d)
      .SetTarget(&t.GetGameObject());
}
Tween ScaleLocal(Transform& t, Vec3 end, float d) {
  return To([&t] { return t.localScale; }, [&t](Vec3 v) { t.localScale = v; }, end, d)
      .SetTarget(&t.GetGameObject());
}

Sequence MakeSequence() {
  auto core = std::make_shared<detail::SequenceCore>();
  core->ease = Ease::Linear;  // a timeline runs at its own pace unless told otherwise
  // The length is 0 until something is added, so fill the sequence before the next Update, or it
  // completes there.
  Register(core, 0.0f);
  return Sequence(std::move(core));
}

Tween Delay(float seconds) { return Register(std::make_shared<DelayTween>(), seconds); }

int Kill(const Object* target, bool complete) {
  TweenSystem* system = TweenSystem::Current();
  return system ? system->Kill(target, complete) : 0;
}

}  // namespace tween
}  // namespace mq
