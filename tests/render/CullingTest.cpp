// What cameras see, without a window: frustum and layer culling, cull distances, shadow casters,
// and the projections the tuning pages and the minimap use.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/RenderQueue.h"
#include "platform/render/RenderSystem.h"

using namespace mq;

namespace {

class CullingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::SetNative(1920, 1080);
    // Both sizes are 16:9, so the view keeps its shape, but they differ in pixels. That lets a
    // test tell render-resolution coordinates from native ones.
    Screen::SetResolution(1600, 900, false);
    auto* go = GameObject::Create("Camera");
    go->GetTransform().SetPosition({0, 0, 0});
    cam = go->AddComponent<Camera>();
    cam->farClipPlane = 500.0f;
  }
  // The defaults give an opaque box on layer 0. The cube mesh is shared by the boxes, while each
  // call makes its own material.
  MeshRenderer* Box(Vec3 at, int layer = 0, ShadingModel model = ShadingModel::Standard) {
    auto* go = GameObject::Create("Box");
    go->GetTransform().SetPosition(at);
    go->layer = layer;
    return go->AddComponent<MeshRenderer>(cube, Material::Create(model));
  }
  std::vector<MeshRenderer*> Visible() {
    // Gathered anew on each call, so objects switched off since the last call are taken into
    // account. The indices from culling refer to this list and must be resolved before it is
    // filled again.
    GatherScene(items);
    std::vector<int> idx;
    CullForCamera(items, *cam, idx);
    std::vector<MeshRenderer*> out;
    for (int i : idx) out.push_back(items[static_cast<std::size_t>(i)].renderer);
    return out;
  }
  static bool Has(const std::vector<MeshRenderer*>& v, MeshRenderer* r) { return std::find(v.begin(), v.end(), r) != v.end(); }

  // Declared before the other members, so it is constructed first and destroyed last.
  Engine engine;
  Camera* cam = nullptr;
  std::shared_ptr<Mesh> cube = Mesh::Cube();
  std::vector<SceneItem> items;
};

TEST_F(CullingTest, OnlyWhatIsInsideTheViewIsDrawn) {
  MeshRenderer* ahead = Box({0, 0, 20});
  MeshRenderer* behind = Box({0, 0, -20});
  // About 84 degrees off the view axis (200 sideways for 20 ahead), so it is outside the view
  // although it is well within the far distance.
  MeshRenderer* aside = Box({200, 0, 20});
  // Straight ahead but past the far plane, which SetUp puts at 500.
  MeshRenderer* tooFar = Box({0, 0, 600});
  MeshRenderer* straddling = Box({0, 0, 0.2f});  // crosses the near plane
  auto v = Visible();
  EXPECT_TRUE(Has(v, ahead));
  EXPECT_TRUE(Has(v, straddling));
  EXPECT_FALSE(Has(v, behind));
  EXPECT_FALSE(Has(v, aside));
  EXPECT_FALSE(Has(v, tooFar));
  // The two ways of hiding a box are tried on boxes that were visible a moment ago, so the change
  // of state is the only possible cause.
  ahead->GetGameObject().SetActive(false);
  straddling->SetEnabled(false);
  v = Visible();
  EXPECT_FALSE(Has(v, ahead)) << "inactive objects are not drawn";
  EXPECT_FALSE(Has(v, straddling)) << "nor disabled renderers";
}

TEST_F(CullingTest, LayersAndCullDistancesPerCamera) {
  MeshRenderer* car = Box({0, 0, 30}, 3);
  MeshRenderer* nearCone = Box({0, 0, 50}, 9);
  MeshRenderer* farCone = Box({0, 0, 150}, 9);
  // Both cones are within the far plane at 500, so the limit of 100 on layer 9 alone separates the
  // one at 50 from the one at 150.
  cam->layerCullDistances[9] = 100.0f;
  auto v = Visible();
  EXPECT_TRUE(Has(v, car));
  EXPECT_TRUE(Has(v, nearCone));
  EXPECT_FALSE(Has(v, farCone)) << "small scenery ends at its layer's distance";
  // Clears the bit of layer 3 and leaves the others set, so the car goes and the near cone stays.
  cam->cullingMask = ~Layers::Mask(3);
  v = Visible();
  EXPECT_FALSE(Has(v, car));
  EXPECT_TRUE(Has(v, nearCone));
}

TEST_F(CullingTest, TranslucentBodiesCastNoShadows) {
  MeshRenderer* solid = Box({0, 0, 10});
  MeshRenderer* ghost = Box({2, 0, 10}, 0, ShadingModel::Translucent);
  MeshRenderer* noCast = Box({4, 0, 10});
  noCast->castShadows = false;
  GatherScene(items);
  std::vector<int> casters;
  // A volume reaching 100 units each way from the origin holds all three boxes, so a box missing
  // from the casters was left out for its material or its flag, not its place.
  const Mat4 everything = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f);
  CullForShadows(items, Frustum::FromMatrix(everything), Layers::kAll, casters);
  std::vector<MeshRenderer*> out;
  for (int i : casters) out.push_back(items[static_cast<std::size_t>(i)].renderer);
  EXPECT_TRUE(Has(out, solid));
  EXPECT_FALSE(Has(out, ghost));
  EXPECT_FALSE(Has(out, noCast));
}

TEST_F(CullingTest, ProjectionsRoundTrip) {
  cam->GetTransform().SetPosition({3, 10, -4});
  cam->GetTransform().LookAt({0, 0, 8});
  // The same point goes through both kinds of projection, since each has its own way back from
  // viewport to world.
  for (bool ortho : {false, true}) {
    cam->orthographic = ortho;
    cam->orthographicSize = 12.0f;
    const Vec3 world(1.5f, 0.5f, 6.0f);
    const Vec3 vp = cam->WorldToViewportPoint(world);
    EXPECT_GT(vp.x, 0.0f);
    EXPECT_LT(vp.x, 1.0f);
    EXPECT_GT(vp.z, 0.0f);
    // Needs the z that WorldToViewportPoint returned, as x and y alone describe a line rather than
    // a point.
    const Vec3 back = cam->ViewportToWorldPoint(vp);
    EXPECT_NEAR(glm::length(back - world), 0.0f, 1e-3f) << (ortho ? "orthographic" : "perspective");
    // Here the depth is dropped, so the test can only ask that the point lies along the ray. A dot
    // product above 0.9999 allows less than one degree of error.
    const Ray ray = cam->ViewportPointToRay(Vec2(vp));
    const Vec3 toward = glm::normalize(world - ray.origin);
    EXPECT_GT(glm::dot(toward, ray.direction), 0.9999f);
    const Vec3 px = cam->WorldToScreenPoint(world);
    // A point at viewport x 0.5 must land on pixel 800 of the 1600 set in SetUp, not on 960 of the
    // native 1920.
    EXPECT_NEAR(px.x, vp.x * 1600.0f, 1e-2f) << "screen points are render-resolution pixels";
  }
  // A top-down camera turned with a car (the minimap): the car's heading points up.
  cam->orthographic = true;
  cam->GetTransform().SetPosition({0, 200, 0});
  // Pitch 90 looks straight down and yaw 30 matches the heading below, so a point along that
  // heading must stay on the vertical centre line (x 0.5) in the upper half.
  cam->GetTransform().SetEulerAngles({90, 30, 0});
  const Vec3 heading = EulerToQuat(Vec3(0, 30, 0)) * kForward;
  const Vec3 ahead = cam->WorldToViewportPoint(heading * 5.0f);
  EXPECT_NEAR(ahead.x, 0.5f, 1e-3f);
  EXPECT_GT(ahead.y, 0.5f);
}

TEST_F(CullingTest, HeadlessRendererCullsAndCountsTheSame) {
  RenderOptions o;
  o.headless = true;
  auto render = RenderSystem::Create(engine, o);
  ASSERT_TRUE(render->IsHeadless());
  Box({0, 0, 20});
  Box({0, 0, -20});
  // The statistics are filled by running a frame. The fixture's camera is the only one, and it
  // sees the box ahead and culls the one behind.
  engine.Frame(1.0f / 60.0f);
  EXPECT_EQ(render->Stats().cameras, 1);
  EXPECT_EQ(render->Stats().objectsVisible, 1);
  EXPECT_EQ(render->Stats().objectsCulled, 1);
  EXPECT_TRUE(render->ReadFrame().IsEmpty());
  // The returned text describes a failure, so it must not be empty here.
  EXPECT_FALSE(render->SaveScreenshot("/tmp/never.png").empty()) << "no picture without a window";
}

}  // namespace
