// Engine and turbo sounds: the registries, and the synthesiser's pitch as it renders through the
// loopback device.
#include <gtest/gtest.h>

#include <limits>

#include "LoopbackFixture.h"
#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "audio/TovikAudioMixer.h"
#include "audio/GTurboSoundTemplates.h"
#include "platform/audio/EngineSoundComponents.h"
#include "platform/core/GameObject.h"

using namespace mq;
using namespace mq::testing;
using mirquenta::GEngineSound;
using mirquenta::GEngineSoundTemplates;
using mirquenta::GTurbo;
using mirquenta::GTurboSoundTemplates;
namespace an = mq::audio_analysis;

namespace {

// At 48000 Hz a bin is about 5.9 Hz wide. The lowest firing frequency tested is 50 Hz, where 1.5 %
// is 0.75 Hz, so the peak search has to place a line more finely than whole bins.
constexpr int kFft = 8192;

class EngineSounds : public LoopbackTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it creates the engine and the audio system that the
    // templates object and the sounds run in.
    LoopbackTest::SetUp();
    templates = GameObject::Create("Templates")->AddComponent<GEngineSoundTemplates>();
  }
  // A 2D synthesiser held at rpm with the gas pedal down; one second of its sound.
  std::vector<float> Hold(const EngineSoundTemplate& t, float rpm, float limit = 0.0f, float pitch = 1.0f) {
    EngineSound* sound = EngineSound::Create(t, nullptr);
    sound->spatialBlend = 0.0f;
    sound->engineCurrentRpm = rpm;
    sound->gasPedalPressing = true;
    sound->maxRpmLimit = limit;
    sound->pitchMultiplier = pitch;
    Ticks(15);  // rpm and load smoothing settle
    // 60 ticks of 800 frames give 48000 mono samples, enough for the 8192-point spectrum.
    std::vector<float> out = an::ToMono(Ticks(60));
    // Switched off so that the next call, in the same running engine, measures its own synthesiser
    // alone.
    sound->GetGameObject().SetActive(false);
    return out;
  }
  GEngineSoundTemplates* templates = nullptr;
};

// The peak shows whether the pitch is right. The level below it shows whether that peak is really
// the lowest strong line.
struct Pitch {
  float peakHz;   // strongest line within 10 % of the firing frequency
  float subDb;    // level an octave below the firing frequency, relative to the peak
};

// Cylinders (rotors) and whether it is a rotary, as each template's name says.
std::pair<int, bool> LayoutFromName(const std::string& name) {
  // The first matching prefix wins, so rotary_4_rotor must stand before rotary_; the other way
  // round, a four-rotor name would be read as two rotors.
  const std::pair<const char*, std::pair<int, bool>> prefixes[] = {
      {"boxer_german", {6, false}}, {"boxer_japanese", {4, false}}, {"diesel_2dot5", {5, false}},
      {"i4_", {4, false}},          {"i6", {6, false}},             {"rotary_4_rotor", {4, true}},
      {"rotary_", {2, true}},       {"v6_", {6, false}},            {"v8", {8, false}},
      {"v10_", {10, false}},        {"v12_", {12, false}}};
  for (const auto& [prefix, layout] : prefixes)
    if (name.rfind(prefix, 0) == 0) return layout;
  // Zero cylinders make the caller's layout assertion fail for a name that no prefix covers.
  return {0, false};
}

// For a firing frequency of 200 Hz the peak is sought from 180 to 220 Hz and the lower level is
// read around 100 Hz. The peak alone isn't enough: a note at 100 Hz could have its second harmonic
// at 200 Hz and pass.
Pitch Measure(const std::vector<float>& mono, float firingHz) {
  const auto spectrum = an::MagnitudeSpectrum(mono, kFft);
  const float peak = an::PeakFrequency(spectrum, kRate, kFft, firingHz * 0.9f, firingHz * 1.1f);
  const float at = an::LevelAt(spectrum, kRate, kFft, peak, 3.0f);
  const float below = an::LevelAt(spectrum, kRate, kFft, firingHz * 0.5f, firingHz * 0.03f);
  return {peak, an::ToDecibels(below / at)};
}

}  // namespace

TEST_F(EngineSounds, RegistriesHandOutTheTemplatesByEnumerationValue) {
  for (GEngineSound member : mirquenta::kAll<GEngineSound>) {
    const EngineSoundTemplate* t = templates->GetEngineSound(member);
    ASSERT_NE(t, nullptr) << ToString(member);
    EXPECT_EQ(t->Name(), ToString(member));
  }
  EXPECT_EQ(mirquenta::kAll<GEngineSound>.size(), 38u);
  EXPECT_EQ(templates->boxer_german, templates->GetEngineSound(GEngineSound::boxer_german));
  // The 38 members run from 0 to 37, so 37 is the last valid value, and 38 and -1 test both ends
  // of the range.
  EXPECT_EQ(templates->rotary_x7_turbo1, templates->GetEngineSound(static_cast<GEngineSound>(37)));
  EXPECT_EQ(templates->GetEngineSound(static_cast<GEngineSound>(38)), nullptr);
  EXPECT_EQ(templates->GetEngineSound(static_cast<GEngineSound>(-1)), nullptr);

  auto* turbos = GameObject::Create("Turbos")->AddComponent<GTurboSoundTemplates>();
  for (int i = 0; i < 5; ++i) {
    const TurboSoundParams* p = turbos->Get(static_cast<GTurbo>(i));
    ASSERT_NE(p, nullptr);
    // Values count from 0 and names from 1: value 0 is Sound_1.
    EXPECT_EQ(p->name, "Sound_" + std::to_string(i + 1));
  }
  for (int i : {5, 19, 20, -1}) EXPECT_EQ(turbos->Get(static_cast<GTurbo>(i)), nullptr) << i;
}

TEST_F(EngineSounds, FundamentalFollowsRpmAsTheCylinderCountSays) {
  for (GEngineSound member : mirquenta::kAll<GEngineSound>) {
    const EngineSoundTemplate& t = *templates->GetEngineSound(member);
    const auto [cylinders, rotary] = LayoutFromName(t.Name());
    // The name and the parameters must agree first, because the expected frequency below is worked
    // out from the name's layout.
    ASSERT_EQ(t.Params().cylinders, cylinders) << t.Name();
    ASSERT_EQ(t.Params().rotary, rotary) << t.Name();
    // Four-stroke pistons fire cylinders / 2 times a revolution; a rotor once a revolution.
    const float perRev = rotary ? static_cast<float>(cylinders) : cylinders / 2.0f;
    for (float rpm : {1500.0f, 3000.0f, 6000.0f}) {
      SCOPED_TRACE(t.Name() + " at " + std::to_string(static_cast<int>(rpm)) + " rpm");
      // A V8 at 3000 rpm turns 50 times a second and fires 4 times a turn, giving 200 Hz. A
      // two-rotor engine gives 100 Hz.
      const float firing = rpm / 60.0f * perRev;
      // The limit of 7500 lies above the highest rpm tested, so it doesn't hold the pitch down.
      const Pitch m = Measure(Hold(t, rpm, 7500.0f), firing);
      EXPECT_NEAR(m.peakHz / firing, 1.0f, 0.015f);
      // Not an octave too high: nothing comparable an octave below.
      EXPECT_LT(m.subDb, -10.0f);
    }
  }
}

TEST_F(EngineSounds, RpmLimitAndPitchMultiplierMoveThePitchAsTheCarSetsThem) {
  const EngineSoundTemplate& v8 = *templates->v8_italian;
  const float perRev = 4.0f;
  struct Case {
    float rpm, limit, pitch, heardRpm;
  };
  // The first case is held at its limit, 5000 rpm or about 333 Hz. The others scale 3000 rpm by
  // the multiplier to 3600 (240 Hz) and 2400 (160 Hz). The limit of 0 in the last case means no
  // limit.
  for (const Case& c : {Case{7000, 5000, 1.0f, 5000}, Case{3000, 7500, 1.2f, 3600}, Case{3000, 0, 0.8f, 2400}}) {
    SCOPED_TRACE(c.rpm);
    const float firing = c.heardRpm / 60.0f * perRev;
    EXPECT_NEAR(Measure(Hold(v8, c.rpm, c.limit, c.pitch), firing).peakHz / firing, 1.0f, 0.02f);
  }
}

TEST_F(EngineSounds, GasPedalAndMasterVolumeSetTheLevel) {
  const EngineSoundTemplate& t = *templates->i6_japanese;
  EngineSound* sound = EngineSound::Create(t, nullptr);
  sound->spatialBlend = 0.0f;
  sound->engineCurrentRpm = 4000.0f;
  // Sets both inputs on the one shared sound, lets 40 frames pass so the smoothing settles, then
  // measures the next 30.
  auto level = [&](bool gas, float volume) {
    sound->gasPedalPressing = gas;
    sound->masterVolume = volume;
    Ticks(40);
    return an::Rms(Ticks(30));
  };
  // The three calls run from left to right, so each level starts from the state the one before it
  // left.
  const float offLoad = level(false, 1.0f), onLoad = level(true, 1.0f), quieter = level(true, 0.5f);
  EXPECT_GT(an::ToDecibels(onLoad / offLoad), 3.0f) << "load is heard";
  // Half the amplitude is 20 * log10(0.5), or -6.02 dB.
  EXPECT_NEAR(an::ToDecibels(quieter / onLoad), -6.02f, 1.0f);
  sound->masterVolume = std::nanf("");
  Ticks(5);
  EXPECT_EQ(an::Rms(Ticks(10)), 0.0f) << "a broken volume is silence, not noise";
}

TEST_F(EngineSounds, TurboWhistleRisesWithBoost) {
  auto* turbos = GameObject::Create("Turbos")->AddComponent<GTurboSoundTemplates>();
  const TurboSoundParams& p = *turbos->Get(GTurbo::Sound_2);
  TurboSound* turbo = TurboSound::Create(p, nullptr);
  turbo->spatialBlend = 0.0f;
  turbo->engineCurrentRpm = 1200.0f;
  Ticks(60);
  const float offBoost = an::Rms(Ticks(30));
  // 500 rpm above the full-boost figure, with the pedal down, asks for all the boost. The 120
  // frames that follow are two seconds for it to build up.
  turbo->engineCurrentRpm = p.boostFullRpm + 500.0f;
  turbo->gasPedalPressing = true;
  Ticks(120);
  const std::vector<float> boosted = an::ToMono(Ticks(60));
  EXPECT_GT(an::Rms(boosted), offBoost * 3.0f);
  const auto spectrum = an::MagnitudeSpectrum(boosted, kFft);
  // The search range is much wider than the 5 % tolerance, so a whistle at the wrong pitch is
  // found there and fails.
  EXPECT_NEAR(an::PeakFrequency(spectrum, kRate, kFft, p.whistleHz * 0.4f, p.whistleHz * 1.2f), p.whistleHz,
              p.whistleHz * 0.05f);
}

TEST_F(EngineSounds, ACarSetsItsSoundsUpFromItsEngineRow) {
  const auto row = mirquenta::BuildEngineData(mirquenta::GVehicleEngine::v8_580hp_f458);
  ASSERT_TRUE(row);
  GameObject* carAudio = GameObject::Create("carAudio");
  // The car stands away from the origin so that the zero local position below means something: a
  // sound left at the world's origin would read (-3, 0, -1).
  carAudio->GetTransform().SetPosition({3, 0, 1});
  EngineSound* sound = mirquenta::EngineSoundSetup::CreateRealisticEngineSound(*row, &carAudio->GetTransform());
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->Template(), templates->v8_italian);
  EXPECT_EQ(&sound->GetTransform().Parent()->GetGameObject(), carAudio);
  EXPECT_EQ(sound->GetTransform().localPosition, Vec3(0.0f));
  EXPECT_FLOAT_EQ(sound->masterVolume, row->RealisticEngineSoundMasterVolume);
  EXPECT_FLOAT_EQ(sound->dopplerLevel, row->RealisticEngineSoundDopplerAmount);
  EXPECT_FLOAT_EQ(sound->pitchMultiplier, row->RealisticEngineSouudPitchMultiPlier);
  EXPECT_FLOAT_EQ(sound->maxRpmLimit, 9200.0f);
  EXPECT_EQ(sound->output, mirquenta::TovikAudioMixer::Asset()->FindGroup("InGameSE"));

  // rpm x 1000 on the bus, divided with integer division; gas above 2000 of 10000.
  DataBus bus;
  struct Case {
    std::int32_t rpmChannel, throttle;
    float rpm;
    bool gas;
  };
  // 4321999 / 1000 drops the remainder and gives 4321, and 999 gives 0. A throttle of exactly 2000
  // is not yet gas, while 2001 is.
  for (const Case& c : {Case{4321999, 2000, 4321, false}, Case{800000, 2001, 800, true}, Case{999, 10000, 0, true}}) {
    bus.SetVehicle(VehicleChannel::EngineRpm, c.rpmChannel);
    bus.SetInput(InputChannel::Throttle, c.throttle);
    mirquenta::EngineSoundSetup::UpdateRealisticEngineSound(*sound, bus);
    EXPECT_FLOAT_EQ(sound->engineCurrentRpm, c.rpm);
    EXPECT_EQ(sound->gasPedalPressing, c.gas);
  }

  // The sampled sound's parameters, for every engine row: each names a sample there is a clip for.
  for (mirquenta::GVehicleEngine e : mirquenta::kAll<mirquenta::GVehicleEngine>) {
    const auto data = mirquenta::BuildEngineData(e);
    // A new component for each row keeps values set by an earlier row from passing the checks.
    VehicleAudio& audio = *carAudio->AddComponent<VehicleAudio>();
    mirquenta::EngineSoundSetup::ApplySampledEngineSound(audio, *data);
    ASSERT_TRUE(audio.engineClip) << data->ShowName;
    EXPECT_EQ(audio.engineClip->Name(), data->VPAudioEngineClip);
    EXPECT_FLOAT_EQ(audio.baseRpm, 1600.0f);
    EXPECT_FLOAT_EQ(audio.volumeAtRest, 0.4f);
    EXPECT_FLOAT_EQ(audio.volumeAtFullLoad, data->VPAudioVolumeAtFullLoad);
  }
}

// Drives the synthesisers directly, without a game engine or audio device. Each case spoils one or
// more inputs, renders 0.1 s, then restores normal inputs and renders again, and both stretches
// must be finite and within -1 to 1.
TEST(EngineSynthInputs, NonsenseInputsGiveBoundedFiniteSound) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rpm, throttle, pitch, limit;
  };
  const Case cases[] = {{nan, 1, 1, 7000},   {inf, 1, 1, 7000},  {-5000, 1, 1, 7000}, {1e9f, 1, 1, 0},
                        {3000, nan, 1, 7000}, {3000, -3, 1, 7000}, {3000, 1, nan, 7000}, {3000, 1, 0, 7000},
                        {3000, 1, 1e6f, 0},   {3000, 1, 1, nan},   {3000, 1, 1, -1},     {0, 0, 1, 0}};
  std::vector<float> out(4800);
  for (const std::string& name : EngineSoundLibrary::Names()) {
    const EngineSoundTemplate& t = *EngineSoundLibrary::Find(name);
    for (const Case& c : cases) {
      // Each case gets a new synthesiser, but the recovery uses the same one, so a NaN kept in its
      // running state would show in the second stretch.
      EngineSynth synth(t, kRate);
      synth.SetRpm(c.rpm);
      synth.SetThrottle(c.throttle);
      synth.SetPitchMultiplier(c.pitch);
      synth.SetRpmLimit(c.limit);
      synth.Generate(out.data(), static_cast<int>(out.size()));
      // Back to sane inputs: the synthesiser recovers.
      synth.SetRpm(3000);
      synth.SetThrottle(1);
      synth.SetPitchMultiplier(1);
      synth.SetRpmLimit(7000);
      std::vector<float> after(4800);
      synth.Generate(after.data(), static_cast<int>(after.size()));
      for (const std::vector<float>* v : {&out, &after})
        for (float s : *v) ASSERT_TRUE(std::isfinite(s) && std::abs(s) <= 1.0f) << name << " " << c.rpm;
      // Silence would pass the finite and range checks, so the recovered sound must also have some
      // level.
      EXPECT_GT(an::Rms(after), 1e-3f) << name;
    }
  }
  for (int i = 0; i < kTurboSoundPresetCount; ++i) {
    TurboSynth turbo(*TurboSoundPreset(i), kRate);
    // One turbo takes all the values in turn, so the ordinary 6000 at the end also shows that it
    // recovers from the NaN and infinity before it.
    for (float rpm : {nan, inf, -100.0f, 1e9f, 6000.0f}) {
      turbo.SetRpm(rpm);
      // The throttle gets the same number as the rpm, so it is out of range too, even at 6000.
      turbo.SetThrottle(rpm);
      turbo.Generate(out.data(), static_cast<int>(out.size()));
      for (float s : out) ASSERT_TRUE(std::isfinite(s) && std::abs(s) <= 1.0f) << i;
    }
  }
}
