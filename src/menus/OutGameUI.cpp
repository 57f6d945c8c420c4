/*
 * Switches the out-game panels by fading one in and the others out, and steps through the
 * tutorial's slides. SetState is the central path: it stores the state, fades the panels, moves
 * the notice banners, and then initializes the track selection or the tutorial when that one is
 * entered. The tutorial keeps its slide index, page number and buttons in step, starting from
 * Initialize.
 */
#include "menus/OutGameUI.h"

#include <array>

#include "common/UIAnimation.h"
#include "menus/Notice.h"
#include "menus/TrackUI.h"

namespace mirquenta {

void OutGameUI::SetState(OutGameUIState newState) {
  // Stored before the range check, so GetState returns even a value that changes nothing on
  // screen.
  state = newState;
  const std::array<std::pair<OutGameUIState, mq::CanvasGroup*>, 8> panels{{
      {OutGameUIState::MenuUI, menuUI.Get()},
      {OutGameUIState::NetworkUI, networkUI.Get()},
      {OutGameUIState::ConfigUI, configUI.Get()},
      {OutGameUIState::WorldMapUI, worldMapUI.Get()},
      {OutGameUIState::GarageMenuUI, garageMenuUI.Get()},
      {OutGameUIState::TrackUI, trackUI.Get()},
      {OutGameUIState::CreditAndLisenseUI, creditAndLisenseUI.Get()},
      {OutGameUIState::TutorialUI, tutorialUI.Get()},
  }};
  const auto raw = static_cast<std::int32_t>(newState);
  if (raw < 0 || raw > 8) return;  // not a state: nothing changes on screen
  // None has no entry in the table, so it matches no panel and all eight fade out.
  for (const auto& [member, group] : panels) {
    if (member == newState)
      UIAnimation::FadeIn(group);
    else
      UIAnimation::FadeOut(group);
  }
  // The menu and None use the places over the drive; the other states show a card that the banners
  // must keep clear of.
  if (Notice* banners = notice.Get())
    banners->PlaceOverScreen(newState != OutGameUIState::MenuUI && newState != OutGameUIState::None);
  if (newState == OutGameUIState::TrackUI)
    if (TrackUI* tracks = _trackUI.Get()) tracks->Initialize();
  // The TutorialUI component is looked up on the panel's own object, so it has to sit beside the
  // CanvasGroup.
  if (newState == OutGameUIState::TutorialUI)
    if (mq::CanvasGroup* group = tutorialUI.Get())
      if (auto* tutorial = group->GetGameObject().GetComponent<TutorialUI>()) tutorial->Initialize();
}

void OutGameUI::EnableGuard() { UIAnimation::FadeIn(guardCanvasGroup.Get()); }
void OutGameUI::DisableGuard() { UIAnimation::FadeOut(guardCanvasGroup.Get()); }

// An index outside the slide list is ignored, so a shorter list or an unset one causes no access
// past its end.
void TutorialUI::FadeSlide(std::int32_t i, bool in) {
  if (i < 0 || i >= static_cast<std::int32_t>(tutorialSlide.size())) return;
  if (in)
    UIAnimation::FadeIn(tutorialSlide[i].Get());
  else
    UIAnimation::FadeOut(tutorialSlide[i].Get());
}

void TutorialUI::Initialize() {
  index = 0;
  // GCC 12 reports a false -Wrestrict overlap for assigning a string literal after inlining
  // (a known compiler fault); the diagnostic is turned off for this one assignment.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (numberText) numberText->text = "1";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (nextButton) nextButton->SetActive(true);
  if (backButton) backButton->SetActive(false);
  // Fades out the slides after the first too, as an earlier visit may have ended on one of them.
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(tutorialSlide.size()); ++i) FadeSlide(i, i == 0);
}

// The index counts from 0 and the page number from 1: going from index 3 to 4 shows "5" and hides
// the next button. The old slide must fade out before the index moves.
void TutorialUI::Next() {
  FadeSlide(index, false);
  ++index;
  if (numberText) numberText->text = std::to_string(index + 1);
  FadeSlide(index, true);
  if (index == 4 && nextButton) nextButton->SetActive(false);
  if (index != 0 && backButton) backButton->SetActive(true);
}

// Mirrors Next: from index 4 to 3 the page reads "4" and the next button returns; from 1 to 0 the
// back button goes.
void TutorialUI::Back() {
  FadeSlide(index, false);
  --index;
  if (numberText) numberText->text = std::to_string(index + 1);
  FadeSlide(index, true);
  if (index == 0 && backButton) backButton->SetActive(false);
  if (index != 4 && nextButton) nextButton->SetActive(true);
}

}  // namespace mirquenta
