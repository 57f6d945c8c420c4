// Sources, one-shots, 3D placement with Doppler, clips, and the garage's engine-sound preview.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "LoopbackFixture.h"
#include "audio/GEngineSoundTemplates.h"
#include "audio/GarageUIEngineSoundButton.h"
#include "audio/TovikAudioMixer.h"
#include "common/Const.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

using namespace mq;
using namespace mq::testing;
using mirquenta::GarageUIEngineSoundButton;
using mirquenta::GEngineSoundTemplates;
using mirquenta::GVehicleName;
using mirquenta::TovikAudioMixer;
using P = mirquenta::Const::Audio::ExposedParams;
namespace an = mq::audio_analysis;

namespace {

// The Doppler test checks a peak to within 2 Hz, so it uses a transform four times as long as the
// 4096 points in LevelDb, which makes each frequency bin a quarter as wide.
constexpr int kFft = 16384;

// Reads the level around one frequency instead of the whole signal's loudness, so tones that sound
// together can be judged one by one.
float LevelDb(const std::vector<float>& mono, float hz) {
  const auto spectrum = an::MagnitudeSpectrum(mono, 4096);
  return an::ToDecibels(an::LevelAt(spectrum, kRate, 4096, hz, 20.0f));
}

// Starts an endless tone on an object of its own. The clip lasts exactly 1 s, so a whole-number
// frequency such as 375 Hz fits whole cycles into it and the loop joins without a jump; a
// fractional one would click at each seam and spread into the other measured frequencies.
AudioSource* LoopingTone(const std::string& name, float hz) {
  AudioSource* s = GameObject::Create(name)->AddComponent<AudioSource>();
  s->SetClip(Tone(hz, 1.0f));
  s->SetLoop(true);
  s->Play();
  return s;
}

}  // namespace

using Sources = LoopbackTest;

TEST_F(Sources, OneShotsPlayOverWhatIsPlayingAndEndByThemselves) {
  AudioSource* source = LoopingTone("source", 375.0f);
  Ticks(2);
  source->PlayOneShot(Tone(1500.0f, 0.25f));
  source->PlayOneShot(Tone(3000.0f, 0.5f), 0.5f);
  // 12 frames are 0.2 s, less than the 0.25 s of the shorter one-shot, so both one-shots sound
  // through the whole measured stretch.
  const std::vector<float> both = an::ToMono(Ticks(12));
  EXPECT_GT(LevelDb(both, 375.0f), -30.0f);
  EXPECT_GT(LevelDb(both, 1500.0f), -30.0f);
  // Half the amplitude is 20 * log10(0.5) = -6.02 dB. Comparing the two one-shots with each other
  // keeps the overall gain out of the result.
  EXPECT_NEAR(LevelDb(both, 3000.0f) - LevelDb(both, 1500.0f), -6.02f, 0.5f) << "volume scale";
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(source->Voice().ActiveOneShots(), 2);

  // With the 12 frames above this makes 52 frames, about 0.87 s, which is past the end of the 0.5
  // s one-shot.
  Ticks(40);
  EXPECT_EQ(source->Voice().ActiveOneShots(), 0);
  const std::vector<float> after = an::ToMono(Ticks(12));
  EXPECT_GT(LevelDb(after, 375.0f), -30.0f) << "the clip itself plays on";
  EXPECT_LT(LevelDb(after, 1500.0f), -100.0f);

  source->PlayOneShot(Tone(1500.0f, 0.25f));
  source->Stop();
  // The new one-shot would run for 15 frames, so exact zero over the next 6 shows that Stop ended
  // it along with the looping clip, leaving no tail.
  EXPECT_EQ(an::Peak(Ticks(6)), 0.0f) << "Stop also ends the one-shots";
}

TEST_F(Sources, ThreeDimensionalSourcesFollowTheirObjectWithDistanceAndDoppler) {
  GameObject* ear = GameObject::Create("Camera");
  ear->AddComponent<AudioListener>();
  AudioSource* source = LoopingTone("car", 1000.0f);
  source->SetSpatialBlend(1.0f);

  // Distance: inverse with a 1 m reference, so 2 m to 20 m is -20 dB.
  auto levelAt = [&](Vec3 where) {
    // The source jumps to its new place, so the first three frames are thrown away and only the
    // settled level is measured.
    source->GetTransform().SetPosition(where);
    Ticks(3);
    return an::Rms(Ticks(10));
  };
  EXPECT_NEAR(an::ToDecibels(levelAt({0, 0, 20}) / levelAt({0, 0, 2})), -20.0f, 0.5f);
  // To the right of the listener (which faces +z): the right channel is louder.
  source->GetTransform().SetPosition({5, 0, 0});
  Ticks(3);
  const std::vector<float> right = Ticks(10);
  // The render is interleaved stereo: step 2 with offset 1 reads the right channel, offset 0 the
  // left. A factor of 1.5 is about 3.5 dB.
  EXPECT_GT(an::Rms(right, 2, 1), an::Rms(right, 2, 0) * 1.5f);

  struct Case {
    float speed, dopplerLevel;
  };
  // The cases cover approaching, receding, the effect switched off (level 0 must leave 1000 Hz
  // unchanged) and exaggerated (level 2 at 20 m/s must shift like 40 m/s at level 1).
  for (const Case& c : {Case{30, 1}, Case{-30, 1}, Case{30, 0}, Case{20, 2}}) {
    SCOPED_TRACE(c.speed);
    SCOPED_TRACE(c.dopplerLevel);
    source->SetDopplerLevel(c.dopplerLevel);
    // Approaching (positive speed) from 200 m ahead, straight at the listener.
    std::vector<float> mono;
    // At 30 m/s the source moves 0.5 m per frame and ends at 175.5 m, so it never passes the
    // listener and the pitch stays constant. The first 10 frames are left out because they hold
    // the jump from wherever the previous case ended.
    for (int i = 0; i < 50; ++i) {
      const float t = static_cast<float>(i) / kFps;
      source->GetTransform().SetPosition({0, 0, 200.0f - c.speed * t});
      std::vector<float> frame = an::ToMono(Tick());
      if (i >= 10) mono.insert(mono.end(), frame.begin(), frame.end());
    }
    const float c0 = AudioEngine::SpeedOfSound;
    // The classic formula for a moving source and a listener at rest, with the speed scaled by the
    // Doppler level. A positive speed shrinks the divisor and raises the pitch.
    const float expected = 1000.0f * c0 / (c0 - c.dopplerLevel * c.speed);
    const auto spectrum = an::MagnitudeSpectrum(mono, kFft);
    EXPECT_NEAR(an::PeakFrequency(spectrum, kRate, kFft, 700.0f, 1400.0f), expected, 2.0f);
  }
}

TEST_F(Sources, ClipsKnowTheirLengthAndDeferredOnesAreMadeToIt) {
  EXPECT_FLOAT_EQ(Tone(440.0f, 0.5f)->Length(), 0.5f);
  AudioClipPtr deferred =
      AudioClip::CreateDeferred("later", 2, kRate, kRate, [] { return std::vector<float>(100, 0.5f); });
  // The length comes from the declared frame count, so it is known before any sample exists. The
  // readiness check has to come before the first Samples call, since that call makes the clip.
  EXPECT_FLOAT_EQ(deferred->Length(), 1.0f);
  EXPECT_FALSE(deferred->IsReady());
  // The generator gives only 100 values where 2 channels of kRate frames were declared. The clip
  // keeps its declared size: index 99 is the last generated value and everything from 100 on is
  // filled with silence.
  EXPECT_EQ(deferred->Samples().size(), static_cast<size_t>(2 * kRate));
  EXPECT_EQ(deferred->Samples()[99], 0.5f);
  EXPECT_EQ(deferred->Samples()[100], 0.0f);
}

TEST(ClipPreparer, EndingItCancelsTheClipBeingMadeAndDropsTheRest) {
  std::promise<void> started;
  std::atomic<int> calls{0};
  std::atomic<bool> sawCancel{false};
  // Works until told to stop (for at most 20 s, so a preparer that never cancels fails the test
  // instead of hanging it); made again later, it finishes at once.
  AudioClipPtr slow = AudioClip::CreateDeferred("slow", 1, kRate, 100, [&](const std::atomic<bool>& cancel) {
    // Only the first call signals and waits. A promise can be set just once, so a second set_value
    // when the clip is made again would throw. The two calls return different values, 0.25 and
    // 0.5, so the checks below can tell whose result was kept.
    if (calls++ == 0) {
      started.set_value();
      for (int i = 0; i < 20000 && !cancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawCancel = cancel.load();
      return std::vector<float>(100, 0.25f);
    }
    return std::vector<float>(100, 0.5f);
  });
  std::atomic<int> queuedCalls{0};
  AudioClipPtr queued = AudioClip::CreateDeferred("queued", 1, kRate, 100, [&] {
    ++queuedCalls;
    return std::vector<float>(100, 0.5f);
  });
  {
    ClipPreparer preparer;
    preparer.Add({slow, queued});
    // Leaving the block ends the preparer, so the test first waits until the slow clip is really
    // being made. Otherwise the cancellation could come before the generator ran, and sawCancel
    // would stay false.
    started.get_future().wait();
  }
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(slow->IsReady()) << "a cut-short result is thrown away";
  EXPECT_FALSE(queued->IsReady());
  EXPECT_EQ(queuedCalls, 0) << "what was still queued is dropped";
  // Both are still whole clips when next needed.
  EXPECT_EQ(slow->Samples()[99], 0.5f);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(queued->Samples().size(), 100u);

  // A cancelled flag leaves an unmade clip unmade; a made clip stays made.
  const std::atomic<bool> cancelled{true};
  AudioClipPtr later = AudioClip::CreateDeferred("later", 1, kRate, 10, [] { return std::vector<float>(10, 1.0f); });
  EXPECT_FALSE(later->Prepare(cancelled));
  EXPECT_FALSE(later->IsReady());
  // The Samples call above already made this clip, so Prepare succeeds although the flag is set.
  EXPECT_TRUE(queued->Prepare(cancelled));
}

namespace {
class Preview : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    // The tests compare volumes before and after a preview, so each one starts from a known 0 dB.
    for (const char* p : {"MasterVol", "BGMVol", "SEVol", "InGameSEVol", "OutGameSEVol", "ChangeSEVol"})
      TovikAudioMixer::Asset()->SetFloat(p, 0.0f);
    GameObject* services = GameObject::Create("Services");
    mixer = services->AddComponent<TovikAudioMixer>();
    templates = services->AddComponent<GEngineSoundTemplates>();
    GameObject* garage = GameObject::Create("EngineSoundButton");
    button = garage->AddComponent<Button>();
    preview = garage->AddComponent<GarageUIEngineSoundButton>();
    preview->soundButton = button;
    // One frame runs after the button is assigned, so the components have started before a test
    // uses them.
    Tick();
  }
  TovikAudioMixer* mixer = nullptr;
  GEngineSoundTemplates* templates = nullptr;
  Button* button = nullptr;
  GarageUIEngineSoundButton* preview = nullptr;
};
}  // namespace

TEST_F(Preview, SetTakesTheClipsOfTheModelsStockEngine) {
  struct Case {
    GVehicleName model;
    const EngineSoundTemplate* expected;
  };
  // tgt86: engine "b4 200hp - tgt86", boxer_japanese; f458: v8_italian; mfd3s: rotary_x7.
  for (const Case& c : {Case{GVehicleName::tgt86, templates->boxer_japanese},
                        Case{GVehicleName::f458, templates->v8_italian},
                        Case{GVehicleName::mfd, templates->rotary_x7}}) {
    SCOPED_TRACE(static_cast<int>(c.model));
    preview->Set(c.model);
    ASSERT_NE(c.expected, nullptr);
    EXPECT_EQ(preview->startUpClip, c.expected->StartUpClip());
    EXPECT_EQ(preview->idleClip, c.expected->IdleClip());
  }
  // The loop left the last model's clips in place, so empty clips here show that a value without a
  // stock engine clears them instead of keeping the old sound.
  preview->Set(static_cast<GVehicleName>(42));
  EXPECT_FALSE(preview->startUpClip);
  EXPECT_FALSE(preview->idleClip);
}

TEST_F(Preview, PlaySilencesMusicAndCarsPlaysBothClipsAndRestores) {
  // A value other than the 0 dB from SetUp, so the check at the end can tell restoring the earlier
  // volume from resetting it to a default.
  mixer->SetBGMVolume(-24.0f);
  AudioSource* music = LoopingTone("music", 200.0f);
  music->SetOutputAudioMixerGroup(mixer->Group(TovikAudioMixer::Groups::BGM));
  preview->Set(GVehicleName::tgt86);
  ASSERT_TRUE(preview->startUpClip && preview->idleClip);
  // The idle clip starts 0.5 s before the start-up clip ends, so the overlap is counted once.
  const float total = preview->startUpClip->Length() - 0.5f + preview->idleClip->Length();
  // The preview silences these two groups while it plays; routed through either, it would silence
  // itself.
  EXPECT_NE(preview->audioSource->OutputAudioMixerGroup(), mixer->Group(TovikAudioMixer::Groups::BGM));
  EXPECT_NE(preview->audioSource->OutputAudioMixerGroup(), mixer->Group(TovikAudioMixer::Groups::InGameSE));

  preview->Play();
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), P::MinDB);
  EXPECT_FLOAT_EQ(mixer->InGameSEVolume(), P::MinDB);
  EXPECT_FALSE(button->Interactable());
  preview->Play();  // ignored while one plays
  EXPECT_EQ(preview->audioSource->Voice().ActiveOneShots(), 1);

  // Stops about two frames short of the end, so the preview must still be running; the 4 frames
  // further down carry it past the end.
  const std::vector<float> during = an::ToMono(Ticks(static_cast<int>(total * kFps) - 2));
  EXPECT_EQ(music->Voice().AppliedGain(), 0.0f) << "music silent";
  EXPECT_GT(an::ToDecibels(an::Rms(an::Slice(during, kRate, 2 * kRate))), -40.0f) << "engine heard";
  EXPECT_TRUE(preview->IsPlaying());
  Ticks(4);
  EXPECT_FALSE(preview->IsPlaying());
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), -24.0f);
  EXPECT_FLOAT_EQ(mixer->InGameSEVolume(), 0.0f);
  EXPECT_TRUE(button->Interactable());
  EXPECT_NEAR(an::ToDecibels(music->Voice().AppliedGain()), -24.0f, 0.01f) << "music back";
}

// The idle clip is due 0.5 s before the start-up clip ends, here at 0.3 - 0.5 = -0.2 s. A negative
// wait has to count as none, so both clips are active after a single frame.
TEST_F(Preview, AShortStartUpClipLetsTheIdleClipFollowAtOnce) {
  preview->startUpClip = Tone(300.0f, 0.3f);
  preview->idleClip = Tone(600.0f, 0.4f);
  preview->Play();
  Tick();
  EXPECT_EQ(preview->audioSource->Voice().ActiveOneShots(), 2) << "both clips already playing";
  Ticks(static_cast<int>(0.4f * kFps));
  EXPECT_FALSE(preview->IsPlaying());
}

TEST_F(Preview, APreviewCutShortStillGivesTheVolumesBack) {
  mixer->SetBGMVolume(-12.0f);
  preview->Set(GVehicleName::tgt86);
  preview->Play();
  Ticks(10);
  // The whole object goes inactive in mid-preview, so the volumes and the button must come back at
  // once, with no further frame to do it in.
  preview->GetGameObject().SetActive(false);
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), -12.0f);
  EXPECT_FLOAT_EQ(mixer->InGameSEVolume(), 0.0f);
  EXPECT_TRUE(button->Interactable());
}

TEST_F(Preview, APreviewCutShortBySwitchingTheButtonOffEndsThereAndANewOneRunsItsFullLength) {
  mixer->SetBGMVolume(-12.0f);
  preview->startUpClip = Tone(300.0f, 1.0f);
  preview->idleClip = Tone(600.0f, 1.0f);
  preview->Play();
  Ticks(10);
  // Only the component is switched off here while its object stays active, unlike in the test
  // above.
  preview->SetEnabled(false);
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), -12.0f);
  EXPECT_EQ(preview->audioSource->Voice().ActiveOneShots(), 0) << "the preview stops with it";
  preview->SetEnabled(true);
  preview->Play();
  // Each lasts 1.5 s (90 frames): the first would have ended 80 frames from now, the second ends
  // 90 frames from now.
  Ticks(85);
  EXPECT_TRUE(preview->IsPlaying());
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), P::MinDB);
  EXPECT_FALSE(button->Interactable());
  Ticks(20);
  EXPECT_FALSE(preview->IsPlaying());
  EXPECT_FLOAT_EQ(mixer->BGMVolume(), -12.0f);
  EXPECT_TRUE(button->Interactable());
}

TEST(SilentOutput, PlaysAtItsRealPaceWithoutASoundCard) {
  ASSERT_TRUE(AudioEngine::Open({AudioDeviceKind::Null, kRate}));
  EXPECT_EQ(AudioEngine::Kind(), AudioDeviceKind::Null);
  EXPECT_TRUE(AudioEngine::HasDevice());
  {
    // The voice lives in its own block so that it is gone before the engine is closed.
    AudioVoice voice;
    voice.SetClip(Tone(440.0f, 0.5f));
    voice.Play();
    // Four steps of 0.1 s rather than one of 0.4 s, because a single update moves the clock by at
    // most about 0.25 s.
    for (int i = 0; i < 4; ++i) AudioEngine::Update(0.1f);
    EXPECT_TRUE(voice.IsPlaying()) << "0.4 s into a 0.5 s clip";
    EXPECT_NEAR(voice.Time(), 0.4f, 0.01f);
    AudioEngine::Update(0.15f);
    EXPECT_FALSE(voice.IsPlaying());
    // A long stall is not caught up in one go.
    voice.SetLoop(true);
    voice.Play();
    const double before = AudioEngine::Clock();
    AudioEngine::Update(30.0f);
    EXPECT_NEAR(AudioEngine::Clock() - before, 0.25, 0.01);
    std::vector<float> out(64);
    EXPECT_FALSE(AudioEngine::Render(out.data(), 32)) << "only a loopback device is rendered by hand";
  }
  AudioEngine::Close();
}

TEST_F(Sources, ApplicationPauseHoldsWhatPlaysAndResumesOnlyThat) {
  AudioSource* music = LoopingTone("music", 375.0f);
  AudioSource* pausedByGame = LoopingTone("held", 1500.0f);
  // Three states meet the application pause: a playing loop, a loop the game has already paused,
  // and a source with nothing but a one-shot. Resuming must bring back the first and the last
  // only.
  pausedByGame->Pause();
  AudioSource* menu = GameObject::Create("menu")->AddComponent<AudioSource>();
  menu->PlayOneShot(Tone(3000.0f, 1.0f));
  Ticks(2);
  engine->SetApplicationPaused(true);
  Ticks(2);
  EXPECT_EQ(an::Peak(Ticks(5)), 0.0f) << "everything holds while the application is paused";
  engine->SetApplicationPaused(false);
  Ticks(2);
  const std::vector<float> after = an::ToMono(Ticks(12));
  EXPECT_GT(LevelDb(after, 375.0f), -30.0f);
  EXPECT_GT(LevelDb(after, 3000.0f), -30.0f) << "the one-shot goes on where it was";
  EXPECT_LT(LevelDb(after, 1500.0f), -100.0f) << "what the game paused stays paused";
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_FALSE(pausedByGame->IsPlaying());
}
