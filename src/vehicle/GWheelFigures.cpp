// The 43 rim designs: each a display name of its own and the figures the rim generator
// builds it from.
#include <array>
#include <cstddef>

#include "vehicle/GVehicleBodyTable.h"

namespace mirquenta {
namespace {

using mq::Color;
using mq::assets::RimFigures;
using mq::assets::SpokeStyle;
using St = SpokeStyle;

// Components run red, green, blue, alpha, each from 0 to 1. Caps and calipers have palettes of
// their own, so kRedCap and kRedCal are different reds and changing one leaves the other as it is.
constexpr Color kBlackCap{0.08f, 0.08f, 0.09f, 1}, kSilverCap{0.75f, 0.76f, 0.78f, 1}, kRedCap{0.7f, 0.06f, 0.05f, 1},
    kGoldCap{0.78f, 0.6f, 0.2f, 1};
// Every row of the table picks its caliper from these six, so an edit here recolours the calipers
// of each rim that names the constant.
constexpr Color kRedCal{0.75f, 0.08f, 0.06f, 1}, kYellowCal{0.9f, 0.72f, 0.05f, 1}, kBlackCal{0.1f, 0.1f, 0.11f, 1},
    kSilverCal{0.6f, 0.61f, 0.63f, 1}, kBlueCal{0.1f, 0.25f, 0.7f, 1}, kGoldCal{0.8f, 0.62f, 0.18f, 1};

// The rows below fill this struct by position, so its field order and the order of the figures in
// each row have to change together. Most neighbours are plain floats: two swapped figures still
// compile and only show as a misshapen rim.
struct RimRow {
  // The numbers ascend from 1 to 44 with 33 left out, so a row's place in the table is not its
  // value: kRims[31] holds 32, but kRims[32] holds 34.
  int value;  // GWheelName
  const char* name;
  SpokeStyle style;
  // For "Kiso Split" the row reads 6 spokes, 0.08 wide at the root and 0.03 at the tip, 0.055
  // deep, dish 0.1, concave 0.05, lip 0.045, ratio 0.7, twist 0, hub 0.085, then 5 wheel nuts and
  // a polished lip.
  int spokes;
  // In the table `tip` is never larger than `width`; the two are equal in the Steel and Solid
  // rows. `twist` is signed, as in -28 for "Vela Curve" and -30 for "Helix Fourteen", and differs
  // from 0 only in Twisted and Turbine rows.
  float width, tip, depth, dish, concave, lip, ratio, twist, hub;
  int lugs;
  bool polished;
  Color cap, caliper;
};

// name, style, spokes, root and tip width, spoke depth, dish, concave, lip, rim/tire ratio,
// twist (degrees), hub radius, wheel nuts, polished lip, cap and caliper colours.
const std::array<RimRow, 43> kRims{{
    {1, "Halden Five", St::Straight, 5, 0.075f, 0.05f, 0.06f, 0.06f, 0.03f, 0.03f, 0.7f, 0, 0.09f, 5, false, kBlackCap, kRedCal},
    {2, "Kiso Split", St::Split, 6, 0.08f, 0.03f, 0.055f, 0.1f, 0.05f, 0.045f, 0.7f, 0, 0.085f, 5, true, kBlackCap, kRedCal},
    {3, "Vortan Ten", St::Straight, 10, 0.04f, 0.028f, 0.05f, 0.05f, 0.02f, 0.03f, 0.74f, 0, 0.09f, 5, false, kBlackCap, kYellowCal},
    {4, "Pella Cross", St::Mesh, 8, 0.022f, 0.018f, 0.04f, 0.05f, 0.01f, 0.035f, 0.66f, 0, 0.08f, 4, true, kSilverCap, kSilverCal},
    {5, "Marrow Star", St::Star, 5, 0.07f, 0.03f, 0.055f, 0.05f, 0.03f, 0.03f, 0.72f, 0, 0.09f, 5, false, kBlackCap, kBlueCal},
    {6, "Dune Steel", St::Steel, 8, 0.05f, 0.05f, 0.05f, 0.12f, 0.0f, 0.03f, 0.64f, 0, 0.1f, 5, false, kSilverCap, kBlackCal},
    {7, "Orla Seven", St::Straight, 7, 0.06f, 0.035f, 0.06f, 0.07f, 0.04f, 0.03f, 0.7f, 0, 0.085f, 5, false, kBlackCap, kRedCal},
    {8, "Tessel Mesh", St::Mesh, 10, 0.02f, 0.016f, 0.04f, 0.08f, 0.02f, 0.045f, 0.7f, 0, 0.08f, 5, true, kGoldCap, kGoldCal},
    {9, "Carrow Twist", St::Twisted, 5, 0.07f, 0.04f, 0.055f, 0.05f, 0.04f, 0.03f, 0.72f, 32, 0.085f, 5, false, kBlackCap, kRedCal},
    {10, "Brisa Disc", St::Solid, 6, 0.05f, 0.05f, 0.05f, 0.04f, 0.0f, 0.03f, 0.66f, 0, 0.09f, 4, false, kSilverCap, kBlackCal},
    {11, "Nebra Turbine", St::Turbine, 14, 0.028f, 0.02f, 0.05f, 0.06f, 0.03f, 0.035f, 0.68f, 34, 0.09f, 5, true, kBlackCap, kSilverCal},
    {12, "Falk Twin", St::Split, 5, 0.09f, 0.035f, 0.06f, 0.06f, 0.04f, 0.03f, 0.74f, 0, 0.09f, 5, false, kBlackCap, kBlueCal},
    {13, "Rune Deep", St::Dish, 4, 0.12f, 0.1f, 0.07f, 0.2f, 0.02f, 0.07f, 0.66f, 0, 0.1f, 4, true, kSilverCap, kSilverCal},
    {14, "Sable Six", St::Straight, 6, 0.085f, 0.055f, 0.06f, 0.05f, 0.03f, 0.03f, 0.7f, 0, 0.09f, 5, false, kRedCap, kRedCal},
    {15, "Corvel Y", St::Split, 5, 0.1f, 0.04f, 0.06f, 0.05f, 0.05f, 0.03f, 0.74f, 0, 0.095f, 5, false, kBlackCap, kYellowCal},
    {16, "Wend Spiral", St::Twisted, 10, 0.035f, 0.025f, 0.05f, 0.06f, 0.04f, 0.03f, 0.72f, 45, 0.085f, 5, false, kBlackCap, kRedCal},
    {17, "Iber Lattice", St::Mesh, 12, 0.016f, 0.014f, 0.035f, 0.06f, 0.01f, 0.04f, 0.7f, 0, 0.075f, 5, false, kSilverCap, kBlackCal},
    {18, "Tamsin Three", St::Straight, 3, 0.12f, 0.08f, 0.06f, 0.04f, 0.02f, 0.03f, 0.68f, 0, 0.1f, 4, false, kBlackCap, kRedCal},
    {19, "Ostra Fan", St::Turbine, 20, 0.022f, 0.016f, 0.045f, 0.05f, 0.02f, 0.03f, 0.7f, 20, 0.085f, 5, false, kSilverCap, kSilverCal},
    {20, "Glenn Classic", St::Dish, 8, 0.055f, 0.04f, 0.05f, 0.16f, 0.0f, 0.06f, 0.64f, 0, 0.09f, 4, true, kSilverCap, kBlackCal},
    {21, "Kessa Spoke", St::Straight, 6, 0.05f, 0.03f, 0.08f, 0.14f, 0.08f, 0.05f, 0.7f, 0, 0.08f, 5, false, kBlackCap, kRedCal},
    {22, "Ardent Eight", St::Star, 8, 0.05f, 0.025f, 0.05f, 0.06f, 0.03f, 0.035f, 0.72f, 0, 0.085f, 5, false, kBlackCap, kBlueCal},
    {23, "Pico Steel", St::Steel, 4, 0.05f, 0.05f, 0.05f, 0.1f, 0.0f, 0.03f, 0.62f, 0, 0.09f, 4, false, kBlackCap, kBlackCal},
    {24, "Vela Curve", St::Twisted, 7, 0.055f, 0.035f, 0.055f, 0.06f, 0.05f, 0.03f, 0.72f, -28, 0.09f, 5, false, kBlackCap, kYellowCal},
    {25, "Halo Twelve", St::Straight, 12, 0.03f, 0.022f, 0.05f, 0.05f, 0.02f, 0.03f, 0.74f, 0, 0.09f, 5, true, kBlackCap, kRedCal},
    {26, "Ferro Fork", St::Split, 7, 0.07f, 0.028f, 0.055f, 0.06f, 0.05f, 0.035f, 0.76f, 0, 0.09f, 5, false, kBlackCap, kYellowCal},
    {27, "Kaze Six", St::Straight, 6, 0.07f, 0.045f, 0.07f, 0.12f, 0.08f, 0.045f, 0.7f, 0, 0.085f, 5, false, kBlackCap, kRedCal},
    {28, "Mira Aero", St::Solid, 10, 0.05f, 0.05f, 0.05f, 0.03f, 0.0f, 0.025f, 0.7f, 0, 0.09f, 5, false, kBlackCap, kSilverCal},
    {29, "Brand Deep Five", St::Dish, 5, 0.1f, 0.07f, 0.07f, 0.22f, 0.03f, 0.075f, 0.68f, 0, 0.1f, 5, true, kBlackCap, kRedCal},
    {30, "Tarn Star", St::Star, 4, 0.08f, 0.035f, 0.055f, 0.06f, 0.02f, 0.035f, 0.68f, 0, 0.09f, 4, false, kSilverCap, kBlackCal},
    {31, "Lumen Blade", St::Turbine, 9, 0.05f, 0.03f, 0.05f, 0.05f, 0.03f, 0.03f, 0.72f, 40, 0.09f, 5, false, kBlackCap, kBlueCal},
    {32, "Crest Twin Five", St::Split, 5, 0.085f, 0.03f, 0.055f, 0.07f, 0.05f, 0.04f, 0.72f, 0, 0.09f, 5, true, kBlackCap, kRedCal},
    {34, "Moss Basket", St::Mesh, 6, 0.028f, 0.022f, 0.045f, 0.06f, 0.01f, 0.04f, 0.66f, 0, 0.085f, 4, false, kSilverCap, kBlackCal},
    {35, "Quill Nine", St::Straight, 9, 0.045f, 0.03f, 0.055f, 0.06f, 0.03f, 0.03f, 0.72f, 0, 0.085f, 5, false, kBlackCap, kSilverCal},
    {36, "Ember Swirl", St::Twisted, 6, 0.06f, 0.035f, 0.06f, 0.06f, 0.05f, 0.03f, 0.72f, 55, 0.09f, 5, false, kRedCap, kRedCal},
    {37, "Norra Steel Eight", St::Steel, 8, 0.05f, 0.05f, 0.05f, 0.14f, 0.0f, 0.035f, 0.66f, 0, 0.1f, 6, false, kSilverCap, kBlackCal},
    {38, "Basalt Truck", St::Straight, 6, 0.09f, 0.07f, 0.07f, 0.1f, 0.04f, 0.04f, 0.72f, 0, 0.11f, 6, true, kSilverCap, kSilverCal},
    {39, "Sorrel Wide", St::Dish, 6, 0.08f, 0.06f, 0.06f, 0.18f, 0.02f, 0.065f, 0.7f, 0, 0.09f, 5, true, kGoldCap, kGoldCal},
    {40, "Rook Split Ten", St::Split, 10, 0.05f, 0.02f, 0.05f, 0.06f, 0.03f, 0.03f, 0.76f, 0, 0.09f, 5, false, kBlackCap, kRedCal},
    {41, "Tilde Star Six", St::Star, 6, 0.06f, 0.028f, 0.05f, 0.07f, 0.04f, 0.035f, 0.72f, 0, 0.085f, 5, false, kBlackCap, kYellowCal},
    {42, "Corsa Seven", St::Straight, 7, 0.075f, 0.04f, 0.06f, 0.06f, 0.06f, 0.03f, 0.76f, 0, 0.09f, 5, false, kBlackCap, kYellowCal},
    {43, "Helix Fourteen", St::Turbine, 14, 0.035f, 0.022f, 0.05f, 0.06f, 0.02f, 0.03f, 0.72f, -30, 0.09f, 5, false, kBlackCap, kSilverCal},
    {44, "Vintner Wire", St::Mesh, 16, 0.012f, 0.01f, 0.03f, 0.06f, 0.0f, 0.04f, 0.66f, 0, 0.09f, 5, true, kSilverCap, kBlackCal},
}};

}  // namespace

// Walks the table until a row carries the number of `name` and hands back a copy of its figures,
// so the caller may change the result without touching the table. The values must be unique,
// because the first match ends the search.
std::optional<mq::assets::RimFigures> GWheelFigures(GWheelName name) {
  for (const RimRow& r : kRims) {
    // Rows are matched by their stored number, not by position. Indexing with value - 1 would go
    // wrong after the gap: 34 would reach kRims[33], which is the row of 35.
    if (r.value != static_cast<int>(name)) continue;
    // Every field except `value` is carried over by hand. A field added to RimRow has to be copied
    // here as well, or the figures keep whatever RimFigures starts with.
    RimFigures f;
    f.name = r.name;
    f.style = r.style;
    f.spokes = r.spokes;
    // The root width: `width` becomes `spokeWidth`, while the outer end goes to `tipWidth` on the
    // next line.
    f.spokeWidth = r.width;
    f.tipWidth = r.tip;
    f.spokeDepth = r.depth;
    f.dish = r.dish;
    f.concave = r.concave;
    f.lip = r.lip;
    f.rimRatio = r.ratio;
    f.twist = r.twist;
    f.hub = r.hub;
    f.lugs = r.lugs;
    f.polishedLip = r.polished;
    f.capColor = r.cap;
    f.caliperColor = r.caliper;
    return f;
  }
  // Reached for a number without a row, such as 0, 33 or 45. Callers have to test the result
  // before reading it.
  return std::nullopt;
}

// Lists the values that have a row, in table order, so GWheelFigures finds figures for every name
// in it. Use this to go through the rims: a plain count from 1 to 44 would also hit 33.
const std::vector<GWheelName>& AllGWheelNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls cost nothing. The language guarantees that the initialiser runs once, even
  // when threads call together.
  static const std::vector<GWheelName> all = [] {
    std::vector<GWheelName> v;
    // 43 rows give 43 entries; the list follows the table without a second place to maintain.
    for (const RimRow& r : kRims) v.push_back(static_cast<GWheelName>(r.value));
    return v;
  }();
  return all;
}

}  // namespace mirquenta
