#include "vehicle/GWheelTemplates.h"

#include <cmath>
#include <string>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Painter.h"

namespace mirquenta {
namespace {

constexpr float kPi = 3.14159265f;

// The figures a rim is drawn from.
struct RimStyle {
  int spokes;        // 0: a plain dish with holes
  float spokeWidth;  // fraction of the rim's diameter
  float dish;        // how far the spokes sit inside the rim's face, fraction of the width
  float diskSize;    // diameter of the rim against the tire's
  bool split;        // spokes in pairs
};

RimStyle StyleOf(int index) {
  RimStyle s;
  static const int counts[9] = {5, 6, 10, 7, 4, 12, 8, 3, 0};
  s.spokes = counts[index % 9];
  s.spokeWidth = 0.06f + 0.02f * static_cast<float>((index / 9) % 3);
  s.dish = 0.05f + 0.07f * static_cast<float>(index % 4);
  s.diskSize = 0.68f + 0.015f * static_cast<float>(index % 5);
  s.split = index % 11 == 3 || index % 11 == 8;
  return s;
}

struct SharedMeshes {
  std::shared_ptr<mq::Mesh> cylinder = mq::Mesh::Cylinder(28);
  std::shared_ptr<mq::Mesh> cube = mq::Mesh::Cube();
  std::shared_ptr<mq::Material> rubber = [] {
    auto m = mq::Material::Create(mq::ShadingModel::Standard, mq::Color(0.06f, 0.06f, 0.065f, 1.0f));
    m->SetFloat("_Glossiness", 0.15f);
    return m;
  }();
  std::shared_ptr<mq::Material> brakeDisc = [] {
    auto m = mq::Material::Create(mq::ShadingModel::Standard, mq::Color(0.42f, 0.42f, 0.44f, 1.0f));
    m->SetFloat("_Metallic", 0.8f);
    m->SetFloat("_Glossiness", 0.5f);
    return m;
  }();
  std::shared_ptr<mq::Material> caliperPaint = [] {
    auto m = mq::Material::Create(mq::ShadingModel::Standard, mq::Color(0.75f, 0.08f, 0.06f, 1.0f));
    m->SetFloat("_Glossiness", 0.6f);
    return m;
  }();
};

const SharedMeshes& Shared() {
  static const SharedMeshes shared;
  return shared;
}

mq::GameObject* Part(const std::string& name, mq::Transform* parent, const std::shared_ptr<mq::Mesh>& mesh,
                     const std::shared_ptr<mq::Material>& material, mq::Vec3 position, mq::Vec3 scale,
                     mq::Vec3 euler = mq::Vec3(0.0f)) {
  mq::GameObject* o = mq::GameObject::Create(name, parent);
  o->GetTransform().localPosition = position;
  o->GetTransform().localScale = scale;
  o->GetTransform().SetLocalEulerAngles(euler);
  o->AddComponent<mq::MeshRenderer>(mesh, material);
  return o;
}

// A wheel one unit wide and one unit in diameter; `side` is -1 for the left (its face looks to
// -X) and +1 for the right.
GWheel* BuildWheel(mq::Transform* parent, const RimStyle& style, float side, int index) {
  const SharedMeshes& shared = Shared();
  mq::GameObject* root = mq::GameObject::Create("GWheel_" + std::to_string(index), parent);
  auto* wheel = root->AddComponent<GWheel>();

  mq::GameObject* tire = mq::GameObject::Create("Tire", &root->GetTransform());
  mq::GameObject* tireScale = mq::GameObject::Create("TireScale", &tire->GetTransform());
  Part("Rubber", &tireScale->GetTransform(), shared.cylinder, shared.rubber, mq::Vec3(0.0f), mq::Vec3(1.0f));
  // Each wheel paints its own rim.
  auto rimPaint = mq::Material::Create(mq::ShadingModel::Standard, mq::Color(0.5f, 0.5f, 0.5f, 1.0f));
  rimPaint->SetFloat("_Metallic", 0.9f);
  rimPaint->SetFloat("_Glossiness", 0.7f);
  rimPaint->SetColor("_ColOut", mq::Color(0.6f, 0.6f, 0.6f, 1.0f));
  const float face = side * (0.5f - style.dish * 0.5f);
  mq::GameObject* disk = Part("Disk", &tireScale->GetTransform(), shared.cylinder, rimPaint,
                              mq::Vec3(side * 0.02f, 0.0f, 0.0f), mq::Vec3(1.02f, style.diskSize, style.diskSize));
  const int spokes = style.spokes;
  if (spokes > 0) {
    for (int k = 0; k < spokes; ++k) {
      const float angle = 360.0f * static_cast<float>(k) / static_cast<float>(spokes);
      for (int pair = 0; pair < (style.split ? 2 : 1); ++pair) {
        const float offset = style.split ? (pair == 0 ? -5.0f : 5.0f) : 0.0f;
        // A bar from the hub to the rim's edge, turned about the axle.
        const float a = (angle + offset) * kPi / 180.0f;
        const float reach = style.diskSize * 0.24f;
        Part("Spoke", &tireScale->GetTransform(), shared.cube, rimPaint,
             mq::Vec3(face, std::cos(a) * reach, std::sin(a) * reach),
             mq::Vec3(0.06f, style.diskSize * 0.48f, style.spokeWidth), mq::Vec3(angle + offset, 0.0f, 0.0f));
      }
    }
  }
  // The centre cap and, between the spokes, the dark well of the rim.
  Part("Well", &tireScale->GetTransform(), shared.cylinder, shared.rubber, mq::Vec3(face - side * 0.03f, 0.0f, 0.0f),
       mq::Vec3(0.02f, style.diskSize * 0.93f, style.diskSize * 0.93f));
  Part("Cap", &tireScale->GetTransform(), shared.cylinder, rimPaint, mq::Vec3(face + side * 0.02f, 0.0f, 0.0f),
       mq::Vec3(0.08f, 0.16f, 0.16f));

  mq::GameObject* caliper = mq::GameObject::Create("Caliper", &root->GetTransform());
  mq::GameObject* caliperScale = mq::GameObject::Create("CaliperScale", &caliper->GetTransform());
  Part("BrakeDisc", &caliperScale->GetTransform(), shared.cylinder, shared.brakeDisc, mq::Vec3(side * -0.1f, 0.0f, 0.0f),
       mq::Vec3(0.08f, style.diskSize * 0.85f, style.diskSize * 0.85f));
  Part("CaliperBody", &caliperScale->GetTransform(), shared.cube, shared.caliperPaint,
       mq::Vec3(side * -0.05f, 0.2f, -0.16f), mq::Vec3(0.25f, 0.16f, 0.2f), mq::Vec3(-40.0f, 0.0f, 0.0f));

  wheel->tire = tire;
  wheel->caliper = caliper;
  wheel->diskRenderer = disk->GetComponent<mq::MeshRenderer>();
  wheel->tireScaleObject = tireScale;
  wheel->caliperScaleObject = caliperScale;
  return wheel;
}

std::shared_ptr<mq::Texture2D> DrawPicture(const RimStyle& style) {
  constexpr int size = 128;
  mq::Bitmap image(size, size, mq::Color(0, 0, 0, 0));
  mq::Painter paint(image);
  const mq::Vec2 c(size / 2.0f, size / 2.0f);
  const float outer = size * 0.48f, rim = outer * style.diskSize;
  paint.FillCircle(c, outer, mq::Color(0.08f, 0.08f, 0.09f, 1.0f));
  paint.FillCircle(c, rim, mq::Color(0.78f, 0.79f, 0.81f, 1.0f));
  paint.FillCircle(c, rim * 0.9f, mq::Color(0.2f, 0.2f, 0.22f, 1.0f));
  const mq::Color metal(0.84f, 0.85f, 0.87f, 1.0f);
  if (style.spokes > 0) {
    for (int k = 0; k < style.spokes; ++k) {
      for (int pair = 0; pair < (style.split ? 2 : 1); ++pair) {
        const float offset = style.split ? (pair == 0 ? -5.0f : 5.0f) : 0.0f;
        const float a = (360.0f * static_cast<float>(k) / static_cast<float>(style.spokes) + offset) * kPi / 180.0f;
        const mq::Vec2 tip(c.x + std::sin(a) * rim * 0.92f, c.y - std::cos(a) * rim * 0.92f);
        paint.Line(c, tip, style.spokeWidth * size * 0.6f, metal);
      }
    }
  } else {
    for (int k = 0; k < 6; ++k) {
      const float a = static_cast<float>(k) * kPi / 3.0f;
      paint.FillCircle(mq::Vec2(c.x + std::sin(a) * rim * 0.55f, c.y - std::cos(a) * rim * 0.55f), rim * 0.16f,
                       mq::Color(0.2f, 0.2f, 0.22f, 1.0f));
    }
    paint.StrokeCircle(c, rim * 0.82f, rim * 0.12f, metal);
  }
  paint.FillCircle(c, rim * 0.16f, metal);
  return mq::Texture2D::FromBitmap(std::move(image));
}

}  // namespace

GWheelData GWheelTemplates::BuildRim(int index) {
  const RimStyle style = StyleOf(index);
  GWheelTemplate left = [style, index](mq::Transform* parent) { return BuildWheel(parent, style, -1.0f, index); };
  GWheelTemplate right = [style, index](mq::Transform* parent) { return BuildWheel(parent, style, 1.0f, index); };
  std::string name = "Rim " + std::to_string(index);
  if (style.spokes > 0)
    name += " - " + std::to_string(style.spokes) + (style.split ? " split spokes" : " spokes");
  else
    name += " - dish";
  return GWheelData(std::move(left), std::move(right), std::move(name), DrawPicture(style));
}

GWheel* GWheelTemplates::BuildStealthWheel(mq::Transform* parent, const std::shared_ptr<mq::Material>& glass) {
  const SharedMeshes& shared = Shared();
  mq::GameObject* root = mq::GameObject::Create("StealthWheel", parent);
  auto* wheel = root->AddComponent<GWheel>();
  mq::GameObject* tire = mq::GameObject::Create("Tire", &root->GetTransform());
  mq::GameObject* tireScale = mq::GameObject::Create("TireScale", &tire->GetTransform());
  mq::GameObject* body = Part("Glass", &tireScale->GetTransform(), shared.cylinder, glass, mq::Vec3(0.0f), mq::Vec3(1.0f));
  mq::GameObject* caliper = mq::GameObject::Create("Caliper", &root->GetTransform());
  mq::GameObject* caliperScale = mq::GameObject::Create("CaliperScale", &caliper->GetTransform());
  wheel->tire = tire;
  wheel->caliper = caliper;
  wheel->diskRenderer = body->GetComponent<mq::MeshRenderer>();
  wheel->tireScaleObject = tireScale;
  wheel->caliperScaleObject = caliperScale;
  return wheel;
}

GWheelTemplates::GWheelTemplates() {
  for (int i = 0; i < kCount; ++i)
    if (IsDefined(static_cast<GWheelName>(i))) gWheelDatas[static_cast<std::size_t>(i)] = BuildRim(i);
}

GWheelData GWheelTemplates::GetWheelData(GWheelName gWheelName) const {
  const auto index = static_cast<std::int32_t>(gWheelName);
  if (index < 0 || index >= kCount) return {};
  const GWheelData& entry = gWheelDatas[static_cast<std::size_t>(index)];
  return GWheelData(entry.Left, entry.Right, entry.Name, entry.Sprite);
}

}  // namespace mirquenta
