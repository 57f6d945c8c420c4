/*
 * Gives a test its own engine and renderer, set up before the body runs, and skips the test where
 * no renderer can be created. The Make helpers put objects into the scene, Frame advances the
 * engine one step and reads the drawn picture back, and At finds the pixel a world point lands on.
 * Build the scene first, then call Frame, and sample with the camera as it stood for that frame.
 */
#pragma once
// A hidden 320 x 180 window with the real GL renderer, and helpers to build and sample scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/Environment.h"
#include "platform/render/RenderSystem.h"

namespace mq::test {


inline float Luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

class PixelTest : public ::testing::Test {
 protected:
  static constexpr int kW = 320, kH = 180;

  void SetUp() override {
    Screen::SetNative(1920, 1080);
    Screen::SetResolution(1920, 1080, false);
    // The environment is shared by the whole process, so settings left by an earlier test are
    // wiped here.
    Environment::Current() = Environment{};
    RenderOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    o.resizable = false;
    o.pauseOnFocusLoss = false;
    std::string error;
    render = RenderSystem::Create(engine, o, &error, true);
    if (!render) GTEST_SKIP() << "no display to render on: " << error;
    // The desktop may differ from 1920 x 1080; draw at the window's size.
    Screen::SetNative(1920, 1080);
    Screen::SetResolution(1920, 1080, false);
  }

  Camera* MakeCamera(Vec3 pos, Vec3 target) {
    auto* go = GameObject::Create("Camera");
    go->tag = "MainCamera";
    go->GetTransform().SetPosition(pos);
    go->GetTransform().LookAt(target);
    auto* cam = go->AddComponent<Camera>();
    cam->farClipPlane = 200.0f;
    return cam;
  }

  MeshRenderer* MakeBox(const std::string& name, Vec3 pos, Vec3 scale, Color color,
                        ShadingModel model = ShadingModel::Standard) {
    auto* go = GameObject::Create(name);
    go->GetTransform().SetPosition(pos);
    go->GetTransform().localScale = scale;
    auto mat = Material::Create(model, color);
    return go->AddComponent<MeshRenderer>(Mesh::Cube(), mat);
  }

  Light* MakeSun(Vec3 direction) {
    auto* go = GameObject::Create("Sun");
    go->GetTransform().LookAt(direction);
    return go->AddComponent<Light>();
  }

  MeshRenderer* MakeGround() {
    auto* go = GameObject::Create("Ground");
    auto mat = Material::Create(ShadingModel::Standard, Color(0.6f, 0.6f, 0.6f, 1));
    mat->SetFloat("_Glossiness", 0.1f);
    return go->AddComponent<MeshRenderer>(Mesh::Plane(60.0f, 4), mat);
  }

  Bitmap Frame() {
    engine.Frame(1.0f / 60.0f);
    Bitmap img = render->ReadFrame();
    // MQ_PIXEL_DUMP=dir keeps every checked frame for a look.
    if (const char* dir = std::getenv("MQ_PIXEL_DUMP")) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      WritePng(std::string(dir) + "/" + info->name() + "_" + std::to_string(engine.FrameCount()) + ".png", img);
    }
    return img;
  }

  Color At(const Bitmap& img, const Camera& cam, Vec3 world) {
    Vec3 s = cam.WorldToScreenPoint(world);
    // A point behind the camera would still project to some pixel, so its depth is checked. EXPECT
    // is used because ASSERT cannot return from a function with a result.
    EXPECT_GT(s.z, 0.0f);
    // Screen y grows upwards and bitmap rows downwards: at height 180, y 0.4 is row 179 and y
    // 179.5 is row 0.
    int x = static_cast<int>(s.x), y = img.height - 1 - static_cast<int>(s.y);
    return img.GetPixel(x, y);
  }

  // Declared before the renderer made from it, so it is destroyed after it.
  Engine engine;
  std::unique_ptr<RenderSystem> render;
};

}  // namespace mq::test
