#pragma once
// A mixer: a tree of named groups, each with an optional exposed volume parameter in decibels.
// A sound routed to a group is attenuated by its group's parameter and by every ancestor's.
// MinDecibels (-80 dB) and below is silence; 0 dB is full level.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mq {

class AudioMixer;

class AudioMixerGroup {
 public:
  const std::string& Name() const { return name; }
  AudioMixerGroup* Parent() const { return parent; }
  AudioMixer& Mixer() const { return *mixer; }
  // Name of this group's exposed volume parameter ("" for none).
  const std::string& Parameter() const { return parameter; }
  // Linear gain of this group including all ancestors.
  float EffectiveGain() const;
  bool IsDescendantOf(const AudioMixerGroup& other) const;

 private:
  friend class AudioMixer;
  std::string name;
  std::string parameter;
  AudioMixerGroup* parent = nullptr;
  AudioMixer* mixer = nullptr;
};

class AudioMixer {
 public:
  static constexpr float MinDecibels = -80.0f;
  static constexpr float MaxDecibels = 20.0f;

  explicit AudioMixer(std::string name = "Mixer");
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  const std::string& Name() const { return name; }

  // Adds a group under `parent` (nullptr: at the top). With a parameter name, the group's volume
  // is exposed under that name at `initialDb`. Returns the new group.
  AudioMixerGroup* AddGroup(const std::string& groupName, AudioMixerGroup* parent,
                            const std::string& parameterName = "", float initialDb = 0.0f);
  AudioMixerGroup* FindGroup(const std::string& groupName) const;
  const std::vector<std::unique_ptr<AudioMixerGroup>>& Groups() const { return groups; }

  // Writes an exposed parameter in decibels (clamped to -80..+20; NaN counts as -80). Returns
  // false and changes nothing when no such parameter exists.
  bool SetFloat(const std::string& parameterName, float decibels);
  // Reads an exposed parameter; false (value untouched) when no such parameter exists.
  bool GetFloat(const std::string& parameterName, float& decibels) const;
  bool HasParameter(const std::string& parameterName) const;

  // Grows whenever a parameter changes; the audio engine re-applies gains when it moves.
  unsigned long Revision() const { return revision; }

  static float DecibelsToGain(float decibels);
  static float GainToDecibels(float gain);

 private:
  std::string name;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups;
  std::map<std::string, float> parameters;
  unsigned long revision = 1;
};

}  // namespace mq
