/*
 * Keeps one list entry focused and fills the entries with pictures as they are finished.
 * Initialize creates the picture source once and requests the tracks, and TakePictures later turns
 * finished bitmaps into textures and hands them to the matching entries. Focus goes through
 * FocusProduct, whether it comes from an entry's button, from opening the panel or from a picture
 * arriving for the focused entry.
 */
#include "menus/TrackUI.h"

#include <algorithm>

#include "menus/OutGameUI.h"
#include "menus/UiStyle.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/render/Texture.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackPictures.h"
#include "tracks/TrackSceneManager.h"

namespace mirquenta {

void SelectTrackSceneNode::SelectTrack() {
  if (TrackUI* panel = trackUI.Get()) panel->FocusProduct(*this);
}

namespace {
// The list's small picture: the middle of the large one, cut to the tile's shape.
constexpr float kTileAspect = 140.0f / 86.0f;
}  // namespace

// Defined here because TrackPictures is only declared in the header, and the unique_ptr needs the
// complete type to destroy it.
TrackUI::TrackUI() = default;
TrackUI::~TrackUI() = default;

void TrackUI::Initialize() {
  // The source survives between openings, so the requests are made once.
  if (!pictures) {
    pictures = std::make_unique<TrackPictures>(pictureFolder.empty() ? mq::Prefs::DataDirectory() / "track-pictures"
                                                                      : pictureFolder);
    if (SelectTrackSceneNode* first = initializeSelectTrackNode.Get()) pictures->Request(first->track);
    for (const mq::Ref<SelectTrackSceneNode>& entry : nodes)
      if (SelectTrackSceneNode* n = entry.Get()) pictures->Request(n->track);
  }
  // Taken before the focus is set, so the initial entry already shows whatever has finished.
  TakePictures();
  if (SelectTrackSceneNode* node = initializeSelectTrackNode.Get()) node->SelectTrack();
}

int TrackUI::PicturesPending() const { return pictures ? pictures->Pending() : 0; }

void TrackUI::TakePictures() {
  if (!pictures) return;
  for (auto& [finishedTrack, set] : pictures->TakeFinished()) {
    // One texture per result, shared by the entries of that track. An empty bitmap makes no
    // texture, and the entry keeps what it had.
    std::shared_ptr<mq::Texture2D> picture, map;
    if (!set.picture.IsEmpty()) picture = mq::Texture2D::FromBitmap(std::move(set.picture));
    if (!set.map.IsEmpty()) map = mq::Texture2D::FromBitmap(std::move(set.map));
    for (const mq::Ref<SelectTrackSceneNode>& entry : nodes) {
      SelectTrackSceneNode* node = entry.Get();
      if (!node || node->track != finishedTrack) continue;
      if (picture) {
        node->trackSprite = mq::Sprite{};
        node->trackSprite.texture = picture;
        if (mq::Image* tile = node->pictureImage.Get()) {
          // The share of the picture's width that fits the tile. For 1600 by 900 it is 1.628 * 900
          // / 1600 = 0.916, so u runs from about 0.042 to 0.958. A picture narrower than the
          // tile's shape is capped at its full width, and the max keeps a zero width out of the
          // division.
          const float width = std::min(1.0f, kTileAspect * picture->Height() / std::max(1, picture->Width()));
          tile->sprite = node->trackSprite;
          tile->sprite.uv = mq::Rect(0.5f - width * 0.5f, 0.0f, width, 1.0f);
          tile->color = mq::Color(1.0f, 1.0f, 1.0f, 1.0f);
        }
      }
      if (map) {
        node->mapSprite = mq::Sprite{};
        node->mapSprite.texture = map;
      }
      // Focusing again copies the new sprites into the large picture and the map.
      if (node == focused.Get()) FocusProduct(*node);
    }
  }
}

void TrackUI::Update() { TakePictures(); }

void TrackUI::OnDestroy() { pictures.reset(); }

void TrackUI::FocusProduct(const SelectTrackSceneNode& node) {
  // The Ref takes a non-const pointer, hence the cast.
  focused = mq::Ref<SelectTrackSceneNode>(const_cast<SelectTrackSceneNode*>(&node));
  track = node.track;
  if (mq::Image* image = trackImage.Get()) {
    image->sprite = node.trackSprite;
    image->color = node.trackSprite.Empty() ? node.pictureColor : mq::Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (mq::Image* image = mapImage.Get()) {
    image->sprite = node.mapSprite;
    image->color = mq::Color(1.0f, 1.0f, 1.0f, 1.0f);
    // No map picture: no empty frame either.
    image->GetGameObject().SetActive(!node.mapSprite.Empty());
  }
  if (mq::Text* text = trackNameText.Get()) text->text = TrackContext::GetShowName(track);
  if (selectButton) selectButton->SetActive(true);
  // Goes through the whole list, so the entry chosen before loses its mark.
  for (const mq::Ref<SelectTrackSceneNode>& entry : nodes)
    if (SelectTrackSceneNode* n = entry.Get())
      ui_style::SetEntryChosen(n->GetGameObject().GetComponent<mq::Button>(), n == focused.Get());
}

void TrackUI::SelectTrackBtnAction() {
  if (TrackSceneManager* tracks = trackSceneManager.Get()) {
    // The track is set before the coroutine starts. The manager runs the coroutine, and the menu
    // below is shown without waiting for it to finish.
    tracks->CurrentTrack = track;
    tracks->StartCoroutine(tracks->CoChangeTrackScene(track));
  }
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::MenuUI);
}

}  // namespace mirquenta
