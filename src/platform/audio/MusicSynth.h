#pragma once
// Background music composed and rendered by code. Each piece follows a seed: a key, a tempo, a
// style (house, synthwave, lo-fi, ambient drive), chord progressions with smooth voice leading,
// a bass line, pads, keys or arpeggios, drums and a lead melody built from a repeated motif, laid
// out as intro, verse, chorus, verse, outro with a reverb tail.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace mq {

enum class MusicStyle { House, Synthwave, LoFi, AmbientDrive };

struct MusicPieceSpec {
  std::string name;
  std::uint32_t seed = 1;
  float bpm = 100.0f;
  int rootNote = 57;  // MIDI note of the key's tonic (57 = A3)
  bool minor = false;
  MusicStyle style = MusicStyle::House;
  int bars = 32;
};

class MusicSynth {
 public:
  // The game's set: the first is the piece played at start-up, the rest are for random play.
  static std::vector<MusicPieceSpec> DefaultPieces();
  // Length in seconds (music plus reverb tail).
  static float Length(const MusicPieceSpec& spec);
  // Renders the whole piece: interleaved stereo at sampleRate.
  static std::vector<float> Render(const MusicPieceSpec& spec, int sampleRate = 48000);
  // The same, giving up (and returning nothing) soon after `cancel` is set.
  static std::vector<float> Render(const MusicPieceSpec& spec, int sampleRate,
                                   const std::atomic<bool>& cancel);
  // A deferred stereo clip of the piece (rendered on first use or on Prepare(); a background
  // rendering cut short by the program's end stops between bars).
  static AudioClipPtr MakeClip(const MusicPieceSpec& spec, int sampleRate = 48000);
};

}  // namespace mq
