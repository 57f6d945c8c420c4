#pragma once
// The text form of a track: one file per track, one statement per line, '#' starts a comment.
// A track is a centre line of control points (position, banking, width) with the road laid over
// it, the terrain around it, barriers, scenery, the garage and the four gates of its course.
//
//   name Curl                          the scene's name (must match the catalogue)
//   sky clear|autumn|dusk|desert|overcast|city
//   season summer|autumn|pine|desert   the trees that "tree" scenery grows
//   ground grass|sand|dirt|concrete    terrain surface
//   hills AMPLITUDE WAVELENGTH [BASE]  natural terrain (metres) away from the road
//   blend METRES                       how far the terrain takes to leave the road's height
//   road WIDTH SURFACE                 default width and surface of the road
//   shoulder WIDTH SURFACE             strip beside the road (and kerbs)
//   lines edge|centre|both|none        painted lines
//   kerbs CURVATURE                    kerbs where the road turns tighter than 1/CURVATURE m
//   closed yes|no                      a loop, or a road from its first to its last point
//   p X Z Y [BANK [WIDTH]]             control point; BANK in degrees, positive raises the
//                                      right edge (right seen along the driving direction)
//   bridge FROM TO                     stretch (fractions of the length) carried on pillars
//   wall|rail|fence left|right|both HEIGHT GAP [FROM TO]   barrier GAP metres off the road edge
//   pad X Z WIDTH DEPTH YAW SURFACE [Y]                    flat paved area
//   water X Z WIDTH DEPTH LEVEL                            open water (a harbour basin, a lake):
//                                                          its surface at height LEVEL, the
//                                                          ground under it 4 m lower
//   scatter KIND COUNT NEAR FAR [FROM TO]                  random scenery NEAR..FAR off the road
//   row KIND left|right|both OFFSET SPACING [FROM TO]      scenery in a line along the road
//   place KIND X Z YAW [SX SY SZ]                          one piece of scenery
//   grid KIND X Z NX NZ DX DZ YAW [SX SY SZ]               a block of pieces
//   garage AT left|right               garage and spawn point at a fraction of the length
//   gates START MID1 MID2 END          the course's gates as fractions of the length
//   picture X Z HEIGHT YAW PITCH [FOV]  where the selection picture is taken from: HEIGHT metres
//                                      above the ground at X Z, looking along YAW (degrees, 0
//                                      north, 90 east) PITCH degrees down; chosen by itself if
//                                      not given
//   fall DEPTH                         the fall volume this far below the lowest ground
//   seed N                             scenery placement seed
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"

namespace mirquenta {

enum class TrackSurface : int { Asphalt = 0, Concrete, Kerb, Paint, Gravel, Grass, Dirt, Sand, Count };

struct TrackSurfaceInfo {
  const char* name;
  float friction;  // physics material friction; ordinary tarmac is the default 0.6
  mq::Color color;
};
const TrackSurfaceInfo& SurfaceInfo(TrackSurface surface);
std::optional<TrackSurface> SurfaceByName(std::string_view name);

struct TrackPoint {
  mq::Vec3 position{0.0f};
  float bank = 0.0f;   // degrees
  float width = 0.0f;  // 0: the track's road width
};

struct TrackSpan {
  float from = 0.0f, to = 1.0f;
  bool Contains(float f) const { return f >= from && f <= to; }
};

enum class BarrierKind { Wall, Rail, Fence };
struct TrackBarrier {
  BarrierKind kind = BarrierKind::Wall;
  int side = 0;  // -1 left, 1 right, 0 both
  float height = 1.0f;
  float gap = 0.5f;
  TrackSpan span;
};

struct TrackPad {
  float x = 0, z = 0, width = 10, depth = 10, yaw = 0;
  TrackSurface surface = TrackSurface::Concrete;
  std::optional<float> y;
};

struct TrackWater {
  float x = 0, z = 0, width = 100, depth = 100, level = 0;  // centre, size along x and z
};

struct TrackScatter {
  std::string kind;
  int count = 0;
  float nearDistance = 5, farDistance = 50;
  TrackSpan span;
};

struct TrackRow {
  std::string kind;
  int side = 0;
  float offset = 5, spacing = 20;
  TrackSpan span;
};

struct TrackPlace {
  std::string kind;
  float x = 0, z = 0, yaw = 0;
  int nx = 1, nz = 1;
  float dx = 0, dz = 0;
  std::optional<mq::Vec3> size;
};

struct TrackPictureSpot {
  float x = 0, z = 0, height = 100, yaw = 0, pitch = 15, fieldOfView = 32;
};

struct TrackDefinition {
  std::string name;
  std::string sky = "clear";
  std::string season = "summer";
  TrackSurface ground = TrackSurface::Grass;
  float hillAmplitude = 6.0f, hillWavelength = 300.0f;
  std::optional<float> baseHeight;
  float blend = 30.0f;
  float roadWidth = 10.0f;
  TrackSurface roadSurface = TrackSurface::Asphalt;
  float shoulderWidth = 2.5f;
  TrackSurface shoulderSurface = TrackSurface::Grass;
  bool edgeLines = true, centreLine = false;
  float kerbCurvature = 0.0f;  // 0: no kerbs
  bool closed = true;
  std::vector<TrackPoint> points;
  std::vector<TrackSpan> bridges;
  std::vector<TrackBarrier> barriers;
  std::vector<TrackPad> pads;
  std::vector<TrackWater> waters;
  std::vector<TrackScatter> scatters;
  std::vector<TrackRow> rows;
  std::vector<TrackPlace> places;
  float garageAt = 0.0f;
  int garageSide = -1;
  std::optional<std::vector<float>> gates;  // four fractions
  std::optional<TrackPictureSpot> picture;
  float fallDepth = 40.0f;
  unsigned seed = 1;
};

struct TrackParseResult {
  std::optional<TrackDefinition> track;
  std::string error;  // "line N: ..." when track is empty
};

TrackParseResult ParseTrack(std::string_view text);

}  // namespace mirquenta
