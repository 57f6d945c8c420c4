#pragma once
// UISound: the user interface's select, change and cancel sounds. Each call plays its clip once
// over whatever the source is playing. The change sound has a source of its own, routed through
// the change group, so it can be silenced while screens fill their controls.
//
// Sources the scene leaves empty are added on this object (2D, select and cancel through the
// menu-effects group, change through the change group); empty clips get the synthesised sounds.
#include "common/SceneSingleton.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioComponents.h"

namespace mirquenta {

class UISound : public SceneSingleton<UISound> {
 public:
  mq::Ref<mq::AudioSource> audioSource;
  mq::Ref<mq::AudioSource> changeAudioSource;
  mq::AudioClipPtr selectClip;
  mq::AudioClipPtr changeClip;
  mq::AudioClipPtr cancelClip;

  void Awake() override;

  void PlaySelectClip() { Play(selectClip); }
  void PlayChangeClip() { PlayChange(changeClip); }
  void PlayCancelClip() { Play(cancelClip); }
  void Play(const mq::AudioClipPtr& clip);
  void PlayChange(const mq::AudioClipPtr& clip);

 private:
  void EnsureSetUp();
  bool setUp = false;
};

}  // namespace mirquenta
