#pragma once
// Car bodies made from a table of figures. A body is a lofted shell (sections along the car,
// wheel arches cut to the wheels), with glass, lights, grille and intakes, black trim, mirrors,
// exhausts and the extras of its style, an interior with a driver and a steering wheel seen
// through the glass, a translucent stand-by copy, a few convex collider hulls, a trigger box,
// and the points where the wheels, the exhaust smoke, the gear text and the name tag go.
//
// Car frame: X right, Y up, Z forward, metres; the ground under the car at rest is where the
// wheels' centre heights minus their radii put it. Wheel mounting points are the wheels'
// inner faces (the visible wheel and its tire extend outward from there by the tire width).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace mq::assets {

enum class BodyStyle {
  Coupe,      // two doors, short boot, notch at the rear window
  Fastback,   // two doors, the roof running down to the tail in one slope
  Sedan,      // four doors, long cabin, separate boot
  Hatchback,  // short tail, steep rear window
  Roadster,   // low, short cabin with a soft top
  Muscle,     // long bonnet, short deck, square shoulders
  MidEngine,  // cab-forward wedge, engine behind the seats
  CityCar,    // small, tall, rounded
  Pickup,     // cab and open bed
};

enum class LightShape { Slim, Round, Rectangle, Hidden };
enum class TailShape { Bar, Round, Rectangle, Split };
enum class RearWing { None, Lip, Duck, Tall };

// One axle's wheels as the physics places them.
struct AxleFigures {
  float z = 1.3f;          // axle position along the car
  float mountX = 0.75f;    // inner face of each wheel from the centre line
  float centreY = 0.31f;   // wheel centre height at rest
  float radius = 0.31f;    // tire radius
  float width = 0.215f;    // tire width
  float travel = 0.11f;    // suspension travel (the wheel can rise this far above rest)
  float maxSteer = 0.0f;   // degrees of steering lock (front)
  float camber = 0.0f;     // degrees, negative: top of the wheel inward
};

struct BodyFigures {
  std::string name;
  BodyStyle style = BodyStyle::Coupe;
  AxleFigures front{};
  AxleFigures rear{};
  float frontOverhang = 0.85f;  // front axle to nose
  float rearOverhang = 0.8f;    // rear axle to tail
  float width = 1.78f;          // body width without mirrors (at least the wheels' outer faces)
  float height = 1.3f;          // roof above the ground
  float clearance = 0.13f;      // floor above the ground
  float beltHeight = 0.82f;     // shoulder line above the ground, at the doors
  float bonnetHeight = 0.74f;   // bonnet at the windscreen's foot
  float noseHeight = 0.6f;      // top of the front face
  float deckHeight = 0.85f;     // boot lid (or bed rails) above the ground
  float tailHeight = 0.8f;      // top of the rear face
  float bonnetLength = 1.25f;   // nose to the windscreen's foot
  float bootLength = 0.8f;      // tail to the rear window's foot
  float windscreenLength = 0.75f;  // windscreen's foot to the roof along the car
  float rearGlassLength = 0.6f;    // roof to the rear window's foot along the car
  float tumblehome = 0.78f;     // roof width as a share of the body width
  float fenderFlare = 0.0f;     // metres the arches bulge out beyond the doors
  float wedge = 0.0f;           // metres the belt rises from front to rear
  LightShape lights = LightShape::Slim;
  TailShape tail = TailShape::Bar;
  RearWing wing = RearWing::None;
  bool bonnetScoop = false;
  bool splitter = false;        // front splitter and side skirts (track cars, drift builds)
  bool sideIntakes = false;     // intakes ahead of the rear wheels (mid-engined cars)
  bool fourDoors = false;
  int exhaustPipes = 2;         // 1: one pipe left, 2: one each side, 4: two each side
  bool centreExhaust = false;   // pipes together in the middle of the tail
  Color trimColor{0.04f, 0.04f, 0.045f, 1.0f};
};

// Which role each material has; paint is what the tuning paints.
enum class MaterialRole { Paint, Glass, Trim, Chrome, HeadLight, TailLight, Indicator, Grille, Interior, Driver, Tire, Rim, Disc, Caliper, StandBy };

struct PartMaterial {
  MaterialRole role = MaterialRole::Paint;
  std::shared_ptr<Material> material;
};

// A lit material with the properties the tuning sets ("_Metallic", "_Glossiness", "_ColOut").
std::shared_ptr<Material> LitMaterial(const std::string& name, Color color, float metallic, float gloss);

// A mesh placed in the car (or wheel) frame, one material per sub-mesh.
struct MeshPart {
  std::string name;
  std::shared_ptr<Mesh> mesh;
  std::vector<PartMaterial> materials;
  Vec3 position{0.0f};
  Quat rotation{1, 0, 0, 0};
  // Sub-mesh indices painted with the body (or rim) colour.
  std::vector<int> PaintedIndexes() const;
};

struct ExhaustPoint {
  Vec3 position{0.0f};   // the pipe's open end
  Vec3 direction{0, 0, -1};
};

struct CarModel {
  BodyFigures figures;
  MeshPart body;        // the normal body: shell, glass, lights, trim, extras
  MeshPart interior;    // dash, seats, linings (seen through the glass)
  MeshPart driver;      // the driver figure
  MeshPart steeringWheel;  // turns about its own Z axis; placed at the column
  MeshPart standBy;     // the translucent stand-by body
  std::vector<std::vector<Vec3>> colliderHulls;  // convex pieces, at most 8
  Bounds trigger;       // trigger volume, a box around the body
  Bounds bounds;        // the body's box
  std::array<Vec3, 4> wheelMounts{};  // front-left, front-right, rear-left, rear-right
  std::vector<ExhaustPoint> exhausts;
  Vec3 gearTextPosition{0.0f};  // reads from behind the car (text faces -Z)
  Vec3 nameTagPosition{0.0f};
  std::size_t TriangleCount() const;
};

constexpr int kMaxColliderHulls = 8;

// Builds the whole car; figures out of range are brought into range (never NaN).
CarModel BuildCarModel(const BodyFigures& figures, const Color& paint = Color(0.8f, 0.1f, 0.1f, 1));
// The figures with every value finite and consistent (used by BuildCarModel).
BodyFigures Sanitized(const BodyFigures& figures);

}  // namespace mq::assets
