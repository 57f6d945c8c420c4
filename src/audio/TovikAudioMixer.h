#pragma once
// TovikAudioMixer: the scene's handle on the game's one mixer asset. Every sound of the game is
// routed through one of its groups:
//
//   Master ("MasterVol")
//     BGM ("BGMVol")                 background music
//     SE ("SEVol")                   all effects
//       InGameSE ("InGameSEVol")     cars and the driving world
//       OutGameSE ("OutGameSEVol")   menus, the engine-sound preview
//         ChangeSE ("ChangeSEVol")   the change sound of the user interface
//
// Each parameter is an attenuation in decibels (-80 silent .. 0 full). Reading a parameter the
// mixer lacks gives 0; writing one does nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Const.h"
#include "common/SceneSingleton.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Coroutine.h"

namespace mirquenta {

class TovikAudioMixer : public SceneSingleton<TovikAudioMixer> {
 public:
  // Group names of the mixer asset.
  struct Groups {
    static constexpr const char* Master = "Master";
    static constexpr const char* BGM = "BGM";
    static constexpr const char* SE = "SE";
    static constexpr const char* InGameSE = "InGameSE";
    static constexpr const char* OutGameSE = "OutGameSE";
    static constexpr const char* ChangeSE = "ChangeSE";
  };

  // The game's mixer asset, made on first use and shared by every scene (as an asset is).
  static const std::shared_ptr<mq::AudioMixer>& Asset();
  // A fresh mixer laid out as above, every parameter at 0 dB.
  static std::shared_ptr<mq::AudioMixer> MakeMixer();

  // The mixer this component reads and writes; the shared asset unless replaced.
  std::shared_ptr<mq::AudioMixer> tovikAudioMixer;

  TovikAudioMixer();

  float BGMVolume() const { return Get(Const::Audio::ExposedParams::BGMVol); }
  void SetBGMVolume(float decibels) { Set(Const::Audio::ExposedParams::BGMVol, decibels); }
  float SEVolume() const { return Get(Const::Audio::ExposedParams::SEVol); }
  void SetSEVolume(float decibels) { Set(Const::Audio::ExposedParams::SEVol, decibels); }
  float InGameSEVolume() const { return Get(Const::Audio::ExposedParams::InGameSEVol); }
  void SetInGameSEVolume(float decibels) { Set(Const::Audio::ExposedParams::InGameSEVol, decibels); }
  float MasterVolume() const { return Get(Const::Audio::ExposedParams::MasterVol); }
  void SetMasterVolume(float decibels) { Set(Const::Audio::ExposedParams::MasterVol, decibels); }

  // Silences the change sound for the next 60 frames, while screens fill their controls.
  void DiableChangeSE();
  // A mixer component that goes away while the change sound is silenced (the launch scene's,
  // unloaded during start-up) hands the rest of the wait to another one, or gives the sound back
  // at once when there is none, so it is never left silent for good.
  void OnDisable() override;

  // A group of this component's mixer by name (nullptr when there is none).
  mq::AudioMixerGroup* Group(const std::string& name) const;

  // Direct access by parameter name.
  float Get(const std::string& parameter) const;
  void Set(const std::string& parameter, float decibels);

 private:
  mq::Co CoDiableChangeSE();
  mq::Co CoRestoreChangeSE(std::int32_t frame);
  void RestoreChangeSE(std::int32_t frame);
  // Frame at which each silencing this component runs gives the sound back.
  std::vector<std::int32_t> changeSEEnds;
};

}  // namespace mirquenta
