#pragma once
// The pictures of a track for the track selection, made from its data: a view of the whole
// track from the air, drawn in software from the very meshes its scene draws, and the map of its
// course (the road from the centre line, the four gates and the garage).
//
// `TrackPictures` makes them on a worker thread and keeps them in a folder, keyed by the track
// file's contents and a hash of the code that draws them (made at build time): each is drawn
// once and read back after that, until its file or that code changes.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/Track.h"
#include "platform/core/Math.h"
#include "platform/render/Texture.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackCourse.h"
#include "tracks/TrackFormat.h"

namespace mirquenta {

// Where the picture is taken from: above the track, looking down at `pitch` degrees along the
// heading `yaw` (degrees, 0 along +Z, 90 along +X).
struct TrackPictureView {
  mq::Vec3 position{0.0f};
  float yaw = 0.0f;
  float pitch = 40.0f;
  float fieldOfView = 30.0f;  // vertical, degrees
  mq::Quat Rotation() const;
};

// A view over the track towards the horizon, from above a point of the course, chosen for the
// most road and scenery in sight (near things and bends counting more, road hidden by hills not
// at all), with the sun rather behind the camera. For a picture of `aspect` (width / height).
TrackPictureView ChooseTrackView(const TrackLook& look, float aspect);
// The view a track file asks for (its `picture` statement): the spot's height counts from the
// ground under it.
TrackPictureView ViewFromSpot(const TrackPictureSpot& spot, const TrackTerrain& terrain);
// The selection picture's view of a track: the file's own, or else the one chosen.
TrackPictureView PictureViewOf(const TrackDefinition& definition, const TrackLook& look);

// The picture: the look seen from `view`. Empty when `cancel` turns true while drawing.
mq::Bitmap RenderTrackPicture(const TrackLook& look, const TrackPictureView& view, int width, int height,
                              const std::atomic<bool>* cancel = nullptr);

// How the map lays the ground out: up on the map is the heading `yaw`, the course fits inside
// with a margin.
struct TrackMapFrame {
  int width = 0, height = 0;
  float yaw = 0.0f;
  float scale = 1.0f;              // pixels per metre
  mq::Vec2 centre{0.0f};           // ground (x, z) at the middle of the map
  mq::Vec2 ToPixel(const mq::Vec3& world) const;
};
TrackMapFrame FitTrackMap(const TrackCourse& course, float yaw, int width, int height);
// The heading the map is turned to: the one that draws the course largest, a quarter turn of
// the world's axes (north first) unless another is clearly larger.
float ChooseMapYaw(const TrackCourse& course, int width, int height);

// Road width on the map in pixels (at least a few pixels, however large the track).
float TrackMapRoadWidth(const TrackDefinition& definition, const TrackMapFrame& frame);

// The map on a dark rounded card: the road light (bridges blue) with a dark edge, the gates across
// it (green start, amber between, red finish), the garage as a blue dot with an arrow along the
// way the course runs from it.
mq::Bitmap DrawTrackMap(const TrackDefinition& definition, const TrackCourse& course, const TrackMapFrame& frame);

struct TrackPictureSet {
  mq::Bitmap picture;
  mq::Bitmap map;
};

// Both pictures of one track at the sizes the selection shows (the work the worker does for a
// track that is not in the folder), from the file's own viewpoint if it gives one. Empty
// pictures when cancelled.
TrackPictureSet MakeTrackPictures(const TrackDefinition& definition, const std::atomic<bool>* cancel = nullptr);

class TrackPictures {
 public:
  static constexpr int kPictureWidth = 800, kPictureHeight = 350;
  static constexpr int kMapWidth = 560, kMapHeight = 360;

  // The text of a scene's track file (empty when it has none).
  using TextSource = std::function<std::string(std::string_view sceneName)>;

  // `folder` keeps the pictures between runs; an empty path keeps nothing. The tracks are read
  // from the files built into the game, or from `source` when one is given.
  explicit TrackPictures(std::filesystem::path folder, TextSource source = {});
  // Stops the worker; a picture being drawn is abandoned.
  ~TrackPictures();
  TrackPictures(const TrackPictures&) = delete;
  TrackPictures& operator=(const TrackPictures&) = delete;

  // Asks for a track's pictures; tracks asked for first come first. Asking twice does nothing.
  void Request(Track track);
  // The pictures finished since the last call, in the order they were finished. A track
  // without data, or whose file does not parse, gives empty pictures.
  std::vector<std::pair<Track, TrackPictureSet>> TakeFinished();
  // Tracks asked for and not yet taken.
  int Pending() const;

  // The name of a track's picture file in the folder (the map's adds ".map"): the scene name
  // and a key that changes with the file's contents and with the code that draws the pictures
  // (`code`, the build's hash of it unless given).
  static std::string FileKey(std::string_view sceneName, std::string_view trackText, std::string_view code = {});
  // The same for a track file built into the game.
  static std::string FileKey(Track track);

  // How many pictures were drawn and how many read from the folder (for tests and measuring).
  int Drawn() const { return drawn.load(); }
  int Read() const { return read.load(); }

 private:
  void Work();
  TrackPictureSet Make(Track track);

  std::filesystem::path folder;
  TextSource source;
  mutable std::mutex lock;
  std::condition_variable wake;
  std::deque<Track> queue;
  std::vector<Track> asked;
  std::vector<std::pair<Track, TrackPictureSet>> finished;
  int inFlight = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0}, read{0};
  std::thread worker;
};

}  // namespace mirquenta
