#include "vehicle/GVehicleDimensions.h"

#include <array>

#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

struct Row {
  float length, width, height, wheelbase;
  bool pickup;
};

// Indexed by GVehicleName value.
constexpr std::array<Row, 42> kRows{{
    {4.28f, 1.76f, 1.23f, 2.43f, false},  // mfd
    {4.20f, 1.63f, 1.34f, 2.40f, false},  // t68ea
    {4.52f, 1.81f, 1.28f, 2.55f, false},  // t08azj
    {4.71f, 1.90f, 1.37f, 2.78f, false},  // n53r
    {4.67f, 1.88f, 1.43f, 2.81f, false},  // bz4_89
    {3.72f, 1.68f, 1.41f, 2.47f, false},  // mjcw
    {4.58f, 1.82f, 1.42f, 2.76f, false},  // bm392
    {4.60f, 1.79f, 1.36f, 2.67f, false},  // nr34
    {4.24f, 1.78f, 1.29f, 2.57f, false},  // tgt86
    {4.50f, 1.81f, 1.48f, 2.65f, false},  // mleX
    {4.19f, 1.70f, 1.36f, 2.62f, false},  // hef8
    {4.46f, 1.96f, 1.25f, 2.51f, false},  // svgts13
    {4.25f, 1.85f, 1.32f, 2.55f, false},  // nz34
    {4.33f, 1.68f, 1.37f, 2.57f, false},  // be30
    {4.46f, 1.93f, 1.24f, 2.69f, false},  // cc6
    {4.58f, 1.80f, 1.47f, 2.65f, false},  // sgr
    {4.28f, 1.76f, 1.23f, 2.43f, false},  // mfd_han
    {4.44f, 1.90f, 1.25f, 2.65f, false},  // ar8
    {4.53f, 1.94f, 1.21f, 2.65f, false},  // f458
    {4.46f, 1.92f, 1.19f, 2.51f, false},  // svgts02
    {4.72f, 1.75f, 1.39f, 2.73f, false},  // tx100mk2
    {5.08f, 1.82f, 1.38f, 2.74f, false},  // bgnx
    {5.28f, 1.95f, 1.35f, 2.97f, false},  // dchar70
    {4.78f, 1.92f, 1.39f, 2.72f, false},  // fsgt500
    {4.52f, 1.73f, 1.29f, 2.53f, false},  // ns14
    {4.71f, 1.88f, 1.27f, 2.74f, false},  // amdb9
    {3.55f, 1.63f, 1.49f, 2.30f, false},  // f500l
    {4.52f, 1.73f, 1.29f, 2.53f, false},  // ns15
    {4.35f, 1.90f, 1.17f, 2.56f, false},  // llp560
    {4.72f, 1.75f, 1.39f, 2.73f, false},  // tx100mk2_st
    {4.49f, 1.93f, 1.24f, 2.69f, false},  // cczlr
    {4.72f, 1.85f, 1.30f, 2.74f, false},  // ccss69
    {5.10f, 1.92f, 1.45f, 3.05f, false},  // dchell
    {4.34f, 1.60f, 1.34f, 2.57f, false},  // nc110
    {4.46f, 1.85f, 1.28f, 2.35f, false},  // p997_rs
    {5.82f, 2.02f, 1.96f, 3.57f, true},   // dram
    {4.66f, 1.82f, 1.31f, 2.74f, false},  // fsgt500_68
    {4.20f, 1.78f, 1.47f, 2.58f, false},  // vw5k
    {4.24f, 1.78f, 1.29f, 2.57f, false},  // tgt86_dspec
    {4.58f, 1.82f, 1.42f, 2.76f, false},  // be92_rs
    {4.52f, 1.73f, 1.29f, 2.53f, false},  // ns14_st
    {4.43f, 1.71f, 1.36f, 2.66f, false},  // mb190e2_5
}};

}  // namespace

std::optional<GVehicleDimensions> GetGVehicleDimensions(GVehicleName name) {
  const auto index = static_cast<std::int32_t>(name);
  if (index < 0 || index >= static_cast<std::int32_t>(kRows.size())) return std::nullopt;
  const Row& row = kRows[static_cast<std::size_t>(index)];
  GVehicleDimensions d;
  d.Length = row.length;
  d.Width = row.width;
  d.Height = row.height;
  d.Wheelbase = row.wheelbase;
  d.Pickup = row.pickup;
  // The stock record's Ackermann reference lies on the rear axle.
  const auto stock = GVehicleSettingPreset::Get(name);
  d.RearAxleZ = stock ? stock->AckermanLocalPosZ : -1.265f;
  return d;
}

}  // namespace mirquenta
