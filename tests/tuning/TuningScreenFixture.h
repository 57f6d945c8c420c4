#pragma once
// The tuning screen's test fixture: a game scene of its own (physics, ground, the registries the
// pages read, popups, sounds, the audio mixer) with a showroom car in a stand-alone slot garage
// and the tuning screen opened on it, in a fresh data directory.
#include <gtest/gtest.h>

#include <memory>

#include "../support/TempDir.h"
#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "audio/TovikAudioMixer.h"
#include "audio/UISound.h"
#include "menus/OkCancelPopup.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIBuild.h"
#include "tuning/TuningSlotGarage.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GWheelTemplates.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {

class TuningScreen : public ::testing::Test {
 protected:
  mq::test::TempDir temp{"mq-tuning"};
  mq::Engine engine;
  mq::TweenSystem tweens{engine};
  std::unique_ptr<mq::PhysicsWorld> world;
  TuningSlotGarage* garage = nullptr;
  SettingUI* screen = nullptr;
  TovikAudioMixer* mixer = nullptr;

  void SetUp() override {
    ASSERT_TRUE(temp.Made());
    mq::Prefs::SetDataDirectory(temp.Path());
    EngineSoundSetup::InstallCarSounds();
    world = std::make_unique<mq::PhysicsWorld>(&engine);
    GamePhysics::SetUpLayers(*world);
    mq::GameObject* ground = mq::GameObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -1.0f, 0});
    ground->AddComponent<mq::BoxCollider>()->SetSize({200, 2, 200});
    mq::GameObject::Create("GWheelTemplates")->AddComponent<GWheelTemplates>();
    mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<GEngineSoundTemplates>();
    mq::GameObject::Create("GVehicleEnginePreset")->AddComponent<GVehicleEnginePreset>();
    mq::GameObject::Create("OkCancelPopup")->AddComponent<OkCancelPopup>();
    mq::GameObject::Create("UISound")->AddComponent<UISound>();
    mixer = mq::GameObject::Create("TovikAudioMixer")->AddComponent<TovikAudioMixer>();
    Open(GVehicleName::tgt86, 1);
  }
  void TearDown() override {
    mq::Prefs::Close();
    mq::Prefs::SetDataDirectory({});
  }

  // A fresh garage and screen on a slot, opened and loaded.
  void Open(GVehicleName model, int slot) {
    if (screen) mq::Destroy(&screen->GetGameObject());
    if (garage) mq::Destroy(&garage->GetGameObject());
    Run(0.04f);
    garage = mq::GameObject::Create("Garage")->AddComponent<TuningSlotGarage>();
    garage->Load(model, slot, {0, 0.3f, 0});
    screen = BuildSettingUI(nullptr, garage, nullptr, nullptr);
    screen->Open();
    Run(0.1f);
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.02f) engine.Frame(0.02f);
  }
  GVehicleSetting& Record() { return garage->CurrentSetting(); }
};

// A page of the screen as its own type.
template <class P>
P* PageOf(SettingUI* screen, SettingUIContent content) {
  return dynamic_cast<P*>(screen->Page(content));
}

}  // namespace mirquenta
