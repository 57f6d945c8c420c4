/*
 * Previews a model's engine as a coroutine that mutes two mixer levels, plays two clips and puts
 * the levels back. Set() picks the clips beforehand, and Play() starts the sequence unless one is
 * running. The `playing` flag ties the parts together: CoPlay() raises it, and Restore() lowers
 * it, whether reached at the sequence's end or from OnDisable().
 */
#include "audio/GarageUIEngineSoundButton.h"

#include "audio/GEngineSoundTemplates.h"
#include "audio/TovikAudioMixer.h"
#include "platform/core/GameObject.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {

void GarageUIEngineSoundButton::Awake() { EnsureSource(); }

void GarageUIEngineSoundButton::EnsureSource() {
  if (audioSource) return;
  mq::AudioSource* source = GetGameObject().AddComponent<mq::AudioSource>();
  source->SetSpatialBlend(0.0f);
  source->SetDopplerLevel(0.0f);
  source->SetOutputAudioMixerGroup(TovikAudioMixer::Asset()->FindGroup(TovikAudioMixer::Groups::OutGameSE));
  audioSource = source;
}

void GarageUIEngineSoundButton::Set(GVehicleName gVehicleName) {
  // Cleared first, so that each early return below leaves no clips rather than those of the model
  // chosen before.
  startUpClip = nullptr;
  idleClip = nullptr;
  const std::optional<GVehicleSetting> setting = GVehicleSettingPreset::Get(gVehicleName);
  if (!setting) return;
  const std::optional<GVehicleEngineData> engine = BuildEngineData(setting->GVehicleEngine);
  if (!engine) return;
  const mq::EngineSoundTemplate* sound = nullptr;
  if (GEngineSoundTemplates* templates = GEngineSoundTemplates::Instance())
    sound = templates->GetEngineSound(engine->GEngineSound);
  if (!sound) return;
  startUpClip = sound->StartUpClip();
  idleClip = sound->IdleClip();
}

void GarageUIEngineSoundButton::Play() {
  if (playing) return;
  EnsureSource();
  sequence = StartCoroutine(CoPlay());
}

void GarageUIEngineSoundButton::OnDisable() {
  // A stopped coroutine does not reach its own Restore(), so the levels and the button are put
  // back from here.
  if (!playing) return;
  StopCoroutine(sequence);
  if (mq::AudioSource* source = audioSource.Get()) source->Stop();
  Restore();
}

mq::Co GarageUIEngineSoundButton::CoPlay() {
  playing = true;
  if (mq::Button* button = soundButton.Get()) button->SetInteractable(false);
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) {
    // Both levels are read before they are lowered, because Restore() writes these readings back.
    rememberedBGMVolume = mixer->BGMVolume();
    rememberedInGameSEVolume = mixer->InGameSEVolume();
    mixer->SetBGMVolume(Const::Audio::ExposedParams::MinDB);
    mixer->SetInGameSEVolume(Const::Audio::ExposedParams::MinDB);
  }

  // Local copies keep this run on the clips it began with, even if Set() replaces the fields
  // during a wait.
  const mq::AudioClipPtr startUp = startUpClip;
  const mq::AudioClipPtr idle = idleClip;
  mq::AudioSource* source = audioSource.Get();
  if (source && startUp) source->PlayOneShot(startUp, PreviewGain);
  // A start-up clip shorter than the overlap gives a negative wait, which ends at once.
  co_await mq::WaitSeconds{(startUp ? startUp->Length() : 0.0f) - OverlapSeconds};

  // Fetched anew, as the source may have gone during the wait. After a 2 s start-up clip this
  // point comes at 1.5 s, and the one-shot mixes over the remaining half second.
  source = audioSource.Get();
  if (source && idle) source->PlayOneShot(idle, PreviewGain);
  // Waits out the whole idle clip, so the music does not return over it.
  co_await mq::WaitSeconds{idle ? idle->Length() : 0.0f};

  Restore();
}

void GarageUIEngineSoundButton::Restore() {
  // Without a preview there are no readings to write back: the remembered levels start at 0 dB,
  // which would be full volume.
  if (!playing) return;
  playing = false;
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) {
    mixer->SetBGMVolume(rememberedBGMVolume);
    mixer->SetInGameSEVolume(rememberedInGameSEVolume);
  }
  if (mq::Button* button = soundButton.Get()) button->SetInteractable(true);
}

}  // namespace mirquenta
