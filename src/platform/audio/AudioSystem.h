#pragma once
// The frame loop's audio step: after the frame's updates it moves the listener to the current
// AudioListener, moves every 3D AudioSource to its object, and lets the audio engine refill its
// streams and apply mixer and Doppler changes.
#include <vector>

#include "platform/audio/AudioComponents.h"
#include "platform/audio/AudioEngine.h"
#include "platform/core/Engine.h"

namespace mq {

class AudioSystem : public EngineSystem {
 public:
  // Opens the audio engine with `options` and joins `engine`'s frame loop.
  AudioSystem(Engine& engine, const AudioEngineOptions& options);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  void OnRender() override;
  void OnApplicationPause(bool paused) override;

  // Runs the audio step at once (tests drive it between frames too).
  void Step(float dt);

 private:
  Engine* engine;
  std::vector<Ref<AudioSource>> pausedByApplication;
};

}  // namespace mq
