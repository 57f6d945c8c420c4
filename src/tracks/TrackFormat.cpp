/*
 * Reads the text of a track into a TrackDefinition, one line at a time: the comment is cut off,
 * the rest split into words, and Statement picks the fields to fill by the first word. Reader's
 * accessors check each value and throw LineError at the first bad one; ParseTrack catches it, adds
 * the line number and gives up without a track. Conditions that span several lines, such as the
 * number of points or the order of the gates, are checked after the last line.
 */
#include "tracks/TrackFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <set>

namespace mirquenta {
namespace {

// Indexed by the value of TrackSurface, so the rows must keep the enum's order. A new surface
// needs its row here: a missing one would have a null name, which SurfaceByName cannot compare.
const std::array<TrackSurfaceInfo, static_cast<int>(TrackSurface::Count)> kSurfaces = {{
    {"asphalt", 0.60f, mq::Color(0.17f, 0.17f, 0.18f, 1.0f)},
    {"concrete", 0.57f, mq::Color(0.55f, 0.55f, 0.52f, 1.0f)},
    {"kerb", 0.52f, mq::Color(0.80f, 0.12f, 0.10f, 1.0f)},
    {"paint", 0.50f, mq::Color(0.92f, 0.92f, 0.88f, 1.0f)},
    {"gravel", 0.36f, mq::Color(0.55f, 0.50f, 0.42f, 1.0f)},
    {"grass", 0.33f, mq::Color(0.27f, 0.45f, 0.20f, 1.0f)},
    {"dirt", 0.42f, mq::Color(0.45f, 0.34f, 0.22f, 1.0f)},
    {"sand", 0.30f, mq::Color(0.82f, 0.70f, 0.48f, 1.0f)},
}};

const std::set<std::string_view> kKinds = {"tree",  "pine",      "bush",  "building", "tower", "stand",
                                           "lamp",  "cone",      "container", "crane", "rock",  "cactus",
                                           "house", "tyres",     "bollard", "dune"};
const std::set<std::string_view> kSkies = {"clear", "autumn", "dusk", "desert", "overcast", "city"};
const std::set<std::string_view> kSeasons = {"summer", "autumn", "pine", "desert"};

// The words are views into the line, so they are valid as long as the text given to ParseTrack.
// '\r' counts as blank, so files with Windows line ends read the same.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    // Blanks at the end of the line leave j == i and add no empty word.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Carries no line number, as Reader and Statement do not know it; ParseTrack puts it in front.
struct LineError {
  std::string message;
};

// Typed access to the words of one statement: word 0 is the keyword, the values start at 1. It
// needs at least one word, since the messages quote words[0]; ParseTrack skips empty lines for
// that reason.
class Reader {
 public:
  explicit Reader(std::vector<std::string_view> w) : words(std::move(w)) {}
  std::size_t Count() const { return words.size(); }
  bool Has(std::size_t i) const { return i < words.size(); }
  std::string_view Word(std::size_t i) const {
    if (i >= words.size()) throw LineError{"'" + std::string(words[0]) + "' needs more values"};
    return words[i];
  }
  // Both limits are inclusive.
  float Number(std::size_t i, float lo, float hi) const {
    const std::string_view w = Word(i);
    float value = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    // The whole word must be used up, so "12m" is refused. from_chars also accepts "inf" and
    // "nan"; nan would slip through the range test below, as comparisons with it are false.
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(value))
      throw LineError{"'" + std::string(w) + "' is not a number"};
    if (value < lo || value > hi)
      throw LineError{"'" + std::string(w) + "' is outside " + Fmt(lo) + " to " + Fmt(hi)};
    return value;
  }
  // Goes through Number, so "7.0" and "1e3" count as whole numbers while "2.5" does not.
  int Integer(std::size_t i, int lo, int hi) const {
    const float v = Number(i, static_cast<float>(lo), static_cast<float>(hi));
    if (v != std::floor(v)) throw LineError{"'" + std::string(Word(i)) + "' is not a whole number"};
    return static_cast<int>(v);
  }
  TrackSurface Surface(std::size_t i) const {
    const auto s = SurfaceByName(Word(i));
    if (!s) throw LineError{"unknown surface '" + std::string(Word(i)) + "'"};
    return *s;
  }
  // The numbers are those of TrackBarrier::side and TrackRow::side, with 0 for both.
  int Side(std::size_t i) const {
    const std::string_view w = Word(i);
    if (w == "left") return -1;
    if (w == "right") return 1;
    if (w == "both") return 0;
    throw LineError{"side must be left, right or both, not '" + std::string(w) + "'"};
  }
  std::string Choice(std::size_t i, const std::set<std::string_view>& allowed, const char* what) const {
    const std::string_view w = Word(i);
    if (!allowed.count(w)) throw LineError{"unknown " + std::string(what) + " '" + std::string(w) + "'"};
    return std::string(w);
  }
  // A missing stretch means the whole length, but one that is begun needs both ends. As `to` may
  // not lie before `from`, a stretch over a loop's start takes two statements.
  TrackSpan Span(std::size_t i) const {
    TrackSpan span;
    if (!Has(i)) return span;
    span.from = Number(i, 0, 1);
    span.to = Number(i + 1, 0, 1);
    if (span.to < span.from) throw LineError{"a stretch must end after it starts"};
    return span;
  }
  // n includes the keyword: NoMoreThan(2) allows one value.
  void NoMoreThan(std::size_t n) const {
    if (words.size() > n) throw LineError{"too many values for '" + std::string(words[0]) + "'"};
  }

 private:
  // to_string writes six decimals, so 0.5 arrives as "0.500000" and becomes "0.5"; 20000 first
  // becomes "20000." and then loses the point. The point also stops the loop from eating the zeros
  // of 20000.
  static std::string Fmt(float v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  std::vector<std::string_view> words;
};

// Applies one statement to the track. A repeated setting replaces the earlier one, while points,
// barriers, scenery and the like are added in file order; for "p" that order is the run of the
// road.
void Statement(const Reader& r, TrackDefinition& t) {
  const std::string_view key = r.Word(0);
  constexpr float kFar = 20000.0f;
  if (key == "name") {
    t.name = std::string(r.Word(1));
    r.NoMoreThan(2);
  } else if (key == "sky") {
    t.sky = r.Choice(1, kSkies, "sky");
  } else if (key == "season") {
    t.season = r.Choice(1, kSeasons, "season");
  } else if (key == "ground") {
    t.ground = r.Surface(1);
  } else if (key == "hills") {
    t.hillAmplitude = r.Number(1, 0, 500);
    t.hillWavelength = r.Number(2, 10, 10000);
    if (r.Has(3)) t.baseHeight = r.Number(3, -1000, 5000);
    r.NoMoreThan(4);
  } else if (key == "blend") {
    t.blend = r.Number(1, 2, 300);
  } else if (key == "road") {
    t.roadWidth = r.Number(1, 3, 200);
    t.roadSurface = r.Surface(2);
  } else if (key == "shoulder") {
    t.shoulderWidth = r.Number(1, 0.5f, 50);
    t.shoulderSurface = r.Surface(2);
  } else if (key == "lines") {
    const std::string_view w = r.Word(1);
    if (w != "edge" && w != "centre" && w != "both" && w != "none")
      throw LineError{"lines must be edge, centre, both or none"};
    t.edgeLines = w == "edge" || w == "both";
    t.centreLine = w == "centre" || w == "both";
  } else if (key == "kerbs") {
    t.kerbCurvature = r.Number(1, 0, 1);
  } else if (key == "closed") {
    const std::string_view w = r.Word(1);
    if (w != "yes" && w != "no") throw LineError{"closed must be yes or no"};
    t.closed = w == "yes";
  } else if (key == "p") {
    TrackPoint p;
    // The file gives X Z Y but the vector takes x, y, z: "p 10 20 3" becomes (10, 3, 20). Without
    // a height the point lies at 0.
    p.position = mq::Vec3(r.Number(1, -kFar, kFar), r.Has(3) ? r.Number(3, -1000, 5000) : 0.0f, r.Number(2, -kFar, kFar));
    if (r.Has(4)) p.bank = r.Number(4, -60, 60);
    if (r.Has(5)) p.width = r.Number(5, 3, 200);
    r.NoMoreThan(6);
    t.points.push_back(p);
  } else if (key == "bridge") {
    t.bridges.push_back(r.Span(1));
    r.NoMoreThan(3);
  } else if (key == "wall" || key == "rail" || key == "fence") {
    TrackBarrier b;
    b.kind = key == "wall" ? BarrierKind::Wall : key == "rail" ? BarrierKind::Rail : BarrierKind::Fence;
    b.side = r.Side(1);
    b.height = r.Number(2, 0.3f, 20);
    b.gap = r.Number(3, 0, 100);
    b.span = r.Span(4);
    r.NoMoreThan(6);
    t.barriers.push_back(b);
  } else if (key == "pad") {
    TrackPad p;
    p.x = r.Number(1, -kFar, kFar);
    p.z = r.Number(2, -kFar, kFar);
    p.width = r.Number(3, 1, 2000);
    p.depth = r.Number(4, 1, 2000);
    p.yaw = r.Number(5, -360, 360);
    p.surface = r.Surface(6);
    if (r.Has(7)) p.y = r.Number(7, -1000, 5000);
    r.NoMoreThan(8);
    t.pads.push_back(p);
  } else if (key == "water") {
    TrackWater w;
    w.x = r.Number(1, -kFar, kFar);
    w.z = r.Number(2, -kFar, kFar);
    w.width = r.Number(3, 1, 2 * kFar);
    w.depth = r.Number(4, 1, 2 * kFar);
    w.level = r.Number(5, -1000, 5000);
    r.NoMoreThan(6);
    t.waters.push_back(w);
  } else if (key == "scatter") {
    TrackScatter s;
    s.kind = r.Choice(1, kKinds, "scenery");
    s.count = r.Integer(2, 0, 5000);
    s.nearDistance = r.Number(3, 0, 5000);
    // The near distance just read is the lower limit, so it has to be read first.
    s.farDistance = r.Number(4, s.nearDistance, 5000);
    s.span = r.Span(5);
    r.NoMoreThan(7);
    t.scatters.push_back(s);
  } else if (key == "row") {
    TrackRow row;
    row.kind = r.Choice(1, kKinds, "scenery");
    row.side = r.Side(2);
    row.offset = r.Number(3, 0, 1000);
    row.spacing = r.Number(4, 1, 5000);
    row.span = r.Span(5);
    r.NoMoreThan(7);
    t.rows.push_back(row);
  } else if (key == "place" || key == "grid") {
    TrackPlace p;
    p.kind = r.Choice(1, kKinds, "scenery");
    p.x = r.Number(2, -kFar, kFar);
    p.z = r.Number(3, -kFar, kFar);
    // Where the yaw stands: word 4 for "place", word 8 for "grid", whose counts and spacings come
    // in between. The optional size follows it in both.
    std::size_t i = 4;
    if (key == "grid") {
      p.nx = r.Integer(4, 1, 100);
      p.nz = r.Integer(5, 1, 100);
      p.dx = r.Number(6, 0, 1000);
      p.dz = r.Number(7, 0, 1000);
      i = 8;
    }
    p.yaw = r.Number(i, -360, 360);
    // Once the first size is given the other two are required.
    if (r.Has(i + 1)) p.size = mq::Vec3(r.Number(i + 1, 0.1f, 500), r.Number(i + 2, 0.1f, 500), r.Number(i + 3, 0.1f, 500));
    r.NoMoreThan(i + 4);
    t.places.push_back(p);
  } else if (key == "garage") {
    t.garageAt = r.Number(1, 0, 1);
    t.garageSide = r.Side(2);
    if (t.garageSide == 0) throw LineError{"the garage stands left or right of the road"};
    r.NoMoreThan(3);
  } else if (key == "gates") {
    // The order of the four is checked in ParseTrack, because it depends on "closed", which may
    // stand on a later line.
    std::vector<float> g;
    for (std::size_t i = 1; i <= 4; ++i) g.push_back(r.Number(i, 0, 1));
    r.NoMoreThan(5);
    t.gates = g;
  } else if (key == "picture") {
    TrackPictureSpot v;
    v.x = r.Number(1, -kFar, kFar);
    v.z = r.Number(2, -kFar, kFar);
    v.height = r.Number(3, 1, 5000);
    v.yaw = r.Number(4, -360, 360);
    v.pitch = r.Number(5, -30, 89);
    if (r.Has(6)) v.fieldOfView = r.Number(6, 10, 90);
    r.NoMoreThan(7);
    t.picture = v;
  } else if (key == "fall") {
    t.fallDepth = r.Number(1, 5, 1000);
  } else if (key == "seed") {
    t.seed = static_cast<unsigned>(r.Integer(1, 0, 1 << 30));
  } else {
    throw LineError{"unknown statement '" + std::string(key) + "'"};
  }
}

}  // namespace

// A number outside the enum gets the asphalt row instead of reading past the table.
const TrackSurfaceInfo& SurfaceInfo(TrackSurface surface) {
  const int i = static_cast<int>(surface);
  return kSurfaces[static_cast<std::size_t>(i >= 0 && i < static_cast<int>(TrackSurface::Count) ? i : 0)];
}

std::optional<TrackSurface> SurfaceByName(std::string_view name) {
  for (std::size_t i = 0; i < kSurfaces.size(); ++i)
    if (name == kSurfaces[i].name) return static_cast<TrackSurface>(i);
  return std::nullopt;
}

// The result holds either a track or an error text, not both.
TrackParseResult ParseTrack(std::string_view text) {
  TrackParseResult result;
  TrackDefinition track;
  int lineNumber = 0;
  std::size_t start = 0;
  // With <= a last line without a line end is read too. For "a\nb" (size 3) start runs 0, 2, 4 and
  // the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    ++lineNumber;
    // Cut before splitting, so a '#' starts a comment even in the middle of a word.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto words = Split(line);
    if (!words.empty()) {
      try {
        Statement(Reader(std::move(words)), track);
      } catch (const LineError& e) {
        result.error = "line " + std::to_string(lineNumber) + ": " + e.message;
        return result;
      }
    }
    start = end + 1;
  }
  // The checks form one chain, so the first that fails gives the message. The gates are looked at
  // once the name and points are in order.
  if (track.name.empty()) {
    result.error = "the track has no name";
  } else if (track.points.size() < (track.closed ? 4u : 3u)) {
    result.error = "a track needs at least " + std::string(track.closed ? "4" : "3") + " control points";
  } else if (track.gates) {
    // On a loop 0.05, 0.3, 0.6, 0.02 passes because 0.02 lies before the start; an open road
    // refuses it.
    const auto& g = *track.gates;
    // A loop's finish may lie before its start on the line (the lap closes over the start).
    const bool ordered = g[0] < g[1] && g[1] < g[2] && (g[2] < g[3] || (track.closed && g[3] < g[0]));
    if (!ordered) result.error = "the gates must follow each other along the course";
  }
  if (result.error.empty()) {
    // Neighbours are compared on the ground plane, so two points at different heights over the
    // same spot are refused as well. The message counts from 1, so i = 1 reports points 1 and 2.
    for (std::size_t i = 1; i < track.points.size(); ++i) {
      const mq::Vec3 d = track.points[i].position - track.points[i - 1].position;
      if (std::hypot(d.x, d.z) < 0.5f) {
        result.error = "control points " + std::to_string(i) + " and " + std::to_string(i + 1) + " lie on top of each other";
        break;
      }
    }
  }
  if (result.error.empty()) result.track = std::move(track);
  return result;
}

}  // namespace mirquenta
