/*
 * Builds the mixer's group tree, reads and writes its parameters, and times the silencing of the
 * change sound. Each silencing keeps its end frame in changeSEEnds until RestoreChangeSE() removes
 * it and raises the level. If the component goes away first, OnDisable() moves the pending frames
 * to another active mixer component, whose own coroutines finish the waits.
 */
#include "audio/TovikAudioMixer.h"

#include <algorithm>
#include <utility>

#include "common/Const.h"
#include "common/WaitForFrame.h"

namespace mirquenta {

namespace {
constexpr int kChangeSESilentFrames = 60;
}

const std::shared_ptr<mq::AudioMixer>& TovikAudioMixer::Asset() {
  static const std::shared_ptr<mq::AudioMixer> asset = MakeMixer();
  return asset;
}

std::shared_ptr<mq::AudioMixer> TovikAudioMixer::MakeMixer() {
  using P = Const::Audio::ExposedParams;
  auto mixer = std::make_shared<mq::AudioMixer>("TovikAudioMixer");
  // Parents are added before their children, since each child is given its parent's pointer.
  mq::AudioMixerGroup* master = mixer->AddGroup(Groups::Master, nullptr, P::MasterVol, P::MaxDB);
  mixer->AddGroup(Groups::BGM, master, P::BGMVol, P::MaxDB);
  mq::AudioMixerGroup* se = mixer->AddGroup(Groups::SE, master, P::SEVol, P::MaxDB);
  mixer->AddGroup(Groups::InGameSE, se, P::InGameSEVol, P::MaxDB);
  mq::AudioMixerGroup* outGame = mixer->AddGroup(Groups::OutGameSE, se, P::OutGameSEVol, P::MaxDB);
  mixer->AddGroup(Groups::ChangeSE, outGame, P::ChangeSEVol, P::MaxDB);
  return mixer;
}

TovikAudioMixer::TovikAudioMixer() : tovikAudioMixer(Asset()) {}


float TovikAudioMixer::Get(const std::string& parameter) const {
  float db = 0.0f;
  if (tovikAudioMixer && tovikAudioMixer->GetFloat(parameter, db)) return db;
  return 0.0f;
}

void TovikAudioMixer::Set(const std::string& parameter, float decibels) {
  if (tovikAudioMixer) tovikAudioMixer->SetFloat(parameter, decibels);
}

mq::AudioMixerGroup* TovikAudioMixer::Group(const std::string& name) const {
  return tovikAudioMixer ? tovikAudioMixer->FindGroup(name) : nullptr;
}

void TovikAudioMixer::DiableChangeSE() { StartCoroutine(CoDiableChangeSE()); }

mq::Co TovikAudioMixer::CoDiableChangeSE() {
  Set(Const::Audio::ExposedParams::ChangeSEVol, Const::Audio::ExposedParams::MinDB);
  WaitForFrame wait(kChangeSESilentFrames);
  // Recorded before the coroutine suspends, so that OnDisable() can see this silencing while it is
  // pending.
  changeSEEnds.push_back(wait.WaitingFrame());
  co_await wait;
  RestoreChangeSE(wait.WaitingFrame());
}

mq::Co TovikAudioMixer::CoRestoreChangeSE(std::int32_t frame) {
  changeSEEnds.push_back(frame);
  // The comparison is >= rather than ==, so a frame that has already passed by the time of the
  // handover still ends the wait.
  co_await mq::WaitUntil{[frame] { return mq::Time::FrameCount() >= frame; }};
  RestoreChangeSE(frame);
}

void TovikAudioMixer::RestoreChangeSE(std::int32_t frame) {
  // Only one match is erased: two silencings may share an end frame, and each removes its own
  // entry.
  if (auto it = std::find(changeSEEnds.begin(), changeSEEnds.end(), frame); it != changeSEEnds.end())
    changeSEEnds.erase(it);
  Set(Const::Audio::ExposedParams::ChangeSEVol, Const::Audio::ExposedParams::MaxDB);
}

void TovikAudioMixer::OnDisable() {
  if (changeSEEnds.empty()) return;
  // Only the component switched off: its sequences run on.
  if (!IsDestroyPending() && GetGameObject().ActiveInHierarchy() && !GetGameObject().IsDestroyPending()) return;
  // Emptying the list as it is taken keeps a second call from handing the same waits over again.
  const std::vector<std::int32_t> ends = std::exchange(changeSEEnds, {});
  TovikAudioMixer* heir = nullptr;
  for (TovikAudioMixer* other : mq::FindObjectsOfType<TovikAudioMixer>())
    if (other != this && other->IsActiveAndEnabled()) {
      heir = other;
      break;
    }
  if (!heir) {
    Set(Const::Audio::ExposedParams::ChangeSEVol, Const::Audio::ExposedParams::MaxDB);
    return;
  }
  // The frames are absolute, so no waiting time is lost or added: an entry of 160 handed over at
  // frame 130 leaves 30 frames. The coroutines are started on the heir because this component's
  // own end with it.
  for (std::int32_t frame : ends) heir->StartCoroutine(heir->CoRestoreChangeSE(frame));
}

}  // namespace mirquenta
