#include "Gallery.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/assets/Pictures.h"
#include "platform/assets/Spawn.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/Environment.h"
#include "platform/render/Painter.h"
#include "platform/render/RenderSystem.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleBodyTable.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta::gallery {

namespace {

using mq::Bitmap;
using mq::Color;
using mq::Vec2;
using mq::Vec3;

const Color kSheetBack(0.11f, 0.12f, 0.14f, 1), kLabel(0.93f, 0.94f, 0.96f, 1);

// Copies `src` into `dst` at (x, y), averaging `shrink` x `shrink` blocks.
void Blit(Bitmap& dst, const Bitmap& src, int x, int y, int shrink, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int v = 0; v < shrink; ++v)
        for (int u = 0; u < shrink; ++u) {
          const Color c = src.GetPixel(i * shrink + u, j * shrink + v);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      if (a <= 0.0f) continue;
      const Color under = dst.GetPixel(x + i, y + j);
      const float k = a / float(shrink * shrink);
      dst.SetPixel(x + i, y + j, Color(under.r * (1 - k) + r / a * k, under.g * (1 - k) + g / a * k, under.b * (1 - k) + b / a * k, 1.0f));
    }
}

void Label(Bitmap& sheet, int x, int y, int w, const std::string& text, float size) {
  mq::Painter p(sheet);
  const float tw = mq::Painter::TextWidth(text, size, true);
  p.Text({x + (w - tw) * 0.5f, float(y)}, text, size, kLabel, true);
}

std::string Write(const std::string& path, const Bitmap& img, Result& result) {
  const std::string err = mq::WritePng(path, img);
  if (err.empty()) result.written.push_back(path);
  return err;
}

// One car with its stock wheels under a root object.
mq::GameObject* PlaceCar(GVehicleName name) {
  const mq::assets::CarModel* car = GVehicleAssets::Car(name);
  const auto preset = GVehicleSettingPreset::Get(name);
  if (!car || !preset) return nullptr;
  auto* root = mq::GameObject::Create(std::string(ToString(name)));
  for (const mq::assets::MeshPart* part : {&car->body, &car->interior, &car->driver, &car->steeringWheel})
    mq::assets::SpawnPart(*part, &root->GetTransform());
  const mq::assets::RimModel* rim = GVehicleAssets::Rim(preset->GWheelName);
  if (!rim) rim = GVehicleAssets::Rim(GWheelName::Car_Wheel_1);
  for (int j = 0; j < 4; ++j) {
    const bool left = j % 2 == 0, front = j < 2;
    const float width = front ? preset->TireWidthFront : preset->TireWidthRear;
    const float radius = front ? preset->TireRadiusFront : preset->TireRadiusRear;
    auto* mount = mq::GameObject::Create("Wheel" + std::to_string(j), &root->GetTransform());
    mount->GetTransform().localPosition = car->wheelMounts[static_cast<std::size_t>(j)];
    const mq::assets::WheelSide& side = left ? rim->left : rim->right;
    for (const mq::assets::MeshPart* part : {&side.wheel, &side.caliper}) {
      mq::GameObject* go = mq::assets::SpawnPart(*part, &mount->GetTransform());
      go->GetTransform().localScale = Vec3(width, 2 * radius, 2 * radius);
      if (part == &side.wheel) {
        auto* r = go->GetComponent<mq::MeshRenderer>();
        for (int idx : side.wheel.PaintedIndexes()) {
          r->materials[static_cast<std::size_t>(idx)]->SetColor(preset->WheelColor);
          const float k = 1.0f - preset->WheelGloss;
          r->materials[static_cast<std::size_t>(idx)]->SetColor("_ColOut", Color(k, k, k, 1));
        }
      }
    }
  }
  // Paint as the tuning record sets it.
  auto* body = root->GetTransform().GetChild(0)->GetGameObject().GetComponent<mq::MeshRenderer>();
  for (int idx : car->body.PaintedIndexes()) {
    body->materials[static_cast<std::size_t>(idx)]->SetColor(preset->BodyColor);
    body->materials[static_cast<std::size_t>(idx)]->SetFloat("_Metallic", preset->BodyMaterialMetallic);
    body->materials[static_cast<std::size_t>(idx)]->SetFloat("_Glossiness", preset->BodyMaterialSmoothness);
  }
  return root;
}

std::vector<GVehicleName> Models(const Options& o) {
  std::vector<GVehicleName> out;
  for (const GVehicleData& d : GVehicleContext::gVehicleDataList())
    if (o.only.empty() || std::find(o.only.begin(), o.only.end(), static_cast<int>(d.GVehicleName)) != o.only.end())
      out.push_back(d.GVehicleName);
  return out;
}

std::string RenderCars(const Options& o, Result& result) {
  const int shrink = 2;
  const int W = o.cellWidth * shrink, H = o.cellHeight * shrink;
  mq::Engine engine;
  mq::Screen::SetNative(W, H);
  mq::Screen::SetResolution(W, H, false);
  mq::Environment::Current() = mq::Environment{};
  mq::RenderOptions ro;
  ro.title = "Mirquenta gallery";
  ro.width = W;
  ro.height = H;
  ro.hidden = true;
  ro.resizable = false;
  ro.pauseOnFocusLoss = false;
  std::string error;
  auto render = mq::RenderSystem::Create(engine, ro, &error, true);
  if (!render) return "car sheets not drawn: no window (" + error + ")";
  mq::Screen::SetNative(W, H);
  mq::Screen::SetResolution(W, H, false);

  auto* sun = mq::GameObject::Create("Sun");
  sun->GetTransform().LookAt(Vec3(0.45f, -1.0f, 0.35f));
  sun->AddComponent<mq::Light>();
  auto* ground = mq::GameObject::Create("Ground");
  auto groundMat = mq::Material::Create(mq::ShadingModel::Standard, Color(0.42f, 0.42f, 0.43f, 1));
  groundMat->SetFloat("_Glossiness", 0.15f);
  ground->AddComponent<mq::MeshRenderer>(mq::Mesh::Plane(400.0f, 8), groundMat);
  auto* camGo = mq::GameObject::Create("Camera");
  camGo->tag = "MainCamera";
  auto* cam = camGo->AddComponent<mq::Camera>();
  cam->farClipPlane = 300.0f;

  const std::vector<GVehicleName> models = Models(o);
  const int cols = std::min<int>(6, static_cast<int>(models.size()));
  const int rows = (static_cast<int>(models.size()) + cols - 1) / cols;
  const int labelH = 34;
  // Three-quarter front, side at one scale, three-quarter rear.
  for (int pass = 0; pass < 3; ++pass) {
    const bool side = pass == 1, rear = pass == 2;
    Bitmap sheet(cols * o.cellWidth, rows * (o.cellHeight + labelH), kSheetBack);
    for (std::size_t i = 0; i < models.size(); ++i) {
      mq::GameObject* car = PlaceCar(models[i]);
      if (!car) continue;
      const mq::assets::CarModel* model = GVehicleAssets::Car(models[i]);
      const mq::Bounds b = model->bounds;
      const float groundY = std::min(model->figures.front.centreY - model->figures.front.radius,
                                     model->figures.rear.centreY - model->figures.rear.radius);
      ground->GetTransform().localPosition = Vec3(0, groundY, 0);
      const Vec3 centre = b.Center();
      if (side) {
        cam->orthographic = true;
        cam->orthographicSize = 1.75f;
        cam->fieldOfView = 30.0f;
        // One scale for all; each car centred along its length.
        camGo->GetTransform().localPosition = Vec3(-30.0f, groundY + 1.2f, centre.z);
        camGo->GetTransform().LookAt(Vec3(0.0f, groundY + 1.2f, centre.z));
      } else {
        cam->orthographic = false;
        cam->fieldOfView = 26.0f;
        const float radius = glm::length(b.Extents());
        const Vec3 dir = glm::normalize(rear ? Vec3(1.0f, 0.42f, -1.15f) : Vec3(-1.0f, 0.42f, 1.15f));
        camGo->GetTransform().localPosition = centre + dir * radius * 3.05f;
        camGo->GetTransform().LookAt(centre + Vec3(0, -0.08f, 0));
      }
      engine.Frame(1.0f / 60.0f);
      engine.Frame(1.0f / 60.0f);
      const Bitmap frame = render->ReadSceneFrame();
      const int cx = static_cast<int>(i) % cols, cy = static_cast<int>(i) / cols;
      const int x = cx * o.cellWidth, y = cy * (o.cellHeight + labelH);
      if (!frame.IsEmpty()) Blit(sheet, frame, x, y, std::max(1, frame.width / o.cellWidth), o.cellWidth, o.cellHeight);
      Label(sheet, x, y + o.cellHeight + 5, o.cellWidth, GVehicleContext::GetShowName(models[i]), 20.0f);
      mq::Destroy(car);
      engine.Frame(1.0f / 60.0f);
    }
    const std::string path = o.outDir + (side ? "/side_sheet.png" : rear ? "/rear_sheet.png" : "/contact_sheet.png");
    if (std::string err = Write(path, sheet, result); !err.empty()) return err;
  }
  return {};
}

std::string RenderRims(const Options& o, Result& result) {
  const std::vector<GWheelName>& rims = AllGWheelNames();
  const int cols = 8, cell = 220, pic = 200, labelH = 32;
  const int rows = (static_cast<int>(rims.size()) + cols - 1) / cols;
  Bitmap sheet(cols * cell, rows * (cell + labelH), kSheetBack);
  for (std::size_t i = 0; i < rims.size(); ++i) {
    const mq::assets::RimModel* rim = GVehicleAssets::Rim(rims[i]);
    if (!rim) continue;
    const Bitmap img = mq::assets::RenderRimPicture(*rim, pic);
    const int x = static_cast<int>(i % cols) * cell, y = static_cast<int>(i / cols) * (cell + labelH);
    Blit(sheet, img, x + (cell - pic) / 2, y + 12, 1, pic, pic);
    Label(sheet, x, y + cell - 2, cell, std::to_string(static_cast<int>(rims[i])) + "  " + rim->figures.name, 15.0f);
  }
  return Write(o.outDir + "/rim_sheet.png", sheet, result);
}

std::string RenderCurves(const Options& o, Result& result) {
  std::filesystem::create_directories(o.outDir + "/curves");
  const int w = 512, h = 288, cols = 6;
  const int n = static_cast<int>(kAll<GVehicleEngine>.size());
  Bitmap sheet(cols * w, ((n + cols - 1) / cols) * h, kSheetBack);
  int i = 0;
  for (GVehicleEngine e : kAll<GVehicleEngine>) {
    const auto data = BuildEngineData(e);
    if (!data) continue;
    const Bitmap img = mq::assets::DrawEngineCurve(EngineSettingsOf(*data), data->ShowName, w, h);
    char file[160];
    std::snprintf(file, sizeof file, "/curves/%02d_%s.png", static_cast<int>(e), std::string(ToString(e)).c_str());
    if (std::string err = Write(o.outDir + file, img, result); !err.empty()) return err;
    Blit(sheet, img, (i % cols) * w, (i / cols) * h, 1, w, h);
    ++i;
  }
  return Write(o.outDir + "/curve_sheet.png", sheet, result);
}

}  // namespace

Result Render(const Options& o) {
  Result result;
  std::error_code ec;
  std::filesystem::create_directories(o.outDir, ec);
  if (ec) {
    result.error = "cannot create " + o.outDir + ": " + ec.message();
    return result;
  }
  auto note = [&](const std::string& err) {
    if (err.empty()) return;
    if (!result.error.empty()) result.error += "; ";
    result.error += err;
  };
  if (o.rims) note(RenderRims(o, result));
  if (o.curves) note(RenderCurves(o, result));
  if (o.cars) note(RenderCars(o, result));
  return result;
}

}  // namespace mirquenta::gallery
