// The background music through the loopback device: initial piece first, random play after, a
// 0.5 s pause between pieces, and the game's own synthesised pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "LoopbackFixture.h"
#include "audio/BGMController.h"
#include "audio/TovikAudioMixer.h"
#include "platform/audio/MusicSynth.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

using namespace mq;
using namespace mq::testing;
using mirquenta::BGMController;
using mirquenta::TovikAudioMixer;
namespace an = mq::audio_analysis;

namespace {

struct Segment {
  bool sound;
  double start, length;  // seconds
  float hz;              // strongest frequency of a sounding run
};

// Splits a stereo render into sounding and silent runs of 5 ms windows.
std::vector<Segment> Segments(const std::vector<float>& stereo) {
  const std::vector<float> mono = an::ToMono(stereo);
  const long window = kRate / 200;
  std::vector<Segment> runs;
  for (long w = 0; (w + 1) * window <= static_cast<long>(mono.size()); ++w) {
    const bool sound = an::Rms(an::Slice(mono, w * window, (w + 1) * window)) > 1e-3f;
    if (runs.empty() || runs.back().sound != sound)
      runs.push_back({sound, static_cast<double>(w * window) / kRate, 0.0, 0.0f});
    runs.back().length += static_cast<double>(window) / kRate;
  }
  for (Segment& r : runs) {
    if (!r.sound) continue;
    const long from = std::lround(r.start * kRate), to = std::lround((r.start + r.length) * kRate);
    const auto spectrum = an::MagnitudeSpectrum(an::Slice(mono, from, to), 4096);
    r.hz = an::PeakFrequency(spectrum, kRate, 4096, 100.0f, 2000.0f);
  }
  return runs;
}

class Music : public LoopbackTest {
 protected:
  // A music player as a scene builds it: fields filled before the object wakes.
  static BGMController* MakeMusic(AudioClipPtr initial, std::vector<AudioClipPtr> clips) {
    GameObject* object = GameObject::Create("BGM");
    object->SetActive(false);
    auto* music = object->AddComponent<BGMController>();
    music->initialClip = std::move(initial);
    music->clips = std::move(clips);
    object->SetActive(true);
    return music;
  }
  void SetUp() override {
    LoopbackTest::SetUp();
    TovikAudioMixer::Asset()->SetFloat("BGMVol", 0.0f);
    TovikAudioMixer::Asset()->SetFloat("MasterVol", 0.0f);
  }
};

}  // namespace

TEST_F(Music, InitialPieceThenRandomPiecesWithHalfASecondBetween) {
  auto* music = MakeMusic(Tone(440.0f, 0.8f), {Tone(660.0f, 0.4f), Tone(990.0f, 0.6f)});
  music->SetSeed(7);
  Tick();
  ASSERT_TRUE(music->audioSource);
  EXPECT_EQ(music->audioSource->OutputAudioMixerGroup(),
            TovikAudioMixer::Asset()->FindGroup(TovikAudioMixer::Groups::BGM));
  music->PlayInitialClip();
  const std::vector<Segment> runs = Segments(Ticks(60 * 14));
  EXPECT_FALSE(music->audioSource->Loop());

  ASSERT_GE(runs.size(), 14u);
  ASSERT_TRUE(runs[0].sound);
  EXPECT_NEAR(runs[0].hz, 440.0f, 5.0f) << "the initial piece comes first";
  EXPECT_NEAR(runs[0].length, 0.8, 0.011);
  std::multiset<int> picked;
  // The last run may be cut off by the end of the render.
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    SCOPED_TRACE(i);
    if (!runs[i].sound) {
      // One frame of 1/60 s is the resolution of the waits; windows are 5 ms.
      EXPECT_NEAR(runs[i].length, 0.5, 1.0 / 60 + 0.011);
      continue;
    }
    const bool low = std::abs(runs[i].hz - 660.0f) < 5.0f, high = std::abs(runs[i].hz - 990.0f) < 5.0f;
    ASSERT_TRUE(low || high) << runs[i].hz;
    EXPECT_NEAR(runs[i].length, low ? 0.4 : 0.6, 0.011);
    picked.insert(low ? 0 : 1);
  }
  EXPECT_GT(picked.count(0), 0u);
  EXPECT_GT(picked.count(1), 0u);
  EXPECT_EQ(picked.size(), (runs.size() - 2) / 2) << "pieces and pauses alternate";
}

TEST_F(Music, WithoutClipsForRandomPlayTheMusicEndsAfterTheInitialPiece) {
  LogCapture log;
  auto* music = MakeMusic(Tone(440.0f, 0.3f), {});
  Tick();
  music->Initialize();
  const std::vector<Segment> runs = Segments(Ticks(90));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].sound);
  EXPECT_NEAR(runs[0].length, 0.3, 0.011);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << "an empty list is a set-up fault, said once";
}

TEST_F(Music, APieceStillBeingMadeIsWaitedForWithoutHoldingUpFrames) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto* music = MakeMusic(AudioClip::CreateDeferred("slow", 1, kRate, kRate / 2,
                                                   [released] {
                                                     released.wait();
                                                     return Tone(440.0f, 0.5f)->Samples();
                                                   }),
                          {Tone(660.0f, 0.3f)});
  Tick();
  music->PlayInitialClip();
  // The frames go on while the piece is made on the worker.
  const std::vector<Segment> waiting = Segments(Ticks(20));
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_FALSE(waiting[0].sound);
  EXPECT_EQ(music->CurrentClip(), nullptr);
  release.set_value();
  for (int i = 0; i < 2000 && !music->initialClip->IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(music->initialClip->IsReady());
  const std::vector<Segment> after = Segments(Ticks(60));
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(music->CurrentClip(), music->initialClip);
  const auto first = std::find_if(after.begin(), after.end(), [](const Segment& s) { return s.sound; });
  ASSERT_NE(first, after.end());
  EXPECT_NEAR(first->hz, 440.0f, 5.0f);
}

TEST_F(Music, TheGameHasAnInitialPieceAndASetForRandomPlay) {
  auto* music = GameObject::Create("BGM")->AddComponent<BGMController>();
  Tick();
  music->PlayInitialClip();
  ASSERT_TRUE(music->initialClip);
  ASSERT_GE(music->clips.size(), 3u);
  std::set<std::string> names{music->initialClip->Name()};
  for (const AudioClipPtr& clip : music->clips) {
    ASSERT_TRUE(clip);
    names.insert(clip->Name());
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_GT(clip->Length(), 60.0f);
    EXPECT_LT(clip->Length(), 300.0f);
  }
  EXPECT_EQ(names.size(), music->clips.size() + 1) << "every piece is its own";

  // The initial piece as it plays: it starts with sound, at a moderate level, never clipping.
  // Its samples are made by the background worker; this waits for them however long a busy
  // machine makes that take (or makes them here if the worker has not started on them).
  music->initialClip->Prepare();
  ASSERT_TRUE(music->initialClip->IsReady());
  Tick();
  const std::vector<float> start = Ticks(60 * 8);
  const float rmsDb = an::ToDecibels(an::Rms(start));
  EXPECT_GT(rmsDb, -35.0f);
  EXPECT_LT(rmsDb, -8.0f);
  EXPECT_LE(an::Peak(start), 1.0f);
  for (float s : music->initialClip->Samples()) ASSERT_TRUE(std::isfinite(s));
}

namespace {

// Pieces made when needed, each counting how often it was made.
struct MadePieces {
  std::vector<AudioClipPtr> clips;
  std::shared_ptr<std::vector<std::atomic<int>>> made;
  MadePieces(const std::vector<std::pair<float, float>>& tones)  // hz, seconds
      : made(std::make_shared<std::vector<std::atomic<int>>>(tones.size())) {
    for (size_t i = 0; i < tones.size(); ++i) {
      const auto [hz, seconds] = tones[i];
      clips.push_back(AudioClip::CreateDeferred("piece" + std::to_string(i), 1, kRate, std::lround(seconds * kRate),
                                                [made = made, i, hz = hz, seconds = seconds] {
                                                  (*made)[i]++;
                                                  return Tone(hz, seconds)->Samples();
                                                }));
    }
  }
  int InMemory() const {
    return static_cast<int>(std::count_if(clips.begin(), clips.end(), [](const AudioClipPtr& c) { return c->IsReady(); }));
  }
  int TimesMade() const {
    int n = 0;
    for (const auto& m : *made) n += m.load();
    return n;
  }
};

}  // namespace

// A long run keeps only the piece playing and the next one; pieces come back when picked again,
// and sound as before, with the same lengths and pauses.
TEST_F(Music, OnlyThePiecePlayingAndTheNextOneStayInMemory) {
  MadePieces pieces({{440.0f, 0.5f}, {550.0f, 0.3f}, {660.0f, 0.4f}, {770.0f, 0.3f}, {880.0f, 0.4f}});
  auto* music = MakeMusic(pieces.clips[0], {pieces.clips.begin() + 1, pieces.clips.end()});
  music->SetSeed(3);
  Tick();
  music->PlayInitialClip();
  // The worker may still be busy with pieces of earlier tests: start once the first is made.
  for (int i = 0; i < 4000 && !pieces.clips[0]->IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(pieces.clips[0]->IsReady());
  Tick();
  std::vector<float> all;
  int most = 0;
  std::set<std::string> played;
  for (int frame = 0; frame < 60 * 12; ++frame) {
    std::vector<float> one = Tick();
    all.insert(all.end(), one.begin(), one.end());
    most = std::max(most, pieces.InMemory());
    if (music->CurrentClip()) played.insert(music->CurrentClip()->Name());
    // A piece being made on the worker counts once done; let it finish before the next frame.
    if (music->NextClip() && !music->NextClip()->IsReady())
      for (int i = 0; i < 400 && !music->NextClip()->IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LE(most, 2);
  EXPECT_GE(played.size(), 4u) << "the run went through most pieces";
  EXPECT_GT(pieces.TimesMade(), static_cast<int>(played.size())) << "a piece let go is made again when picked again";

  const std::vector<Segment> runs = Segments(all);
  ASSERT_GE(runs.size(), 10u);
  EXPECT_NEAR(runs[0].hz, 440.0f, 5.0f);
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    SCOPED_TRACE(i);
    if (!runs[i].sound) {
      EXPECT_NEAR(runs[i].length, 0.5, 1.0 / 60 + 0.011);
      continue;
    }
    const float hz = runs[i].hz;
    const double expected = std::abs(hz - 550.0f) < 5 || std::abs(hz - 770.0f) < 5 ? 0.3 : 0.4;
    EXPECT_NEAR(runs[i].length, expected, 0.011) << hz;
  }
}

// On a silent output nothing is made, yet the pieces follow each other at the same times.
TEST(MusicOnASilentOutput, MakesNoPieceAndKeepsTheTiming) {
  Engine engine;
  AudioSystem audio(engine, AudioEngineOptions{AudioDeviceKind::Null, kRate});
  ASSERT_TRUE(AudioEngine::IsSilent());
  MadePieces pieces({{440.0f, 0.5f}, {550.0f, 0.3f}, {660.0f, 0.4f}});
  GameObject* object = GameObject::Create("BGM");
  object->SetActive(false);
  auto* music = object->AddComponent<BGMController>();
  music->initialClip = pieces.clips[0];
  music->clips = {pieces.clips[1], pieces.clips[2]};
  object->SetActive(true);
  music->SetSeed(5);
  engine.Frame(1.0f / kFps);
  music->PlayInitialClip();
  std::vector<std::pair<int, std::string>> changes;  // frame, piece
  for (int frame = 0; frame < 60 * 6; ++frame) {
    engine.Frame(1.0f / kFps);
    const std::string now = music->CurrentClip() ? music->CurrentClip()->Name() : "";
    if (changes.empty() || changes.back().second != now) changes.emplace_back(frame, now);
  }
  EXPECT_EQ(pieces.TimesMade(), 0);
  EXPECT_EQ(pieces.InMemory(), 0);
  ASSERT_GE(changes.size(), 5u);
  EXPECT_EQ(changes[0].second, "piece0");
  // Each piece lasts its length plus the half-second pause, to the frame (a piece picked twice in
  // a row shows as one change lasting a whole number of its turns).
  for (size_t i = 1; i + 1 < changes.size(); ++i) {
    const std::string& before = changes[i - 1].second;
    const double turn = (before == "piece0" ? 0.5 : before == "piece1" ? 0.3 : 0.4) + 0.5;
    const double turns = (changes[i].first - changes[i - 1].first) / 60.0 / turn;
    EXPECT_GE(std::lround(turns), 1) << i;
    EXPECT_NEAR(turns * turn, std::lround(turns) * turn, 1.5 / 60) << i << ": " << before;
  }
}

TEST(MusicSynthSpecs, APieceMadeAsAClipIsTheRenderedPieceAndACancelledRenderGivesNothing) {
  const MusicPieceSpec spec{"short", 5, 170.0f, 60, false, MusicStyle::House, 8};
  const std::vector<float> rendered = MusicSynth::Render(spec, kRate);
  const AudioClipPtr clip = MusicSynth::MakeClip(spec, kRate);
  ASSERT_EQ(clip->Samples().size(), rendered.size());
  EXPECT_TRUE(clip->Samples() == rendered) << "watching for cancellation changes nothing in the music";

  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(MusicSynth::Render(spec, kRate, cancelled).empty());
  const AudioClipPtr unmade = MusicSynth::MakeClip(spec, kRate);
  EXPECT_FALSE(unmade->Prepare(cancelled));
  EXPECT_FALSE(unmade->IsReady());
}

TEST(MusicSynthSpecs, UnreasonableSpecsStillGiveABoundedFinitePiece) {
  struct Case {
    float bpm;
    int bars, root, rate;
    float minLength, maxLength;
  };
  const Case cases[] = {{std::nanf(""), 8, 57, 48000, 20.0f, 22.0f},  // NaN tempo counts as 100 bpm
                        {1e9f, -4, 57, 48000, 13.0f, 14.0f},           // 180 bpm, 8 bars
                        {180.0f, 8, 400, -1, 13.0f, 14.0f}};           // absurd key and rate
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpm);
    MusicPieceSpec spec{"odd", 3, c.bpm, c.root, true, MusicStyle::Synthwave, c.bars};
    const float length = MusicSynth::Length(spec);
    EXPECT_GE(length, c.minLength);
    EXPECT_LE(length, c.maxLength);
    const AudioClipPtr clip = MusicSynth::MakeClip(spec, c.rate);
    EXPECT_NEAR(clip->Length(), length, 0.01f);
    const std::vector<float>& samples = clip->Samples();
    for (float s : samples) ASSERT_TRUE(std::isfinite(s) && std::abs(s) <= 1.0f);
    EXPECT_GT(an::Rms(samples), 1e-3f);
  }
  EXPECT_EQ(MusicSynth::Length({"long", 1, 100.0f, 57, false, MusicStyle::House, 1 << 30}),
            MusicSynth::Length({"long", 1, 100.0f, 57, false, MusicStyle::House, 128}))
      << "no piece is longer than 128 bars";
}
