// The engine-sound templates: one parameter set per engine character.
#include <map>
#include <memory>

#include "platform/audio/EngineSynth.h"

namespace mq {
namespace {

using Banks = std::vector<int>;

// Starting point for each layout helper. Fields not set here keep the values EngineSoundParams
// starts with, so a preset needs to state only what differs. An empty bank list is what the inline
// and rotary layouts pass.
EngineSoundParams Base(const std::string& name, const std::string& description, int cylinders,
                       Banks banks = {}) {
  EngineSoundParams p;
  p.name = name;
  p.description = description;
  p.cylinders = cylinders;
  p.banks = std::move(banks);
  return p;
}

// Replaces all three formants and both low-pass limits at once, so a second call leaves nothing of
// the first. The calls here list the formants with rising first numbers and give a higher limit
// for load than for idle.
void Tone(EngineSoundParams& p, EngineFormant a, EngineFormant b, EngineFormant c, float lpIdle,
          float lpLoad) {
  p.formants = {a, b, c};
  p.lowpassIdleHz = lpIdle;
  p.lowpassLoadHz = lpLoad;
}

// Copies a turbo preset into the engine's own parameters and then scales the copy, so two engines
// can use one preset at different levels. Only whistle and hiss are scaled; the other turbo values
// stay as the preset has them. The index must be one for which TurboSoundPreset yields an object,
// since the result is dereferenced directly; the calls here use 0 to 3.
void Turbo(EngineSoundParams& p, int preset, float levelScale = 1.0f) {
  p.turbo = true;
  p.turboParams = *TurboSoundPreset(preset);
  p.turboParams.whistleLevel *= levelScale;
  p.turboParams.hissLevel *= levelScale;
}

// Four-stroke layouts, firing order already turned into the bank of each firing.
EngineSoundParams Inline(const std::string& n, const std::string& d, int cyl) {
  // Leaves the bank list empty, as there is no second bank to tell apart.
  return Base(n, d, cyl);
}
// Pairing the firings makes each bank uneven: with a firing every 180 degrees of crank, one bank's
// gaps are 180 and then 540 degrees.
EngineSoundParams Boxer4(const std::string& n, const std::string& d, float headerSkewMs) {
  // 1-3-2-4: two firings on the right bank, then two on the left.
  auto p = Base(n, d, 4, {0, 0, 1, 1});
  // Bank 0 is the undelayed reference and the skew goes to bank 1 alone. Here 0 stands for the
  // right bank, whereas in V8CrossPlane it stands for the left, so the numbers are labels within
  // one layout only.
  p.bankDelayMs = {0.0f, headerSkewMs};
  return p;
}
// Strictly alternating banks, so each bank fires evenly, every 240 degrees of crank. V6 uses the
// same pattern; the two differ only through what the presets set afterwards.
EngineSoundParams Flat6(const std::string& n, const std::string& d) {
  return Base(n, d, 6, {0, 1, 0, 1, 0, 1});
}
EngineSoundParams V6(const std::string& n, const std::string& d) {
  return Base(n, d, 6, {0, 1, 0, 1, 0, 1});
}
// With a firing every 90 degrees, bank 0 fires at steps 0, 3, 5 and 6, which gives gaps of 270,
// 180, 90 and 180 degrees. That unevenness within a bank is what sets this layout apart from
// V8FlatPlane.
EngineSoundParams V8CrossPlane(const std::string& n, const std::string& d) {
  // 1-8-4-3-6-5-7-2 with odd cylinders on the left bank: L R R L R L L R.
  auto p = Base(n, d, 8, {0, 1, 1, 0, 1, 0, 0, 1});
  // Defaults for this layout. A preset that assigns either list replaces the whole list, and one
  // that assigns only the delays keeps these gains.
  p.bankDelayMs = {0.0f, 0.8f};
  p.bankGain = {1.0f, 0.82f};
  return p;
}
// Each bank takes every second firing, so its gaps are an even 180 degrees, unlike the mixed gaps
// of V8CrossPlane.
EngineSoundParams V8FlatPlane(const std::string& n, const std::string& d) {
  return Base(n, d, 8, {0, 1, 0, 1, 0, 1, 0, 1});
}
// Five firings per bank, evenly spaced at 144 degrees of crank.
EngineSoundParams V10(const std::string& n, const std::string& d) {
  return Base(n, d, 10, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
}
// Six firings per bank, evenly spaced at 120 degrees of crank.
EngineSoundParams V12(const std::string& n, const std::string& d) {
  return Base(n, d, 12, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
}
// The rotor count goes into the cylinders field, and the rotary flag marks that it is not a piston
// count. Everything set here is a default for the rotary family, so a preset must call this first
// and make its changes after it.
EngineSoundParams Rotary(const std::string& n, const std::string& d, int rotors) {
  auto p = Base(n, d, rotors);
  p.rotary = true;
  p.pulseDuty = 0.3f;
  p.pulseSharpness = 2.6f;
  p.idleRpm = 900.0f;
  p.idleLope = 0.55f;
  p.roughness = 0.14f;
  p.combustionNoise = 0.22f;
  p.noiseHz = 2800.0f;
  p.crackle = 0.5f;
  p.drive = 2.0f;
  // Two presets, rotary_x7 and rotary_x7_turbo1, keep this tone; the other rotaries call Tone
  // again and replace it completely.
  Tone(p, {300, 1.2f, 1.3f}, {1150, 2.0f, 0.9f}, {3000, 2.5f, 0.45f}, 2200, 9000);
  return p;
}

// Builds the full list, one scoped block per engine: a layout helper first, then the overrides,
// then a push. The order of the blocks is the order Names() reports. Each name must be unique,
// because it is the key Find looks up, and renaming one makes Find return null for callers that
// still use the old string.
std::vector<EngineSoundParams> AllPresets() {
  std::vector<EngineSoundParams> v;

  {  // Flat six, high-revving, metallic wail.
    auto p = Flat6("boxer_german", "flat six, race-bred: hard metallic wail at high revs");
    // Flat6 sets no bank delay itself, so the offset between the two banks comes from here.
    p.bankDelayMs = {0.0f, 0.3f};
    Tone(p, {340, 1.3f, 1.2f}, {1500, 2.2f, 0.9f}, {3300, 3.0f, 0.5f}, 2600, 9500);
    p.combustionNoise = 0.15f;
    p.noiseHz = 3200.0f;
    p.intakeNoise = 0.09f;
    p.intakeHz = 1100.0f;
    p.crackle = 0.3f;
    v.push_back(p);
  }
  {  // Equal-length headers: a light boxer throb.
    auto p = Boxer4("boxer_japanese", "flat four, equal-length headers: light boxer throb", 0.45f);
    p.bankGain = {1.0f, 0.9f};
    Tone(p, {210, 1.2f, 1.5f}, {780, 1.8f, 0.7f}, {2300, 2.5f, 0.3f}, 1700, 6500);
    p.roughness = 0.09f;
    p.combustionNoise = 0.12f;
    v.push_back(p);
  }
  {  // Unequal-length headers: the classic burbling rumble, and a big turbo.
    // The skew is the main contrast with boxer_japanese. At 3000 rpm a four-stroke four fires
    // every 10 ms, so 1.7 ms is 17 percent of that gap, against 4.5 percent for 0.45 ms.
    auto p = Boxer4("boxer_japanese2", "flat four, unequal headers, turbo: deep boxer rumble", 1.7f);
    p.bankGain = {1.0f, 0.72f};
    Tone(p, {170, 1.1f, 1.8f}, {620, 1.6f, 0.8f}, {2000, 2.2f, 0.3f}, 1400, 5500);
    p.roughness = 0.12f;
    p.drive = 1.9f;
    p.crackle = 0.25f;
    Turbo(p, 2);
    v.push_back(p);
  }
  {  // Five-cylinder turbo diesel.
    auto p = Inline("diesel_2dot5_german", "inline five turbo diesel: gruff, with injector clatter", 5);
    Tone(p, {140, 1.0f, 1.6f}, {480, 1.5f, 0.6f}, {1500, 2.0f, 0.2f}, 1100, 3400);
    // No other preset sets clatter, nor offLoadLevel further down.
    p.clatter = 0.32f;
    p.combustionNoise = 0.08f;
    p.noiseHz = 1500.0f;
    p.roughness = 0.1f;
    p.drive = 2.0f;
    p.offLoadLevel = 0.55f;
    p.idleRpm = 800.0f;
    // Same turbo preset as i6_japanese, but with whistle and hiss cut to 60 percent.
    Turbo(p, 1, 0.6f);
    v.push_back(p);
  }
  {
    auto p = Inline("i4_german", "inline four: warm and even", 4);
    Tone(p, {200, 1.2f, 1.4f}, {740, 1.8f, 0.7f}, {2000, 2.4f, 0.25f}, 1600, 6000);
    v.push_back(p);
  }
  {
    auto p = Inline("i4_german2", "inline four turbo: smooth with a whistle", 4);
    Tone(p, {230, 1.2f, 1.3f}, {850, 1.8f, 0.7f}, {2300, 2.4f, 0.3f}, 1700, 6500);
    p.crackle = 0.35f;
    Turbo(p, 0);
    v.push_back(p);
  }
  {  // Homologation special: raspy, high-revving, loud intake.
    auto p = Inline("i4_german3", "inline four, individual throttles: raspy high-rev snarl", 4);
    Tone(p, {280, 1.4f, 1.1f}, {1100, 2.2f, 0.9f}, {2800, 2.8f, 0.45f}, 2000, 8000);
    p.intakeNoise = 0.11f;
    p.intakeHz = 900.0f;
    p.combustionNoise = 0.16f;
    p.noiseHz = 2800.0f;
    v.push_back(p);
  }
  {
    auto p = Inline("i4_japanese", "inline four: buzzy and eager", 4);
    Tone(p, {250, 1.3f, 1.2f}, {920, 2.0f, 0.8f}, {2400, 2.6f, 0.35f}, 1800, 7000);
    p.combustionNoise = 0.14f;
    v.push_back(p);
  }
  {  // The cam change: sudden howl from the intake above 5600 rpm.
    auto p = Inline("i4_japanese_vtec", "inline four with cam change: howls above 5600 rpm", 4);
    Tone(p, {260, 1.3f, 1.1f}, {1000, 2.0f, 0.8f}, {2600, 2.8f, 0.4f}, 1800, 7500);
    // The only preset with a cam change. The figure is repeated in the description text above, so
    // the two need to change together.
    p.camChangeRpm = 5600.0f;
    p.camChangeBoost = 1.0f;
    p.intakeNoise = 0.1f;
    p.intakeHz = 950.0f;
    v.push_back(p);
  }
  {  // Old carburetted four: rough, coarse, tinny.
    auto p = Inline("i4_serbian", "old carburetted inline four: rough and tinny", 4);
    Tone(p, {180, 1.0f, 1.2f}, {640, 1.5f, 0.8f}, {1800, 2.0f, 0.5f}, 1400, 4500);
    p.roughness = 0.2f;
    p.idleLope = 0.3f;
    // The only preset that sets its own timing jitter; the others keep the starting value.
    p.timingJitter = 0.025f;
    p.combustionNoise = 0.2f;
    p.noiseHz = 1900.0f;
    p.drive = 2.6f;
    p.idleRpm = 900.0f;
    v.push_back(p);
  }
  {
    auto p = Inline("i6_german", "inline six: silky and balanced", 6);
    Tone(p, {230, 1.2f, 1.3f}, {860, 1.8f, 0.7f}, {2400, 2.4f, 0.3f}, 1900, 7500);
    p.roughness = 0.05f;
    v.push_back(p);
  }
  {
    auto p = Inline("i6_german_free", "inline six, straight-through exhaust: loud, crackling", 6);
    Tone(p, {220, 1.1f, 1.6f}, {820, 1.6f, 0.9f}, {2500, 2.2f, 0.5f}, 2300, 9000);
    p.combustionNoise = 0.2f;
    p.crackle = 0.7f;
    p.drive = 2.2f;
    v.push_back(p);
  }
  {  // Twin-turbo six: smooth with the turbos' whistle.
    auto p = Inline("i6_japanese", "inline six twin turbo: smooth, whistling", 6);
    Tone(p, {220, 1.2f, 1.3f}, {900, 1.8f, 0.75f}, {2800, 2.6f, 0.35f}, 2000, 8000);
    p.roughness = 0.05f;
    Turbo(p, 1);
    v.push_back(p);
  }
  {
    auto p = Inline("i6_japanese_2", "inline six twin turbo: harder, raspier", 6);
    Tone(p, {260, 1.3f, 1.2f}, {1050, 2.0f, 0.85f}, {3000, 2.6f, 0.45f}, 2100, 8500);
    p.combustionNoise = 0.16f;
    p.crackle = 0.3f;
    Turbo(p, 3);
    v.push_back(p);
  }
  {  // High-revving M six with individual throttles.
    auto p = Inline("i6m_german", "inline six, individual throttles: howling to the limit", 6);
    Tone(p, {260, 1.3f, 1.2f}, {1100, 2.2f, 0.85f}, {3000, 2.8f, 0.45f}, 2200, 9500);
    p.intakeNoise = 0.12f;
    p.intakeHz = 1000.0f;
    v.push_back(p);
  }
  {
    auto p = Inline("i6m_german_2", "inline six twin turbo: dense and bassy", 6);
    Tone(p, {200, 1.1f, 1.5f}, {780, 1.7f, 0.8f}, {2400, 2.4f, 0.3f}, 1800, 7000);
    p.crackle = 0.45f;
    Turbo(p, 3, 0.8f);
    v.push_back(p);
  }
  {
    auto p = Inline("i6m_german_3", "inline six, race exhaust: hard-edged", 6);
    Tone(p, {300, 1.4f, 1.1f}, {1300, 2.4f, 1.0f}, {3400, 3.0f, 0.5f}, 2500, 10000);
    p.combustionNoise = 0.18f;
    p.noiseHz = 3200.0f;
    p.crackle = 0.5f;
    v.push_back(p);
  }
  {  // Four rotors: a race scream.
    auto p = Rotary("rotary_4_rotor", "four-rotor race engine: shrill scream", 4);
    Tone(p, {480, 1.5f, 1.2f}, {2000, 2.5f, 1.0f}, {4200, 3.0f, 0.5f}, 3200, 12000);
    // Lowers the 0.55 that Rotary has just set; placed before the Rotary call's result existed, it
    // would have nothing to act on.
    p.idleLope = 0.35f;
    v.push_back(p);
  }
  {
    auto p = Rotary("rotary_x3", "early two-rotor, open exhaust: lumpy brap at idle", 2);
    p.idleLope = 0.8f;
    p.roughness = 0.18f;
    Tone(p, {260, 1.1f, 1.5f}, {1000, 1.8f, 0.9f}, {2600, 2.2f, 0.5f}, 1900, 7500);
    v.push_back(p);
  }
  {
    auto p = Rotary("rotary_x7", "two-rotor twin turbo: buzzing, with whistle", 2);
    // Shares turbo preset 3 with several piston engines, at 80 percent whistle and hiss, and keeps
    // the rest of the Rotary defaults, tone included.
    Turbo(p, 3, 0.8f);
    v.push_back(p);
  }
  {
    auto p = Rotary("rotary_x8_1", "two-rotor, side ports: smooth high buzz", 2);
    p.idleLope = 0.3f;
    Tone(p, {340, 1.3f, 1.2f}, {1300, 2.2f, 0.8f}, {3200, 2.6f, 0.4f}, 2400, 9500);
    v.push_back(p);
  }
  {
    auto p = Rotary("rotary_x8_2", "two-rotor, sport exhaust: raspier buzz", 2);
    p.idleLope = 0.4f;
    Tone(p, {320, 1.2f, 1.4f}, {1250, 2.0f, 1.0f}, {3100, 2.5f, 0.55f}, 2500, 10000);
    p.combustionNoise = 0.26f;
    v.push_back(p);
  }
  {
    auto p = Rotary("rotary_x8_3", "two-rotor, quiet road exhaust: muted buzz", 2);
    p.idleLope = 0.25f;
    Tone(p, {300, 1.2f, 1.3f}, {1100, 2.0f, 0.6f}, {2800, 2.5f, 0.3f}, 1800, 7000);
    p.crackle = 0.2f;
    v.push_back(p);
  }
  {
    auto p = Rotary("rotary_x8_free", "two-rotor, straight pipe: loud brap and crackle", 2);
    p.idleLope = 0.6f;
    Tone(p, {300, 1.1f, 1.7f}, {1200, 1.8f, 1.1f}, {3000, 2.3f, 0.6f}, 2800, 11000);
    p.crackle = 0.9f;
    p.combustionNoise = 0.3f;
    v.push_back(p);
  }
  {
    auto p = V6("v6_japanese", "V6 twin turbo: dense, with whistle and blow-off");
    Tone(p, {230, 1.2f, 1.3f}, {900, 1.8f, 0.8f}, {2500, 2.4f, 0.35f}, 1900, 7500);
    p.bankDelayMs = {0.0f, 0.25f};
    Turbo(p, 3);
    v.push_back(p);
  }
  {
    auto p = V6("v6_japanese_2", "naturally aspirated V6: rasp at high revs");
    Tone(p, {290, 1.3f, 1.2f}, {1300, 2.2f, 0.9f}, {3200, 2.8f, 0.45f}, 2100, 8500);
    p.bankDelayMs = {0.0f, 0.3f};
    p.combustionNoise = 0.18f;
    p.noiseHz = 3000.0f;
    v.push_back(p);
  }
  {  // Big-block cross-plane V8: lumpy cam, deep burble.
    auto p = V8CrossPlane("v8_american_classic", "cross-plane V8, lumpy cam: deep lazy burble");
    Tone(p, {110, 1.1f, 1.9f}, {380, 1.5f, 0.8f}, {1200, 2.0f, 0.25f}, 900, 4000);
    // Widens the layout's 0.8 ms to 1.0 ms; the 0.82 gain on bank 1 stays.
    p.bankDelayMs = {0.0f, 1.0f};
    p.idleLope = 0.5f;
    p.roughness = 0.12f;
    p.crackle = 0.4f;
    p.drive = 2.2f;
    p.idleRpm = 750.0f;
    v.push_back(p);
  }
  {  // Supercharged modern V8: burble plus blower whine.
    auto p = V8CrossPlane("v8_american_modern", "supercharged cross-plane V8: burble and blower whine");
    Tone(p, {130, 1.1f, 1.7f}, {450, 1.6f, 0.8f}, {1500, 2.2f, 0.3f}, 1100, 5000);
    p.idleLope = 0.15f;
    // Only this preset sets the whine order and level. It also keeps both the bank delay and the
    // bank gain of V8CrossPlane.
    p.whineOrder = 3.3f;
    p.whineLevel = 0.05f;
    p.crackle = 0.35f;
    p.drive = 2.0f;
    v.push_back(p);
  }
  {
    auto p = V8CrossPlane("v8_german", "cross-plane V8: refined, muted burble");
    Tone(p, {160, 1.2f, 1.4f}, {600, 1.8f, 0.7f}, {2000, 2.4f, 0.3f}, 1300, 5500);
    p.bankDelayMs = {0.0f, 0.5f};
    // Brings bank 1 closer to bank 0 than the layout's 0.82 does, and the delay above is likewise
    // smaller, so the banks differ less.
    p.bankGain = {1.0f, 0.9f};
    p.idleLope = 0.05f;
    v.push_back(p);
  }
  {  // Flat-plane V8: alternate banks, high-pitched scream.
    auto p = V8FlatPlane("v8_italian", "flat-plane V8: sharp, screaming");
    Tone(p, {320, 1.3f, 1.2f}, {1400, 2.5f, 0.9f}, {3000, 3.0f, 0.5f}, 2500, 9000);
    p.combustionNoise = 0.16f;
    p.noiseHz = 3000.0f;
    p.roughness = 0.05f;
    p.crackle = 0.3f;
    p.drive = 1.6f;
    v.push_back(p);
  }
  {  // High-revving cross-plane M V8.
    auto p = V8CrossPlane("v8m_german", "high-revving cross-plane V8: burble turning to howl");
    Tone(p, {240, 1.3f, 1.3f}, {900, 2.0f, 0.85f}, {2600, 2.6f, 0.4f}, 1800, 8000);
    p.bankDelayMs = {0.0f, 0.5f};
    p.bankGain = {1.0f, 0.88f};
    p.intakeNoise = 0.08f;
    v.push_back(p);
  }
  {
    auto p = V8CrossPlane("v8m_german_2", "cross-plane V8 twin turbo: thick and bassy");
    Tone(p, {180, 1.2f, 1.5f}, {700, 1.8f, 0.8f}, {2200, 2.4f, 0.3f}, 1500, 6500);
    p.crackle = 0.5f;
    Turbo(p, 3, 0.7f);
    v.push_back(p);
  }
  {
    auto p = V8CrossPlane("v8m_german_3", "cross-plane V8, sport exhaust: loud with crackle");
    Tone(p, {200, 1.2f, 1.6f}, {800, 1.8f, 0.9f}, {2500, 2.4f, 0.45f}, 1900, 8500);
    p.crackle = 0.7f;
    p.combustionNoise = 0.16f;
    v.push_back(p);
  }
  {
    auto p = V10("v10_german", "V10: smooth, rising to a metallic wail");
    Tone(p, {300, 1.3f, 1.2f}, {1200, 2.2f, 0.8f}, {2800, 2.8f, 0.4f}, 2300, 9000);
    p.roughness = 0.05f;
    v.push_back(p);
  }
  {
    auto p = V10("v10_italian", "V10: raspy, shrieking wail");
    Tone(p, {380, 1.4f, 1.1f}, {1700, 2.5f, 1.0f}, {3500, 3.0f, 0.55f}, 2800, 10000);
    p.combustionNoise = 0.2f;
    p.noiseHz = 3500.0f;
    p.crackle = 0.35f;
    v.push_back(p);
  }
  {
    auto p = V12("v12_british", "V12: deep, smooth, effortless");
    Tone(p, {200, 1.2f, 1.3f}, {800, 1.8f, 0.7f}, {2200, 2.4f, 0.3f}, 2000, 7000);
    p.roughness = 0.03f;
    p.combustionNoise = 0.08f;
    v.push_back(p);
  }
  {
    auto p = V12("v12_italian", "V12: operatic high-rev scream");
    Tone(p, {450, 1.5f, 1.1f}, {2000, 2.6f, 1.0f}, {4200, 3.0f, 0.5f}, 3200, 11000);
    p.roughness = 0.03f;
    p.combustionNoise = 0.14f;
    p.noiseHz = 3800.0f;
    v.push_back(p);
  }
  {  // Two rotors with a big single turbo: brap, whistle, flutter and flames.
    auto p = Rotary("rotary_x7_turbo1", "two-rotor big single turbo: brap, whistle and flutter", 2);
    p.crackle = 0.8f;
    // The only scale above 1: whistle and hiss are 20 percent stronger than in boxer_japanese2,
    // which uses the same turbo preset unscaled.
    Turbo(p, 2, 1.2f);
    v.push_back(p);
  }
  return v;
}

// Owns the templates and two ways to reach them, a lookup by name and a list in preset order. The
// map holds plain pointers, which stay valid while the vector grows because each template sits in
// its own heap allocation.
struct Library {
  std::vector<std::unique_ptr<EngineSoundTemplate>> templates;
  std::map<std::string, const EngineSoundTemplate*> byName;
  std::vector<std::string> names;
  Library() {
    for (auto& p : AllPresets()) {
      // The name must be copied out before the next line moves p away. The map key is then taken
      // from names.back(), not from the moved-from p. A repeated name would be listed twice, while
      // the map would point to the later template.
      names.push_back(p.name);
      templates.push_back(std::make_unique<EngineSoundTemplate>(std::move(p)));
      byName[names.back()] = templates.back().get();
    }
  }
};

// Built on the first call and then kept until the program ends, so nothing is constructed at
// start-up. The language makes this first construction happen once even if several threads arrive
// together.
const Library& Lib() {
  static const Library lib;
  return lib;
}

}  // namespace

// The match is exact, including case, and an unknown name gives null. The library keeps ownership
// of the result, so callers must not delete it; it can be held for as long as the program runs, as
// EngineSound does.
const EngineSoundTemplate* EngineSoundLibrary::Find(const std::string& name) {
  const auto& m = Lib().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// Returns a reference to the library's own list, in preset order rather than sorted as the map is.
const std::vector<std::string>& EngineSoundLibrary::Names() { return Lib().names; }

}  // namespace mq
