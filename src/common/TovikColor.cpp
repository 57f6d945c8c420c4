/*
 * Builds the palette as opaque colours, and two button colour blocks that differ in their normal
 * and highlighted colours alone.
 */
#include "common/TovikColor.h"

namespace mirquenta {

using mq::Color;

Color TovikColor::Black() { return Color::FromBytes(0, 0, 0, 255); }
Color TovikColor::White() { return Color::FromBytes(255, 255, 255, 255); }
// Half of 255 is 127.5, which no byte can hold, so this one is given as floats.
Color TovikColor::Gray() { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
Color TovikColor::GunMetalic() { return Color::FromBytes(60, 60, 60, 255); }
Color TovikColor::Blue() { return Color::FromBytes(0, 0, 165, 255); }
Color TovikColor::Purple() { return Color::FromBytes(159, 0, 255, 255); }
Color TovikColor::Pink() { return Color::FromBytes(255, 0, 194, 255); }
Color TovikColor::Red() { return Color::FromBytes(255, 0, 0, 255); }
Color TovikColor::Orange() { return Color::FromBytes(244, 108, 0, 255); }
Color TovikColor::Yellow() { return Color::FromBytes(255, 235, 4, 255); }
Color TovikColor::LightGreen() { return Color::FromBytes(125, 255, 0, 255); }
Color TovikColor::Green() { return Color::FromBytes(0, 255, 0, 255); }
Color TovikColor::UIPurple() { return Color::FromBytes(69, 93, 200, 255); }

TovikColorBlock TovikColor::AbleBtnColorBlock() {
  const Color able = Color::FromBytes(69, 93, 115, 255);
  const Color pale = Color::FromBytes(200, 200, 200, 255);
  // Highlighting changes nothing, while a press fades to the pale colour within 0.1 s. The
  // designated initialisers have to follow the member order of mq::ColorBlock.
  return {.normalColor = able, .highlightedColor = able, .pressedColor = pale,
          .disabledColor = pale, .colorMultiplier = 1.0f, .fadeDuration = 0.1f};
}

TovikColorBlock TovikColor::DisableBtnColorBlock() {
  const Color pale = Color::FromBytes(200, 200, 200, 255);
  // All four states share one colour, so the button shows no reaction to a touch.
  return {.normalColor = pale, .highlightedColor = pale, .pressedColor = pale,
          .disabledColor = pale, .colorMultiplier = 1.0f, .fadeDuration = 0.1f};
}

}  // namespace mirquenta
