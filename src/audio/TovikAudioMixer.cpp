#include "audio/TovikAudioMixer.h"

#include "app/Const.h"
#include "app/WaitForFrame.h"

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
  co_await WaitForFrame(kChangeSESilentFrames);
  Set(Const::Audio::ExposedParams::ChangeSEVol, Const::Audio::ExposedParams::MaxDB);
}

}  // namespace mirquenta
