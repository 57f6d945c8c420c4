/*
 * Turns a model name into the full set of figures from which its body is generated. Three sources
 * are merged: the model's row in a fixed table, the defaults of its body style for whatever the
 * row leaves open, and the stock tuning preset, which supplies the wheels, track, suspension
 * travel and steering. Drift builds borrow the row of a stock model and lay a few extras over it,
 * while their wheel figures still come from their own preset. The overall width is worked out
 * last, because it depends on both finished axles.
 */
#include "vehicle/GVehicleBodyTable.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

using mq::assets::BodyFigures;
using mq::assets::BodyStyle;
using mq::assets::LightShape;
using mq::assets::RearWing;
using mq::assets::TailShape;
using S = BodyStyle;
using L = LightShape;
using T = TailShape;
using W = RearWing;

// A marker, not a measurement. It works because no length or height in the table is negative, and
// Pick looks for exactly this value.
constexpr float kStyle = -1.0f;  // take the style's figure

// One model's body. Lengths in metres; heights above the ground. Fields left at kStyle take
// the figure of the body style (see StyleDefaults).
struct Row {
  // For a drift build the style written in its own row is not read; the base row's style decides.
  BodyStyle style = S::Coupe;
  // There is no style figure for the wheelbase, so a stock row that leaves it out silently gets
  // 2.57 m. Drift builds may leave it out, since theirs is read from the base row.
  float wheelbase = 2.57f;
  float frontOverhang = kStyle, rearOverhang = kStyle;
  float height = kStyle, clearance = kStyle;
  float belt = kStyle, bonnet = kStyle, nose = kStyle, deck = kStyle, tail = kStyle;
  float bonnetLength = kStyle, bootLength = kStyle, windscreen = kStyle, rearGlass = kStyle;
  // Flare and wedge start at a real 0 instead of kStyle: they have no style figure, and leaving
  // them out means none.
  float tumblehome = kStyle, flare = 0.0f, wedge = 0.0f;
  LightShape lights = L::Slim;
  TailShape tailLights = T::Rectangle;
  RearWing wing = W::None;
  bool scoop = false, splitter = false;
  // Pipes and their position come from the base row for a drift build, so setting them in the
  // build's own row has no effect.
  int pipes = 2;
  bool centrePipes = false;
  // The link is followed one step only, so it must point at a stock row. Pointing at another build
  // would pick up that build's mostly empty row and fall back to style figures.
  int baseModel = -1;  // drift builds: the stock model whose body they share
};

// The braced lists in StyleDefaults fill these fields by position. Since all are floats, swapping
// two fields here would still compile and quietly mix up the figures of every style.
struct StyleFigures {
  float frontOverhang, rearOverhang, height, clearance, belt, bonnet, nose, deck, tail;
  float bonnetLength, bootLength, windscreen, rearGlass, tumblehome;
};

// Each list reads in the order of StyleFigures. For Coupe that means a front overhang of 0.85, a
// rear overhang of 0.82, a height of 1.3 and a clearance of 0.12, then the belt height and so on.
StyleFigures StyleDefaults(BodyStyle s) {
  switch (s) {
    case S::Coupe: return {0.85f, 0.82f, 1.3f, 0.12f, 0.88f, 0.8f, 0.66f, 0.92f, 0.86f, 1.25f, 0.72f, 0.8f, 0.55f, 0.76f};
    // Compared with Coupe, the rear glass is longer (1.0 against 0.55) and the boot shorter (0.3
    // against 0.72), which gives the long sloping back.
    case S::Fastback: return {0.88f, 0.8f, 1.27f, 0.12f, 0.86f, 0.8f, 0.64f, 0.86f, 0.84f, 1.32f, 0.3f, 0.85f, 1.0f, 0.74f};
    case S::Sedan: return {0.9f, 1.0f, 1.44f, 0.13f, 0.94f, 0.84f, 0.7f, 0.98f, 0.92f, 1.2f, 0.85f, 0.78f, 0.55f, 0.8f};
    case S::Hatchback: return {0.82f, 0.62f, 1.4f, 0.13f, 0.9f, 0.82f, 0.68f, 1.0f, 0.96f, 1.05f, 0.2f, 0.78f, 0.45f, 0.8f};
    case S::Roadster: return {0.85f, 0.8f, 1.24f, 0.12f, 0.84f, 0.78f, 0.62f, 0.86f, 0.84f, 1.25f, 0.75f, 0.55f, 0.4f, 0.72f};
    case S::Muscle: return {1.0f, 1.05f, 1.34f, 0.13f, 0.92f, 0.88f, 0.8f, 0.92f, 0.9f, 1.65f, 0.75f, 0.75f, 0.75f, 0.74f};
    case S::MidEngine: return {1.0f, 0.95f, 1.2f, 0.11f, 0.84f, 0.76f, 0.6f, 0.92f, 0.88f, 0.95f, 0.55f, 0.95f, 0.9f, 0.7f};
    case S::CityCar: return {0.7f, 0.5f, 1.45f, 0.14f, 0.95f, 0.88f, 0.74f, 1.02f, 1.0f, 0.8f, 0.15f, 0.7f, 0.3f, 0.84f};
    // The only style whose deck (0.98) lies below its tail (1.28); together with the 1.95 m boot
    // length this forms the load bed.
    case S::Pickup: return {1.05f, 1.2f, 1.92f, 0.24f, 1.3f, 1.24f, 1.16f, 0.98f, 1.28f, 1.55f, 1.95f, 0.6f, 0.12f, 0.86f};
  }
  // Reached only by a value outside the enumerators. Coupe has its own case, so the call goes one
  // level deep and ends.
  return StyleDefaults(S::Coupe);
}

// Indexed by GVehicleName value.
const std::array<Row, 42> kBodies{{
    /* 0 mfd */ {.style = S::Fastback, .wheelbase = 2.43f, .height = 1.23f, .nose = 0.6f, .bootLength = 0.28f, .rearGlass = 0.95f, .flare = 0.03f, .lights = L::Hidden, .tailLights = T::Bar, .wing = W::Lip},
    /* 1 tae86 */ {.style = S::Hatchback, .wheelbase = 2.4f, .frontOverhang = 0.78f, .rearOverhang = 0.82f, .height = 1.33f, .bonnet = 0.82f, .nose = 0.7f, .deck = 0.92f, .tail = 0.9f, .bootLength = 0.3f, .rearGlass = 0.7f, .lights = L::Hidden, .tailLights = T::Rectangle, .pipes = 1},
    /* 2 ta80 */ {.style = S::Fastback, .wheelbase = 2.55f, .height = 1.27f, .bootLength = 0.45f, .rearGlass = 0.85f, .lights = L::Slim, .tailLights = T::Round, .wing = W::Tall},
    /* 3 nr35 */ {.style = S::Coupe, .wheelbase = 2.78f, .frontOverhang = 0.95f, .height = 1.37f, .belt = 0.92f, .bonnet = 0.84f, .deck = 0.98f, .tail = 0.94f, .bootLength = 0.62f, .rearGlass = 0.7f, .flare = 0.02f, .lights = L::Slim, .tailLights = T::Round, .wing = W::Duck, .splitter = true, .pipes = 4},
    /* 4 be89 */ {.style = S::Sedan, .wheelbase = 2.96f, .frontOverhang = 0.95f, .rearOverhang = 1.08f, .height = 1.47f, .lights = L::Slim, .tailLights = T::Split, .pipes = 4},
    /* 5 mjcw */ {.style = S::CityCar, .wheelbase = 2.5f, .height = 1.41f, .lights = L::Round, .tailLights = T::Rectangle, .wing = W::Lip, .pipes = 2, .centrePipes = true},
    /* 6 be92 */ {.style = S::Coupe, .wheelbase = 2.76f, .frontOverhang = 0.88f, .rearOverhang = 0.95f, .height = 1.39f, .belt = 0.92f, .deck = 0.96f, .bootLength = 0.8f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Lip, .pipes = 4},
    /* 7 nr34 */ {.style = S::Coupe, .wheelbase = 2.67f, .frontOverhang = 0.9f, .height = 1.36f, .belt = 0.9f, .bonnet = 0.84f, .nose = 0.72f, .deck = 0.96f, .tail = 0.92f, .lights = L::Rectangle, .tailLights = T::Round, .wing = W::Tall, .splitter = true, .pipes = 1},
    /* 8 tgt86 */ {.style = S::Coupe, .wheelbase = 2.57f, .height = 1.28f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Lip},
    /* 9 evoX */ {.style = S::Sedan, .wheelbase = 2.65f, .frontOverhang = 0.92f, .rearOverhang = 0.93f, .height = 1.48f, .nose = 0.74f, .lights = L::Slim, .tailLights = T::Rectangle, .wing = W::Tall, .scoop = true, .pipes = 1},
    /* 10 hef8 */ {.style = S::Hatchback, .wheelbase = 2.3f, .frontOverhang = 0.85f, .rearOverhang = 0.7f, .height = 1.27f, .belt = 0.84f, .bonnet = 0.76f, .nose = 0.62f, .deck = 0.9f, .tail = 0.88f, .bootLength = 0.25f, .rearGlass = 0.75f, .lights = L::Rectangle, .tailLights = T::Bar, .pipes = 1},
    /* 11 svgts13 */ {.style = S::Fastback, .wheelbase = 2.51f, .frontOverhang = 1.05f, .rearOverhang = 0.9f, .height = 1.25f, .bonnet = 0.82f, .bonnetLength = 1.75f, .bootLength = 0.45f, .rearGlass = 0.7f, .tumblehome = 0.68f, .flare = 0.05f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Duck, .scoop = true},
    /* 12 nz34 */ {.style = S::Fastback, .wheelbase = 2.65f, .frontOverhang = 0.88f, .rearOverhang = 0.78f, .height = 1.32f, .belt = 0.9f, .bootLength = 0.38f, .rearGlass = 0.8f, .flare = 0.03f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Lip},
    /* 13 be30 */ {.style = S::Coupe, .wheelbase = 2.56f, .frontOverhang = 0.78f, .rearOverhang = 0.9f, .height = 1.37f, .belt = 0.9f, .bonnet = 0.84f, .nose = 0.74f, .deck = 0.94f, .tail = 0.9f, .bootLength = 0.82f, .windscreen = 0.7f, .rearGlass = 0.42f, .tumblehome = 0.84f, .flare = 0.03f, .lights = L::Rectangle, .tailLights = T::Rectangle, .wing = W::Lip, .pipes = 1},
    /* 14 cc6 */ {.style = S::Fastback, .wheelbase = 2.69f, .frontOverhang = 1.0f, .rearOverhang = 0.85f, .height = 1.24f, .bonnet = 0.78f, .nose = 0.6f, .bonnetLength = 1.62f, .bootLength = 0.42f, .rearGlass = 0.78f, .lights = L::Slim, .tailLights = T::Round, .pipes = 4, .centrePipes = false},
    /* 15 sgr */ {.style = S::Sedan, .wheelbase = 2.62f, .frontOverhang = 0.9f, .rearOverhang = 0.95f, .height = 1.47f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Tall, .scoop = true, .pipes = 4},
    /* 16 mfd_han */ {.style = S::Fastback, .flare = 0.07f, .wing = W::Tall, .splitter = true, .baseModel = 0},
    /* 17 ar8 */ {.style = S::MidEngine, .wheelbase = 2.65f, .height = 1.25f, .lights = L::Slim, .tailLights = T::Bar, .pipes = 2},
    /* 18 f458 */ {.style = S::MidEngine, .wheelbase = 2.65f, .frontOverhang = 1.05f, .height = 1.21f, .nose = 0.56f, .wedge = 0.04f, .lights = L::Slim, .tailLights = T::Round, .wing = W::Lip, .pipes = 2, .centrePipes = true},
    /* 19 svgts02 */ {.style = S::Fastback, .wheelbase = 2.51f, .frontOverhang = 1.0f, .rearOverhang = 0.85f, .height = 1.21f, .bonnet = 0.8f, .bonnetLength = 1.7f, .bootLength = 0.5f, .windscreen = 0.7f, .rearGlass = 0.55f, .tumblehome = 0.66f, .flare = 0.06f, .lights = L::Rectangle, .tailLights = T::Bar, .wing = W::Duck, .scoop = true},
    /* 20 tx100mk2 */ {.style = S::Sedan, .wheelbase = 2.73f, .frontOverhang = 0.92f, .rearOverhang = 1.05f, .height = 1.39f, .belt = 0.9f, .bonnet = 0.82f, .nose = 0.68f, .deck = 0.94f, .tail = 0.9f, .lights = L::Rectangle, .tailLights = T::Bar, .pipes = 1},
    /* 21 bgnx */ {.style = S::Muscle, .wheelbase = 2.74f, .frontOverhang = 1.05f, .rearOverhang = 1.2f, .height = 1.37f, .bonnetLength = 1.55f, .bootLength = 0.95f, .windscreen = 0.62f, .rearGlass = 0.5f, .tumblehome = 0.82f, .lights = L::Rectangle, .tailLights = T::Rectangle, .scoop = false},
    /* 22 dchar70 */ {.style = S::Muscle, .wheelbase = 2.97f, .frontOverhang = 1.05f, .rearOverhang = 1.15f, .height = 1.35f, .bonnetLength = 1.85f, .bootLength = 0.85f, .windscreen = 0.75f, .rearGlass = 0.55f, .lights = L::Hidden, .tailLights = T::Bar, .wing = W::Lip, .scoop = true},
    /* 23 fsgt500 */ {.style = S::Muscle, .wheelbase = 2.72f, .frontOverhang = 1.0f, .rearOverhang = 1.0f, .height = 1.38f, .bonnetLength = 1.6f, .bootLength = 0.55f, .rearGlass = 0.85f, .flare = 0.02f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Lip, .scoop = true, .splitter = true},
    /* 24 ns14 */ {.style = S::Coupe, .wheelbase = 2.53f, .frontOverhang = 0.9f, .rearOverhang = 0.97f, .height = 1.29f, .lights = L::Slim, .tailLights = T::Rectangle, .wing = W::Lip},
    /* 25 amdb9 */ {.style = S::Fastback, .wheelbase = 2.74f, .frontOverhang = 0.95f, .rearOverhang = 0.92f, .height = 1.27f, .bonnetLength = 1.6f, .bootLength = 0.55f, .rearGlass = 0.8f, .tumblehome = 0.7f, .flare = 0.03f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Duck},
    /* 26 f500l */ {.style = S::CityCar, .wheelbase = 2.3f, .height = 1.5f, .belt = 0.98f, .lights = L::Round, .tailLights = T::Round, .pipes = 1},
    /* 27 ns15 */ {.style = S::Coupe, .wheelbase = 2.53f, .frontOverhang = 0.88f, .rearOverhang = 0.95f, .height = 1.3f, .lights = L::Slim, .tailLights = T::Split, .wing = W::Duck},
    /* 28 llp560 */ {.style = S::MidEngine, .wheelbase = 2.56f, .frontOverhang = 0.98f, .height = 1.17f, .belt = 0.8f, .bonnet = 0.72f, .nose = 0.55f, .wedge = 0.07f, .lights = L::Slim, .tailLights = T::Bar, .wing = W::Lip, .splitter = true, .pipes = 4},
    /* 29 tx100mk2_st */ {.style = S::Sedan, .flare = 0.07f, .wing = W::Tall, .splitter = true, .baseModel = 20},
    /* 30 cczlr */ {.style = S::Fastback, .wheelbase = 2.69f, .frontOverhang = 1.02f, .rearOverhang = 0.85f, .height = 1.24f, .bonnet = 0.8f, .nose = 0.6f, .bonnetLength = 1.62f, .bootLength = 0.42f, .rearGlass = 0.78f, .flare = 0.05f, .lights = L::Slim, .tailLights = T::Round, .wing = W::Duck, .scoop = true, .splitter = true, .pipes = 4},
    /* 31 ccss69 */ {.style = S::Muscle, .wheelbase = 2.74f, .frontOverhang = 0.95f, .rearOverhang = 1.05f, .height = 1.3f, .bonnetLength = 1.6f, .bootLength = 0.8f, .windscreen = 0.7f, .rearGlass = 0.6f, .lights = L::Round, .tailLights = T::Rectangle, .wing = W::Lip, .scoop = true},
    /* 32 dchell */ {.style = S::Muscle, .wheelbase = 2.95f, .frontOverhang = 1.05f, .rearOverhang = 1.1f, .height = 1.45f, .belt = 1.0f, .bonnet = 0.94f, .nose = 0.86f, .deck = 1.0f, .tail = 0.98f, .bonnetLength = 1.7f, .bootLength = 0.8f, .lights = L::Round, .tailLights = T::Bar, .scoop = true, .splitter = true},
    /* 33 nc110 */ {.style = S::Coupe, .wheelbase = 2.61f, .frontOverhang = 0.9f, .rearOverhang = 0.95f, .height = 1.39f, .belt = 0.88f, .bonnet = 0.82f, .nose = 0.72f, .deck = 0.9f, .tail = 0.86f, .bootLength = 0.6f, .rearGlass = 0.75f, .tumblehome = 0.82f, .lights = L::Round, .tailLights = T::Round, .pipes = 1},
    /* 34 p997_rs */ {.style = S::Fastback, .wheelbase = 2.36f, .frontOverhang = 0.9f, .rearOverhang = 1.05f, .height = 1.28f, .bonnet = 0.74f, .nose = 0.62f, .bonnetLength = 1.05f, .bootLength = 0.55f, .windscreen = 0.85f, .rearGlass = 0.9f, .flare = 0.06f, .lights = L::Round, .tailLights = T::Rectangle, .wing = W::Tall, .splitter = true, .pipes = 2, .centrePipes = true},
    /* 35 dram */ {.style = S::Pickup, .wheelbase = 3.57f, .lights = L::Rectangle, .tailLights = T::Rectangle, .pipes = 1},
    /* 36 fsgt500_68 */ {.style = S::Muscle, .wheelbase = 2.74f, .frontOverhang = 1.0f, .rearOverhang = 0.95f, .height = 1.3f, .bonnetLength = 1.62f, .bootLength = 0.42f, .rearGlass = 0.95f, .lights = L::Round, .tailLights = T::Bar, .wing = W::Duck, .scoop = true},
    /* 37 vw5k */ {.style = S::Hatchback, .wheelbase = 2.58f, .frontOverhang = 0.88f, .rearOverhang = 0.75f, .height = 1.47f, .bootLength = 0.18f, .rearGlass = 0.5f, .lights = L::Slim, .tailLights = T::Rectangle, .wing = W::Lip, .pipes = 2, .centrePipes = true},
    /* 38 tgt86_dspec */ {.style = S::Coupe, .flare = 0.07f, .wing = W::Tall, .splitter = true, .baseModel = 8},
    /* 39 be92_rs */ {.style = S::Coupe, .flare = 0.07f, .wing = W::Tall, .splitter = true, .baseModel = 6},
    /* 40 ns14_st */ {.style = S::Coupe, .flare = 0.07f, .wing = W::Tall, .splitter = true, .baseModel = 24},
    /* 41 mb190e2_5 */ {.style = S::Sedan, .wheelbase = 2.66f, .frontOverhang = 0.82f, .rearOverhang = 0.95f, .height = 1.36f, .belt = 0.9f, .bonnet = 0.82f, .nose = 0.7f, .deck = 0.94f, .tail = 0.9f, .tumblehome = 0.84f, .flare = 0.02f, .lights = L::Rectangle, .tailLights = T::Rectangle, .wing = W::Tall, .pipes = 1},
}};

// Comparing floats with == is sound here, because kStyle is copied into the row unchanged and
// never computed. For ta80, the height of 1.27 in its row is kept, while its belt, left open,
// becomes Fastback's 0.86.
float Pick(float value, float styleValue) { return value == kStyle ? styleValue : value; }

// The index must be below the table's size, since operator[] does not check it. The setting must
// be the preset of that same model, or the wheels will not fit the body.
BodyFigures FromRow(std::size_t index, const GVehicleSetting& s) {
  // Of a drift build's own row, only flare, wing, scoop, splitter and baseModel are used. A shape
  // figure added to such a row would be ignored, so shape changes belong in the base row, where
  // they affect both cars.
  const Row& own = kBodies[index];
  // A drift build keeps its stock model's shape and adds its own extras.
  const Row& row = own.baseModel >= 0 ? kBodies[static_cast<std::size_t>(own.baseModel)] : own;
  // Defaults follow the base row's style, so figures the base leaves open come out the same for
  // the stock car and its build, apart from the clearance lowered below.
  const StyleFigures st = StyleDefaults(row.style);
  BodyFigures f;
  // Taken from the index and not from the base row, so a build keeps its own name on a borrowed
  // shape.
  f.name = std::string(ToString(static_cast<GVehicleName>(index)));
  f.style = row.style;
  // The rear axle is the fixed point along the car, and the front axle is placed from it.
  const float rearZ = s.AckermanLocalPosZ;
  // Makes both axles from the same formulas, choosing the front or rear fields of the preset. A
  // figure added for one end needs its counterpart for the other.
  auto axle = [&](bool front) {
    mq::assets::AxleFigures a;
    // With the rear axle at -1.2 and a wheelbase of 2.57, the front axle lands at 1.37. A build
    // uses the base's wheelbase: tx100mk2_st gets 2.73 from row 20.
    a.z = front ? rearZ + row.wheelbase : rearZ;
    // The preset's offset is added to the default position, so a larger offset moves the wheel
    // outwards and, through the width worked out at the end, widens the body too.
    a.mountX = front ? s.DefaultWheelColliderPosXFront + s.OffsetFront : s.DefaultWheelColliderPosXRear + s.OffsetRear;
    // The height offset is subtracted, so raising it lowers the wheel centre relative to the body.
    a.centreY = front ? s.WheelColliderPosYOffsetFront - s.HeightOffsetFront : s.WheelColliderPosYOffsetRear - s.HeightOffsetRear;
    a.radius = front ? s.TireRadiusFront : s.TireRadiusRear;
    a.width = front ? s.TireWidthFront : s.TireWidthRear;
    const float travel = front ? s.SuspensionDistanceFront : s.SuspensionDistanceRear;
    // Keeps the share of the suspension distance that kWheelTargetPosition leaves over. If that
    // constant were 0.25, a distance of 0.2 m would give 0.15 m of travel.
    a.travel = travel * (1.0f - kWheelTargetPosition);
    // The rear wheels do not steer, so their angle is zero whatever the preset says.
    a.maxSteer = front ? s.MaxSteeringAngle : 0.0f;
    a.camber = front ? s.CamberFront : s.CamberRear;
    return a;
  };
  f.front = axle(true);
  f.rear = axle(false);
  // From here to the tumblehome, each figure is the row's own if it was given and the style's
  // otherwise. A new style-dependent field needs a place in Row, in StyleFigures with a value in
  // every list, and a line here.
  f.frontOverhang = Pick(row.frontOverhang, st.frontOverhang);
  f.rearOverhang = Pick(row.rearOverhang, st.rearOverhang);
  f.height = Pick(row.height, st.height);
  f.clearance = Pick(row.clearance, st.clearance);
  f.beltHeight = Pick(row.belt, st.belt);
  f.bonnetHeight = Pick(row.bonnet, st.bonnet);
  f.noseHeight = Pick(row.nose, st.nose);
  f.deckHeight = Pick(row.deck, st.deck);
  f.tailHeight = Pick(row.tail, st.tail);
  f.bonnetLength = Pick(row.bonnetLength, st.bonnetLength);
  f.bootLength = Pick(row.bootLength, st.bootLength);
  f.windscreenLength = Pick(row.windscreen, st.windscreen);
  f.rearGlassLength = Pick(row.rearGlass, st.rearGlass);
  f.tumblehome = Pick(row.tumblehome, st.tumblehome);
  // Copied without Pick, because 0 is a valid wedge. Only f458 (0.04) and llp560 (0.07) set one.
  f.wedge = row.wedge;
  f.lights = row.lights;
  f.tail = row.tailLights;
  // Every sedan has four doors, a hatchback only if it is tall: vw5k at 1.47 qualifies, tae86 at
  // 1.33 and hef8 at 1.27 do not. The height is read from the row before style defaults, so a
  // hatchback that left it open would compare as -1 and get two doors.
  f.fourDoors = row.style == S::Sedan || (row.style == S::Hatchback && row.height > 1.42f);
  f.sideIntakes = row.style == S::MidEngine;
  f.exhaustPipes = row.pipes;
  f.centreExhaust = row.centrePipes;
  // Extras of the build itself.
  f.fenderFlare = std::max(own.flare, row.flare);
  // A build's wing replaces the base's instead of being combined with it: tgt86_dspec has Tall
  // where tgt86 has Lip. A build row that names no wing therefore has none, even if its base has
  // one.
  f.wing = own.baseModel >= 0 ? own.wing : row.wing;
  // Scoop and splitter are joined with "or", so a build can add them to its base but cannot take
  // them away.
  f.bonnetScoop = row.scoop || own.scoop;
  f.splitter = row.splitter || own.splitter;
  // Drift builds sit 3 cm closer to the ground. For tx100mk2_st, Sedan's 0.13 becomes 0.10.
  if (own.baseModel >= 0) f.clearance -= 0.03f;
  // The body covers the tires up to a little of their outer face.
  const float wheels = std::max(f.front.mountX + f.front.width, f.rear.mountX + f.rear.width);
  // The axle that reaches further out decides the width, doubled for both sides. If the larger sum
  // of mount and tire width is 0.95, the body is 1.88 wide, leaving 1 cm of tire uncovered on each
  // side.
  f.width = 2.0f * wheels - 0.02f;
  return f;
}

}  // namespace

// The result describes the car on its stock preset; a player's own tuning record plays no part in
// it.
std::optional<mq::assets::BodyFigures> GVehicleBodyFigures(GVehicleName name) {
  // This check comes before the table is indexed, so a name without a preset gives nullopt and
  // never reaches a row.
  const std::optional<GVehicleSetting> preset = GVehicleSettingPreset::Get(name);
  if (!preset) return std::nullopt;
  // The enum value is used directly as the row number. A new model therefore needs its row at
  // exactly that position, and the array's size has to grow with it.
  return FromRow(static_cast<std::size_t>(name), *preset);
}

}  // namespace mirquenta
