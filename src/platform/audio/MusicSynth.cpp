/*
 * Composes and renders whole pieces of music from a small specification. A Composer picks chord
 * progressions and a motif from a seeded random stream, then writes pads, keys, bass, drums and
 * lead bar by bar into stereo buses. Mix follows once all bars are written: it ducks, echoes, adds
 * reverb, fades and normalises, and the result is interleaved. MusicSynth is the entry point; it
 * sanitises the specification and rate before a Composer sees them. Rendering polls a cancel flag
 * and returns an empty vector when it is set.
 */
#include "platform/audio/MusicSynth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <span>

#include "platform/audio/Dsp.h"

namespace mq {
namespace {

// Seconds kept after the last bar so that releases, echo and reverb can ring out.
constexpr float kTail = 2.5f;
constexpr std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
// Chord progressions as scale degrees, four bars each. Plain constant tables with static
// storage (nothing to destroy): pieces may be rendered on a worker while the program ends.
constexpr std::array<std::array<int, 4>, 6> kMajorProgressions{
    {{0, 4, 5, 3}, {5, 3, 0, 4}, {0, 5, 3, 4}, {3, 4, 2, 5}, {0, 3, 5, 4}, {0, 2, 3, 4}}};
constexpr std::array<std::array<int, 4>, 5> kMinorProgressions{
    {{0, 5, 2, 6}, {0, 3, 6, 2}, {5, 6, 0, 0}, {0, 6, 5, 6}, {0, 5, 3, 4}}};
constexpr std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};

// A stereo mixing buffer that voices add into. Notes may run past either end, since Add drops
// samples outside the buffer.
struct Bus {
  std::vector<float> l, r;
  explicit Bus(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
  void Add(long i, float v, float pan) {  // pan -1..1, equal power
    if (i < 0 || i >= static_cast<long>(l.size())) return;
    // Voices usually keep one pan for a whole note, so the sine and cosine are worked out again
    // only when it changes.
    if (pan != lastPan) {
      lastPan = pan;
      // Maps pan to an angle from 0 to a quarter turn: -1 gives left 1 and right 0, and 0 gives
      // about 0.707 on both sides.
      float a = (pan + 1.0f) * 0.25f * dsp::kPi;
      gl = std::cos(a);
      gr = std::sin(a);
    }
    l[static_cast<size_t>(i)] += v * gl;
    r[static_cast<size_t>(i)] += v * gr;
  }
  // The starting gains must match a pan of 0, because a first Add at pan 0 skips the calculation.
  float lastPan = 0.0f, gl = 0.70710678f, gr = 0.70710678f;
};

// Holds the state of one rendering. The buses and the kick list accumulate, so an object is meant
// for a single Render call.
class Composer {
 public:
  // The piece description is a sanitised one. Without `allocate` the composer only knows the piece's size.
  Composer(const MusicPieceSpec& s, int rate, bool allocate = true)
      : spec(s), fs(rate), rng(s.seed * 747796405u + 2891336453u),
        beat(60.0f / s.bpm), bar(beat * 4.0f),
        frames(static_cast<long>((bar * s.bars + kTail) * rate)),
        main(allocate ? static_cast<size_t>(frames) : 0), pads(allocate ? static_cast<size_t>(frames) : 0),
        send(allocate ? static_cast<size_t>(frames) : 0), lead(allocate ? static_cast<size_t>(frames) : 0) {}
  long Frames() const { return frames; }

  // Empty when `cancel` is set on the way: it is looked at between bars and between the mixing
  // stages, so giving up takes a few tens of milliseconds at most.
  std::vector<float> Render(const std::atomic<bool>& cancel) {
    // Must come before the bars, which read the progressions, the motif and the choice of
    // sevenths.
    ChooseHarmony();
    int bars = spec.bars;
    for (int b = 0; b < bars; ++b) {
      if (cancel.load(std::memory_order_relaxed)) return {};
      RenderBar(b, bars);
    }
    if (cancel.load(std::memory_order_relaxed)) return {};
    // Needs all bars finished, because ducking works from the complete list of kicks. Mix can also
    // stop early, hence the check after it.
    Mix(bars, cancel);
    if (cancel.load(std::memory_order_relaxed)) return {};
    return Interleave();
  }

 private:
  // ---- harmony ----
  int Scale(int degree) const {
    const auto& sc = spec.minor ? kMinor : kMajor;
    // Rounds the octave down for negative degrees too, so d stays within 0 to 6. Degree -1 gives
    // octave -1 and d = 6, in major 11 - 12 = -1 semitone; degree 9 gives octave 1 and d = 2, or
    // 16.
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int d = degree - oct * 7;
    return sc[static_cast<size_t>(d)] + 12 * oct;
  }
  void ChooseHarmony() {
    std::span<const std::array<int, 4>> set(kMajorProgressions);
    if (spec.minor) set = kMinorProgressions;
    verse = set[rng.NextU32() % set.size()];
    chorus = set[rng.NextU32() % set.size()];
    // When both draws pick the same progression the chorus takes the next one in the table,
    // wrapping at the end, so the sections differ.
    if (chorus == verse) chorus = set[(std::find(set.begin(), set.end(), verse) - set.begin() + 1) % set.size()];
    sevenths = rng.Uniform() < 0.6f;
    // A step of -99 marks a grid position where no note starts; the lead loop skips it.
    for (auto& m : motif) m = {-99, 0};
    // A two-bar motif on an eighth-note grid: onsets and lengths, contour as scale steps.
    static constexpr std::array<std::array<int, 16>, 4> rhythms{{
        {2, 0, 1, 2, 0, 1, 1, 0, 3, 0, 0, 1, 1, 2, 0, 0},
        {1, 1, 2, 0, 1, 1, 2, 0, 2, 0, 1, 1, 4, 0, 0, 0},
        {3, 0, 0, 1, 2, 0, 2, 0, 1, 1, 1, 1, 4, 0, 0, 0},
        {0, 2, 0, 2, 0, 1, 3, 0, 0, 2, 0, 1, 1, 4, 0, 0},
    }};
    rhythm = rhythms[rng.NextU32() % rhythms.size()];
    int step = 0;
    for (int i = 0; i < 16; ++i) {
      if (!rhythm[static_cast<size_t>(i)]) continue;
      int move = rng.Range(-2, 2);
      if (rng.Uniform() < 0.2f) move = rng.Range(-4, 4);
      // The melody is a random walk, held between -3 and 7 scale steps so that it does not wander
      // out of range.
      step = std::clamp(step + move, -3, 7);
      // Stores the scale step and the length in eighth notes.
      motif[static_cast<size_t>(i)] = {step, rhythm[static_cast<size_t>(i)]};
    }
  }
  // Intro, verse and outro share the verse progression; it repeats every four bars.
  int ChordDegree(int barIndex) const {
    bool inChorus = Section(barIndex) == 2;
    const auto& prog = inChorus ? chorus : verse;
    return prog[static_cast<size_t>(barIndex % 4)];
  }
  // 0 intro, 1 verse, 2 chorus, 3 outro.
  int Section(int b) const {
    int bars = std::max(8, spec.bars);
    if (b < 4) return 0;
    if (b >= bars - 4) return 3;
    // Between the four-bar intro and outro, blocks of eight bars alternate. With 32 bars, 4 to 11
    // are verse, 12 to 19 chorus, 20 to 27 verse and 28 to 31 outro.
    int body = (b - 4) / 8;
    return body % 2 == 1 ? 2 : 1;
  }
  std::vector<int> Voicing(int degree) {
    // Chord tones near the previous voicing (smooth voice leading), around middle C.
    std::vector<int> pcs = {Scale(degree), Scale(degree + 2), Scale(degree + 4)};
    if (sevenths) pcs.push_back(Scale(degree + 6));
    std::vector<int> notes;
    for (int pc : pcs) {
      // The double modulo brings negative pitches into 0 to 11, so base is the chord tone at or
      // within an octave above the root note.
      int base = spec.rootNote + (pc % 12 + 12) % 12;
      int best = base;
      float bestDist = 1e9f;
      // Tries five octaves of the tone and keeps the one nearest the target within 52 to 76. That
      // window spans more than an octave, so some octave of the tone falls inside it.
      for (int o = -2; o <= 2; ++o) {
        int n = base + 12 * o;
        float target = lastVoicing.empty() ? 62.0f : lastCentre;
        float d = std::fabs(static_cast<float>(n) - target);
        if (n >= 52 && n <= 76 && d < bestDist) {
          bestDist = d;
          best = n;
        }
      }
      notes.push_back(best);
    }
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    float c = 0.0f;
    for (int n : notes) c += static_cast<float>(n);
    // The next target is halfway between this chord's average and 62. An average of 66 gives 64,
    // which follows the harmony without drifting away over many bars.
    lastCentre = c / static_cast<float>(notes.size()) * 0.5f + 62.0f * 0.5f;
    lastVoicing = notes;
    return notes;
  }

  // ---- instruments ----
  long At(float seconds) const { return static_cast<long>(seconds * static_cast<float>(fs)); }

  // Two sawtooths 0.4 percent sharp and flat beat slowly against each other over a sine an octave
  // below. The random start phases come from the shared generator.
  void Pad(float start, float dur, int note, float level, float pan, float cutoff) {
    float hz = dsp::MidiToHz(static_cast<float>(note));
    dsp::Oscillator a, b, c;
    a.SetFrequency(hz * 1.004f, fs);
    b.SetFrequency(hz * 0.996f, fs);
    c.SetFrequency(hz * 0.5f, fs);
    a.Reset(rng.Uniform());
    b.Reset(rng.Uniform());
    dsp::OnePole f1, f2;
    f1.SetCutoff(cutoff, fs);
    f2.SetCutoff(cutoff, fs);
    float release = 0.8f;
    // The release runs 0.8 s past the held time, so a chord fades under the next one.
    long n = At(dur + release), s0 = At(start);
    for (long i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / fs;
      float env = std::min(1.0f, t / 0.35f);
      if (t > dur) env *= std::max(0.0f, 1.0f - (t - dur) / release);
      float v = (a.Saw() + b.Saw()) * 0.5f + c.Sine() * 0.35f;
      v = f2.LowPass(f1.LowPass(v)) * env * level;
      pads.Add(s0 + i, v, pan);
      send.Add(s0 + i, v * 0.6f, pan);
    }
  }

  void ElectricPiano(float start, float dur, int note, float level, float pan) {
    float hz = dsp::MidiToHz(static_cast<float>(note));
    float phase = 0.0f, inc = hz / fs;
    // The modulation depth falls much faster than the level, so the note strikes bright and then
    // mellows.
    float idxEnv = 1.8f, idxDecay = std::exp(-6.0f / fs);
    float ampEnv = 1.0f, ampDecay = std::exp(-1.6f / fs);
    long n = At(dur + 0.5f), s0 = At(start), attack = At(0.003f);
    for (long i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / fs;
      float env = ampEnv * (i < attack ? static_cast<float>(i) / attack : 1.0f);
      if (t > dur) env *= std::max(0.0f, 1.0f - (t - dur) / 0.5f);
      float m = dsp::FastSin(phase);
      // The phase counts in cycles, and 0.159 is about 1 / (2 pi), which turns the modulation
      // index from radians into cycles.
      float v = dsp::FastSin(phase + (0.3f + idxEnv) * m * 0.159f) * env * level;
      phase += inc;
      if (phase > 1.0f) phase -= 1.0f;
      idxEnv *= idxDecay;
      ampEnv *= ampDecay;
      main.Add(s0 + i, v, pan);
      send.Add(s0 + i, v * 0.5f, pan);
    }
  }

  void Pluck(float start, int note, float level, float pan) {
    float hz = dsp::MidiToHz(static_cast<float>(note));
    dsp::Oscillator o;
    o.SetFrequency(hz, fs);
    dsp::OnePole f;
    // The cutoff factor is applied once per 32 samples, so its decay carries the same 32. Changing
    // the interval below means changing it here as well.
    float env = 1.0f, decay = std::exp(-7.0f / fs), cut = 1.0f, cutDecay = std::exp(-14.0f * 32.0f / fs);
    long n = At(0.45f), s0 = At(start), attack = At(0.002f);
    for (long i = 0; i < n; ++i) {
      if ((i & 31) == 0) {
        f.SetCutoff(400.0f + 3500.0f * cut, fs);
        cut *= cutDecay;
      }
      float a = i < attack ? static_cast<float>(i) / attack : 1.0f;
      float v = f.LowPass(o.Saw()) * env * a * level;
      env *= decay;
      main.Add(s0 + i, v, pan);
      send.Add(s0 + i, v * 0.7f, pan);
    }
  }

  // Writes to the pads bus so that kicks duck it, and skips the reverb send, which keeps the low
  // end dry.
  void Bass(float start, float dur, int note, float level) {
    float hz = dsp::MidiToHz(static_cast<float>(note));
    dsp::Oscillator s, w;
    s.SetFrequency(hz, fs);
    w.SetFrequency(hz, fs);
    dsp::OnePole f;
    f.SetCutoff(spec.style == MusicStyle::Synthwave ? 700.0f : 380.0f, fs);
    long n = At(dur + 0.04f), s0 = At(start);
    for (long i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / fs;
      float env = std::min(1.0f, t / 0.006f);
      if (t > dur) env *= std::max(0.0f, 1.0f - (t - dur) / 0.04f);
      float v = (s.Sine() + 0.45f * f.LowPass(w.Saw())) * env * level;
      pads.Add(s0 + i, v, 0.0f);  // ducked with the pads
    }
  }

  // Writes only to the lead bus; Mix adds the echo and feeds the reverb from there.
  void Lead(float start, float dur, int note, float level, float pan) {
    float hz = dsp::MidiToHz(static_cast<float>(note));
    float phase = 0.0f;
    dsp::OnePole f;
    f.SetCutoff(2600.0f, fs);
    float shine = 1.0f, shineDecay = std::exp(-4.0f / fs);
    long n = At(dur + 0.12f), s0 = At(start);
    for (long i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / fs;
      // Vibrato waits 0.18 s and then grows over a quarter of a second to 0.4 percent of the
      // pitch, so short notes stay straight.
      float vib = t > 0.18f ? 0.004f * dsp::FastSin(t * 5.2f) * std::min(1.0f, (t - 0.18f) * 4.0f) : 0.0f;
      phase += hz * (1.0f + vib) / fs;
      if (phase > 1.0f) phase -= 1.0f;
      // A triangle wave: phase 0 gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0 again.
      float tri = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
      float v = tri * 0.8f + dsp::FastSin(phase * 2.0f) * 0.2f;
      float env = std::min(1.0f, t / 0.02f) * (0.8f + 0.2f * shine);
      shine *= shineDecay;
      if (t > dur) env *= std::max(0.0f, 1.0f - (t - dur) / 0.12f);
      lead.Add(s0 + i, f.LowPass(v) * env * level, pan);
    }
  }

  void Kick(float start, float level) {
    // Mix reads these times to duck the pads and bass, so a kick drawn without this entry would
    // not pump them.
    kicks.push_back(start);
    float phase = 0.0f, sweep = 1.0f, sweepDecay = std::exp(-30.0f / fs);
    float env = 1.0f, decay = std::exp(-9.0f / fs);
    long n = At(0.35f), s0 = At(start), attack = At(0.001f);
    for (long i = 0; i < n; ++i) {
      // The pitch starts at 130 Hz and drops quickly towards 45 Hz, which makes the thump.
      phase += (45.0f + 85.0f * sweep) / fs;
      sweep *= sweepDecay;
      float a = i < attack ? static_cast<float>(i) / attack : 1.0f;
      main.Add(s0 + i, dsp::FastSin(phase) * env * a * level, 0.0f);
      env *= decay;
    }
  }

  void Snare(float start, float level, bool clap) {
    dsp::Biquad bp;
    bp.BandPass(clap ? 1400.0f : 2200.0f, 0.9f, fs);
    dsp::Oscillator body;
    body.SetFrequency(185.0f, fs);
    float env = 1.0f, decay = std::exp(-(clap ? 14.0f : 20.0f) / fs);
    float benv = 1.0f, bdecay = std::exp(-35.0f / fs);
    long n = At(0.25f), s0 = At(start);
    for (long i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / fs;
      float e = env;
      // During the first 30 ms a clap dips to 0.55 for the last 5 ms of each 11 ms, which sounds
      // like several hands landing just apart.
      if (clap) e *= (std::fmod(t, 0.011f) < 0.006f || t > 0.03f) ? 1.0f : 0.55f;
      float v = bp.Process(rng.Bipolar()) * e * 1.4f + body.Sine() * benv * 0.4f;
      env *= decay;
      benv *= bdecay;
      main.Add(s0 + i, v * level, 0.05f);
      send.Add(s0 + i, v * level * 0.5f, 0.05f);
    }
  }

  void Hat(float start, float level, float pan, bool open) {
    dsp::Biquad hp;
    hp.HighPass(7500.0f, 0.7f, fs);
    float env = 1.0f, decay = std::exp(-(open ? 18.0f : 70.0f) / fs);
    // An open hat both lasts longer and decays more slowly. Neither kind is sent to the reverb.
    long n = At(open ? 0.18f : 0.05f), s0 = At(start);
    for (long i = 0; i < n; ++i) {
      main.Add(s0 + i, hp.Process(rng.Bipolar()) * env * level, pan);
      env *= decay;
    }
  }

  // ---- arrangement ----
  void RenderBar(int b, int bars) {
    float t0 = static_cast<float>(b) * bar;
    int sec = Section(b);
    int degree = ChordDegree(b);
    std::vector<int> chord = Voicing(degree);
    int rootPc = Scale(degree);
    // Takes the chord root's pitch class two octaves below the key. In a major key with root 57,
    // degree 4 gives 57 - 24 + 7 = 40; results under 33 go up an octave so they do not get too
    // low.
    int bassNote = spec.rootNote - 24 + (rootPc % 12 + 12) % 12;
    if (bassNote < 33) bassNote += 12;
    bool drums = sec == 1 || sec == 2;
    bool lastBar = b == bars - 1;
    // Delays the off-beat eighths by 6 percent of a beat, about 43 ms at 84 bpm. Parts timed with
    // eighth() share the swing, while those placed from t0 stay straight.
    float swing = spec.style == MusicStyle::LoFi ? 0.06f * beat : 0.0f;
    auto eighth = [&](int k) { return t0 + k * beat * 0.5f + ((k & 1) ? swing : 0.0f); };

    // Pads everywhere (brighter in the chorus), held for the bar.
    float padCut = sec == 2 ? 1800.0f : 1100.0f;
    if (spec.style == MusicStyle::LoFi) padCut *= 0.7f;
    // Spreads the chord from left to right: four notes sit at -0.6, -0.2, 0.2 and 0.6. The max
    // avoids dividing by zero for a single note.
    for (size_t i = 0; i < chord.size(); ++i)
      Pad(t0, bar, chord[i], 0.05f, -0.6f + 1.2f * static_cast<float>(i) / std::max<size_t>(1, chord.size() - 1), padCut);
    // The last bar is a held pad alone, so the piece ends on a sustained chord.
    if (lastBar) return;

    // Keys: electric piano comping (lo-fi, house) or a plucked arpeggio (synthwave, ambient).
    if (sec != 3 || b < bars - 2) {
      if (spec.style == MusicStyle::LoFi || spec.style == MusicStyle::House) {
        static const int comp[2][4] = {{0, 3, 5, -1}, {0, 2, 5, 7}};
        // Two patterns alternate from bar to bar, and the seed decides which comes first. An entry
        // of -1 is a rest.
        const int* pattern = comp[(b + spec.seed) % 2];
        for (int k = 0; k < 4; ++k) {
          if (pattern[k] < 0) continue;
          for (int n : chord) ElectricPiano(eighth(pattern[k]), beat * 0.9f, n, 0.045f, 0.2f);
        }
      } else if (sec != 0 || b >= 2) {
        static const int arp[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int k = 0; k < 16; ++k) {
          // The modulo keeps the index valid if the voicing merged notes and has fewer than three.
          // The second half of the bar plays an octave higher.
          int idx = arp[k % 8] % static_cast<int>(chord.size());
          int note = chord[static_cast<size_t>(idx)] + (k % 16 >= 8 ? 12 : 0);
          Pluck(t0 + k * beat * 0.25f, note, sec == 0 ? 0.05f : 0.07f, (k & 1) ? 0.5f : -0.5f);
        }
      }
    }

    // Bass.
    if (sec == 1 || sec == 2 || (sec == 3 && b < bars - 2)) {
      if (spec.style == MusicStyle::Synthwave) {
        for (int k = 0; k < 8; ++k) Bass(eighth(k), beat * 0.42f, bassNote + ((k & 1) ? 12 : 0), 0.2f);
      } else if (spec.style == MusicStyle::House) {
        // House bass falls between the kicks, half a beat after each.
        for (int k = 0; k < 4; ++k) Bass(t0 + k * beat + beat * 0.5f, beat * 0.4f, bassNote, 0.24f);
      } else {
        Bass(t0, beat * 1.4f, bassNote, 0.26f);
        Bass(eighth(3), beat * 0.4f, bassNote, 0.2f);
        // In about three bars out of ten this note moves up a fifth, 7 semitones.
        Bass(t0 + 2 * beat, beat * 1.5f, bassNote + (rng.Uniform() < 0.3f ? 7 : 0), 0.24f);
      }
    }

    // Drums.
    if (drums) {
      bool ambient = spec.style == MusicStyle::AmbientDrive;
      float kickLevel = ambient ? 0.45f : 0.7f;
      // These two styles kick on all four beats; the others kick on the first beat and on the
      // eighth after the third, with ambient adding the third beat itself.
      if (spec.style == MusicStyle::House || spec.style == MusicStyle::Synthwave) {
        for (int k = 0; k < 4; ++k) Kick(t0 + k * beat, kickLevel);
      } else {
        Kick(t0, kickLevel);
        Kick(eighth(5), kickLevel * 0.8f);
        if (ambient) Kick(t0 + 2 * beat, kickLevel * 0.9f);
      }
      // The ambient style gets its backbeat only in choruses, which leaves its verses lighter.
      if (!ambient || sec == 2) {
        Snare(t0 + beat, 0.22f, spec.style == MusicStyle::House);
        Snare(t0 + 3 * beat, 0.22f, spec.style == MusicStyle::House);
      }
      for (int k = 0; k < 8; ++k) {
        bool off = k & 1;
        if (spec.style == MusicStyle::House && off) Hat(eighth(k), 0.05f, 0.3f, true);
        else Hat(eighth(k), off ? 0.06f : 0.035f, 0.3f, false);
      }
    } else if (sec == 0 && b == 3) {
      // A single soft snare on the last eighth of the intro leads into the first verse.
      Snare(t0 + 3.5f * beat, 0.12f, false);
    }

    // Lead melody in the chorus and the second verse.
    bool leadOn = sec == 2 || (sec == 1 && b >= 12 + 8);
    if (leadOn) {
      // The motif spans two bars, so even bars play its first eight positions and odd bars the
      // last eight.
      int half = b % 2;
      int tonicOffset = Scale(degree);
      for (int i = 0; i < 8; ++i) {
        const auto& m = motif[static_cast<size_t>(half * 8 + i)];
        if (m[0] == -99) continue;
        int step = m[0];
        // The motif rides on the chord: follow the chord's root, a scale step away.
        int note = spec.rootNote + 12 + Scale(step + degree) - (tonicOffset >= 7 ? 12 : 0);
        // Strong beats land on a chord tone.
        if (i % 4 == 0) {
          // Searches the chord's notes in three octaves for the one nearest the motif's pitch, so
          // the contour changes as little as possible.
          int bestNote = note;
          int bestDist = 99;
          for (int c : chord)
            for (int o = 0; o <= 2; ++o) {
              int cand = c + 12 * o;
              if (std::abs(cand - note) < bestDist) {
                bestDist = std::abs(cand - note);
                bestNote = cand;
              }
            }
          note = bestNote;
        }
        while (note > 84) note -= 12;
        while (note < 62) note += 12;
        // The last bar of each four-bar phrase resolves to the chord root.
        if (b % 4 == 3 && i == 4) note = chord[0] + 12;
        // Notes last 92 percent of their written length, leaving a small gap: three eighths at 120
        // bpm sound for 0.69 s instead of 0.75 s.
        float len = beat * 0.5f * static_cast<float>(m[1]) * 0.92f;
        Lead(eighth(i), len, note, 0.085f, 0.1f);
      }
    }
  }

  void Mix(int bars, const std::atomic<bool>& cancel) {
    // Side-chain: pads and bass dip under each kick.
    std::vector<float> duck(static_cast<size_t>(frames), 1.0f);
    for (float k : kicks) {
      long s0 = At(k);
      for (long i = 0; i < At(0.25f) && s0 + i < frames; ++i) {
        float t = static_cast<float>(i) / fs;
        // The gain drops to 0.55 at the kick and is back to about 0.97 after 0.25 s. Where dips
        // overlap, the lower gain wins.
        float g = 1.0f - 0.45f * std::exp(-t / 0.09f);
        duck[static_cast<size_t>(s0 + i)] = std::min(duck[static_cast<size_t>(s0 + i)], g);
      }
    }
    // Echo on the lead: dotted eighth, into the reverb as well.
    long echo = At(beat * 0.75f);
    // Works forwards in place, so it reads samples that already hold echoes. Repeats therefore go
    // on, swapping sides and falling to 0.35, then about 0.12 of the note.
    for (long i = 0; i < frames; ++i) {
      size_t u = static_cast<size_t>(i);
      if (i >= echo) {
        size_t e = static_cast<size_t>(i - echo);
        lead.l[u] += lead.r[e] * 0.35f;
        lead.r[u] += lead.l[e] * 0.35f;
      }
    }
    // Must follow the echo and precede Reverb, so that the echoed lead reaches both the dry mix
    // and the send.
    for (long i = 0; i < frames; ++i) {
      size_t u = static_cast<size_t>(i);
      main.l[u] += pads.l[u] * duck[u] + lead.l[u];
      main.r[u] += pads.r[u] * duck[u] + lead.r[u];
      send.l[u] += lead.l[u] * 0.5f;
      send.r[u] += lead.r[u] * 0.5f;
    }
    if (cancel.load(std::memory_order_relaxed)) return;
    Reverb(cancel);
    if (cancel.load(std::memory_order_relaxed)) return;
    // Fades and gentle level control.
    float fadeIn = bar * 1.0f, end = bar * static_cast<float>(bars);
    // The small starting value keeps the division below finite for a silent piece.
    float peak = 1e-6f;
    for (long i = 0; i < frames; ++i) {
      float t = static_cast<float>(i) / fs;
      float g = std::min(1.0f, t / fadeIn);
      // The fade-out starts at gain 1 two bars before the end and reaches 0 two seconds after the
      // last bar, so there is no step where it begins.
      if (t > end - bar * 2.0f) g *= std::max(0.0f, (end + kTail * 0.8f - t) / (bar * 2.0f + kTail * 0.8f));
      size_t u = static_cast<size_t>(i);
      main.l[u] = dsp::SoftClip(main.l[u] * g * 1.1f);
      main.r[u] = dsp::SoftClip(main.r[u] * g * 1.1f);
      peak = std::max(peak, std::max(std::fabs(main.l[u]), std::fabs(main.r[u])));
    }
    // Scales the piece so its loudest sample is 0.8. This has to come after clipping and fading,
    // which change the peak.
    float norm = 0.8f / peak;
    for (long i = 0; i < frames; ++i) {
      main.l[static_cast<size_t>(i)] *= norm;
      main.r[static_cast<size_t>(i)] *= norm;
    }
  }

  void Reverb(const std::atomic<bool>& cancel) {
    // A small Schroeder hall: four damped combs in parallel, two all-passes in series.
    static const int combLen[4] = {1557, 1617, 1491, 1422};
    static const int apLen[2] = {225, 556};
    // The delay lengths are in samples at 44.1 kHz. Scaling keeps their duration: 1557 becomes
    // 1694 at 48 kHz.
    float scale = static_cast<float>(fs) / 44100.0f;
    for (int ch = 0; ch < 2 && !cancel.load(std::memory_order_relaxed); ++ch) {
      std::vector<float>& in = ch ? send.r : send.l;
      std::vector<float>& out = ch ? main.r : main.l;
      std::vector<std::vector<float>> combs(4);
      std::vector<size_t> cp(4, 0);
      std::vector<float> damp(4, 0.0f);
      // The right channel's delays are slightly longer than the left's, so the two tails differ
      // and the hall sounds wide.
      for (int k = 0; k < 4; ++k) combs[static_cast<size_t>(k)].assign(static_cast<size_t>((combLen[k] + ch * 23) * scale), 0.0f);
      std::vector<std::vector<float>> aps(2);
      std::vector<size_t> ap(2, 0);
      for (int k = 0; k < 2; ++k) aps[static_cast<size_t>(k)].assign(static_cast<size_t>((apLen[k] + ch * 11) * scale), 0.0f);
      for (long i = 0; i < frames; ++i) {
        // Looks at the flag once per 65536 samples, which keeps the atomic read out of the inner
        // work.
        if ((i & 0xFFFF) == 0 && cancel.load(std::memory_order_relaxed)) return;
        float x = in[static_cast<size_t>(i)] * 0.3f;
        float y = 0.0f;
        for (size_t k = 0; k < 4; ++k) {
          float& cell = combs[k][cp[k]];
          float o = cell;
          // A low-pass inside the feedback path makes high notes die sooner than low ones. The
          // feedback of 0.8 is below 1, so the tail decays.
          damp[k] = o * 0.6f + damp[k] * 0.4f;
          cell = x + damp[k] * 0.8f;
          if (++cp[k] == combs[k].size()) cp[k] = 0;
          y += o;
        }
        for (size_t k = 0; k < 2; ++k) {
          float& cell = aps[k][ap[k]];
          float o = cell;
          // The all-pass smears the echoes in time while leaving the balance of frequencies alone.
          cell = y + o * 0.5f;
          y = o - y * 0.5f;
          if (++ap[k] == aps[k].size()) ap[k] = 0;
        }
        // Adds to what the main bus already holds, so the dry signal stays in place.
        out[static_cast<size_t>(i)] += y * 0.35f;
      }
    }
  }

  // Returns two floats per frame, left then right.
  std::vector<float> Interleave() const {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (long i = 0; i < frames; ++i) {
      out[static_cast<size_t>(2 * i)] = main.l[static_cast<size_t>(i)];
      out[static_cast<size_t>(2 * i + 1)] = main.r[static_cast<size_t>(i)];
    }
    return out;
  }

  const MusicPieceSpec spec;  // a copy: callers pass sanitised temporaries
  int fs;
  // One generator serves the harmony, the arrangement and the noise samples, so the order and
  // number of draws matter. An extra draw anywhere changes the random choices that follow it.
  dsp::Random rng;
  // These fields are initialised in declaration order: beat, then bar, then frames, then the buses
  // sized from it. Reordering them would read values not yet set.
  float beat, bar;
  long frames;
  Bus main, pads, send, lead;
  std::array<int, 4> verse{}, chorus{};
  bool sevenths = false;
  std::array<int, 16> rhythm{};
  std::array<std::array<int, 2>, 16> motif{};
  std::vector<int> lastVoicing;
  float lastCentre = 62.0f;
  std::vector<float> kicks;
};

// A spec the composer can work with: tempo, length, key and rate within reason, whatever it was
// given (NaN tempo counts as 100 bpm).
MusicPieceSpec Sanitized(MusicPieceSpec spec) {
  spec.bpm = std::isfinite(spec.bpm) ? std::clamp(spec.bpm, 50.0f, 180.0f) : 100.0f;
  // Eight bars is the shortest piece that holds the four-bar intro and the four-bar outro.
  spec.bars = std::clamp(spec.bars, 8, 128);
  spec.rootNote = std::clamp(spec.rootNote, 36, 72);
  return spec;
}
// Zero or a negative rate means the default of 48000; positive rates are limited to a workable
// range.
int SanitizedRate(int rate) { return rate > 0 ? std::clamp(rate, 8000, 192000) : 48000; }

}  // namespace

std::vector<MusicPieceSpec> MusicSynth::DefaultPieces() {
  // Fields run in the order name, seed, tempo, root note, minor, style and number of bars.
  return {
      {"Harbour Lights", 11, 108.0f, 57, false, MusicStyle::House, 32},      // A major
      {"Night Run", 23, 96.0f, 52, true, MusicStyle::Synthwave, 32},         // E minor
      {"Warm Tarmac", 37, 84.0f, 60, false, MusicStyle::LoFi, 28},           // C major
      {"Coastline", 41, 100.0f, 55, false, MusicStyle::AmbientDrive, 32},    // G major
      {"Late Apex", 53, 112.0f, 50, true, MusicStyle::House, 32},            // D minor
      {"Chrome Dawn", 67, 92.0f, 58, false, MusicStyle::Synthwave, 32},      // A# major
  };
}

float MusicSynth::Length(const MusicPieceSpec& given) {
  const MusicPieceSpec spec = Sanitized(given);
  float bar = 4.0f * 60.0f / spec.bpm;
  // Must agree with the Composer's own frame count: 8 bars at 120 bpm are 16 s, plus the tail 18.5
  // s.
  return bar * static_cast<float>(spec.bars) + kTail;
}

std::vector<float> MusicSynth::Render(const MusicPieceSpec& given, int sampleRate) {
  // A flag that stays false lets the plain call share the cancellable path.
  static const std::atomic<bool> never{false};
  return Render(given, sampleRate, never);
}

std::vector<float> MusicSynth::Render(const MusicPieceSpec& given, int sampleRate,
                                      const std::atomic<bool>& cancel) {
  Composer composer(Sanitized(given), SanitizedRate(sampleRate));
  return composer.Render(cancel);
}

AudioClipPtr MusicSynth::MakeClip(const MusicPieceSpec& given, int sampleRate) {
  const MusicPieceSpec spec = Sanitized(given);
  const int rate = SanitizedRate(sampleRate);
  // Learns the frame count without allocating the buses, so the clip's length is known long before
  // the music is rendered.
  Composer sizing(spec, rate, /*allocate=*/false);
  return AudioClip::CreateDeferred(spec.name, 2, rate, sizing.Frames(),
                                   [spec, rate](const std::atomic<bool>& cancel) {
                                     return Render(spec, rate, cancel);
                                   });
}

}  // namespace mq
