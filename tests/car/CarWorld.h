#pragma once
// A flat world for cars: an engine, the game's physics world with its car layers, a ground slab
// and the rim registry, as the game scene has them.
#include <gtest/gtest.h>

#include <memory>

#include "vehicle/GamePhysics.h"
#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"
#include "vehicle/GWheelTemplates.h"

namespace cartest {

class CarWorld : public ::testing::Test {
 protected:
  mq::Engine engine;
  std::unique_ptr<mq::PhysicsWorld> world;

  void SetUp() override {
    mirquenta::EngineSoundSetup::InstallCarSounds();
    world = std::make_unique<mq::PhysicsWorld>(&engine);
    mirquenta::GamePhysics::SetUpLayers(*world);
    mq::GameObject* ground = mq::GameObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -1.0f, 0});
    ground->AddComponent<mq::BoxCollider>()->SetSize({2000, 2, 2000});
    mq::GameObject::Create("GWheelTemplates")->AddComponent<mirquenta::GWheelTemplates>();
    mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<mirquenta::GEngineSoundTemplates>();
  }

  // A car of `model` at `position`, set up as the player's own with its stock record.
  mirquenta::GVehicle* LocalCar(mirquenta::GVehicleName model, mq::Vec3 position = {0, 0.3f, 0}) {
    mirquenta::GVehicle* car = mirquenta::GVehicleTemplates::Build(model, position, mq::Quat(1, 0, 0, 0));
    car->InitializeLocalClientMode(*mirquenta::GVehicleSettingPreset::Get(model), nullptr);
    return car;
  }

  void Run(float seconds, float frame = 0.02f) {
    for (float t = 0; t < seconds - 1e-4f; t += frame) engine.Frame(frame);
  }
};

}  // namespace cartest
