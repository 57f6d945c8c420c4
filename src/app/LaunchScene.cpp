#include "app/LaunchScene.h"

#include <cmath>

#include "audio/TovikAudioMixer.h"
#include "common/Browser.h"
#include "common/Const.h"
#include "common/SceneNames.h"
#include "common/UIAnimation.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/prefs/Cipher.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"
#include "storage/Enc.h"

namespace mirquenta {
namespace {
mq::Tween FadeGroup(mq::CanvasGroup* group, float alpha, float seconds) {
  if (!group) return {};
  mq::tween::Kill(group);  // the newest fade of a group decides
  return mq::tween::Fade(group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, alpha,
                         seconds);
}

// Reads a cipher key from the plain store, making and storing a fresh one when there is none.
std::string SettleCipherKey(const std::string& prefsKey) {
  std::string value = mq::Prefs::GetString(prefsKey);
  if (value.empty()) {
    value = LaunchScene::NewCipherKey();
    // A store that could not read its file (locked, for one) may hold this installation's key
    // all the same: the fresh one serves this run only, for writing it once the file is free
    // would replace the stored key and make every enciphered entry unreadable.
    if (!mq::Prefs::Store().HasReadFile()) return value;
    mq::Prefs::SetString(prefsKey, value);
    mq::Prefs::Save();
  }
  return value;
}
}  // namespace

void LaunchScene::Start() {
  hasStarted = true;
  if (mq::Text* text = tapToStartText.Get()) {
    mq::tween::Fade(text, [text] { return text->color.a; }, [text](float a) { text->color.a = a; }, 0.0f, 1.0f)
        .SetEase(mq::Ease::InCubic)
        .SetLoops(-1, mq::LoopType::Yoyo);
  }
  // Everything stays silent until the game scene has started.
  TovikAudioMixer* mixer = tovikAudioMixer ? tovikAudioMixer.Get() : TovikAudioMixer::Instance();
  if (mixer) mixer->SetMasterVolume(Const::Audio::ExposedParams::MinDB);
}

void LaunchScene::Update() {
  if (mq::GameObject* spinner = loadingImage.Get()) spinner->GetTransform().Rotate(mq::Vec3(0.0f, 0.0f, -3.0f));
}

void LaunchScene::TapToStart() {
  if (mq::Prefs::GetString(Const::PrefsKey::TermOfUseAgreement) == Const::App::Agreement)
    LoadGameScene();
  else
    UIAnimation::FadeIn(termOfUsePopup.Get());
}

void LaunchScene::ShowTermOfUsePopup() { UIAnimation::FadeIn(termOfUsePopup.Get()); }
void LaunchScene::HideTermOfUsePopup() { UIAnimation::FadeOut(termOfUsePopup.Get()); }
void LaunchScene::RefuseTermOfUse() { UIAnimation::FadeOut(termOfUsePopup.Get()); }

void LaunchScene::OpenTermsOfUse() { Browser::Open(Const::App::Mirquenta_docs_URL); }

void LaunchScene::AgreeTermOfUse() {
  mq::Prefs::SetString(Const::PrefsKey::TermOfUseAgreement, Const::App::Agreement);
  mq::Prefs::Save();
  LoadGameScene();
}

void LaunchScene::LoadGameScene() {
  if (isLoadingGameScene) return;
  isLoadingGameScene = true;
  if (mq::Image* image = buttonImage.Get()) image->raycastTarget = false;
  StartCoroutine(CoLoadGameScene());
}

float LaunchScene::ResolutionRatioFor(int nativeWidth) {
  return (nativeWidth < 1600 ? Const::App::ResolutionRatioUnder1600pxWidth : Const::App::ResolutionRatio) / 100.0f;
}

std::string LaunchScene::NewCipherKey() {
  // A version-4 GUID as 32 lowercase hexadecimal digits.
  mq::cipher::Bytes b = mq::cipher::RandomBytes(16);
  b.resize(16);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : b) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0f];
  }
  return hex.substr(0, 18) + "==";
}

mq::Co LaunchScene::CoLoadGameScene() {
  if (mq::Component* listener = audioListener.Get()) listener->SetEnabled(false);
  Const::App::PASS = SettleCipherKey(Const::PrefsKey::PASS);
  Const::App::SALT = SettleCipherKey(Const::PrefsKey::SALT);
  // The cipher derives its key from these on first use; nothing may have used it before now.
  Enc::Reset();
  FadeGroup(TitleCanvasGroup.Get(), 0.0f, 0.2f);
  // A popup on its way out must not take taps on its invisible buttons.
  if (mq::CanvasGroup* popup = termOfUsePopup.Get()) popup->blocksRaycasts = false;
  FadeGroup(termOfUsePopup.Get(), 0.0f, 0.2f);
  FadeGroup(loadingCanvasGroup.Get(), 1.0f, 0.2f);
  co_await mq::WaitSeconds{0.21f};

  mq::Engine::Current().SetTargetFrameRate(Const::App::TargetFrameRate);
  const int width = mq::Screen::NativeWidth();
  const int height = mq::Screen::NativeHeight();
  const float ratio = ResolutionRatioFor(width);
  mq::Screen::SetResolution(static_cast<int>(std::lround(width * ratio)), static_cast<int>(std::lround(height * ratio)),
                            true);
  co_await mq::NextFrame{};

  FadeGroup(loadingCanvasGroup.Get(), 1.0f, 0.2f);
  co_await mq::WaitSeconds{0.21f};

  mq::SceneManager::LoadSceneAsync(SceneNames::Game);
}

void LaunchScene::Destroy() {
  auto unload = [] { mq::SceneManager::UnloadSceneAsync(SceneNames::Launch); };
  if (mq::CanvasGroup* group = launchSceneCanvasGroup.Get()) {
    // The game's own screens lie under the fading launch screen and take the taps from now on.
    group->blocksRaycasts = false;
    FadeGroup(group, 0.0f, 1.0f).OnComplete(unload);
  }
  else {
    unload();
  }
}

}  // namespace mirquenta
