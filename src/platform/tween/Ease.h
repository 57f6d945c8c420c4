#pragma once
// Easing curves: map the linear progress t in [0, 1] of a tween onto its eased progress.
// Every curve gives 0 at t = 0 and 1 at t = 1.
namespace mq {

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InExpo, OutExpo, InOutExpo,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};

// Eased progress of t (clamped to [0, 1]; NaN counts as 0).
float EaseValue(Ease ease, float t);

}  // namespace mq
