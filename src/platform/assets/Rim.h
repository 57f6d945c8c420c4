#pragma once
// Rims with their tires, brake discs and calipers, made from a few figures per design. A wheel
// is built one unit wide and one unit in diameter (the car scales it by tire width and
// diameter): the right-hand wheel spans x from 0 (its inner face, at the car's mounting point)
// to 1 (its outer face), the left-hand one is its mirror image from -1 to 0. The wheel mesh
// spins about X; the caliper stays where it is.
#include <string>

#include "platform/assets/CarBody.h"
#include "platform/core/Color.h"

namespace mq::assets {

enum class SpokeStyle {
  Straight,  // plain tapered spokes
  Split,     // each spoke forks in two towards the rim
  Twisted,   // spokes curving round (directional)
  Mesh,      // crossed thin spokes, lattice look
  Dish,      // few broad spokes set deep behind a wide lip
  Steel,     // pressed steel disc with vent holes
  Turbine,   // many curved blades (directional)
  Star,      // V-shaped pairs
  Solid,     // flat aero disc with a few round vents
};

struct RimFigures {
  std::string name;           // the display name
  SpokeStyle style = SpokeStyle::Straight;
  int spokes = 5;
  float spokeWidth = 0.07f;   // at the root, in wheel units
  float tipWidth = 0.045f;    // at the rim
  float spokeDepth = 0.06f;   // thickness along the axle
  float dish = 0.08f;         // how far the spokes' outer face sits behind the lip
  float concave = 0.04f;      // hub set back further than the spoke tips
  float lip = 0.035f;         // radial width of the outer lip
  float rimRatio = 0.7f;      // rim diameter over tire diameter
  float twist = 0.0f;         // degrees the spokes turn from root to tip
  float hub = 0.09f;          // hub radius
  int lugs = 5;
  bool polishedLip = false;
  Color capColor{0.1f, 0.1f, 0.11f, 1.0f};
  Color caliperColor{0.75f, 0.08f, 0.06f, 1.0f};
};

struct WheelSide {
  MeshPart wheel;    // rim (painted, material 0), tire, lip and cap, brake disc: spins with the wheel
  MeshPart caliper;  // stays put
};

struct RimModel {
  RimFigures figures;
  WheelSide left, right;
  bool directional = false;  // the left side is a true mirror image, not the same design turned round
  std::size_t TriangleCount() const;  // one wheel with its tire, disc and caliper
};

RimModel BuildRim(const RimFigures& figures);
// A plain see-through wheel for the stand-by body, same frame as the rims.
WheelSide BuildStandByWheel(bool left);

}  // namespace mq::assets
