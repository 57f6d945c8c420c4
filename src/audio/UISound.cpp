/*
 * Sets up the interface's two sources and three clips once, then plays clips as one-shots. Setup
 * runs from Awake() or from the first play call, whichever comes first, so a sound asked for
 * before Awake() is still heard.
 */
#include "audio/UISound.h"

#include "audio/TovikAudioMixer.h"
#include "platform/audio/UiSoundSynth.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

namespace {
mq::AudioSource* AddUiSource(mq::GameObject& object, const char* group) {
  mq::AudioSource* source = object.AddComponent<mq::AudioSource>();
  source->SetSpatialBlend(0.0f);
  source->SetDopplerLevel(0.0f);
  source->SetOutputAudioMixerGroup(TovikAudioMixer::Asset()->FindGroup(group));
  return source;
}
}  // namespace

void UISound::Awake() { EnsureSetUp(); }

void UISound::EnsureSetUp() {
  if (setUp) return;
  setUp = true;
  // Only empty fields are filled, so sources and clips assigned by the scene are kept.
  if (!audioSource) audioSource = AddUiSource(GetGameObject(), TovikAudioMixer::Groups::OutGameSE);
  if (!changeAudioSource) changeAudioSource = AddUiSource(GetGameObject(), TovikAudioMixer::Groups::ChangeSE);
  if (!selectClip) selectClip = mq::MakeUiSound(mq::UiSoundKind::Select);
  if (!changeClip) changeClip = mq::MakeUiSound(mq::UiSoundKind::Change);
  if (!cancelClip) cancelClip = mq::MakeUiSound(mq::UiSoundKind::Cancel);
}

// The clip must stay a reference. When PlaySelectClip() passes a still empty selectClip,
// EnsureSetUp() fills that same field and the check below sees the new clip; a copy would stay
// null and the first sound would be lost.
void UISound::Play(const mq::AudioClipPtr& clip) {
  EnsureSetUp();
  if (mq::AudioSource* source = audioSource.Get(); source && clip) source->PlayOneShot(clip);
}

void UISound::PlayChange(const mq::AudioClipPtr& clip) {
  EnsureSetUp();
  if (mq::AudioSource* source = changeAudioSource.Get(); source && clip) source->PlayOneShot(clip);
}

}  // namespace mirquenta
