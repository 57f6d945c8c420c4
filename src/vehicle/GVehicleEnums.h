#pragma once
// The enumerations of the vehicle records: car models, engines, tire compounds, drive layouts,
// differentials, rims, engine and turbo sounds, and a car's run-time state and client mode.
// Each is a record enumeration (common/RecordEnum.h) whose integer values are what is stored and
// transmitted, so the numbers below are fixed.
#include "common/RecordEnum.h"

// Member lists: X(name, value).
#define MQ_GVEHICLENAME_MEMBERS(X) \
  X(mfd, 0) \
  X(tae86, 1) \
  X(ta80, 2) \
  X(nr35, 3) \
  X(be89, 4) \
  X(mjcw, 5) \
  X(be92, 6) \
  X(nr34, 7) \
  X(tgt86, 8) \
  X(evoX, 9) \
  X(hef8, 10) \
  X(svgts13, 11) \
  X(nz34, 12) \
  X(be30, 13) \
  X(cc6, 14) \
  X(sgr, 15) \
  X(mfd_han, 16) \
  X(ar8, 17) \
  X(f458, 18) \
  X(svgts02, 19) \
  X(tx100mk2, 20) \
  X(bgnx, 21) \
  X(dchar70, 22) \
  X(fsgt500, 23) \
  X(ns14, 24) \
  X(amdb9, 25) \
  X(f500l, 26) \
  X(ns15, 27) \
  X(llp560, 28) \
  X(tx100mk2_st, 29) \
  X(cczlr, 30) \
  X(ccss69, 31) \
  X(dchell, 32) \
  X(nc110, 33) \
  X(p997_rs, 34) \
  X(dram, 35) \
  X(fsgt500_68, 36) \
  X(vw5k, 37) \
  X(tgt86_dspec, 38) \
  X(be92_rs, 39) \
  X(ns14_st, 40) \
  X(mb190e2_5, 41)

#define MQ_GVEHICLEENGINE_MEMBERS(X) \
  X(i6_280hp_ta80, 0) \
  X(rotary_280hp_ms3df, 1) \
  X(i4_140hp_t68ea, 2) \
  X(v6_490hp_nr35, 3) \
  X(i6_340hp_be89, 4) \
  X(i4_200hp_mjcw, 5) \
  X(v8_420hp_be92, 6) \
  X(i6_300hp_nr34, 7) \
  X(b4_200hp_tgt86, 8) \
  X(i4_300hp_evoX, 9) \
  X(i4_160hp_hef8, 10) \
  X(v10_650hp_svgts13, 11) \
  X(v6_340hp_nz34, 12) \
  X(i4_230hp_be30, 13) \
  X(v8_650hp_cc6, 14) \
  X(b4_310hp_sgr, 15) \
  X(r2_420hp_mfd_han, 16) \
  X(v8_420hp_ar8, 17) \
  X(v8_580hp_f458, 18) \
  X(v8_460hp_svgts02, 19) \
  X(i6_280hp_tx100mk2, 20) \
  X(v6_300hp_bgnx, 21) \
  X(v8_400hp_dchar70, 22) \
  X(v8_670hp_fsgt500, 23) \
  X(i4_220hp_ns14, 24) \
  X(v12_460hp_amdb9, 25) \
  X(i4_66hp_f500l, 26) \
  X(i4_250hp_ns15, 27) \
  X(v10_560hp_llp560, 28) \
  X(i6_500hp_tx100mk2_st, 29) \
  X(v8_600hp_cczlr, 30) \
  X(v8_350hp_ccss69, 31) \
  X(v8_700hp_dchell, 32) \
  X(i6_160hp_nc110, 33) \
  X(b6_500hp_p997_rs, 34) \
  X(v8_420hp_dram, 35) \
  X(v8_350hp_fsgt500_68, 36) \
  X(i4_250hp_vw5k, 37) \
  X(b4_500hp_tgt86_dspec, 38) \
  X(v8_750hp_be92_rs, 39) \
  X(i4_450hp_ns14_st, 40) \
  X(i4_235hp_mb190e2_5, 41)

#define MQ_GENGINESOUND_MEMBERS(X) \
  X(boxer_german, 0) \
  X(boxer_japanese, 1) \
  X(boxer_japanese2, 2) \
  X(diesel_2dot5_german, 3) \
  X(i4_german, 4) \
  X(i4_german2, 5) \
  X(i4_german3, 6) \
  X(i4_japanese, 7) \
  X(i4_japanese_vtec, 8) \
  X(i4_serbian, 9) \
  X(i6_german, 10) \
  X(i6_german_free, 11) \
  X(i6_japanese, 12) \
  X(i6_japanese_2, 13) \
  X(i6m_german, 14) \
  X(i6m_german_2, 15) \
  X(i6m_german_3, 16) \
  X(rotary_4_rotor, 17) \
  X(rotary_x3, 18) \
  X(rotary_x7, 19) \
  X(rotary_x8_1, 20) \
  X(rotary_x8_2, 21) \
  X(rotary_x8_3, 22) \
  X(rotary_x8_free, 23) \
  X(v6_japanese, 24) \
  X(v6_japanese_2, 25) \
  X(v8_american_classic, 26) \
  X(v8_american_modern, 27) \
  X(v8_german, 28) \
  X(v8_italian, 29) \
  X(v8m_german, 30) \
  X(v8m_german_2, 31) \
  X(v8m_german_3, 32) \
  X(v10_german, 33) \
  X(v10_italian, 34) \
  X(v12_british, 35) \
  X(v12_italian, 36) \
  X(rotary_x7_turbo1, 37)

#define MQ_GWHEELNAME_MEMBERS(X) \
  X(Car_Wheel_1, 1) \
  X(Car_Wheel_2, 2) \
  X(Car_Wheel_3, 3) \
  X(Car_Wheel_4, 4) \
  X(Car_Wheel_5, 5) \
  X(Car_Wheel_6, 6) \
  X(Car_Wheel_7, 7) \
  X(Car_Wheel_8, 8) \
  X(Car_Wheel_9, 9) \
  X(Car_Wheel_10, 10) \
  X(Car_Wheel_11, 11) \
  X(Car_Wheel_12, 12) \
  X(Car_Wheel_13, 13) \
  X(Car_Wheel_14, 14) \
  X(Car_Wheel_15, 15) \
  X(Car_Wheel_16, 16) \
  X(Car_Wheel_17, 17) \
  X(Car_Wheel_18, 18) \
  X(Car_Wheel_19, 19) \
  X(Car_Wheel_20, 20) \
  X(Car_Wheel_21, 21) \
  X(Car_Wheel_22, 22) \
  X(Car_Wheel_23, 23) \
  X(Car_Wheel_24, 24) \
  X(Car_Wheel_25, 25) \
  X(Car_Wheel_26, 26) \
  X(Car_Wheel_27, 27) \
  X(Car_Wheel_28, 28) \
  X(Car_Wheel_29, 29) \
  X(Car_Wheel_30, 30) \
  X(Car_Wheel_31, 31) \
  X(Car_Wheel_32, 32) \
  X(Car_Wheel_34, 34) \
  X(Car_Wheel_35, 35) \
  X(Car_Wheel_36, 36) \
  X(Car_Wheel_37, 37) \
  X(Car_Wheel_38, 38) \
  X(Car_Wheel_39, 39) \
  X(Car_Wheel_40, 40) \
  X(Car_Wheel_41, 41) \
  X(Car_Wheel_42, 42) \
  X(Car_Wheel_43, 43) \
  X(Car_Wheel_44, 44)

#define MQ_GTURBO_MEMBERS(X) \
  X(Sound_1, 0) \
  X(Sound_2, 1) \
  X(Sound_3, 2) \
  X(Sound_4, 3) \
  X(Sound_5, 4) \
  X(Sound_6, 5) \
  X(Sound_7, 6) \
  X(Sound_8, 7) \
  X(Sound_9, 8) \
  X(Sound_10, 9) \
  X(Sound_11, 10) \
  X(Sound_12, 11) \
  X(Sound_13, 12) \
  X(Sound_14, 13) \
  X(Sound_15, 14) \
  X(Sound_16, 15) \
  X(Sound_17, 16) \
  X(Sound_18, 17) \
  X(Sound_19, 18) \
  X(Sound_20, 19)

#define MQ_GVEHICLETIRE_MEMBERS(X) \
  X(Waste, 0) \
  X(Normal_Hard, 1) \
  X(Normal_Mid, 2) \
  X(Normal_Soft, 3) \
  X(Sports_Hard, 4) \
  X(Sports_Mid, 5) \
  X(Sports_Soft, 6) \
  X(Racing_Hard, 7) \
  X(Racing_Mid, 8) \
  X(Racing_Soft, 9)

#define MQ_GVEHICLEDRIVE_MEMBERS(X) \
  X(FR, 0) \
  X(FF, 1) \
  X(FWD, 2)

#define MQ_GDIFFERENTIAL_MEMBERS(X) \
  X(Open, 0) \
  X(Locked, 1) \
  X(LSD_ClutchPack, 2)

#define MQ_GVEHICLESTATE_MEMBERS(X) \
  X(Hide, 0) \
  X(Stealth, 1) \
  X(Release_Stealth, 2) \
  X(Show, 3)

#define MQ_GVEHICLECLIENTMODE_MEMBERS(X) \
  X(Local, 0) \
  X(Remote, 1)

namespace mirquenta {

// Car models; the default car is tgt86.
MQ_DEFINE_RECORD_ENUM(GVehicleName, MQ_GVEHICLENAME_MEMBERS)
// Engine presets: layout, power and the car each comes from.
MQ_DEFINE_RECORD_ENUM(GVehicleEngine, MQ_GVEHICLEENGINE_MEMBERS)
// Tire compounds (shown with the underscore replaced by a blank).
MQ_DEFINE_RECORD_ENUM(GVehicleTire, MQ_GVEHICLETIRE_MEMBERS)
// Drive layout: FR rear axle, FF front axle, FWD all four wheels.
MQ_DEFINE_RECORD_ENUM(GVehicleDrive, MQ_GVEHICLEDRIVE_MEMBERS)
// Differential type.
MQ_DEFINE_RECORD_ENUM(GDifferential, MQ_GDIFFERENTIAL_MEMBERS)
// Rim models: each member's value is its number; there is no rim 0 and no rim 33.
MQ_DEFINE_RECORD_ENUM(GWheelName, MQ_GWHEELNAME_MEMBERS)
// Synthesised engine-sound presets.
MQ_DEFINE_RECORD_ENUM(GEngineSound, MQ_GENGINESOUND_MEMBERS)
// Turbo sound presets: Sound_n has the value n - 1.
MQ_DEFINE_RECORD_ENUM(GTurbo, MQ_GTURBO_MEMBERS)
// A car's visibility and collision state.
MQ_DEFINE_RECORD_ENUM(GVehicleState, MQ_GVEHICLESTATE_MEMBERS)
// Local: the player's own car; Remote: another player's car driven by the network stream.
MQ_DEFINE_RECORD_ENUM(GVehicleClientMode, MQ_GVEHICLECLIENTMODE_MEMBERS)

}  // namespace mirquenta
