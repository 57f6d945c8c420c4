/*
 * Holds the car catalogue as one constant list and answers name queries by searching it. The
 * display name and the storage prefix both come from the same record, so a model missing from the
 * list has neither.
 */
#include "vehicle/GVehicleContext.h"

namespace mirquenta {
namespace {
// Matches on the stored enum value, not on position, so the order of the list does not matter
// here. The returned pointer stays valid because the list is static and constant.
const GVehicleData* Lookup(GVehicleName name) {
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
    if (data.GVehicleName == name) return &data;
  return nullptr;
}
}  // namespace

const std::vector<GVehicleData>& GVehicleContext::gVehicleDataList() {
  using N = GVehicleName;
  // Built once, on the first call, and shared by all callers afterwards. The prefix is independent
  // of the display name: evoX is shown as "mevoX" but stored under "evoX_v1".
  static const std::vector<GVehicleData> list = {
      {N::mfd, "mfd", "mfd_v1"},
      {N::tae86, "tae86", "tae86_v1"},
      {N::ta80, "ta80", "ta80_v1"},
      {N::nr35, "nr35", "nr35_v1"},
      {N::be89, "be89", "be89_v1"},
      {N::mjcw, "mjcw", "mjcw_v1"},
      {N::be92, "be92", "be92_v1"},
      {N::nr34, "nr34", "nr34_v1"},
      {N::tgt86, "tgt86", "tgt86_v1"},
      {N::evoX, "mevoX", "evoX_v1"},
      {N::hef8, "hef8", "hef8_v1"},
      {N::svgts13, "svgts '13", "svgts13_v1"},
      {N::nz34, "nz34", "nz34_v1"},
      {N::be30, "be30", "be30_v1"},
      {N::cc6, "cc6", "cc6_v1"},
      {N::sgr, "sgr", "sgr_v1"},
      {N::mfd_han, "mfd han", "mfd_han_v1"},
      {N::ar8, "ar8", "ar8_v1"},
      {N::f458, "f458", "f458_v1"},
      {N::svgts02, "svgts '02", "svgts02_v1"},
      {N::tx100mk2, "tx100mk2", "tx100mk2_v1"},
      {N::bgnx, "bgnx", "bgnx_v1"},
      {N::dchar70, "dchar '70", "dchar70_v1"},
      {N::fsgt500, "fsgt500", "fsgt500_v1"},
      {N::ns14, "ns14", "ns14_v1"},
      {N::amdb9, "amdb9", "amdb9_v1"},
      {N::f500l, "f500l", "f500l_v1"},
      {N::ns15, "ns15", "ns15_v1"},
      {N::llp560, "llp560", "llp560_v1"},
      {N::tx100mk2_st, "tx100mk2 st", "tx100mk2_st_v1"},
      {N::cczlr, "cczlr", "cczlr_v1"},
      {N::ccss69, "ccss '69", "ccss69_v1"},
      {N::dchell, "dchell", "dchell_v1"},
      {N::nc110, "nc110", "nc110_v1"},
      {N::p997_rs, "p997 rs", "p997_rs_v1"},
      {N::dram, "dram", "dram_v1"},
      {N::fsgt500_68, "fsgt500 '68", "fsgt500_68_v1"},
      {N::vw5k, "vw5k", "vw5k_v1"},
      {N::tgt86_dspec, "tgt86 st", "tgt86_dspec_v1"},
      {N::be92_rs, "be92 rs", "be92_rs_v1"},
      {N::ns14_st, "ns14 st", "ns14_st_v1"},
      {N::mb190e2_5, "mb190e2.5", "mb190e2_5_v1"},
  };
  return list;
}

std::string GVehicleContext::GetShowName(GVehicleName name) {
  const GVehicleData* data = Lookup(name);
  return data ? data->GVehicleShowName : std::string();
}

// The slot number is appended directly, so slot 2 of tae86 is "tae86_v12". Test for an empty
// result before appending, otherwise the key would be just "2", the same for every unknown model.
std::string GVehicleContext::GetSettingPrefsKey(GVehicleName name) {
  const GVehicleData* data = Lookup(name);
  return data ? data->SettingPrefsKey : std::string();
}

}  // namespace mirquenta
