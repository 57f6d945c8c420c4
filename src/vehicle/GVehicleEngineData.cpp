/*
 * Turns an engine's enum value into a complete engine record. The value picks a row of a constant
 * table by position; the row supplies the torque curve, shift points, sounds and display strings,
 * while the builder fills in the figures the engines share and two exceptions tied to single
 * engines. Each call returns an independent record, so a caller may alter its copy without
 * touching the table.
 */
#include "vehicle/GVehicleEngineData.h"

#include <array>

namespace mirquenta {
namespace {

// Rows are filled by position, so the field order here must match the columns of kEngines;
// swapping two int fields would still compile and silently exchange their values. Adding a field
// means adding a value to all 42 rows. A row left out would be zero-filled, and its null string
// pointers would then be assigned to std::string, which is undefined behaviour.
struct EngineRow {
  const char* showName;
  // Stored for display and not computed from the torque curve, so a change to the torque figures
  // must be carried over here and into showName by hand.
  int horsePower;
  int idleTorque;
  // Both bias columns stay within 0 to 1.
  float idleBias;
  int peakRpm;
  int peakTorque;
  float peakBias;
  // No row has its torque peak above this limit, though the two may coincide: nc110 has both at
  // 7000.
  int maxRpm;
  // Every row keeps gearDownRpm below gearUpRpm, and gearUpRpm below maxRpm. The gap keeps the
  // gearbox from shifting back and forth around one speed, and an upshift point above the rev
  // limit could not be reached under power.
  int gearDownRpm;
  int gearUpRpm;
  GEngineSound sound;
  const char* sample;
  float fullLoadVolume;
  const char* curveSprite;
};

using S = GEngineSound;
// The spelling must equal the names held by GVehicleEnginePreset, since HoldsSample compares whole
// strings.
constexpr const char* kRotaryIdle = "rotary_x7_idle";
constexpr const char* kV8Idle = "v8_italian_idle";

// Indexed by GVehicleEngine value.
constexpr std::array<EngineRow, 42> kEngines{{
    {"i6 280hp - ta80", 280, 135, 1, 4319, 448, 0, 8000, 3500, 6500, S::i6_japanese, kRotaryIdle, 0.7f, "i6_stock_t08azjSprite"},
    {"r2 280hp - mfd", 280, 135, 0, 5500, 350, 0, 8500, 3500, 6500, S::rotary_x7, kRotaryIdle, 0.8f, "rotary_stock_ms3dfSprite"},
    {"i4 140hp - tae86", 140, 90, 0.3f, 6600, 135, 0.23f, 8500, 3500, 6500, S::i4_japanese, kV8Idle, 0.7f, "i4_stock_t68eaSprite"},
    {"v6 490hp - nr35", 490, 200, 0.275f, 5260, 620, 0.03f, 7500, 3500, 6500, S::v6_japanese, kV8Idle, 0.7f, "v6_stock_n35rSprite"},
    {"i6 330hp - be89", 330, 135, 1, 4000, 490, 0.07f, 7200, 3500, 6500, S::i6m_german, kV8Idle, 0.7f, "i6_330hp_bz4_89"},
    {"i4 200hp - mjcw", 200, 135, 1, 4320, 300, 0, 6500, 3000, 5000, S::i4_german, kV8Idle, 0.7f, "i4_200hp_mjcw"},
    {"v8 420hp - be92", 420, 135, 0.75f, 6500, 430, 0, 8500, 3000, 5000, S::v8m_german, kV8Idle, 0.7f, "v8_420hp_bm392"},
    {"i6 300hp - nr34", 300, 135, 0.75f, 3000, 480, 0, 8500, 3000, 6000, S::i6_japanese_2, kV8Idle, 0.7f, "i6_300hp_nr34"},
    {"b4 200hp - tgt86", 200, 135, 0, 6500, 210, 0.075f, 8000, 2500, 7500, S::boxer_japanese, kRotaryIdle, 0.65f, "b4_200hp_tgt86"},
    {"i4 300hp - mevoX", 300, 135, 0.009f, 3300, 448, 0, 7500, 3000, 6000, S::i4_japanese, kV8Idle, 0.65f, "i4_300hp_mleX"},
    {"i4 160hp - hef8", 160, 135, 0, 7000, 160, 0, 8500, 3000, 6000, S::i4_japanese_vtec, kRotaryIdle, 0.65f, "i4_160hp_hef8"},
    {"v10 650hp - svgts '13", 650, 235, 0.761f, 5000, 840, 0, 7000, 3000, 5500, S::v10_italian, kV8Idle, 0.65f, "v10_650hp_svgts13"},
    {"v6 340hp - nz34", 340, 135, 0.507f, 5700, 380, 0.069f, 7500, 3000, 5500, S::i6_japanese_2, kV8Idle, 0.65f, "v6_340hp_nz34"},
    {"i4 230hp - be30", 230, 135, 0.24f, 6500, 250, 0.18f, 7500, 3000, 5500, S::i4_german3, kRotaryIdle, 0.65f, "i4_230hp_be30"},
    {"v8 650hp - cc6", 650, 135, 1, 5000, 850, 0, 7000, 2500, 5500, S::v8_american_modern, kV8Idle, 0.65f, "v8_650hp_cc6"},
    {"b4 310hp - sgr", 310, 135, 1, 4500, 440, 0, 8500, 2500, 6000, S::boxer_japanese2, kRotaryIdle, 0.65f, "b4_310hp_sgr"},
    {"r2 420hp - mfd han", 420, 135, 0, 5500, 500, 0.2f, 8500, 2500, 6000, S::rotary_x7_turbo1, kRotaryIdle, 0.65f, "r2_420hp_mfd_han"},
    {"v8 420hp - ar8", 420, 135, 0.772f, 6500, 448, 0, 8500, 2500, 6000, S::v8m_german_2, kV8Idle, 0.65f, "v8_420hp_ar8"},
    {"v8 580hp - f458", 580, 135, 0.35f, 7000, 555, 0.21f, 9200, 2500, 6000, S::v8_italian, kV8Idle, 0.65f, "v8_580hp_f458"},
    {"v8 460hp - svgts '02", 460, 135, 0.76f, 3800, 700, 0.02f, 6500, 2500, 5000, S::v8_american_classic, kV8Idle, 0.65f, "v8_460hp_svgts02"},
    {"i6 280hp - tx100mk2", 280, 135, 0.26f, 3400, 450, 0, 7000, 2500, 5500, S::i6_japanese, kRotaryIdle, 0.65f, "i6_280hp_tx100mk2"},
    {"v6 300hp - bgnx", 300, 200, 0.888f, 3400, 500, 0, 6000, 2500, 5500, S::v8_american_classic, kRotaryIdle, 0.65f, "v6_300hp_bgnx"},
    {"v8 400hp - dchar '70", 400, 200, 0.1f, 3300, 670, 0, 6000, 2500, 5000, S::v8_american_classic, kRotaryIdle, 0.65f, "v8_400hp_dchar70"},
    {"v8 670hp - fsgt500", 670, 450, 0.65f, 5000, 880, 0, 7500, 3500, 7000, S::v8_american_classic, kV8Idle, 0.65f, "v8_670hp_fsgt500"},
    {"i4 220hp - ns14", 220, 135, 0.65f, 5000, 290, 0, 7500, 3500, 6500, S::i4_japanese, kRotaryIdle, 0.65f, "i4_220hp_ns14"},
    {"v12 460hp - amdb9", 460, 250, 0.544f, 5500, 590, 0, 7500, 3500, 6500, S::v12_british, kV8Idle, 0.65f, "v12_460hp_amdb9"},
    {"i4 66hp - f500l", 66, 100, 0.176f, 5500, 110, 0.148f, 6500, 3500, 5500, S::i4_german, kRotaryIdle, 0.65f, "i4_66hp_f500l"},
    {"i4 250hp - ns15", 250, 180, 0.767f, 6000, 290, 0, 7500, 3500, 6500, S::i4_japanese, kRotaryIdle, 0.65f, "i4_250hp_ns15"},
    {"v10 560hp - llp560", 560, 300, 0.8f, 6800, 560, 0, 9000, 3500, 6500, S::v10_italian, kV8Idle, 0.65f, "v10_560hp_llp560"},
    {"i6 500hp - tx100mk2 st", 500, 300, 0.26f, 3400, 800, 0, 7000, 2500, 5500, S::i6_japanese, kRotaryIdle, 0.65f, "i6_500hp_tx100mk2_st"},
    {"v8 600hp - cczlr", 600, 250, 1, 5000, 800, 0, 7000, 2500, 5500, S::v6_japanese, kRotaryIdle, 0.65f, "v8_600hp_cczlr"},
    {"v8 350hp - ccss '69", 350, 240, 0.714f, 2600, 670, 0, 6000, 2500, 5500, S::v8_american_classic, kRotaryIdle, 0.65f, "v8_350hp_ccss68"},
    {"v8 700hp - dchell", 700, 300, 0.74f, 5400, 900, 0.3f, 7000, 2500, 5500, S::v8_american_classic, kRotaryIdle, 0.65f, "v8_700hp_dchell"},
    {"i6 160hp - nc110", 160, 100, 0.91f, 7000, 190, 0, 7000, 2500, 5500, S::i6_japanese, kRotaryIdle, 0.65f, "i6_160hp_nc110"},
    {"b6 500hp - p997 rs", 500, 300, 0.7f, 4000, 750, 0.4f, 7000, 2500, 5500, S::boxer_german, kV8Idle, 0.65f, "b6_500hp_p997_rs"},
    {"v8 420hp - dram", 420, 240, 0.723f, 3600, 670, 0, 7000, 2500, 5500, S::v8_american_classic, kRotaryIdle, 0.65f, "v8_420hp_dram"},
    {"v8 350hp - fsgt500 '68", 350, 240, 0.795f, 5100, 470, 0.23f, 6500, 2500, 5500, S::v8_american_classic, kRotaryIdle, 0.65f, "v8_350hp_fsgt500_68"},
    {"i4 250hp - vw5k", 250, 130, 0.635f, 5500, 340, 0.069f, 7500, 2500, 5500, S::i4_german2, kRotaryIdle, 0.65f, "i4_250hp_vw5k"},
    {"b4 500hp - tgt86 st", 500, 250, 1, 6000, 570, 0.165f, 8000, 3000, 6000, S::boxer_japanese, kRotaryIdle, 0.65f, "b4_500hp_tgt86_Dspec"},
    {"v8 750hp - be92 rs", 750, 260, 1, 7000, 750, 0.251f, 8500, 3000, 6000, S::v8m_german, kV8Idle, 0.65f, "v8_750hp_be92_rs"},
    {"i4 450hp - ns14 st", 450, 230, 0.64f, 6500, 475, 0.102f, 8000, 3000, 6000, S::i4_japanese, kV8Idle, 0.65f, "i4_450hp_ns14_st"},
    {"i4 235hp - mb190e2.5", 235, 150, 0.74f, 6300, 260, 0.204f, 8500, 3000, 6000, S::i4_german, kRotaryIdle, 0.65f, "i4_235hp_mb190e2_5"},
}};

}  // namespace

// For i4_140hp_t68ea, value 2, the third row applies: 90 torque at 800 rpm, 135 at 6600 rpm, a rev
// limit of 8500 and shifts at 3500 and 6500 rpm.
std::optional<GVehicleEngineData> BuildEngineData(GVehicleEngine engine) {
  const auto index = static_cast<std::int32_t>(engine);
  // Stored or transmitted integers may lie outside the enumeration, so both ends are checked
  // before indexing: -1 and 42 give nothing. The negative test has to precede the cast to size_t,
  // which would turn -1 into a huge index.
  if (index < 0 || index >= static_cast<std::int32_t>(kEngines.size())) return std::nullopt;
  const EngineRow& row = kEngines[static_cast<std::size_t>(index)];
  GVehicleEngineData d;
  // Idle speed has no column in the table; this one engine idles higher than the rest.
  d.IdleRpm = engine == GVehicleEngine::v12_460hp_amdb9 ? 1000 : 800;
  d.IdleRpmTorque = row.idleTorque;
  d.IdleRpmCurveBias = row.idleBias;
  d.PeakRpm = row.peakRpm;
  d.PeakRpmTorque = row.peakTorque;
  d.PeakRpmCurveBias = row.peakBias;
  d.MaxRpm = row.maxRpm;
  // These four figures are the same for all engines. Giving one engine its own value needs a
  // condition here or a new table column.
  d.Inertia = 0.5f;
  d.FrictionTorque = 20.0f;
  d.RotationalFriction = 0.1f;
  d.ViscousFriction = 0.01f;
  d.GEngineSound = row.sound;
  d.RealisticEngineSoundMasterVolume = 0.7f;
  // The only engine with a reduced Doppler amount; like the idle speed, the exception is tied to
  // the enum value and not to the row.
  d.RealisticEngineSoundDopplerAmount = engine == GVehicleEngine::i4_140hp_t68ea ? 0.86f : 1.0f;
  d.RealisticEngineSouudPitchMultiPlier = 1.0f;
  d.VPAudioBaseRPM = 1600;
  d.VPAudioEngineClip = row.sample;
  d.VPAudioAtRest = 0.4f;
  d.VPAudioVolumeAtFullLoad = row.fullLoadVolume;
  // Fixed values, not derived from IdleRpm, so changing an engine's idle speed does not move them.
  d.NeutralRpm = 800;
  d.FirstGearRpm = 1000;
  d.GearDownRpm = row.gearDownRpm;
  d.GearUpRpm = row.gearUpRpm;
  d.GVehicleEngine = engine;
  d.ShowName = row.showName;
  d.HorsePower = row.horsePower;
  d.EngineCurveSprite = row.curveSprite;
  return d;
}

}  // namespace mirquenta
