// The geometry checks the generator tests rely on must themselves tell good meshes from bad.
#include <gtest/gtest.h>

#include "platform/assets/MeshBuilder.h"
#include "platform/assets/MeshChecks.h"

using namespace mq;
using namespace mq::assets;

namespace {

// Each call builds a separate mesh, so a test can damage one box and leave the others as built.
// The name labels failures and lets the torus be singled out.
std::shared_ptr<Mesh> Solid(const std::function<void(MeshBuilder&)>& make, const std::string& name = "Solid") {
  MeshBuilder b(name, 1);
  make(b);
  return b.Build();
}

TEST(MeshChecks, ClosedOutwardSolidsPass) {
  // The scale applies first and the translation second, so every shape stays centred on (1, 2, 3),
  // the point probed below.
  const Mat4 m = glm::translate(Mat4(1.0f), Vec3(1, 2, 3)) * glm::scale(Mat4(1.0f), Vec3(2, 1, 0.5f));
  for (auto mesh : {Solid([&](MeshBuilder& b) { b.Box(0, m); }), Solid([&](MeshBuilder& b) { b.RoundedBox(0, m, Vec3(0.5f), 0.2f); }),
                    Solid([&](MeshBuilder& b) { b.Ellipsoid(0, m); }), Solid([&](MeshBuilder& b) { b.Cylinder(0, m); }),
                    Solid([&](MeshBuilder& b) { b.Torus(0, m, 0.4f, 0.1f); }, "Torus")}) {
    SCOPED_TRACE(mesh->name);
    EXPECT_TRUE(CheckClosed(*mesh).Closed());
    EXPECT_GT(SignedVolume(*mesh), 0.0);
    EXPECT_GT(NormalAgreement(*mesh), 0.99);
    // The centre of a torus lies in its hole, outside the solid.
    if (mesh->name != "Torus") {
      EXPECT_TRUE(PointInside(*mesh, Vec3(1, 2, 3)));
    }
    EXPECT_FALSE(PointInside(*mesh, Vec3(5, 2, 3)));
  }
  // A mirroring placement keeps the faces outward.
  auto mirrored = Solid([](MeshBuilder& b) { b.RoundedBox(0, glm::scale(Mat4(1.0f), Vec3(-1, 1, 1)), Vec3(0.5f), 0.1f); });
  // A scale of -1 on x would reverse the winding and make the volume negative unless the builder
  // turned the triangles back.
  EXPECT_GT(SignedVolume(*mirrored), 0.0);
  EXPECT_GT(NormalAgreement(*MirroredX(*Solid([](MeshBuilder& b) { b.Ellipsoid(0, Mat4(1.0f)); }), "m")), 0.99);
}

TEST(MeshChecks, HolesAndInsideOutFacesAreFound) {
  auto box = Solid([](MeshBuilder& b) { b.Box(0, Mat4(1.0f)); });
  auto holed = Solid([](MeshBuilder& b) { b.Box(0, Mat4(1.0f)); });
  // Three indices are one triangle, so its neighbours are left with open edges.
  holed->submeshes[0].resize(holed->submeshes[0].size() - 3);
  EXPECT_FALSE(CheckClosed(*holed).Closed());
  auto flipped = Solid([](MeshBuilder& b) { b.Box(0, Mat4(1.0f)); });
  // Swapping two corners reverses the winding while the stored normals stay, so both the volume
  // and the agreement must notice.
  for (std::size_t t = 0; t + 2 < flipped->submeshes[0].size(); t += 3) std::swap(flipped->submeshes[0][t + 1], flipped->submeshes[0][t + 2]);
  EXPECT_LT(SignedVolume(*flipped), 0.0);
  EXPECT_LT(NormalAgreement(*flipped), 0.01);
  box->positions[0].x = std::nanf("");
  EXPECT_FALSE(AllFinite(*box));
}

}  // namespace
