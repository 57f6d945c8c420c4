#pragma once
// MenuUI: the main menu over the driving screen. A panel slides out from the left edge with the
// ways to the online screen, the configuration and the world map; the stopwatch text sits at the
// top; the garage button shows only while the car is inside the garage area; the home-garage
// button brings the car back to the garage (a short tap) or back with its stock tuning (a long
// press), and is locked for a second after each use. The network button turns green while the
// player is in a room.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace mirquenta {

class OutGameUI;
class TrackSceneManager;
class GVehicleInstanceContainer;

class MenuUI : public mq::Component {
 public:
  // Local x of the slide-out panel when open and when closed.
  static constexpr float OpenX = -699.0f;
  static constexpr float ClosedX = -1165.0f;
  static constexpr float SlideTime = 0.2f;
  // How long the home-garage button stays locked after a use.
  static constexpr float HomeGarageLockSeconds = 1.0f;

  mq::Ref<mq::Text> TimerText;
  mq::Ref<OutGameUI> outGameUI;
  mq::Ref<mq::GameObject> menuUIParent;
  mq::Ref<mq::Button> networkButton;
  mq::Ref<mq::CanvasGroup> garageButton;
  mq::Ref<mq::Button> homeGarageButton;
  mq::Ref<mq::GameObject> openButton, closeButton;
  mq::Ref<TrackSceneManager> trackSceneManager;
  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;

  void SetTimerText(const std::string& value) {
    if (TimerText) TimerText->text = value;
  }

  void ShowGarageButton();
  void HideGarageButton();
  // Room events: in a room the network button's normal colour is green, white otherwise.
  void OnJoinedRoom();
  void OnDisconnected();

  void OpenMenuUI();
  void CloseMenuUI();

  void HomeGarageShortTapButton();
  void HomeGarageLongTapButton();

 protected:
  void LateUpdate() override;

 private:
  mq::Co CoHomeGarage(bool resetTuning);
  void SetNetworkButtonNormalColor(mq::Color color);
  void SlideTo(float x);
  float ScreenEdgeOffset() const;

  // The offset of the screen's left edge already added to the drawer's position.
  float appliedEdgeOffset = 0.0f;
};

}  // namespace mirquenta
