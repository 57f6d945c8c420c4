#include "platform/vehicle/Driveline.h"

#include "platform/vehicle/VehicleMath.h"

namespace mq::vehicle {

namespace {

constexpr int kDrivelineIterations = 16;
constexpr int kBodies = 5;  // the engine, then the four wheels

// One velocity constraint: J omega = 0, its impulse kept within [lo, hi].
struct Row {
  double j[kBodies] = {0, 0, 0, 0, 0};
  double lo = 0, hi = 0, impulse = 0, mass = 0;
};

class Solver {
 public:
  double omega[kBodies];
  double invI[kBodies];

  // Adds a row; returns its index, or -1 if it constrains nothing.
  int Add(const Row& row) {
    Row r2 = row;
    double k = 0;
    for (int b = 0; b < kBodies; ++b) k += r2.j[b] * r2.j[b] * invI[b];
    if (k < 1e-12 || r2.hi <= r2.lo) return -1;
    r2.mass = 1.0 / k;
    rows[count] = r2;
    return count++;
  }
  const Row& At(int k) const { return rows[k]; }
  void Solve(int iterations) {
    for (int it = 0; it < iterations; ++it) {
      for (int k = 0; k < count; ++k) {
        Row& row = rows[k];
        double jv = 0;
        for (int b = 0; b < kBodies; ++b) jv += row.j[b] * omega[b];
        double delta = -jv * row.mass;
        const double total = std::clamp(row.impulse + delta, row.lo, row.hi);
        delta = total - row.impulse;
        row.impulse = total;
        for (int b = 0; b < kBodies; ++b) omega[b] += row.j[b] * delta * invI[b];
      }
    }
  }
  int Count() const { return count; }

 private:
  Row rows[12];
  int count = 0;
};

double Carrier(const std::array<DrivelineWheel, 4>& w, int axle) {
  return 0.5 * (w[axle * 2].omega + w[axle * 2 + 1].omega);
}

}  // namespace

double Differential::LockingTorque(const DifferentialSettings& diff, double inputTorque, double carrierOmega) {
  if (diff.type == DifferentialType::Open) return 0;
  if (diff.type == DifferentialType::Locked) return kInfinite;
  const bool power = inputTorque * carrierOmega >= 0;
  const double ramp = power ? diff.powerRampAngle : diff.coastRampAngle;
  const double share = std::clamp((90.0 - ramp) / 90.0, 0.0, 1.0);
  // A locking torque of share x input lets the faster wheel carry (1 - share) / 2 of it: a
  // torque bias ratio of (1 + share) / (1 - share), unbounded at share 1.
  return share >= 1.0 ? kInfinite : diff.preload + share * std::abs(inputTorque);
}

DrivelineSolution SolveDriveline(const DrivelineSettings& dl, const DrivelineProblem& p) {
  const double hs = p.hs;
  const int firstAxle = dl.firstDrivenAxle;
  const int secondAxle = dl.secondDrivenAxle;
  const bool twoAxles = secondAxle >= 0;
  const bool centreDiff = twoAxles && dl.coupling == AxleCoupling::CentreDifferential;
  const auto& wheels = p.wheels;

  Solver s;
  s.omega[0] = p.engineOmega;
  s.invI[0] = 1.0 / p.engineInertia;
  for (int i = 0; i < 4; ++i) {
    const DrivelineWheel& w = wheels[i];
    s.invI[i + 1] = 1.0 / w.inertia;
    s.omega[i + 1] = w.omega - hs * w.radius * w.tireForce * s.invI[i + 1];
  }
  // A row's torque bound over the sub-step (a locked joint never gives way).
  auto bound = [&](Row& row, double torque) {
    row.lo = torque >= kInfinite ? -kInfinite : -torque * hs;
    row.hi = torque >= kInfinite ? kInfinite : torque * hs;
  };

  // Axle differentials of the driven axles: the two sides turn together up to the locking torque.
  int diffRow[2] = {-1, -1};
  for (int a : {firstAxle, secondAxle}) {
    if (a < 0) continue;
    const double lock = Differential::LockingTorque(dl.axleDifferential, p.axleInputTorque[a], Carrier(wheels, a));
    if (lock <= 0) continue;
    Row row;
    row.j[a * 2 + 1] = 1;
    row.j[a * 2 + 2] = -1;
    bound(row, lock);
    diffRow[a] = s.Add(row);
  }
  // Between two driven axles: a torque splitter (a clutch whose transfer grows with the speed
  // difference of the axles) or a centre differential.
  int couplingRow = -1;
  if (twoAxles) {
    Row row;
    row.j[firstAxle * 2 + 1] = row.j[firstAxle * 2 + 2] = 0.5;
    row.j[secondAxle * 2 + 1] = row.j[secondAxle * 2 + 2] = -0.5;
    double transfer = 0;
    if (!centreDiff) {
      const double diffOmega = Carrier(wheels, firstAxle) - Carrier(wheels, secondAxle);
      transfer = dl.splitterPreload + dl.splitterStiffness * std::abs(diffOmega);
    } else {
      const double input = p.axleInputTorque[0] + p.axleInputTorque[1];
      transfer = Differential::LockingTorque(dl.centreDifferential, input,
                                             s.omega[1] + s.omega[2] + s.omega[3] + s.omega[4]);
    }
    bound(row, transfer);
    if (transfer > 0) couplingRow = s.Add(row);
  }
  // Clutch: engine against the gearbox input seen from the wheels.
  int clutchRow = -1;
  if (p.clutchCapacity > 0 && std::abs(p.ratio) > 1e-6) {
    Row row;
    row.j[0] = 1;
    const double share = centreDiff ? 0.25 : 0.5;
    for (int a : {firstAxle, centreDiff ? secondAxle : -1}) {
      if (a < 0) continue;
      // While the converter multiplies, the turbine side takes torqueRatio times the engine's
      // reaction (the stator bears the difference). The converter slips then, so the row
      // works at its bound, in the direction of the slip, which the factor does not reverse.
      row.j[a * 2 + 1] = row.j[a * 2 + 2] = -p.ratio * share * p.torqueRatio;
    }
    bound(row, p.clutchCapacity);
    clutchRow = s.Add(row);
  }
  // Brakes and rolling resistance: friction on each wheel.
  int brakeRow[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    Row row;
    row.j[i + 1] = 1;
    bound(row, wheels[i].brakeCapacity);
    if (wheels[i].brakeCapacity > 0) brakeRow[i] = s.Add(row);
  }
  s.Solve(kDrivelineIterations);

  DrivelineSolution out;
  out.engineOmega = s.omega[0];
  for (int i = 0; i < 4; ++i) out.wheelOmega[i] = s.omega[i + 1];
  // Torque through the clutch into each axle (for the limited-slip differentials).
  std::array<double, 4> driveImpulse{0, 0, 0, 0};
  if (clutchRow >= 0) {
    for (int i = 0; i < 4; ++i) driveImpulse[i] += s.At(clutchRow).j[i + 1] * s.At(clutchRow).impulse;
    out.transmittedTorque = -s.At(clutchRow).impulse / hs;
  }
  if (couplingRow >= 0)
    for (int i = 0; i < 4; ++i) driveImpulse[i] += s.At(couplingRow).j[i + 1] * s.At(couplingRow).impulse;
  for (int a = 0; a < 2; ++a) out.axleInputTorque[a] = (driveImpulse[a * 2] + driveImpulse[a * 2 + 1]) / hs;
  for (int i = 0; i < 4; ++i) {
    out.driveTorque[i] = driveImpulse[i] / hs;
    double joints = driveImpulse[i];
    if (diffRow[i / 2] >= 0) joints += s.At(diffRow[i / 2]).j[i + 1] * s.At(diffRow[i / 2]).impulse;
    out.wheelTorque[i] = joints / hs;
    out.wheelHeld[i] = brakeRow[i] >= 0 && wheels[i].braked &&
                       std::abs(s.At(brakeRow[i]).impulse) < s.At(brakeRow[i]).hi * 0.999;
  }
  return out;
}

}  // namespace mq::vehicle
