// The software renderer: nearer faces hide farther ones whatever the drawing order, faces
// crossing the camera's near plane are cut rather than lost, the sun's shadow falls where
// something stands between it and the ground, and the sky fills what nothing covers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/SoftwareRenderer.h"

namespace mq {
namespace {

// A square in the XY plane facing -Z, `size` across, at depth z, in one colour.
std::shared_ptr<Mesh> Wall(float z, float size, const Vec4& colour) {
  auto m = std::make_shared<Mesh>("Wall");
  m->submeshes.resize(1);
  const float s = size * 0.5f;
  for (const Vec3& p : {Vec3(-s, -s, z), Vec3(s, -s, z), Vec3(s, s, z), Vec3(-s, s, z)}) {
    m->positions.push_back(p);
    m->normals.emplace_back(0, 0, -1);
    m->colors.push_back(colour);
  }
  m->submeshes[0] = {0, 1, 2, 0, 2, 3};
  m->MarkChanged();
  return m;
}

Environment Plain() {
  Environment env;
  env.fog = false;
  return env;
}

TEST(SoftwareRenderer, NearerFacesHideFartherOnesInEitherOrderAndTheSkyFillsTheRest) {
  const auto red = Wall(10.0f, 4.0f, Vec4(1, 0, 0, 1)), green = Wall(20.0f, 4.0f, Vec4(0, 1, 0, 1));
  SoftwarePictureOptions options;
  options.width = 64;
  options.height = 64;
  SoftwareSun sun;
  sun.direction = Vec3(0, 0, 1);  // from behind the camera
  sun.shadows = false;
  for (bool redFirst : {true, false}) {
    std::vector<SoftwareDraw> draws{{red.get()}, {green.get()}};
    if (!redFirst) std::swap(draws[0], draws[1]);
    const Bitmap image = RenderSoftware(draws, SoftwareView{}, sun, Plain(), options);
    ASSERT_EQ(image.width, 64);
    const Color centre = image.GetPixel(32, 32);
    EXPECT_GT(centre.r, 0.5f);
    EXPECT_LT(centre.g, 0.2f);
    const Color corner = image.GetPixel(1, 1);
    EXPECT_GT(corner.b, corner.r) << "the sky, blue above";
  }
}

TEST(SoftwareRenderer, AFaceThroughTheNearPlaneIsCutNotLost) {
  // A floor from behind the camera to far ahead, seen from just above it.
  auto floor = std::make_shared<Mesh>("Floor");
  floor->submeshes.resize(1);
  for (const Vec3& p : {Vec3(-50, 0, -50), Vec3(50, 0, -50), Vec3(50, 0, 200), Vec3(-50, 0, 200)}) {
    floor->positions.push_back(p);
    floor->normals.emplace_back(0, 1, 0);
    floor->colors.emplace_back(0.9f, 0.9f, 0.2f, 1.0f);
  }
  floor->submeshes[0] = {0, 2, 1, 0, 3, 2};
  floor->MarkChanged();
  SoftwareView view;
  view.position = Vec3(0, 1.0f, 0);
  view.rotation = EulerToQuat(Vec3(20.0f, 0, 0));
  SoftwarePictureOptions options;
  options.width = 48;
  options.height = 48;
  const Bitmap image = RenderSoftware({{floor.get()}}, view, SoftwareSun{}, Plain(), options);
  for (int x : {2, 24, 45}) {
    const Color c = image.GetPixel(x, 46);
    EXPECT_GT(c.r, 0.4f) << "floor at the bottom edge, column " << x;
    EXPECT_LT(c.b, c.r * 0.7f);
  }
}

TEST(SoftwareRenderer, ShadowFallsWhereSomethingStandsBetweenTheSunAndTheGround) {
  // Ground facing up, a plate 4 m across floating 3 m above it, the sun slanting down towards
  // +X, the camera straight above looking down (+Z up the picture).
  const auto flat = [](float half, float y, float z) {
    auto m = std::make_shared<Mesh>("Flat");
    m->submeshes.resize(1);
    for (const Vec3& p : {Vec3(-half, y, z - half), Vec3(half, y, z - half), Vec3(half, y, z + half), Vec3(-half, y, z + half)}) {
      m->positions.push_back(p);
      m->normals.emplace_back(0, 1, 0);
      m->colors.emplace_back(0.8f, 0.8f, 0.8f, 1.0f);
    }
    m->submeshes[0] = {0, 2, 1, 0, 3, 2};
    m->MarkChanged();
    return m;
  };
  const auto ground = flat(20.0f, 0.0f, 0.0f), plate = flat(2.0f, 3.0f, -8.0f);
  SoftwareView view;
  view.position = Vec3(0, 40, 0);
  view.rotation = EulerToQuat(Vec3(90.0f, 0, 0));
  view.fieldOfView = 60.0f;
  SoftwareSun sun;
  sun.direction = Vec3(1, -1, 0);  // the plate's shadow lands 3 m towards +X
  sun.shadowStrength = 1.0f;
  SoftwarePictureOptions options;
  options.width = 64;
  options.height = 64;
  options.shadowMapSize = 512;
  const Bitmap image = RenderSoftware({{ground.get()}, {plate.get()}}, view, sun, Plain(), options);
  const float half = 40.0f * std::tan(30.0f * 3.14159265f / 180.0f);
  const auto at = [&](float x, float z) {
    return image.GetPixel(static_cast<int>((0.5f + 0.5f * x / half) * 64), static_cast<int>((0.5f - 0.5f * z / half) * 64));
  };
  const Color shadowed = at(4.0f, -8.0f), open = at(4.0f, 8.0f), plateTop = at(0.0f, -8.0f), upSun = at(-4.0f, -8.0f);
  EXPECT_LT(shadowed.r, open.r * 0.75f) << "the plate's shadow";
  EXPECT_NEAR(upSun.r, open.r, 0.03f) << "no shadow on the sun's side of the plate";
  EXPECT_NEAR(plateTop.r, open.r, 0.05f) << "the plate itself is lit";
}

}  // namespace
}  // namespace mq
