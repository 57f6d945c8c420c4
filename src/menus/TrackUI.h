#pragma once
// The track selection of the garage menu: a list of the catalogue's tracks with their pictures;
// the focused track is shown large with its name, picture and map, and the select button moves
// the player there. The panel opens on its initial entry every time.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "common/Track.h"

namespace mirquenta {

class TrackSceneManager;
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

  // Focuses the initial entry (each time the panel opens).
  void Initialize();
  void FocusProduct(const SelectTrackSceneNode& node);
  // Moves the player to the focused track and shows the menu.
  void SelectTrackBtnAction();

  ::mirquenta::Track FocusedTrack() const { return track; }
  const SelectTrackSceneNode* FocusedNode() const { return focused.Get(); }

 private:
  ::mirquenta::Track track = Track::Darlingtom;
  mq::Ref<SelectTrackSceneNode> focused;
};

}  // namespace mirquenta
