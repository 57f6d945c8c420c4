#pragma once
// The out-game panels over the driving screen and the state machine that shows at most one of
// them: the main menu, the online screen, the configuration, the world map, the garage menu, the
// track selection, the credits and the tutorial.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class Notice;
class TrackUI;

enum class OutGameUIState : std::int32_t {
  MenuUI = 0,
  NetworkUI = 1,
  ConfigUI = 2,
  WorldMapUI = 3,
  None = 4,
  GarageMenuUI = 5,
  TrackUI = 6,
  CreditAndLisenseUI = 7,
  TutorialUI = 8,
};

class OutGameUI : public mq::Component {
 public:
  mq::Ref<mq::CanvasGroup> menuUI, networkUI, configUI, worldMapUI, garageMenuUI, trackUI,
      creditAndLisenseUI, tutorialUI;
  mq::Ref<mq::CanvasGroup> guardCanvasGroup;
  mq::Ref<TrackUI> _trackUI;
  // The notice banners, placed clear of the card of the screen that shows.
  mq::Ref<Notice> notice;

  // Stores the state whatever its value; for a member, fades its panel in and the others out
  // (None: all out); entering TrackUI focuses its initial entry, entering TutorialUI starts
  // the tutorial at its first slide.
  void SetState(OutGameUIState newState);
  OutGameUIState GetState() const { return state; }
  // Reads and writes the state without any side effect.
  void SetStateValue(OutGameUIState value) { state = value; }

  void SetStateMenuUI() { SetState(OutGameUIState::MenuUI); }
  void SetStateNetworkUI() { SetState(OutGameUIState::NetworkUI); }
  void SetStateConfigUI() { SetState(OutGameUIState::ConfigUI); }
  void SetStateWorldMapUI() { SetState(OutGameUIState::WorldMapUI); }
  void SetStateGarageMenuUI() { SetState(OutGameUIState::GarageMenuUI); }
  void SetStateTrackUI() { SetState(OutGameUIState::TrackUI); }
  void SetStateCreditAndLisenseUI() { SetState(OutGameUIState::CreditAndLisenseUI); }

  void EnableGuard();
  void DisableGuard();

 private:
  OutGameUIState state = OutGameUIState::MenuUI;
};

// The tutorial slide show: five slides, a page number, next and back buttons.
class TutorialUI : public mq::Component {
 public:
  std::vector<mq::Ref<mq::CanvasGroup>> tutorialSlide;
  mq::Ref<mq::GameObject> nextButton;
  mq::Ref<mq::GameObject> backButton;
  mq::Ref<mq::Text> numberText;

  void Initialize();
  void Next();
  void Back();
  std::int32_t Index() const { return index; }

 private:
  void FadeSlide(std::int32_t i, bool in);
  std::int32_t index = 0;
};

}  // namespace mirquenta
