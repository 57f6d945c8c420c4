/*
 * Keeps a button's enabled flag and its colours together; position reports recolour it only when
 * they cross into or out of the band.
 */
#include "tuning/SettingUIScrollButton.h"

#include "common/TovikColor.h"

namespace mirquenta {

void SettingUIScrollButton::SetIsAble(bool _isAble) {
  isAble = _isAble;
  if (mq::Button* b = button.Get()) b->SetColors(isAble ? TovikColor::AbleBtnColorBlock() : TovikColor::DisableBtnColorBlock());
}

void SettingUIScrollButton::SetColorByPosY(float posY) {
  const bool inside = MinPosY < posY && posY < MaxPosY;
  if (inside && !isAble) SetIsAble(true);
  else if (!inside && isAble) SetIsAble(false);
}

}  // namespace mirquenta
