#pragma once
// GEngineSoundTemplates: the scene's registry of engine-sound synthesiser templates, one field per
// GEngineSound member, named as the members and in their order. A car's synthesiser is made from
// the template its engine row names; the garage's preview takes its clips from it.
#include "common/SceneSingleton.h"
#include "platform/audio/EngineSynth.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

class GEngineSoundTemplates : public SceneSingleton<GEngineSoundTemplates> {
 public:
  using Template = const mq::EngineSoundTemplate*;

#define MQ_GENGINESOUND_FIELD_(name, value) Template name = Library(#name);
  MQ_GENGINESOUND_MEMBERS(MQ_GENGINESOUND_FIELD_)
#undef MQ_GENGINESOUND_FIELD_

  // The template of the same name as the member; nullptr for a value that names none.
  Template GetEngineSound(GEngineSound gEngineSound) const;

 private:
  static Template Library(const char* name) { return mq::EngineSoundLibrary::Find(name); }
};

}  // namespace mirquenta
