#pragma once
// The track selection of the garage menu: a list of the catalogue's tracks with their pictures;
// the focused track is shown large with its name, picture and map, and the select button moves
// the player there. The panel opens on its initial entry every time.
//
// The pictures and maps are drawn from the tracks' data on a worker (TrackPictures) the first
// time the panel opens and kept in the data folder; each entry shows its colour tile until its
// picture arrives.
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "common/Track.h"

namespace mirquenta {

class TrackSceneManager;
class TrackPictures;
class OutGameUI;
class TrackUI;

// One entry of the list.
class SelectTrackSceneNode : public mq::Component {
 public:
  ::mirquenta::Track track = Track::Darlingtom;
  mq::Sprite trackSprite;
  mq::Sprite mapSprite;
  // What the picture shows while the track has no picture of its own.
  mq::Color pictureColor{0.3f, 0.32f, 0.38f, 1.0f};
  mq::Ref<TrackUI> trackUI;
  // The small picture in the list.
  mq::Ref<mq::Image> pictureImage;

  // The entry's button: focuses this entry.
  void SelectTrack();
};

class TrackUI : public mq::Component {
 public:
  mq::Ref<TrackSceneManager> trackSceneManager;
  mq::Ref<OutGameUI> outGameUI;
  mq::Ref<SelectTrackSceneNode> initializeSelectTrackNode;
  mq::Ref<mq::Text> trackNameText;
  mq::Ref<mq::Image> trackImage;
  mq::Ref<mq::Image> mapImage;
  mq::Ref<mq::GameObject> selectButton;
  // The entries, to mark the focused one.
  std::vector<mq::Ref<SelectTrackSceneNode>> nodes;

  // Where the pictures are kept between runs (empty: the data folder's "track-pictures").
  std::filesystem::path pictureFolder;

  TrackUI();
  ~TrackUI() override;

  // Focuses the initial entry (each time the panel opens); the first time, asks for every
  // track's pictures, the initial entry's first.
  void Initialize();
  void FocusProduct(const SelectTrackSceneNode& node);
  // Moves the player to the focused track and shows the menu.
  void SelectTrackBtnAction();

  ::mirquenta::Track FocusedTrack() const { return track; }
  const SelectTrackSceneNode* FocusedNode() const { return focused.Get(); }
  // Tracks whose pictures are asked for and not yet shown.
  int PicturesPending() const;
  // Shows the pictures finished since the last look (every frame while the panel shows).
  void TakePictures();

  void Update() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<TrackPictures> pictures;
  ::mirquenta::Track track = Track::Darlingtom;
  mq::Ref<SelectTrackSceneNode> focused;
};

}  // namespace mirquenta
