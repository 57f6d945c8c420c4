#include "audio/BGMController.h"

#include <utility>

#include "audio/TovikAudioMixer.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/MusicSynth.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace mirquenta {

namespace {
// The pieces are described at once and made only when they are about to play (see Upcoming).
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
  // Start making the first piece now, long before the music starts.
  Upcoming(initialClip || !clips.empty() ? initialClip : DefaultInitialClip());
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

void BGMController::Upcoming(const mq::AudioClipPtr& clip) {
  // Rendering a piece takes about a second: it is done away from the frame loop. Nothing is
  // made for an output nobody hears.
  if (clip && !clip->IsReady() && !mq::AudioEngine::IsSilent()) mq::AudioClip::PrepareInBackground({clip});
}

void BGMController::PlayOnSource(const mq::AudioClipPtr& clip) {
  const mq::AudioClipPtr previous = std::move(currentClip);
  currentClip = clip;
  if (mq::AudioSource* source = audioSource.Get()) {
    source->SetLoop(false);
    source->SetClip(clip);
    // On a silent output a piece not made yet is not made just to be unheard; its time passes
    // all the same.
    if (!mq::AudioEngine::IsSilent() || !clip || clip->IsReady()) source->Play();
  }
  // Only the piece playing and the next one stay in memory.
  if (previous && previous != clip && previous != nextClip) previous->Unload();
}

bool BGMController::NeedsWait(const mq::AudioClipPtr& clip) {
  return clip && !clip->IsReady() && !mq::AudioEngine::IsSilent();
}

mq::WaitUntil BGMController::WhenReady(const mq::AudioClipPtr& clip) {
  // A piece still being made would stall the frame that plays it; wait for it instead (or stop
  // waiting if the output falls silent meanwhile).
  mq::AudioClip::PrepareInBackground({clip});
  return mq::WaitUntil{[clip] { return !NeedsWait(clip); }};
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

mq::AudioClipPtr BGMController::PickRandom() {
  if (clips.empty()) return nullptr;
  std::uniform_int_distribution<size_t> pick(0, clips.size() - 1);
  return clips[pick(random)];
}

mq::Co BGMController::CoPlayInitialClip() {
  if (NeedsWait(initialClip)) co_await WhenReady(initialClip);
  // The first piece of random play is chosen now, so that it is made while this one plays.
  if (!nextClip) nextClip = PickRandom();
  PlayOnSource(initialClip);
  Upcoming(nextClip);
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
  const mq::AudioClipPtr clip = nextClip ? std::exchange(nextClip, nullptr) : PickRandom();
  if (NeedsWait(clip)) co_await WhenReady(clip);
  nextClip = PickRandom();
  PlayOnSource(clip);
  Upcoming(nextClip);
  const float length = clip ? clip->Length() : 0.0f;
  co_await mq::WaitSeconds{length + GapSeconds};
  PlayClipOnRandom();
}

}  // namespace mirquenta
