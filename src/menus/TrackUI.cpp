#include "menus/TrackUI.h"

#include "menus/OutGameUI.h"
#include "menus/UiStyle.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"

namespace mirquenta {

void SelectTrackSceneNode::SelectTrack() {
  if (TrackUI* panel = trackUI.Get()) panel->FocusProduct(*this);
}

void TrackUI::Initialize() {
  if (SelectTrackSceneNode* node = initializeSelectTrackNode.Get()) node->SelectTrack();
}

void TrackUI::FocusProduct(const SelectTrackSceneNode& node) {
  focused = mq::Ref<SelectTrackSceneNode>(const_cast<SelectTrackSceneNode*>(&node));
  track = node.track;
  if (mq::Image* image = trackImage.Get()) {
    image->sprite = node.trackSprite;
    image->color = node.trackSprite.Empty() ? node.pictureColor : mq::Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (mq::Image* image = mapImage.Get()) {
    image->sprite = node.mapSprite;
    // No map picture: no empty frame either.
    image->GetGameObject().SetActive(!node.mapSprite.Empty());
  }
  if (mq::Text* text = trackNameText.Get()) text->text = TrackContext::GetShowName(track);
  if (selectButton) selectButton->SetActive(true);
  for (const mq::Ref<SelectTrackSceneNode>& entry : nodes)
    if (SelectTrackSceneNode* n = entry.Get())
      ui_style::SetEntryChosen(n->GetGameObject().GetComponent<mq::Button>(), n == focused.Get());
}

void TrackUI::SelectTrackBtnAction() {
  if (TrackSceneManager* tracks = trackSceneManager.Get()) {
    tracks->CurrentTrack = track;
    tracks->StartCoroutine(tracks->CoChangeTrackScene(track));
  }
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::MenuUI);
}

}  // namespace mirquenta
