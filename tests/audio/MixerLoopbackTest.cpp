// The game's mixer rendered through the loopback device: routing, the decibel scale and the
// change sound's silencing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "LoopbackFixture.h"
#include "audio/TovikAudioMixer.h"
#include "audio/UISound.h"
#include "common/Const.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/GameObject.h"

using namespace mq;
using namespace mq::testing;
using mirquenta::TovikAudioMixer;
using mirquenta::UISound;
using P = mirquenta::Const::Audio::ExposedParams;
namespace an = mq::audio_analysis;

namespace {

const std::vector<std::string>& AllParameters() {
  static const std::vector<std::string> names{P::MasterVol, P::BGMVol,       P::SEVol,
                                              P::InGameSEVol, P::OutGameSEVol, P::ChangeSEVol};
  return names;
}

class GameMixer : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    for (const std::string& p : AllParameters()) TovikAudioMixer::Asset()->SetFloat(p, 0.0f);
    mixer = GameObject::Create("Mixer")->AddComponent<TovikAudioMixer>();
  }

  // A looping tone on its own 2D source, routed to a group of the game's mixer.
  AudioSource* ToneIn(const char* group, float hz) {
    AudioSource* s = GameObject::Create(std::string("tone ") + group)->AddComponent<AudioSource>();
    s->SetClip(Tone(hz, 1.0f));
    s->SetLoop(true);
    s->SetOutputAudioMixerGroup(mixer->Group(group));
    s->Play();
    return s;
  }

  TovikAudioMixer* mixer = nullptr;
};

// Level (dB) of a tone in a stereo render.
float ToneLevelDb(const std::vector<float>& stereo, float hz) {
  std::vector<float> spectrum = an::MagnitudeSpectrum(an::ToMono(stereo), 4096);
  return an::ToDecibels(an::LevelAt(spectrum, kRate, 4096, hz, 15.0f));
}

}  // namespace

TEST_F(GameMixer, EachParameterAtMinus80SilencesExactlyItsGroupAndEverythingBelowIt) {
  const std::vector<std::string> groups{TovikAudioMixer::Groups::BGM, TovikAudioMixer::Groups::InGameSE,
                                        TovikAudioMixer::Groups::OutGameSE, TovikAudioMixer::Groups::ChangeSE};
  std::map<std::string, AudioSource*> sources;
  for (const std::string& g : groups) sources[g] = ToneIn(g.c_str(), 375.0f);
  // One group sounding at a time: its level with every parameter at 0 dB, then with each at -80.
  auto levelOf = [&](const std::string& group) {
    for (auto& [g, s] : sources) s->SetMute(g != group);
    AudioEngine::Render(4800);
    return AudioEngine::Render(4800);
  };
  std::map<std::string, float> reference;
  for (const std::string& g : groups) reference[g] = an::Rms(levelOf(g));

  const std::map<std::string, std::set<std::string>> silenced{
      {P::MasterVol, {"BGM", "InGameSE", "OutGameSE", "ChangeSE"}},
      {P::BGMVol, {"BGM"}},
      {P::SEVol, {"InGameSE", "OutGameSE", "ChangeSE"}},
      {P::InGameSEVol, {"InGameSE"}},
      {P::OutGameSEVol, {"OutGameSE", "ChangeSE"}},
      {P::ChangeSEVol, {"ChangeSE"}},
  };
  for (const auto& [parameter, expected] : silenced) {
    SCOPED_TRACE(parameter);
    mixer->Set(parameter, P::MinDB);
    for (const std::string& g : groups) {
      const std::vector<float> out = levelOf(g);
      if (expected.count(g)) {
        EXPECT_EQ(an::Peak(out), 0.0f) << g << " should be silent";
      } else {
        ASSERT_GT(reference[g], 0.01f);
        EXPECT_NEAR(an::ToDecibels(an::Rms(out) / reference[g]), 0.0f, 0.01f) << g << " should be untouched";
      }
    }
    mixer->Set(parameter, P::MaxDB);
  }
}

TEST_F(GameMixer, VolumeSettingsBecomeDecibelsThatTheRenderedLevelFollows) {
  ToneIn(TovikAudioMixer::Groups::BGM, 440.0f);
  ToneIn(TovikAudioMixer::Groups::InGameSE, 660.0f);
  const float reference = SteadyRms();
  ASSERT_GT(reference, 0.01f);

  struct Case {
    float setting;
    float expectedDb;
  };
  for (const Case& c : {Case{50, -40}, Case{70, -24}, Case{85, -12}, Case{100, 0}, Case{25, -60}}) {
    SCOPED_TRACE(c.setting);
    // Music through its slider, effects at the same setting through theirs.
    mixer->SetBGMVolume(mirquenta::Const::Audio::VolumeToDecibel(c.setting));
    mixer->SetSEVolume(mirquenta::Const::Audio::VolumeToDecibel(c.setting));
    EXPECT_FLOAT_EQ(mixer->BGMVolume(), c.expectedDb);
    EXPECT_FLOAT_EQ(mixer->SEVolume(), c.expectedDb);
    EXPECT_NEAR(an::ToDecibels(SteadyRms() / reference), c.expectedDb, 0.1f);
  }
  // Decibels add up along the path: master -12 and effects -12 put the effects at -24.
  mixer->SetBGMVolume(P::MinDB);
  mixer->SetSEVolume(-12.0f);
  mixer->SetMasterVolume(-12.0f);
  AudioEngine::Render(4800);
  const std::vector<float> out = AudioEngine::Render(8192);
  mixer->SetSEVolume(0.0f);
  mixer->SetMasterVolume(0.0f);
  AudioEngine::Render(4800);
  const std::vector<float> full = AudioEngine::Render(8192);
  EXPECT_NEAR(ToneLevelDb(out, 660.0f) - ToneLevelDb(full, 660.0f), -24.0f, 0.1f);
}

TEST_F(GameMixer, MissingParametersReadZeroAndIgnoreWrites) {
  ToneIn(TovikAudioMixer::Groups::BGM, 440.0f);
  mixer->SetBGMVolume(-6.0f);
  const float before = SteadyRms();
  EXPECT_FLOAT_EQ(mixer->Get("NoSuchVol"), 0.0f);
  mixer->Set("NoSuchVol", -80.0f);
  EXPECT_FLOAT_EQ(mixer->Get("NoSuchVol"), 0.0f);
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), -6.0f);
  EXPECT_FLOAT_EQ(SteadyRms(), before);

  // A mixer without the parameters at all, and no mixer: every property reads 0.
  mixer->tovikAudioMixer = std::make_shared<AudioMixer>("bare");
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), 0.0f);
  mixer->SetMasterVolume(-80.0f);
  EXPECT_FLOAT_EQ(mixer->MasterVolume(), 0.0f);
  mixer->tovikAudioMixer.reset();
  mixer->SetSEVolume(-80.0f);
  EXPECT_FLOAT_EQ(mixer->SEVolume(), 0.0f);
  EXPECT_EQ(mixer->Group(TovikAudioMixer::Groups::BGM), nullptr);

  // Out-of-range and NaN decibels are clamped, never passed on.
  mixer->tovikAudioMixer = TovikAudioMixer::Asset();
  mixer->SetBGMVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), P::MinDB);
  mixer->SetBGMVolume(-500.0f);
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), P::MinDB);
}

namespace {
// Calls DiableChangeSE from its Update on the frames listed, as the screens do.
struct ChangeSEDisabler : Component {
  std::set<int> onFrames;
  void Update() override {
    if (onFrames.count(Time::FrameCount())) TovikAudioMixer::Instance()->DiableChangeSE();
  }
};

// Level of a tone in one frame's audio, leaving out the gain ramp at the frame's start.
float FrameToneLevel(const std::vector<float>& frame, float hz) {
  const auto spectrum = an::MagnitudeSpectrum(an::ToMono(an::Slice(frame, 200, kFramesPerTick, 2)), 512);
  return an::LevelAt(spectrum, kRate, 512, hz, 50.0f);
}
}  // namespace

TEST_F(GameMixer, ChangeSoundIsSilentForSixtyFramesAfterDiableChangeSE) {
  constexpr float kChangeHz = 375.0f, kMenuHz = 6000.0f;  // far apart: no leakage between them
  struct Case {
    std::set<int> calls;  // frames on which DiableChangeSE is called
    int silentFrom, silentTo;
  };
  // A second call while one runs starts a second sequence; the first to end already restores.
  for (const Case& c : {Case{{10}, 10, 69}, Case{{10, 40}, 10, 69}}) {
    SCOPED_TRACE(::testing::PrintToString(c.calls));
    AudioSource* change = ToneIn(TovikAudioMixer::Groups::ChangeSE, kChangeHz);
    AudioSource* menu = ToneIn(TovikAudioMixer::Groups::OutGameSE, kMenuHz);
    auto* disabler = GameObject::Create("Disabler")->AddComponent<ChangeSEDisabler>();
    const int base = Time::FrameCount();
    for (int f : c.calls) disabler->onFrames.insert(base + f);

    std::vector<int> silent;
    float audible = 0.0f;
    for (int i = 1; i <= 140; ++i) {
      const std::vector<float> frame = Tick();
      const float level = FrameToneLevel(frame, kChangeHz);
      if (i == 5) audible = level;
      if (i > 5 && level < audible * 1e-3f) silent.push_back(i);
      EXPECT_GT(FrameToneLevel(frame, kMenuHz), 0.3f * audible) << "menu effects stay audible, frame " << i;
    }
    ASSERT_GT(audible, 0.0f);
    std::vector<int> expected;
    for (int f = c.silentFrom; f <= c.silentTo; ++f) expected.push_back(f);
    EXPECT_EQ(silent, expected);
    EXPECT_FLOAT_EQ(mixer->Get(P::ChangeSEVol), 0.0f);
    change->Stop();
    menu->Stop();
    disabler->SetEnabled(false);
  }
}

TEST_F(GameMixer, ASilencingWhoseMixerGoesAwayStillEndsSixtyFramesAfterItStarted) {
  // The launch scene's mixer starts it and is unloaded during the wait; with another mixer the
  // rest of the wait runs there, without one the sound comes back at once.
  for (const bool heir : {true, false}) {
    SCOPED_TRACE(heir);
    if (!heir) mixer->GetGameObject().SetActive(false);
    GameObject* launch = GameObject::Create("LaunchScene");
    auto* launchMixer = launch->AddComponent<TovikAudioMixer>();
    Tick();
    launchMixer->DiableChangeSE();
    const int start = Time::FrameCount();
    while (Time::FrameCount() < start + 20) Tick();
    mq::Destroy(launch);
    Tick();
    if (!heir) {
      EXPECT_FLOAT_EQ(mixer->Get(P::ChangeSEVol), 0.0f) << "never left silent for good";
      continue;
    }
    while (Time::FrameCount() < start + 60) {
      EXPECT_FLOAT_EQ(mixer->Get(P::ChangeSEVol), P::MinDB) << "frame " << Time::FrameCount() - start;
      Tick();
    }
    Tick();
    EXPECT_FLOAT_EQ(mixer->Get(P::ChangeSEVol), 0.0f);
  }
}

TEST_F(GameMixer, UISoundPlaysOneShotsAndItsChangeSoundFollowsTheChangeGroup) {
  auto* ui = GameObject::Create("UISound")->AddComponent<UISound>();
  Tick();
  ASSERT_TRUE(ui->selectClip && ui->changeClip && ui->cancelClip);
  ASSERT_TRUE(ui->audioSource && ui->changeAudioSource);
  EXPECT_EQ(ui->changeAudioSource->OutputAudioMixerGroup(), mixer->Group(TovikAudioMixer::Groups::ChangeSE));
  EXPECT_EQ(ui->audioSource->OutputAudioMixerGroup(), mixer->Group(TovikAudioMixer::Groups::OutGameSE));

  auto loudness = [&](auto play) {
    play();
    return an::Rms(Ticks(12));
  };
  const float select = loudness([&] { ui->PlaySelectClip(); });
  const float change = loudness([&] { ui->PlayChangeClip(); });
  EXPECT_GT(select, 1e-3f);
  EXPECT_GT(change, 1e-3f);

  // Repeated calls overlap instead of restarting: three selects in a row, all still playing.
  ui->PlaySelectClip();
  ui->PlaySelectClip();
  ui->PlaySelectClip();
  EXPECT_EQ(ui->audioSource->Voice().ActiveOneShots(), 3);

  Ticks(30);
  mixer->DiableChangeSE();
  Ticks(2);
  EXPECT_EQ(loudness([&] { ui->PlayChangeClip(); }), 0.0f) << "the change sound is silenced";
  EXPECT_GT(loudness([&] { ui->PlayCancelClip(); }), 1e-3f) << "select and cancel are not";
  Ticks(60);
  EXPECT_GT(loudness([&] { ui->PlayChangeClip(); }), 1e-3f);
}
