/*
 * Turns decibel parameters on a tree of groups into one linear gain per group. Parameters live in
 * the mixer's map by name, so groups hold just the name, and two groups given the same name share
 * one value. AddGroup and SetFloat raise the revision, which voices compare with the one they last
 * applied to know when to recompute.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioEngine.h"

namespace mq {

// Multiplies linear gains from this group up to the root, which equals adding decibels: -20 dB
// under a -20 dB parent gives 0.1 x 0.1 = 0.01. Groups without a parameter pass the sound
// unchanged.
float AudioMixerGroup::EffectiveGain() const {
  float gain = 1.0f;
  for (const AudioMixerGroup* g = this; g; g = g->parent) {
    if (g->parameter.empty()) continue;
    float db = 0.0f;
    g->mixer->GetFloat(g->parameter, db);
    gain *= AudioMixer::DecibelsToGain(db);
  }
  return gain;
}

bool AudioMixerGroup::IsDescendantOf(const AudioMixerGroup& other) const {
  for (const AudioMixerGroup* g = this; g; g = g->parent)
    if (g == &other) return true;
  return false;
}

AudioMixer::AudioMixer(std::string mixerName) : name(std::move(mixerName)) {}

// The body runs before the members are destroyed, so the groups still exist during this call.
AudioMixer::~AudioMixer() { AudioEngine::ForgetMixer(*this); }

AudioMixerGroup* AudioMixer::AddGroup(const std::string& groupName, AudioMixerGroup* parent,
                                      const std::string& parameterName, float initialDb) {
  auto group = std::make_unique<AudioMixerGroup>();
  group->name = groupName;
  group->parameter = parameterName;
  // A parent from another mixer is dropped and the group lands at the top.
  group->parent = parent && &parent->Mixer() == this ? parent : nullptr;
  group->mixer = this;
  if (!parameterName.empty()) parameters[parameterName] = std::clamp(initialDb, MinDecibels, MaxDecibels);
  groups.push_back(std::move(group));
  ++revision;
  return groups.back().get();
}

AudioMixerGroup* AudioMixer::FindGroup(const std::string& groupName) const {
  for (const auto& g : groups)
    if (g->name == groupName) return g.get();
  return nullptr;
}

bool AudioMixer::SetFloat(const std::string& parameterName, float decibels) {
  auto it = parameters.find(parameterName);
  if (it == parameters.end()) return false;
  if (std::isnan(decibels)) decibels = MinDecibels;
  decibels = std::clamp(decibels, MinDecibels, MaxDecibels);
  if (it->second != decibels) {
    it->second = decibels;
    ++revision;
  }
  return true;
}

bool AudioMixer::GetFloat(const std::string& parameterName, float& decibels) const {
  auto it = parameters.find(parameterName);
  if (it == parameters.end()) return false;
  decibels = it->second;
  return true;
}

bool AudioMixer::HasParameter(const std::string& parameterName) const {
  return parameters.count(parameterName) > 0;
}

float AudioMixer::DecibelsToGain(float decibels) {
  // The negated test also catches NaN. Without it, -80 dB would leave a gain of 0.0001 instead of
  // true silence.
  if (!(decibels > MinDecibels)) return 0.0f;
  return std::pow(10.0f, std::min(decibels, MaxDecibels) / 20.0f);
}

float AudioMixer::GainToDecibels(float gain) {
  if (!(gain > 0.0f)) return MinDecibels;
  return std::clamp(20.0f * std::log10(gain), MinDecibels, MaxDecibels);
}

}  // namespace mq
