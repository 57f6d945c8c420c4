#pragma once
// LaunchScene: the launch screen. A tap starts loading once the terms of use have been agreed to
// (the agreement is stored once, in the plain preferences). Loading settles this installation's
// cipher password and salt before anything reads the enciphered store, sets the frame rate and
// the render resolution, and loads the game scene next to this one. The game scene removes the
// launch screen (Destroy) once the first car stands on the track.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class TovikAudioMixer;

class LaunchScene : public mq::Component {
 public:
  mq::Ref<mq::CanvasGroup> launchSceneCanvasGroup;
  mq::Ref<mq::CanvasGroup> TitleCanvasGroup;
  mq::Ref<mq::Text> tapToStartText;
  mq::Ref<mq::Image> buttonImage;
  mq::Ref<mq::CanvasGroup> loadingCanvasGroup;
  mq::Ref<mq::CanvasGroup> termOfUsePopup;
  mq::Ref<mq::GameObject> loadingImage;
  mq::Ref<mq::Component> audioListener;
  mq::Ref<TovikAudioMixer> tovikAudioMixer;

  void Start() override;
  void Update() override;

  // Bound to the launch screen's buttons.
  void TapToStart();
  void ShowTermOfUsePopup();
  void HideTermOfUsePopup();
  void OpenTermsOfUse();
  void AgreeTermOfUse();
  void RefuseTermOfUse();
  void LoadGameScene();
  // Fades the whole launch screen out over 1 s, then unloads the scene "Launch".
  void Destroy();

  bool IsLoadingGameScene() const { return isLoadingGameScene; }
  // Start has run: the screen is up and takes taps.
  bool HasStarted() const { return hasStarted; }
  // The render-resolution share (0..1) for a display of the given native width.
  static float ResolutionRatioFor(int nativeWidth);
  // A fresh password or salt: 18 hexadecimal digits of a random GUID and "==".
  static std::string NewCipherKey();

 private:
  mq::Co CoLoadGameScene();
  bool isLoadingGameScene = false;
  bool hasStarted = false;
};

}  // namespace mirquenta
