/*
 * Checks the rotation convention and the parent and child arithmetic of transforms with small
 * poses that can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"

using namespace mq;

static void ExpectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Transform, EulerOrderIsZThenXThenY) {
  // Yaw 90 turns forward to the right; the round trip keeps the angles.
  ExpectNear(EulerToQuat({0, 90, 0}) * kForward, kRight);
  ExpectNear(EulerToQuat({90, 0, 0}) * kForward, -kUp);  // pitch 90 looks down
  const Vec3 angles{10, 20, 30};
  ExpectNear(QuatToEuler(EulerToQuat(angles)), angles);
  const Quat q = EulerToQuat(angles);
  // The rightmost factor applies first: roll 30, then pitch 10, then yaw 20.
  const Quat manual = EulerToQuat({0, 20, 0}) * EulerToQuat({10, 0, 0}) * EulerToQuat({0, 0, 30});
  // Opposite quaternions describe the same rotation but give -1 here, so the sign has to match
  // too.
  EXPECT_NEAR(glm::dot(q, manual), 1.0f, 1e-5f);
}

TEST(Transform, ReparentingKeepsWorldPoseUnlessAskedNot) {
  Engine engine;
  auto* parent = GameObject::Create("parent");
  parent->GetTransform().localPosition = {10, 0, 0};
  parent->GetTransform().SetLocalEulerAngles({0, 90, 0});
  parent->GetTransform().localScale = Vec3(2.0f);
  auto* child = GameObject::Create("child");
  child->GetTransform().localPosition = {10, 0, 2};
  child->GetTransform().SetParent(&parent->GetTransform());
  ExpectNear(child->GetTransform().Position(), {10, 0, 2});
  // The world offset (0, 0, 2) turned back by yaw 90 is (-2, 0, 0), and halved by the parent's
  // scale is (-1, 0, 0).
  ExpectNear(child->GetTransform().localPosition, {-1, 0, 0});
  ExpectNear(child->GetTransform().LossyScale(), Vec3(1.0f));
  // Scale first, then turn, then move: (0, 0, 2), (2, 0, 0), (12, 0, 0).
  ExpectNear(parent->GetTransform().TransformPoint({0, 0, 1}), {12, 0, 0});

  auto* other = GameObject::Create("other");
  other->GetTransform().localPosition = {1, 2, 3};
  // With false the local values stay and the world position moves, here to (16, 4, -2).
  other->GetTransform().SetParent(&parent->GetTransform(), false);
  ExpectNear(other->GetTransform().localPosition, {1, 2, 3});
  // A parent cannot become the child of its own descendant.
  parent->GetTransform().SetParent(&child->GetTransform());
  EXPECT_EQ(parent->GetTransform().Parent(), nullptr);
}
