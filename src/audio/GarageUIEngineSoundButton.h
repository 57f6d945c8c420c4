#pragma once
// GarageUIEngineSoundButton: the garage's engine-sound preview. Set(model) takes the start-up and
// idle clips of the model's stock engine; Play() silences the music and the driving world, plays
// the start-up clip and then the idle clip (overlapping the start-up's last 0.5 s), and restores
// both volumes. The button is not interactive while a preview plays, so two never overlap.
//
// The source plays through the menu-effects group: the music and in-game groups it silences must
// not carry it. When the scene leaves `audioSource` empty, one is added on this object.
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/ui/Selectable.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

class GarageUIEngineSoundButton : public mq::Component {
 public:
  // The idle clip starts this long before the start-up clip ends.
  static constexpr float OverlapSeconds = 0.5f;
  // The clips are at the engines' common loudness at idle, well under a car at full load; the
  // preview plays alone (music and cars silenced), so it is lifted by 6 dB.
  static constexpr float PreviewGain = 2.0f;

  mq::Ref<mq::AudioSource> audioSource;
  mq::Ref<mq::Button> soundButton;
  mq::AudioClipPtr startUpClip;
  mq::AudioClipPtr idleClip;

  void Awake() override;
  // A preview cut short (object hidden or destroyed, or this component switched off) ends there
  // and still gives the volumes back.
  void OnDisable() override;

  // Chooses the clips of the model's stock engine. A model without a preset or an engine without
  // a sound template leaves no clips (the preview then only silences and restores).
  void Set(GVehicleName gVehicleName);
  void Play();

  bool IsPlaying() const { return playing; }

 private:
  void EnsureSource();
  mq::Co CoPlay();
  void Restore();
  bool playing = false;
  mq::CoroutineHandle sequence{};
  float rememberedBGMVolume = 0.0f;
  float rememberedInGameSEVolume = 0.0f;
};

}  // namespace mirquenta
