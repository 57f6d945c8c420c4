#pragma once
// SettingUIScrollButton: a button of the tuning screen that shows itself enabled (the enabled
// colour block) while a reported position lies strictly inside its band, and disabled outside it.
// The wheel page's scroll arrows use it with the rim list's vertical position.
#include "platform/core/Component.h"
#include "platform/ui/Selectable.h"

namespace mirquenta {

class SettingUIScrollButton : public mq::Component {
 public:
  float MaxPosY = 1.0f;
  float MinPosY = 0.0f;
  mq::Ref<mq::Button> button;

  void Initialize(bool _isAble) { SetIsAble(_isAble); }
  void SetIsAble(bool _isAble);
  // Enabled while MinPosY < posY < MaxPosY; a position on either bound is outside.
  void SetColorByPosY(float posY);
  // Bound to the button in layouts that give it nothing else to do.
  void ScrollPos() {}
  bool IsAble() const { return isAble; }

 private:
  bool isAble = false;
};

}  // namespace mirquenta
