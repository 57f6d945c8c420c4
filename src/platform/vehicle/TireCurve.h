#pragma once
// Tire friction curve: friction coefficient as a function of combined slip.
//
//   x    = B * s
//   y(s) = D * sin(C * atan(x - E * (x - atan(x))))            (the rising part and the peak)
//   mu(s) = y(s)                       for s up to the peak slip s*
//   mu(s) = max(y(s), min(A, D))       beyond the peak
//
// s is the combined slip in units of 10 %: s = 10 * |(kappa, tan(alpha))|, with kappa the
// longitudinal slip ratio and alpha the slip angle. D is the peak friction coefficient, reached
// at s*; C shapes the curve (it sets how far the curve falls past the peak), B scales the slip
// at which the peak is reached (a larger B peaks sooner), E (usually negative) sharpens the
// peak, and A is the friction that remains in a full slide: past the peak the curve falls
// toward its asymptote D * sin(C * pi / 2) but never below A. The force on the road is
// mu * load, in the direction opposite to the combined slip.
//
// The figures of a typical street tire (A 0.95, B 0.8, C 1.56, D 1.25, E -2) peak at s = 1.34,
// i.e. 13 % slip ratio or 7.6 degrees of slip angle, and slide at 0.95.
namespace mq {

struct TireCurve {
  TireCurve() = default;
  TireCurve(double a, double b, double c, double d, double e) : a(a), b(b), c(c), d(d), e(e) {}

  double a = 0.95;
  double b = 0.8;
  double c = 1.56;
  double d = 1.25;
  double e = -2.0;

  // Friction coefficient at combined slip s (s >= 0, units of 10 %). Never negative.
  double Evaluate(double s) const;
  // The part of the curve before the sliding floor (y above).
  double Raw(double s) const;
  // Slope d(mu)/ds at s (numerical).
  double Slope(double s) const;
  // The slip at which the curve peaks (searched numerically; callers cache it).
  double PeakSlip() const;
  // Coefficients are finite; B and D positive, C in (0, 4).
  bool IsValid() const;
  // A copy with invalid coefficients replaced by safe values.
  TireCurve Sanitized() const;

  bool operator==(const TireCurve& o) const { return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e; }

 private:
  // The peak search is costly; it is remembered for the coefficients it was made for.
  mutable double cachedPeak = -1;
  mutable double cachedFor[5] = {0, 0, 0, 0, 0};
};

}  // namespace mq
