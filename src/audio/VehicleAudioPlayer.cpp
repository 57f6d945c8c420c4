/*
 * Renders named engine samples on demand and keeps a car's audio source in line with its
 * VehicleAudio. LateUpdate() compares the wanted clip with `playing`, restarts the source only
 * when they differ, and then applies pitch, volume and routing each frame. OnDisable() stops the
 * source and forgets the clip, so the next LateUpdate() starts it again.
 */
#include "audio/VehicleAudioPlayer.h"

#include <cmath>
#include <map>

#include "audio/TovikAudioMixer.h"
#include "platform/audio/EngineSynth.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

namespace {
constexpr float kSampleRpm = 1600.0f;  // every engine row's base rpm
}

std::shared_ptr<mq::AudioClip> EngineSampleClip(const std::string& name) {
  // Sample name -> the synthesiser template it is taken from.
  static const std::map<std::string, std::string> sources{
      {"rotary_x7_idle", "rotary_x7"}, {"v6_japanese_idle", "v6_japanese"}, {"v8_italian_idle", "v8_italian"}};
  static std::map<std::string, std::shared_ptr<mq::AudioClip>> made;
  auto it = sources.find(name);
  if (it == sources.end()) return nullptr;
  // The lookup inserts an empty entry for a new name. If no template is found the entry stays
  // empty, and the next call tries again.
  std::shared_ptr<mq::AudioClip>& clip = made[name];
  if (!clip) {
    const mq::EngineSoundTemplate* t = mq::EngineSoundLibrary::Find(it->second);
    if (t) {
      // A whole number of engine cycles, so the loop point falls where the firing pattern repeats.
      const float cycle = (t->Params().rotary ? 60.0f : 120.0f) / kSampleRpm;
      // At 1600 rpm a two-turn cycle lasts 120 / 1600 = 0.075 s, so the loop nearest 2 s is 27
      // cycles, or 2.025 s. A rotary's 0.0375 s cycle gives 53 cycles, or 1.9875 s.
      clip = t->RenderLoop(kSampleRpm, 0.35f, std::round(2.0f / cycle) * cycle, name);
    }
  }
  return clip;
}

void VehicleAudioPlayer::Awake() {
  if (!source) {
    mq::AudioSource* s = GetGameObject().GetComponent<mq::AudioSource>();
    source = s ? s : GetGameObject().AddComponent<mq::AudioSource>();
  }
  if (!output) output = TovikAudioMixer::Asset()->FindGroup(TovikAudioMixer::Groups::InGameSE);
}

mq::VehicleAudio* VehicleAudioPlayer::Find() {
  // A found component is remembered; while there is none, the search is repeated on each call.
  if (!vehicleAudio) vehicleAudio = GetGameObject().GetComponentInParent<mq::VehicleAudio>();
  return vehicleAudio.Get();
}

void VehicleAudioPlayer::OnDisable() {
  if (mq::AudioSource* s = source.Get()) s->Stop();
  playing.reset();
}

void VehicleAudioPlayer::LateUpdate() {
  mq::AudioSource* s = source.Get();
  if (!s) return;
  mq::VehicleAudio* audio = Find();
  std::shared_ptr<mq::AudioClip> clip = audio && audio->IsActiveAndEnabled() ? audio->engineClip : nullptr;
  // Acting only on a change matters: calling Play() every frame would keep throwing the loop back
  // to its start.
  if (clip != playing) {
    playing = clip;
    s->SetClip(clip);
    s->SetLoop(true);
    if (clip) s->Play();
  }
  // A non-null clip also means `audio` is non-null, which the calls below rely on.
  if (!clip) return;
  s->SetPitch(audio->Pitch());
  s->SetVolume(audio->Volume());
  s->SetSpatialBlend(spatialBlend);
  s->SetDopplerLevel(dopplerLevel);
  s->SetOutputAudioMixerGroup(output);
}

}  // namespace mirquenta
