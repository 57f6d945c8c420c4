#pragma once
// The full-screen cover shown while a track changes.
#include "common/SceneSingleton.h"
#include "platform/ui/Canvas.h"

namespace mirquenta {

class TransitionScreen : public SceneSingleton<TransitionScreen> {
 public:
  mq::Ref<mq::CanvasGroup> canvasGroup;

  void Show();
  void Hide();
};

}  // namespace mirquenta
