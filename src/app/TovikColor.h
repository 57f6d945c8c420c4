#pragma once
// The game's colour palette and its two button colour blocks. Each property returns a fresh value.
#include "platform/core/Color.h"

namespace mirquenta {

// The four state colours of a button, the fade between them and a colour multiplier.
struct TovikColorBlock {
  mq::Color normalColor;
  mq::Color highlightedColor;
  mq::Color pressedColor;
  mq::Color disabledColor;
  float fadeDuration = 0.1f;
  float colorMultiplier = 1.0f;
  friend bool operator==(const TovikColorBlock&, const TovikColorBlock&) = default;
};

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
