// Every model's generated car: closed shells with outward faces, wheels that never touch the
// body at full bump and full lock, colliders within the body, every part a car needs, budgets.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

#include "platform/assets/CarBody.h"
#include "platform/assets/MeshChecks.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleBodyTable.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

using namespace mirquenta;

namespace mirquenta {
// Test listings show the member's name.
void PrintTo(GVehicleName value, std::ostream* os) { *os << ToString(value); }
}  // namespace mirquenta
using namespace mq::assets;
using mq::Vec3;

namespace {

// Each TEST_P on this suite runs once for every model that AllModels() returns.
class EveryModel : public ::testing::TestWithParam<GVehicleName> {};

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// so the enum names must keep to that.
std::string ModelName(const ::testing::TestParamInfo<GVehicleName>& info) { return std::string(ToString(info.param)); }

// Taken from the game's own data list, so a model added there is tested without a change here. Its
// body figures, assets and preset must then exist too.
std::vector<GVehicleName> AllModels() {
  std::vector<GVehicleName> v;
  for (const GVehicleData& d : GVehicleContext::gVehicleDataList()) v.push_back(d.GVehicleName);
  return v;
}

TEST_P(EveryModel, ShellIsClosedFiniteAndFacesOutward) {
  const CarModel* car = GVehicleAssets::Car(GetParam());
  ASSERT_NE(car, nullptr);
  // The stand-by body is the bare shell; the normal body adds lights and extras, each closed.
  for (const MeshPart* part : {&car->standBy, &car->body, &car->driver, &car->steeringWheel}) {
    SCOPED_TRACE(part->name);
    ASSERT_TRUE(part->mesh);
    EXPECT_TRUE(AllFinite(*part->mesh));
    EXPECT_EQ(part->mesh->Validate(), "");
    const ClosedReport closed = CheckClosed(*part->mesh);
    EXPECT_TRUE(closed.Closed()) << closed.openEdges << " open edges of " << closed.edges;
    // The sign depends on the winding of the faces: an inside-out shell gives a negative volume.
    // The figure means something only for a closed mesh, hence the check before it.
    EXPECT_GT(SignedVolume(*part->mesh), 0.0);
    EXPECT_GT(NormalAgreement(*part->mesh), 0.98);
  }
  // The cabin lining faces inward (it is seen from outside through the glass).
  EXPECT_TRUE(CheckClosed(*car->interior.mesh).Closed());
  // The lining gets no volume check like the one above, since its inward faces would make the
  // signed volume negative.
  EXPECT_TRUE(AllFinite(*car->interior.mesh));
}

// Samples points on each tire and counts those inside the bare shell. Four wheels, three steering
// angles, five steps across the width and 36 around the tread make 2160 points per model.
TEST_P(EveryModel, WheelsClearTheArchesAtFullBumpAndLock) {
  const BodyFigures f = *GVehicleBodyFigures(GetParam());
  const CarModel* car = GVehicleAssets::Car(GetParam());
  const mq::Mesh& shell = *car->standBy.mesh;
  int inside = 0, tested = 0;
  std::string first;
  for (int j = 0; j < 4; ++j) {
    // Wheels 0 and 1 are the front axle, 2 and 3 the rear. Even numbers sit on the negative x
    // side, so side also gives the outward direction.
    const AxleFigures& ax = j < 2 ? f.front : f.rear;
    const float side = j % 2 == 0 ? -1.0f : 1.0f;
    // Raises the wheel by its whole travel, the position in which it comes closest to the top of
    // the arch.
    const Vec3 mount = car->wheelMounts[static_cast<std::size_t>(j)] + Vec3(0, ax.travel, 0);
    // Worked example for the lean below: on the positive side a camber of -5 degrees gives a turn
    // of +5 about z, which moves the top of the wheel towards negative x, that is, inwards.
    const float camber = glm::radians(ax.camber);
    for (float steer : {-ax.maxSteer, 0.0f, ax.maxSteer}) {
      const mq::Quat yaw = glm::angleAxis(glm::radians(steer), Vec3(0, 1, 0));
      // Negative camber leans the top of the wheel towards the car.
      const mq::Quat lean = glm::angleAxis(-side * camber, Vec3(0, 0, 1));
      for (int k = 0; k <= 4; ++k)
        for (int a = 0; a < 36; ++a) {
          const float ang = glm::radians(a * 10.0f);
          // The mount lies on the wheel's inner face: k = 0 gives that face and k = 4 the outer
          // one. Angle 0 is the top of the tire and 90 degrees points forward.
          const Vec3 local(side * ax.width * k / 4.0f, ax.radius * std::cos(ang), ax.radius * std::sin(ang));
          // The lean is applied before the yaw, so the camber turns with the wheel when it is
          // steered.
          const Vec3 p = mount + yaw * (lean * local);
          ++tested;
          if (mq::assets::PointInside(shell, p)) {
            // Keeps only the first hit for the message; a wheel that cuts into the body would
            // otherwise produce hundreds of lines.
            if (first.empty())
              first = "wheel " + std::to_string(j) + " steer " + std::to_string(steer) + " at angle " + std::to_string(a * 10) + " (" +
                      std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
            ++inside;
          }
        }
    }
  }
  EXPECT_EQ(inside, 0) << inside << " of " << tested << " tire points inside the body; first: " << first;
}

TEST_P(EveryModel, TemplateHoldsEveryPartWithinBudget) {
  const CarModel* car = GVehicleAssets::Car(GetParam());
  const auto preset = GVehicleSettingPreset::Get(GetParam());
  ASSERT_TRUE(car && preset);
  for (const MeshPart* part : {&car->body, &car->interior, &car->driver, &car->steeringWheel, &car->standBy}) {
    SCOPED_TRACE(part->name);
    ASSERT_TRUE(part->mesh);
    // Materials are matched to submeshes by index, so a missing or extra one would leave the two
    // lists out of step.
    EXPECT_EQ(part->materials.size(), static_cast<std::size_t>(part->mesh->SubmeshCount()));
    for (const PartMaterial& m : part->materials) EXPECT_TRUE(m.material);
  }
  // Paint follows "_Metallic" and "_Glossiness"; the stand-by body is see-through.
  const std::vector<int> painted = car->body.PaintedIndexes();
  ASSERT_FALSE(painted.empty());
  EXPECT_TRUE(car->body.materials[static_cast<std::size_t>(painted[0])].material->HasProperty("_Metallic"));
  EXPECT_TRUE(car->body.materials[static_cast<std::size_t>(painted[0])].material->HasProperty("_Glossiness"));
  for (const PartMaterial& m : car->standBy.materials) EXPECT_TRUE(m.material->IsBlended());
  EXPECT_LE(car->TriangleCount(), 25000u);

  // Wheels where the physics puts them: inner faces at the record's track, rear axle on the
  // Ackermann reference line.
  EXPECT_FLOAT_EQ(car->wheelMounts[0].x, -(preset->DefaultWheelColliderPosXFront + preset->OffsetFront));
  // The right-hand mounts are default position plus offset, and the left-hand ones the same sum
  // negated. A change to a preset must therefore reach the generated body as well.
  EXPECT_FLOAT_EQ(car->wheelMounts[3].x, preset->DefaultWheelColliderPosXRear + preset->OffsetRear);
  EXPECT_FLOAT_EQ(car->wheelMounts[2].z, preset->AckermanLocalPosZ);
  EXPECT_GT(car->wheelMounts[0].z, car->wheelMounts[2].z + 1.5f);

  ASSERT_GE(car->colliderHulls.size(), 3u);
  EXPECT_LE(car->colliderHulls.size(), static_cast<std::size_t>(kMaxColliderHulls));
  for (const auto& hull : car->colliderHulls) {
    // Fewer than four points cannot enclose a volume.
    EXPECT_GE(hull.size(), 4u);
    for (const Vec3& p : hull) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      // The small margin allows for float rounding in points that lie exactly on the bounds.
      EXPECT_GE(p.x, car->bounds.min.x - 1e-4f);
      EXPECT_LE(p.x, car->bounds.max.x + 1e-4f);
      EXPECT_GE(p.y, car->bounds.min.y - 1e-4f);
      EXPECT_LE(p.y, car->bounds.max.y + 1e-4f);
      EXPECT_GE(p.z, car->bounds.min.z - 1e-4f);
      EXPECT_LE(p.z, car->bounds.max.z + 1e-4f);
    }
  }
  for (const Vec3& corner : {car->bounds.min, car->bounds.max}) {
    EXPECT_GT(corner.x, car->trigger.min.x);
    EXPECT_LT(corner.z, car->trigger.max.z);
  }
  ASSERT_FALSE(car->exhausts.empty());
  for (const ExhaustPoint& e : car->exhausts) {
    EXPECT_LT(e.position.z, car->bounds.min.z + 0.1f) << "exhaust at the tail";
    EXPECT_LT(e.direction.z, 0.0f);
  }
  EXPECT_GT(car->nameTagPosition.y, car->bounds.max.y);
  EXPECT_LT(car->gearTextPosition.z, 0.0f);
}

// The tests are listed as Models/EveryModel.<test>/<model>, which is the form to use in a filter
// for a single car.
INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(AllModels()), ModelName);

// A drift build keeps the style, wheelbase, height and lights of its stock model, and differs by a
// tall wing, wider fenders and a splitter.
TEST(BodyFigures, DriftBuildsShareTheirStockModelsShape) {
  const std::pair<GVehicleName, GVehicleName> pairs[] = {{GVehicleName::mfd_han, GVehicleName::mfd},
                                                         {GVehicleName::tx100mk2_st, GVehicleName::tx100mk2},
                                                         {GVehicleName::tgt86_dspec, GVehicleName::tgt86},
                                                         {GVehicleName::be92_rs, GVehicleName::be92},
                                                         {GVehicleName::ns14_st, GVehicleName::ns14}};
  for (auto [drift, stock] : pairs) {
    SCOPED_TRACE(std::string(ToString(drift)));
    const BodyFigures d = *GVehicleBodyFigures(drift), s = *GVehicleBodyFigures(stock);
    EXPECT_EQ(d.style, s.style);
    // Compares the distance between the axles and not their positions, so a build may shift both
    // axles together.
    EXPECT_FLOAT_EQ(d.front.z - d.rear.z, s.front.z - s.rear.z);
    EXPECT_FLOAT_EQ(d.height, s.height);
    EXPECT_EQ(d.lights, s.lights);
    EXPECT_EQ(d.wing, RearWing::Tall);
    EXPECT_GT(d.fenderFlare, s.fenderFlare);
    EXPECT_TRUE(d.splitter);
  }
  // A number without a model gives an empty optional. The tests above dereference the result
  // unchecked, which holds only for models that have figures.
  EXPECT_FALSE(GVehicleBodyFigures(static_cast<GVehicleName>(42)).has_value());
}

// Starts from valid figures and spoils five of them, so that BuildCarModel has to cope with
// not-a-number, negative, infinite and oversized input at once.
TEST(BodyFigures, NonsenseFiguresStillMakeAFiniteCar) {
  BodyFigures f = *GVehicleBodyFigures(GVehicleName::tgt86);
  // Not-a-number fails every ordered comparison, so a plain "less than the minimum" test in the
  // builder would let it through to the vertices.
  f.height = std::nanf("");
  f.width = -3.0f;
  f.front.radius = INFINITY;
  f.bonnetLength = 40.0f;
  f.windscreenLength = std::nanf("");
  const CarModel car = BuildCarModel(f);
  EXPECT_TRUE(AllFinite(*car.body.mesh));
  EXPECT_TRUE(CheckClosed(*car.standBy.mesh).Closed());
  EXPECT_GT(SignedVolume(*car.standBy.mesh), 0.0);
}

}  // namespace
