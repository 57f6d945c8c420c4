#include "audio/BGMController.h"

#include "audio/TovikAudioMixer.h"
#include "platform/audio/MusicSynth.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace mirquenta {

namespace {
struct DefaultMusic {
  mq::AudioClipPtr initial;
  std::vector<mq::AudioClipPtr> pieces;
  DefaultMusic() {
    std::vector<mq::MusicPieceSpec> specs = mq::MusicSynth::DefaultPieces();
    for (size_t i = 0; i < specs.size(); ++i) {
      mq::AudioClipPtr clip = mq::MusicSynth::MakeClip(specs[i]);
      if (i == 0)
        initial = clip;
      else
        pieces.push_back(clip);
    }
    if (pieces.empty() && initial) pieces.push_back(initial);
    // Rendering a piece takes about a second: do it away from the frame loop, first piece first.
    std::vector<mq::AudioClipPtr> all{initial};
    all.insert(all.end(), pieces.begin(), pieces.end());
    mq::AudioClip::PrepareInBackground(all);
  }
};
const DefaultMusic& Music() {
  static const DefaultMusic music;
  return music;
}
}  // namespace

mq::AudioClipPtr BGMController::DefaultInitialClip() { return Music().initial; }
const std::vector<mq::AudioClipPtr>& BGMController::DefaultClips() { return Music().pieces; }

void BGMController::Awake() {
  EnsureSource();
  // Start making the pieces now, long before the music starts.
  if (!initialClip && clips.empty()) {
    Music();
  } else {
    std::vector<mq::AudioClipPtr> all{initialClip};
    all.insert(all.end(), clips.begin(), clips.end());
    mq::AudioClip::PrepareInBackground(all);
  }
}

void BGMController::EnsureSource() {
  if (!audioSource) {
    mq::AudioSource* source = GetGameObject().GetComponent<mq::AudioSource>();
    if (!source) source = GetGameObject().AddComponent<mq::AudioSource>();
    source->SetSpatialBlend(0.0f);
    source->SetDopplerLevel(0.0f);
    if (!source->OutputAudioMixerGroup())
      source->SetOutputAudioMixerGroup(TovikAudioMixer::Asset()->FindGroup(TovikAudioMixer::Groups::BGM));
    audioSource = source;
  }
}

void BGMController::EnsureClips() {
  if (!initialClip && clips.empty()) {
    initialClip = DefaultInitialClip();
    clips = DefaultClips();
  }
}

void BGMController::PlayOnSource(const mq::AudioClipPtr& clip) {
  currentClip = clip;
  mq::AudioSource* source = audioSource.Get();
  if (!source) return;
  source->SetLoop(false);
  source->SetClip(clip);
  source->Play();
}

mq::WaitUntil BGMController::WhenReady(const mq::AudioClipPtr& clip) {
  // A piece still being made would stall the frame that plays it; wait for it instead.
  mq::AudioClip::PrepareInBackground({clip});
  return mq::WaitUntil{[clip] { return !clip || clip->IsReady(); }};
}

void BGMController::PlayInitialClip() {
  EnsureSource();
  EnsureClips();
  StartCoroutine(CoPlayInitialClip());
}

void BGMController::PlayClipOnRandom() {
  EnsureSource();
  EnsureClips();
  StartCoroutine(CoPlayClipOnRandom());
}

mq::Co BGMController::CoPlayInitialClip() {
  if (initialClip && !initialClip->IsReady()) co_await WhenReady(initialClip);
  PlayOnSource(initialClip);
  const float length = initialClip ? initialClip->Length() : 0.0f;
  co_await mq::WaitSeconds{length + GapSeconds};
  PlayClipOnRandom();
}

mq::Co BGMController::CoPlayClipOnRandom() {
  if (clips.empty()) {
    // Nothing to pick from: the music ends here rather than spinning every frame.
    if (!warnedEmpty) mq::Log::Error("BGMController has no clips for random play.");
    warnedEmpty = true;
    co_return;
  }
  std::uniform_int_distribution<size_t> pick(0, clips.size() - 1);
  const mq::AudioClipPtr clip = clips[pick(random)];
  if (clip && !clip->IsReady()) co_await WhenReady(clip);
  PlayOnSource(clip);
  const float length = clip ? clip->Length() : 0.0f;
  co_await mq::WaitSeconds{length + GapSeconds};
  PlayClipOnRandom();
}

}  // namespace mirquenta
