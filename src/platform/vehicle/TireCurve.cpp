/*
 * Evaluates a sine-based tire curve over slip and finds where it peaks. Evaluate follows Raw up to
 * the peak and past it holds the value at or above a floor, Slope differentiates Evaluate, and
 * PeakSlip searches Raw and caches the answer for the current coefficients. PeakSlip must stay on
 * Raw, since Evaluate calls it and would recurse without end.
 */
#include "platform/vehicle/TireCurve.h"

#include <algorithm>
#include <cmath>

namespace mq {

namespace {
constexpr double kMaxSlip = 40.0;  // the curve is flat long before this
}

double TireCurve::Raw(double s) const {
  s = std::clamp(std::abs(s), 0.0, kMaxSlip);
  const double x = b * s;
  const double y = d * std::sin(c * std::atan(x - e * (x - std::atan(x))));
  return std::max(0.0, y);
}

double TireCurve::Evaluate(double s) const {
  s = std::abs(s);
  const double y = Raw(s);
  if (s <= PeakSlip()) return y;
  // The floor is capped at d so that it cannot rise above the amplitude of the sine.
  return std::max(y, std::min(a, d));
}

double TireCurve::Slope(double s) const {
  const double h = 1e-4;
  // At s = 0 the difference is one-sided; Evaluate is even, so a centred one would give zero
  // there.
  const double s0 = std::max(0.0, s - h);
  return (Evaluate(s + h) - Evaluate(s0)) / (s + h - s0);
}

double TireCurve::PeakSlip() const {
  if (cachedPeak >= 0 && cachedFor[0] == a && cachedFor[1] == b && cachedFor[2] == c && cachedFor[3] == d &&
      cachedFor[4] == e)
    return cachedPeak;
  // Coarse scan, then golden-section refinement around the best sample.
  double best = 0.0, bestValue = -1.0;
  const int samples = 400;
  for (int i = 1; i <= samples; ++i) {
    // With squared spacing the first sample is at 0.00025 and the 200th at 10.
    const double s = kMaxSlip * i / samples * (static_cast<double>(i) / samples);  // denser near 0
    const double v = Raw(s);
    if (v > bestValue + 1e-12) {
      bestValue = v;
      best = s;
    } else if (v < bestValue - 1e-9) {
      break;  // past the first peak
    }
  }
  double lo = std::max(0.0, best * 0.8 - 0.05), hi = best * 1.2 + 0.05;
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  for (int i = 0; i < 60; ++i) {
    const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    if (Raw(m1) < Raw(m2))
      lo = m1;
    else
      hi = m2;
  }
  cachedPeak = 0.5 * (lo + hi);
  cachedFor[0] = a, cachedFor[1] = b, cachedFor[2] = c, cachedFor[3] = d, cachedFor[4] = e;
  return cachedPeak;
}

bool TireCurve::IsValid() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && b > 0 && d > 0 && c > 0 && c < 4 && a >= 0;
}

TireCurve TireCurve::Sanitized() const {
  TireCurve t = *this;
  const TireCurve def{};
  auto fix = [](double v, double lo, double hi, double fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
  };
  t.a = fix(a, 0.0, 5.0, def.a);
  t.b = fix(b, 0.01, 50.0, def.b);
  t.c = fix(c, 0.1, 3.0, def.c);
  t.d = fix(d, 0.01, 5.0, def.d);
  // With e at most 1 the argument of the outer arctangent never falls as slip grows.
  t.e = fix(e, -100.0, 1.0, def.e);
  return t;
}

}  // namespace mq
