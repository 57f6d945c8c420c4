// The track selection's pictures: every track's picture shows its own scene and its map follows
// its centre line; the worker keeps them in a folder and reads them back instead of drawing
// them again.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "../support/TempDir.h"
#include "TrackParams.h"
#include "tracks/TrackPictures.h"
#include "tracks/TrackScenes.h"

namespace mirquenta {
namespace {

std::uint64_t HashOf(const mq::Bitmap& image) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : image.pixels) h = (h ^ b) * 1099511628211ull;
  return h;
}

float Difference(const mq::Color& a, const mq::Color& b) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

TEST(TrackPictures, EveryTrackHasAPictureOfItsOwnSceneAndAMapOfItsOwn) {
  std::set<std::uint64_t> pictures, maps;
  for (Track track : tracktest::AllTracks()) {
    SCOPED_TRACE(TrackContext::GetTrackSceneName(track));
    const auto definition = LoadTrackDefinition(track);
    ASSERT_TRUE(definition);
    const TrackLook look = BuildTrackLook(*definition);
    ASSERT_FALSE(look.parts.empty());
    const TrackPictureView view = ChooseTrackView(look, 160.0f / 70.0f);
    const mq::Bitmap picture = RenderTrackPicture(look, view, 160, 70);
    ASSERT_EQ(picture.width, 160);
    ASSERT_EQ(picture.height, 70);
    // The lower half is the track, not the sky's colour (nor one flat colour).
    const mq::Color sky = picture.GetPixel(80, 0);
    int ground = 0;
    std::set<std::uint32_t> colours;
    for (int y = 35; y < 70; ++y)
      for (int x = 0; x < 160; ++x) {
        const mq::Color c = picture.GetPixel(x, y);
        ground += Difference(c, sky) > 0.08f;
        colours.insert(static_cast<std::uint32_t>(c.r * 255) << 16 | static_cast<std::uint32_t>(c.g * 255) << 8 |
                       static_cast<std::uint32_t>(c.b * 255));
      }
    EXPECT_GT(ground, 160 * 35 * 8 / 10);
    EXPECT_GT(colours.size(), 200u);
    // The road is in view: its point looked at lies inside the frame, in front of the camera.
    const mq::Vec3 forward = view.Rotation() * mq::kForward;
    bool roadInFront = false;
    for (const CourseSample& s : look.course.Samples())
      roadInFront = roadInFront || glm::dot(s.position - view.position, forward) > 50.0f;
    EXPECT_TRUE(roadInFront);
    pictures.insert(HashOf(picture));
    const TrackMapFrame frame = FitTrackMap(look.course, ChooseMapYaw(look.course, 280, 180), 280, 180);
    maps.insert(HashOf(DrawTrackMap(*definition, look.course, frame)));
  }
  EXPECT_EQ(pictures.size(), tracktest::AllTracks().size()) << "two tracks share a picture";
  EXPECT_EQ(maps.size(), tracktest::AllTracks().size()) << "two tracks share a map";
}

class EveryTrackMap : public ::testing::TestWithParam<Track> {};

// Every point of the centre line is on the drawn road, the road spans the map, and nothing is
// drawn away from the road but the card.
TEST_P(EveryTrackMap, OutlineFollowsTheCentreLineAndNothingElseIsDrawn) {
  const auto definition = LoadTrackDefinition(GetParam());
  ASSERT_TRUE(definition);
  const TrackCourse course(*definition, 2.0f);
  const int w = TrackPictures::kMapWidth, h = TrackPictures::kMapHeight;
  const TrackMapFrame frame = FitTrackMap(course, ChooseMapYaw(course, w, h), w, h);
  const mq::Bitmap map = DrawTrackMap(*definition, course, frame);
  ASSERT_EQ(map.width, w);
  ASSERT_EQ(map.height, h);
  const float road = TrackMapRoadWidth(*definition, frame);
  const mq::Color card(0.07f, 0.09f, 0.12f, 1.0f), light(0.84f, 0.87f, 0.91f, 1.0f), bridge(0.48f, 0.66f, 0.92f, 1.0f);
  // Where the markers are: the gates and the garage.
  std::vector<mq::Vec2> markers{frame.ToPixel(course.AtFraction(definition->garageAt).position)};
  if (definition->gates)
    for (float g : *definition->gates) markers.push_back(frame.ToPixel(course.AtFraction(g).position));
  const auto nearMarker = [&](mq::Vec2 p, float r) {
    for (const mq::Vec2& m : markers)
      if (glm::length(p - m) < r) return true;
    return false;
  };
  mq::Vec2 lo(1e9f), hi(-1e9f);
  int offRoad = 0;
  for (const CourseSample& s : course.Samples()) {
    const mq::Vec2 p = frame.ToPixel(s.position);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
    EXPECT_TRUE(p.x > road && p.y > road && p.x < w - road && p.y < h - road) << "at " << s.distance << " m";
    if (nearMarker(p, road + 24.0f)) continue;
    const mq::Color c = map.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    // The road's light grey, a bridge's blue, or where one meets the other, a blend of both.
    const bool onRoad = c.r + c.g + c.b > std::min(light.r + light.g + light.b, bridge.r + bridge.g + bridge.b) - 0.1f &&
                      c.b >= c.r - 0.02f;
    if (!onRoad) ++offRoad;
  }
  EXPECT_EQ(offRoad, 0) << "centre-line points not on the drawn road";
  EXPECT_GT(std::max((hi.x - lo.x) / w, (hi.y - lo.y) / h), 0.6f) << "the course fills the map";

  // Away from the road and the markers only the card (or the clear corners outside it).
  std::vector<bool> near(static_cast<std::size_t>(w) * h, false);
  const auto stamp = [&](mq::Vec2 c, float r) {
    for (int y = std::max(0, static_cast<int>(c.y - r)); y <= std::min(h - 1, static_cast<int>(c.y + r)); ++y)
      for (int x = std::max(0, static_cast<int>(c.x - r)); x <= std::min(w - 1, static_cast<int>(c.x + r)); ++x)
        if ((x + 0.5f - c.x) * (x + 0.5f - c.x) + (y + 0.5f - c.y) * (y + 0.5f - c.y) <= r * r)
          near[static_cast<std::size_t>(y) * w + x] = true;
  };
  for (const CourseSample& s : course.Samples()) stamp(frame.ToPixel(s.position), road * 0.5f + 4.0f);
  for (const mq::Vec2& m : markers) stamp(m, road * 0.5f + 24.0f);
  // Open water: its rectangles on the map; at their edges the card and the water blend.
  const mq::Color water(0.10f, 0.25f, 0.40f, 1.0f);
  std::vector<std::array<mq::Vec2, 4>> pools;
  for (const TrackWater& pool : definition->waters) {
    const float hx = pool.width * 0.5f, hz = pool.depth * 0.5f;
    pools.push_back({frame.ToPixel({pool.x - hx, 0, pool.z - hz}), frame.ToPixel({pool.x + hx, 0, pool.z - hz}),
                     frame.ToPixel({pool.x + hx, 0, pool.z + hz}), frame.ToPixel({pool.x - hx, 0, pool.z + hz})});
  }
  // Whether q lies in a pool grown (or shrunk, when negative) by `grow` pixels.
  const auto inWater = [&](mq::Vec2 q, float grow) {
    for (const auto& corners : pools) {
      float least = 1e9f, most = -1e9f;
      for (int i = 0; i < 4; ++i) {
        const mq::Vec2 a = corners[static_cast<std::size_t>(i)], b = corners[static_cast<std::size_t>((i + 1) % 4)];
        const mq::Vec2 e = b - a, d = q - a;
        const float side = (e.x * d.y - e.y * d.x) / std::max(1e-6f, glm::length(e));
        least = std::min(least, side);
        most = std::max(most, side);
      }
      if (least >= -grow || most <= grow) return true;
    }
    return false;
  };
  int stray = 0, wet = 0, dry = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (near[static_cast<std::size_t>(y) * w + x]) continue;
      const mq::Color c = map.GetPixel(x, y);
      if (c.a <= 0.01f) continue;
      const mq::Vec2 q(x + 0.5f, y + 0.5f);
      if (inWater(q, -1.5f)) {
        ++wet;
        if (Difference(c, water) > 0.03f) ++dry;
      } else if (!inWater(q, 1.5f) && Difference(c, card) > 0.03f) {
        ++stray;
      }
    }
  EXPECT_EQ(stray, 0) << "pixels drawn away from the road and the water";
  EXPECT_EQ(dry, 0) << "of " << wet << " pixels inside open water";
  if (GetParam() == Track::Dockyard) EXPECT_GT(wet, w * h / 20) << "the harbour basin shows";
}

INSTANTIATE_TEST_SUITE_P(Tracks, EveryTrackMap, ::testing::ValuesIn(tracktest::AllTracks()), tracktest::TrackName);

// Waits (in real time: the worker draws on its own thread) until nothing is pending.
std::vector<std::pair<Track, TrackPictureSet>> Collect(TrackPictures& pictures, std::size_t count) {
  std::vector<std::pair<Track, TrackPictureSet>> got;
  for (int i = 0; i < 12000 && got.size() < count; ++i) {
    for (auto& entry : pictures.TakeFinished()) got.push_back(std::move(entry));
    if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

TEST(TrackPictures, WorkerDrawsEachTrackOnceKeepsItInTheFolderAndReadsItBack) {
  mq::test::TempDir temp("mq-track-pictures");
  ASSERT_TRUE(temp.Made());
  const std::filesystem::path folder = temp.Path() / "pictures";
  std::filesystem::create_directories(folder);
  // Pictures of an older drawing of one of the tracks, and another track's file.
  const std::filesystem::path stale = folder / "DriftRink2-0000000000000000.png";
  const std::filesystem::path other = folder / "DriftRink-0000000000000000.png";
  std::ofstream(stale) << "old";
  std::ofstream(other) << "old";
  std::vector<std::uint64_t> first;
  {
    TrackPictures pictures(folder);
    pictures.Request(Track::DriftRink2);
    pictures.Request(Track::BrisSpeedway);
    pictures.Request(Track::DriftRink2);  // asked twice, drawn once
    const auto got = Collect(pictures, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, Track::DriftRink2) << "first asked, first made";
    EXPECT_EQ(got[1].first, Track::BrisSpeedway);
    for (const auto& [track, set] : got) {
      EXPECT_EQ(set.picture.width, TrackPictures::kPictureWidth);
      EXPECT_EQ(set.picture.height, TrackPictures::kPictureHeight);
      EXPECT_EQ(set.map.width, TrackPictures::kMapWidth);
      EXPECT_EQ(set.map.height, TrackPictures::kMapHeight);
      first.push_back(HashOf(set.picture));
      first.push_back(HashOf(set.map));
    }
    EXPECT_EQ(pictures.Drawn(), 2);
    EXPECT_EQ(pictures.Read(), 0);
    EXPECT_EQ(pictures.Pending(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(stale)) << "the older picture of the same track is removed";
  EXPECT_TRUE(std::filesystem::exists(other)) << "another track's picture stays";
  for (Track track : {Track::DriftRink2, Track::BrisSpeedway}) {
    EXPECT_TRUE(std::filesystem::exists(folder / (TrackPictures::FileKey(track) + ".png")));
    EXPECT_TRUE(std::filesystem::exists(folder / (TrackPictures::FileKey(track) + ".map.png")));
  }
  {
    // The next run reads them; a damaged file is drawn again.
    std::ofstream(folder / (TrackPictures::FileKey(Track::BrisSpeedway) + ".map.png"), std::ios::trunc) << "broken";
    TrackPictures pictures(folder);
    pictures.Request(Track::DriftRink2);
    pictures.Request(Track::BrisSpeedway);
    const auto got = Collect(pictures, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(pictures.Read(), 1);
    EXPECT_EQ(pictures.Drawn(), 1);
    std::vector<std::uint64_t> again;
    for (const auto& [track, set] : got) {
      again.push_back(HashOf(set.picture));
      again.push_back(HashOf(set.map));
    }
    EXPECT_EQ(again, first) << "read back or drawn again, the same pictures";
  }
}

TEST(TrackPictures, KeyFollowsTheTrackFileAndThePictureCodeAndTracksWithoutDataGiveEmptyPictures) {
  std::set<std::string> keys;
  for (Track track : tracktest::AllTracks()) {
    const std::string key = TrackPictures::FileKey(track);
    EXPECT_EQ(key.rfind(TrackContext::GetTrackSceneName(track) + "-", 0), 0u) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), tracktest::AllTracks().size());

  // What the key of one file is made of: each input changes it, the same inputs give it again.
  const std::string text(TrackFileText("Curl"));
  const std::string base = TrackPictures::FileKey("Curl", text);
  EXPECT_EQ(base, TrackPictures::FileKey(Track::Curl)) << "the built-in file and the build's code";
  EXPECT_EQ(base, TrackPictures::FileKey("Curl", std::string(text))) << "the same bytes, the same key";
  struct Case {
    const char* what;
    std::string key;
  };
  const Case changed[] = {
      {"one byte of the file", TrackPictures::FileKey("Curl", text.substr(0, text.size() - 1) + "7")},
      {"a line added to the file", TrackPictures::FileKey("Curl", text + "place cone 0 0 0\n")},
      {"other picture code", TrackPictures::FileKey("Curl", text, "another build of the picture code")},
  };
  for (const Case& c : changed) {
    EXPECT_NE(c.key, base) << c.what;
    EXPECT_EQ(c.key.rfind("Curl-", 0), 0u) << c.what;
  }

  TrackPictures pictures({});
  pictures.Request(Track::SummerHills);  // no catalogue row
  const auto got = Collect(pictures, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].second.picture.IsEmpty());
  EXPECT_TRUE(got[0].second.map.IsEmpty());
}

// A track file edited between two runs: its picture is drawn anew (and the old one removed),
// while a file left as it was is read back.
TEST(TrackPictures, AChangedTrackFileIsDrawnAgainAndAnUnchangedOneIsReadBack) {
  mq::test::TempDir temp("mq-track-pictures");
  ASSERT_TRUE(temp.Made());
  const std::filesystem::path folder = temp.Path();
  const std::string original(TrackFileText("DriftRink2"));
  ASSERT_NE(original.find("sky clear"), std::string::npos);
  std::string edited = original;
  edited.replace(edited.find("sky clear"), 9, "sky dusk");
  std::string current = original;  // what the "file" holds now (read on the worker)
  std::mutex fileLock;
  const TrackPictures::TextSource file = [&](std::string_view scene) {
    std::lock_guard<std::mutex> guard(fileLock);
    return scene == "DriftRink2" ? current : std::string(TrackFileText(scene));
  };
  const auto run = [&](int& drawn, int& read) {
    TrackPictures pictures(folder, file);
    pictures.Request(Track::DriftRink2);
    pictures.Request(Track::BrisSpeedway);
    auto got = Collect(pictures, 2);
    drawn = pictures.Drawn();
    read = pictures.Read();
    std::map<Track, std::uint64_t> hashes;
    for (const auto& [track, set] : got) {
      EXPECT_FALSE(set.picture.IsEmpty());
      hashes[track] = HashOf(set.picture);
    }
    return hashes;
  };
  int drawn = 0, read = 0;
  const auto first = run(drawn, read);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(drawn, 2);

  const auto again = run(drawn, read);
  EXPECT_EQ(drawn, 0) << "nothing changed, nothing drawn";
  EXPECT_EQ(read, 2);
  EXPECT_EQ(again, first);

  {
    std::lock_guard<std::mutex> guard(fileLock);
    current = edited;
  }
  const auto afterEdit = run(drawn, read);
  ASSERT_EQ(afterEdit.size(), 2u);
  EXPECT_EQ(drawn, 1) << "only the edited track is drawn";
  EXPECT_EQ(read, 1);
  EXPECT_NE(afterEdit.at(Track::DriftRink2), first.at(Track::DriftRink2)) << "the edit shows in the picture";
  EXPECT_EQ(afterEdit.at(Track::BrisSpeedway), first.at(Track::BrisSpeedway));
  // The edited file's pictures replace the old ones: one picture and one map of the track.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("DriftRink2-", 0) == 0) {
      ++files;
      EXPECT_EQ(entry.path().filename().string().rfind(TrackPictures::FileKey("DriftRink2", edited), 0), 0u)
          << entry.path();
    }
  EXPECT_EQ(files, 2);
}

TEST(TrackPictures, StoppingWhileDrawingLeavesNoHalfWrittenPicture) {
  mq::test::TempDir temp("mq-track-pictures");
  {
    TrackPictures pictures(temp.Path());
    for (Track track : tracktest::AllTracks()) pictures.Request(track);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Nothing half-written is left behind under a picture's own name.
  for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
    if (entry.path().extension() != ".png") continue;
    mq::Bitmap image;
    EXPECT_TRUE(mq::ReadPng(entry.path().string(), image)) << entry.path();
  }
}

}  // namespace
}  // namespace mirquenta
