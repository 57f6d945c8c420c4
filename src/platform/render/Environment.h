#pragma once
// Scene-wide look: the sky gradient, the ambient light it gives, and distance fog.
#include "platform/core/Color.h"

namespace mq {

struct Environment {
  Color skyZenith{0.20f, 0.42f, 0.80f, 1.0f};
  Color skyHorizon{0.72f, 0.83f, 0.95f, 1.0f};
  Color ground{0.36f, 0.34f, 0.31f, 1.0f};
  float ambientIntensity = 1.0f;
  bool fog = true;
  Color fogColor{0.72f, 0.83f, 0.95f, 1.0f};
  float fogStart = 80.0f;   // metres
  float fogEnd = 900.0f;
  bool sunDisc = true;
  float exposure = 1.0f;

  // The environment the renderer uses; scenes set it up when they load.
  static Environment& Current();
};

}  // namespace mq
