/*
 * Maps an engine-sound value to the template field of the same name, through a switch generated
 * from the shared member list so that fields and cases stay in step.
 */
#include "audio/GEngineSoundTemplates.h"

namespace mirquenta {

GEngineSoundTemplates::Template GEngineSoundTemplates::GetEngineSound(GEngineSound gEngineSound) const {
  switch (gEngineSound) {
#define MQ_GENGINESOUND_CASE_(name, value) \
  case GEngineSound::name:                 \
    return name;
    MQ_GENGINESOUND_MEMBERS(MQ_GENGINESOUND_CASE_)
#undef MQ_GENGINESOUND_CASE_
  }
  return nullptr;
}

}  // namespace mirquenta
