#pragma once
// The game's colour palette and its two button colour blocks. Each property returns a fresh value.
#include "platform/core/Color.h"
#include "platform/ui/Selectable.h"

namespace mirquenta {

// A button's four state colours: the UI toolkit's own block, so it applies to buttons as is.
using TovikColorBlock = mq::ColorBlock;

struct TovikColor {
  TovikColor() = delete;
  static mq::Color Black();
  static mq::Color White();
  static mq::Color Gray();
  static mq::Color GunMetalic();
  static mq::Color Blue();
  static mq::Color Purple();
  static mq::Color Pink();
  static mq::Color Red();
  static mq::Color Orange();
  static mq::Color Yellow();
  static mq::Color LightGreen();
  static mq::Color Green();
  static mq::Color UIPurple();
  // The selected page or slot button, an enabled scroll button.
  static TovikColorBlock AbleBtnColorBlock();
  // Every other page, slot and scroll button.
  static TovikColorBlock DisableBtnColorBlock();
};

}  // namespace mirquenta
