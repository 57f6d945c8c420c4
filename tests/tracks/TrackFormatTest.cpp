// The track file format: what it refuses and why, and every shipped file against the catalogue.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tracks/TrackContext.h"
#include "tracks/TrackFormat.h"
#include "tracks/TrackScenes.h"

namespace mirquenta {
namespace {

const char* const kSquare =
    "name Test\n"
    "p 0 0\np 100 0\np 100 100\np 0 100\n";

// One refused text. The label becomes part of the test's name, so it has to be unique and made of
// letters and digits only.
struct BadFile {
  const char* label;
  std::string text;
  // The whole message, compared character for character, so rewording an error in the parser means
  // changing it here too.
  const char* error;
};

// Found by googletest through the argument's namespace, so it has to stay in the same one as
// BadFile.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.label; }

class TrackFormatRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(TrackFormatRefuses, WithTheLineAndTheReason) {
  const TrackParseResult r = ParseTrack(GetParam().text);
  EXPECT_FALSE(r.track);
  EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TrackFormatRefuses,
    ::testing::Values(
        BadFile{"UnknownStatement", std::string(kSquare) + "tunnel 0 1\n", "line 6: unknown statement 'tunnel'"},
        BadFile{"NotANumber", "name T\np 0 x\n", "line 2: 'x' is not a number"},
        BadFile{"TrailingJunkInNumber", "name T\np 0 1.5m\n", "line 2: '1.5m' is not a number"},
        BadFile{"OutOfRange", std::string(kSquare) + "road 1 asphalt\n", "line 6: '1' is outside 3 to 200"},
        BadFile{"NaN", "name T\np 0 nan\n", "line 2: 'nan' is not a number"},
        BadFile{"MissingValue", std::string(kSquare) + "road 8\n", "line 6: 'road' needs more values"},
        BadFile{"UnknownSurface", std::string(kSquare) + "road 8 ice\n", "line 6: unknown surface 'ice'"},
        BadFile{"UnknownScenery", std::string(kSquare) + "scatter ufo 3 1 2\n", "line 6: unknown scenery 'ufo'"},
        BadFile{"BadSide", std::string(kSquare) + "wall up 1 1\n", "line 6: side must be left, right or both, not 'up'"},
        BadFile{"TooManyValues", std::string(kSquare) + "garage 0.1 left 3\n", "line 6: too many values for 'garage'"},
        BadFile{"BackwardsStretch", std::string(kSquare) + "bridge 0.6 0.2\n", "line 6: a stretch must end after it starts"},
        BadFile{"GarageOnBothSides", std::string(kSquare) + "garage 0.1 both\n",
                "line 6: the garage stands left or right of the road"},
        BadFile{"PictureLookingUp", std::string(kSquare) + "picture 0 0 50 90 -60\n", "line 6: '-60' is outside -30 to 89"},
        BadFile{"PictureUnderground", std::string(kSquare) + "picture 0 0 0 90 10\n", "line 6: '0' is outside 1 to 5000"},
        BadFile{"NoName", "p 0 0\np 100 0\np 100 100\np 0 100\n", "the track has no name"},
        BadFile{"TooFewPoints", "name T\np 0 0\np 10 0\np 10 10\n", "a track needs at least 4 control points"},
        BadFile{"PointsOnTopOfEachOther", "name T\np 0 0\np 0.1 0\np 100 100\np 0 100\n",
                "control points 1 and 2 lie on top of each other"},
        BadFile{"GatesOutOfOrder", std::string(kSquare) + "gates 0.1 0.5 0.3 0.9\n",
                "the gates must follow each other along the course"},
        BadFile{"OpenRoadFinishBeforeStart", "name T\nclosed no\np 0 0\np 0 100\np 0 200\ngates 0.5 0.6 0.7 0.1\n",
                "the gates must follow each other along the course"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.label); });

TEST(TrackFormat, ReadsEveryStatementWithCommentsAndBlankLines) {
  // Nearly each statement gets values that differ from one another, so a value stored in the wrong
  // field shows up. The comment line, the blank line and the comment behind the name must leave no
  // trace: the name has to come out as "Loop", without the spaces before the '#'.
  const TrackParseResult r = ParseTrack(
      "# a comment\n\nname Loop   # trailing comment\nsky dusk\nseason autumn\nground sand\nhills 12 150 3\n"
      "road 9 concrete\nshoulder 2 gravel\nlines centre\nkerbs 0.02\nclosed yes\n"
      "p 0 0 1 5 12\np 100 0\np 100 100\np 0 100\n"
      "wall left 1.2 0.5 0.1 0.4\nrail both 0.8 2\nbridge 0.2 0.3\npad 5 6 10 20 45 dirt 2\n"
      "scatter tree 30 4 40\nrow lamp right 3 25 0 0.5\nplace stand 1 2 90 10 8 40\ngrid container 0 0 3 2 3 13 0\n"
      "garage 0.25 right\ngates 0.3 0.5 0.7 0.1\nfall 55\nseed 9\npicture 40 -60 80 135 20 45\n"
      "water 300 0 200 400 -2\n");
  // Has to stop the test here, because the next line dereferences the track.
  ASSERT_TRUE(r.track) << r.error;
  const TrackDefinition& t = *r.track;
  EXPECT_EQ(t.name, "Loop");
  EXPECT_EQ(t.sky, "dusk");
  EXPECT_EQ(t.ground, TrackSurface::Sand);
  EXPECT_FLOAT_EQ(*t.baseHeight, 3.0f);
  EXPECT_EQ(t.roadSurface, TrackSurface::Concrete);
  // Naming only the centre line switches the edge lines off.
  EXPECT_FALSE(t.edgeLines);
  EXPECT_TRUE(t.centreLine);
  ASSERT_EQ(t.points.size(), 4u);
  // In "p 0 0 1 5 12" the values after the two ground coordinates are height 1, bank 5 and width
  // 12.
  EXPECT_FLOAT_EQ(t.points[0].position.y, 1.0f);
  EXPECT_FLOAT_EQ(t.points[0].bank, 5.0f);
  EXPECT_FLOAT_EQ(t.points[0].width, 12.0f);
  // A wall and a rail both land in barriers, in file order, so index 0 is the wall on the left,
  // stored as side -1.
  EXPECT_EQ(t.barriers.size(), 2u);
  EXPECT_EQ(t.barriers[0].side, -1);
  EXPECT_FLOAT_EQ(t.barriers[0].span.to, 0.4f);
  EXPECT_EQ(t.pads.at(0).surface, TrackSurface::Dirt);
  // The place and grid statements share one list, and the grid stays a single entry with its
  // counts instead of being spread into pieces.
  EXPECT_EQ(t.places.size(), 2u);
  EXPECT_EQ(t.places[1].nx, 3);
  EXPECT_EQ(t.garageSide, 1);
  ASSERT_TRUE(t.gates);
  EXPECT_FLOAT_EQ((*t.gates)[3], 0.1f) << "a loop's finish may come round to before its start";
  EXPECT_EQ(t.seed, 9u);
  ASSERT_EQ(t.waters.size(), 1u);
  EXPECT_FLOAT_EQ(t.waters[0].depth, 400.0f);
  EXPECT_FLOAT_EQ(t.waters[0].level, -2.0f);
  ASSERT_TRUE(t.picture);
  EXPECT_FLOAT_EQ(t.picture->z, -60.0f);
  EXPECT_FLOAT_EQ(t.picture->height, 80.0f);
  EXPECT_FLOAT_EQ(t.picture->yaw, 135.0f);
  EXPECT_FLOAT_EQ(t.picture->fieldOfView, 45.0f);
}

TEST(TrackFormat, SurfacesHaveTheirOwnGripAndAsphaltIsOrdinaryGround) {
  EXPECT_FLOAT_EQ(SurfaceInfo(TrackSurface::Asphalt).friction, 0.6f);
  // The margin lets grass equal gravel, or exceed it by less than 0.01; the two comparisons below
  // are strict.
  EXPECT_LT(SurfaceInfo(TrackSurface::Grass).friction, SurfaceInfo(TrackSurface::Gravel).friction + 0.01f);
  EXPECT_LT(SurfaceInfo(TrackSurface::Gravel).friction, SurfaceInfo(TrackSurface::Kerb).friction);
  EXPECT_LT(SurfaceInfo(TrackSurface::Kerb).friction, SurfaceInfo(TrackSurface::Asphalt).friction);
  // Round trip from value to name and back. It relies on the surfaces being numbered from 0
  // without gaps, with Count last, and it fails if two surfaces share a name.
  for (int i = 0; i < static_cast<int>(TrackSurface::Count); ++i) {
    const auto s = static_cast<TrackSurface>(i);
    EXPECT_EQ(SurfaceByName(SurfaceInfo(s).name), s);
  }
  EXPECT_FALSE(SurfaceByName("ice"));
}

TEST(TrackFiles, EveryCatalogueRowHasAFileThatParsesUnderItsSceneNameWithACourse) {
  // Equal counts, together with the lookup of each row below, leave no room for a file without a
  // row.
  EXPECT_EQ(TrackFileNames().size(), TrackContext::Rows().size()) << "one file per track, no strays";
  for (const TrackData& row : TrackContext::Rows()) {
    SCOPED_TRACE(row.TrackSceneName);
    const std::string_view text = TrackFileText(row.TrackSceneName);
    // An assertion that fails here ends the whole test, so later rows go unchecked; the trace
    // above tells which row it was.
    ASSERT_FALSE(text.empty());
    const TrackParseResult r = ParseTrack(text);
    ASSERT_TRUE(r.track) << r.error;
    EXPECT_EQ(r.track->name, row.TrackSceneName);
    EXPECT_TRUE(r.track->gates) << "every track has a timed course";
  }
}

}  // namespace
}  // namespace mirquenta
