/*
 * Moves a single rigid box over ground given by a height function. WriteVelocity replaces the
 * velocities that the next Integrate turns into motion, and ReadState exposes the result. Wheel
 * rays and box corners query the same ground object, so both see one surface. With a null ground,
 * rays miss and Integrate skips the collision, leaving the body in free flight.
 */
#include "platform/vehicle/FreeChassis.h"

#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

namespace mq {

bool TestGround::Raycast(const DVec3& origin, const DVec3& direction, double length, WheelRayHit& hit) const {
  // March to a sign change of the height difference, then bisect.
  auto above = [&](double t) {
    const DVec3 p = origin + direction * t;
    return p.y - Height(p.x, p.z);
  };
  // An origin already under the surface counts as a hit at distance 0, so a sunken wheel still
  // finds ground.
  if (above(0) < 0) {
    hit.distance = 0;
    hit.point = origin;
    hit.normal = Normal(origin.x, origin.z);
    hit.friction = Friction(origin.x, origin.z);
    return true;
  }
  const int steps = 16;
  double t0 = 0;
  for (int i = 1; i <= steps; ++i) {
    const double t1 = length * i / steps;
    if (above(t1) <= 0) {
      double lo = t0, hi = t1;
      // Each pass halves the bracket: a ray of length 0.8 starts from a 0.05 step, and 30 halvings
      // bring that below a nanometre.
      for (int k = 0; k < 30; ++k) {
        const double m = 0.5 * (lo + hi);
        if (above(m) > 0) lo = m; else hi = m;
      }
      hit.distance = 0.5 * (lo + hi);
      hit.point = origin + direction * hit.distance;
      hit.normal = Normal(hit.point.x, hit.point.z);
      hit.friction = Friction(hit.point.x, hit.point.z);
      return true;
    }
    t0 = t1;
  }
  return false;
}

double PlaneGround::Height(double, double z) const {
  double y = grade * z;
  if (bumpAmplitude != 0 && z >= bumpStart && z <= bumpEnd)
    y += bumpAmplitude * std::sin(2 * 3.14159265358979 * (z - bumpStart) / bumpWavelength);
  return y;
}

DVec3 PlaneGround::Normal(double x, double z) const {
  const double e = 1e-3;
  // The slope comes from a central difference over 2 mm, so bumps are included; x needs none
  // because Height ignores it.
  const double dz = (Height(x, z + e) - Height(x, z - e)) / (2 * e);
  return glm::normalize(DVec3(0, 1, -dz));
}

FreeChassis::FreeChassis(std::shared_ptr<TestGround> g) : ground(std::move(g)) {}

DVec3 FreeChassis::WorldCenterOfMass() const { return position + rotation * centerOfMassLocal; }

ChassisState FreeChassis::ReadState() {
  ChassisState s;
  s.position = position;
  s.rotation = rotation;
  s.centerOfMass = WorldCenterOfMass();
  s.linearVelocity = velocity;
  s.angularVelocity = angularVelocity;
  s.mass = mass;
  s.inertia = inertia;
  s.gravity = gravity;
  s.integratorAddsGravity = integratorAddsGravity;
  return s;
}

void FreeChassis::WriteVelocity(const DVec3& linear, const DVec3& angular) {
  velocity = linear;
  angularVelocity = angular;
}

bool FreeChassis::CastWheelRay(const DVec3& origin, const DVec3& direction, double length, WheelRayHit& hit) {
  return ground && ground->Raycast(origin, direction, length, hit);
}

void FreeChassis::PlaceOnGround(double x, double z, double yawDegrees) {
  const double y = ground ? ground->Height(x, z) : 0;
  const DVec3 n = ground ? ground->Normal(x, z) : DVec3(0, 1, 0);
  const DQuat tilt = glm::rotation(DVec3(0, 1, 0), n);
  // Yaw is applied first and the tilt after it, so the heading turns within the slope.
  rotation = tilt * glm::angleAxis(yawDegrees * 3.14159265358979 / 180.0, DVec3(0, 1, 0));
  position = DVec3(x, y, z);
  velocity = angularVelocity = DVec3(0.0);
}

void FreeChassis::Integrate(double dt) {
  if (integratorAddsGravity) velocity += gravity * dt;
  // The velocity belongs to the centre of mass, so that point is moved and the origin is rebuilt
  // from it with the new rotation.
  DVec3 com = WorldCenterOfMass();
  com += velocity * dt;
  const double angle = glm::length(angularVelocity) * dt;
  if (angle > 1e-12) rotation = glm::normalize(glm::angleAxis(angle, glm::normalize(angularVelocity)) * rotation);
  position = com - rotation * centerOfMassLocal;

  bodyTouchedGround = false;
  if (!ground) return;
  const glm::dmat3 rot = glm::mat3_cast(rotation);
  const glm::dmat3 invI = rot * glm::dmat3(1 / inertia.x, 0, 0, 0, 1 / inertia.y, 0, 0, 0, 1 / inertia.z) * glm::transpose(rot);
  double deepest = 0;
  DVec3 pushNormal(0, 1, 0);
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks a side: 5 is binary 101, giving +x, -y, +z.
    const DVec3 local = boxCenter + DVec3((corner & 1) ? boxHalfExtents.x : -boxHalfExtents.x,
                                          (corner & 2) ? boxHalfExtents.y : -boxHalfExtents.y,
                                          (corner & 4) ? boxHalfExtents.z : -boxHalfExtents.z);
    const DVec3 p = position + rot * local;
    const double depth = ground->Height(p.x, p.z) - p.y;
    if (depth <= 0) continue;
    bodyTouchedGround = true;
    const DVec3 n = ground->Normal(p.x, p.z);
    const DVec3 r = p - WorldCenterOfMass();
    const DVec3 vp = velocity + glm::cross(angularVelocity, r);
    const double vn = glm::dot(vp, n);
    if (vn < 0) {
      const DVec3 a = glm::cross(r, n);
      const double k = 1 / mass + glm::dot(a, invI * a);
      // k is the inverse effective mass at the corner along n, so j stops the approach without a
      // bounce.
      const double j = -vn / k;
      DVec3 impulse = n * j;
      DVec3 vt = vp - n * vn;
      const double vtLen = glm::length(vt);
      if (vtLen > 1e-6) {
        const DVec3 t = vt / vtLen;
        const DVec3 at = glm::cross(r, t);
        const double kt = 1 / mass + glm::dot(at, invI * at);
        // Friction takes at most the impulse that stops the sliding and at most 0.6 of the normal
        // one, so it brakes the slide without reversing it.
        impulse -= t * std::min(vtLen / kt, 0.6 * j);
      }
      velocity += impulse / mass;
      angularVelocity += invI * glm::cross(r, impulse);
    }
    if (depth > deepest) {
      deepest = depth;
      pushNormal = n;
    }
  }
  // Position is corrected once, for the deepest corner, since adding up pushes from several
  // corners would lift the box too far. A depth of 0.05 m gives a push of 0.04 m.
  if (deepest > 0) position += pushNormal * (deepest * 0.8);
}

}  // namespace mq
