// The 43 rims: distinct names, unit-sized closed wheels with the painted rim material, mirrored
// left sides, pictures for the lists, and the engine curves drawn from the dynamics' curve.
#include <gtest/gtest.h>

#include <ostream>

#include <set>

#include "platform/assets/MeshChecks.h"
#include "platform/assets/Pictures.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleBodyTable.h"
#include "vehicle/GVehicleEngineData.h"

using namespace mirquenta;

namespace mirquenta {
// Test listings show the member's name.
void PrintTo(GWheelName value, std::ostream* os) { *os << ToString(value); }
}  // namespace mirquenta
using namespace mq::assets;

namespace {

// The figures are looked up for each listed rim, and the name set proves that no two share a name.
// Values that belong to no rim must give an empty result instead of another rim's figures.
TEST(Rims, EveryRimHasItsOwnName) {
  const auto& all = AllGWheelNames();
  EXPECT_EQ(all.size(), 43u);
  std::set<std::string> names;
  for (GWheelName w : all) {
    const auto f = GWheelFigures(w);
    ASSERT_TRUE(f) << static_cast<int>(w);
    EXPECT_FALSE(f->name.empty());
    // The second member of what insert returns is false when the name was already in the set.
    EXPECT_TRUE(names.insert(f->name).second) << "twice: " << f->name;
  }
  for (int v : {0, 33, 45, -1}) EXPECT_FALSE(GWheelFigures(static_cast<GWheelName>(v))) << v;
}

class EveryRim : public ::testing::TestWithParam<GWheelName> {};

// Runs once for each rim and puts the wheel and the caliper of both sides through the same mesh
// checks. The right side must lie in x from 0 to 1 and the left in -1 to 0, with 0.0001 allowed
// for rounding.
TEST_P(EveryRim, IsAClosedUnitWheelWithinBudget) {
  const RimModel* rim = GVehicleAssets::Rim(GetParam());
  ASSERT_NE(rim, nullptr);
  EXPECT_LE(rim->TriangleCount(), 3000u);
  for (const bool left : {false, true}) {
    const WheelSide& side = left ? rim->left : rim->right;
    for (const MeshPart* part : {&side.wheel, &side.caliper}) {
      SCOPED_TRACE(part->name);
      const mq::Mesh& m = *part->mesh;
      EXPECT_TRUE(AllFinite(m));
      const ClosedReport closed = CheckClosed(m);
      EXPECT_TRUE(closed.Closed()) << closed.openEdges << " open edges";
      EXPECT_GT(SignedVolume(m), 0.0);
      EXPECT_GT(NormalAgreement(m), 0.98);
      const mq::Bounds& b = m.GetBounds();
      // One unit wide from the mounting face outward, one unit in diameter.
      EXPECT_GE(b.min.x, left ? -1.0001f : -0.0001f);
      EXPECT_LE(b.max.x, left ? 0.0001f : 1.0001f);
      EXPECT_LE(std::max(b.max.y, b.max.z), 0.5001f);
      EXPECT_GE(std::min(b.min.y, b.min.z), -0.5001f);
      // One material per submesh is what lets a single painted index address both lists below.
      EXPECT_EQ(part->materials.size(), static_cast<std::size_t>(m.SubmeshCount()));
    }
    // The rim is painted and offers the sheen colour.
    const std::vector<int> painted = side.wheel.PaintedIndexes();
    // This has to stop the test on failure, since the next lines read painted[0].
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(side.wheel.materials[static_cast<std::size_t>(painted[0])].material->HasProperty("_ColOut"));
    EXPECT_FALSE(side.wheel.mesh->submeshes[static_cast<std::size_t>(painted[0])].empty());
  }
  // The tire's full diameter is there.
  EXPECT_NEAR(rim->right.wheel.mesh->GetBounds().max.y, 0.5f, 0.01f);
}

TEST_P(EveryRim, PictureShowsTheWheelOnATransparentGround) {
  const auto tex = GVehicleAssets::RimPicture(GetParam());
  ASSERT_TRUE(tex);
  const mq::Bitmap& img = tex->GetBitmap();
  // The pixel positions below assume this size: (96, 96) is the middle and (2, 2) is a corner
  // outside the round wheel.
  ASSERT_EQ(img.width, 192);
  EXPECT_LT(img.GetPixel(2, 2).a, 0.01f);
  EXPECT_GT(img.GetPixel(96, 96).a, 0.99f);
  // Tire black at the edge, something lighter (the rim) inside.
  EXPECT_LT(img.GetPixel(96, 14).r, 0.3f);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
std::string RimName(const ::testing::TestParamInfo<GWheelName>& info) { return std::string(ToString(info.param)); }
// The rim list is read when GoogleTest registers the tests, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Rims, EveryRim, ::testing::ValuesIn(AllGWheelNames()), RimName);

TEST(Rims, DirectionalDesignsAreMirroredOnTheLeft) {
  const RimModel* twisted = GVehicleAssets::Rim(GWheelName::Car_Wheel_9);
  ASSERT_TRUE(twisted && twisted->directional);
  const mq::Mesh& r = *twisted->right.wheel.mesh;
  const mq::Mesh& l = *twisted->left.wheel.mesh;
  ASSERT_EQ(r.positions.size(), l.positions.size());
  // Every 97th vertex is sampled. Exact equality works because mirroring only changes the sign of
  // x, but it needs both meshes to keep the same vertex order.
  for (std::size_t i = 0; i < r.positions.size(); i += 97) EXPECT_EQ(l.positions[i], mq::Vec3(-r.positions[i].x, r.positions[i].y, r.positions[i].z));
  EXPECT_FALSE(GVehicleAssets::Rim(GWheelName::Car_Wheel_1)->directional);
}

TEST(EngineCurves, PeaksComeFromTheDynamicsCurveForEveryRow) {
  for (GVehicleEngine e : kAll<GVehicleEngine>) {
    const auto data = BuildEngineData(e);
    ASSERT_TRUE(data);
    SCOPED_TRACE(data->ShowName);
    const mq::EngineSettings s = EngineSettingsOf(*data);
    const EngineCurveFigures peaks = MeasureEngineCurve(s);
    // Evaluating the dynamics' curve again at the measured rpm shows that the figure comes from
    // that curve and not from the row's own numbers.
    EXPECT_NEAR(peaks.peakTorque, mq::EngineCurve::FullLoadTorque(mq::EngineCurve::Sanitized(s), peaks.peakTorqueRpm), 0.01);
    // The measured peak may lie above the row's torque but at most 0.5 below it.
    EXPECT_GE(peaks.peakTorque, data->PeakRpmTorque - 0.5f);
    EXPECT_NEAR(peaks.peakTorqueRpm, data->PeakRpm, 400.0f);
    // Power is torque times speed. Below the torque peak both factors are smaller, so the power
    // peak can't come first.
    EXPECT_GE(peaks.peakPowerRpm, peaks.peakTorqueRpm);
    EXPECT_LE(peaks.peakPowerRpm, data->MaxRpm);
    const auto tex = GVehicleAssets::EngineCurvePicture(e);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->name, data->EngineCurveSprite);
    EXPECT_EQ(tex->GetBitmap().width, 512);
  }
  EXPECT_FALSE(GVehicleAssets::EngineCurvePicture(static_cast<GVehicleEngine>(42)));
}

}  // namespace
