#pragma once
// The tuning screen in a game scene of its own, for the tuning tests and the performance card's
// benchmark: physics with a ground slab, the registries the pages read, the confirmation popup,
// the interface sounds and the audio mixer, and a showroom car in a stand-alone slot garage with
// the tuning screen opened on it, in a fresh data directory.
#include <memory>
#include <string_view>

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
#include "support/TempDir.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIBuild.h"
#include "tuning/TuningSlotGarage.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GWheelTemplates.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {

class TuningScene {
 public:
  // The data directory comes first, so that it goes last, after everything that uses it.
  mq::test::TempDir temp;
  mq::Engine engine;
  mq::TweenSystem tweens{engine};
  std::unique_ptr<mq::PhysicsWorld> world;
  TuningSlotGarage* garage = nullptr;
  SettingUI* screen = nullptr;
  TovikAudioMixer* mixer = nullptr;

  explicit TuningScene(std::string_view dataPrefix = "mq-tuning") : temp(dataPrefix) {}
  ~TuningScene() { Stop(); }
  TuningScene(const TuningScene&) = delete;
  TuningScene& operator=(const TuningScene&) = delete;

  // Builds the scene and opens the screen on the model's slot; false when no data directory
  // could be made.
  bool Start(GVehicleName model = GVehicleName::tgt86, int slot = 1) {
    if (!temp.Made()) return false;
    mq::Prefs::SetDataDirectory(temp.Path());
    started = true;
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
    Open(model, slot);
    return true;
  }
  // Closes the store and forgets the data directory (again when the scene goes).
  void Stop() {
    if (!started) return;
    started = false;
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
  // Frames of 20 ms for `seconds`.
  void Run(float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.02f) engine.Frame(0.02f);
  }
  GVehicleSetting& Record() { return garage->CurrentSetting(); }

 private:
  bool started = false;
};

}  // namespace mirquenta
