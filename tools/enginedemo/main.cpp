// Engine-sound and music workbench.
//   enginedemo                 a window: the music plays and any engine template can be revved
//   enginedemo --render DIR    writes WAV files of every engine, turbo, music piece and UI sound
//                              and prints a spectral summary of each engine
//   enginedemo --analyze       the summary alone
//
// In the window: Up/Down (or a click in the list) chooses the engine; hold W, Space, the mouse
// on the gauge or the right trigger for gas; G drives through the gears; T cycles the turbo
// sounds; B makes the car pass by (3D, with Doppler); P plays the garage's start-up and idle
// preview; V swaps in the vehicle's sampled engine sound; M switches the music; +/- master
// volume; Esc quits.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "audio/BGMController.h"
#include "audio/GEngineSoundTemplates.h"
#include "audio/GTurboSoundTemplates.h"
#include "audio/GarageUIEngineSoundButton.h"
#include "audio/TovikAudioMixer.h"
#include "audio/VehicleAudioPlayer.h"
#include "common/Const.h"
#include "platform/audio/Analysis.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/EngineSoundComponents.h"
#include "platform/audio/EngineSynth.h"
#include "platform/audio/MusicSynth.h"
#include "platform/audio/TurboSynth.h"
#include "platform/audio/UiSoundSynth.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "vehicle/GVehicleEngineData.h"

using namespace mq;
namespace an = mq::audio_analysis;

namespace {

// Plays, renders and measures the synthesised sounds, all at this one sample rate. Offline, each
// engine template is run at fixed and swept revs, and the result is printed, saved as WAV or drawn
// as a spectrogram. In the window, Bench holds the shared state: Update() turns input into gas,
// Rev() moves the revs, and the result is handed to the engine and turbo sounds. Draw() shows that
// state and records the mouse position that Update() uses next. Window() must fill in the bench's
// pointers and templates before choosing an engine or listening to its output.
constexpr int kRate = 48000;

// A spectrogram (0..maxHz upwards, time to the right, dB shading) as a PNG.
void WriteSpectrogram(const std::string& path, const std::vector<float>& mono, float maxHz) {
  // Windows overlap by three quarters, so a column stands for 512 / 48000 s, about 10.7 ms. A 6 s
  // sweep of 288000 samples gives (288000 - 2048) / 512 = 558 columns.
  const int n = 2048, hop = 512;
  int cols = static_cast<int>((mono.size() - n) / hop);
  if (cols <= 0) return;
  // A bin is 48000 / 2048 = 23.4 Hz wide, so 4000 Hz needs 170 rows.
  int rows = static_cast<int>(maxHz / (static_cast<float>(kRate) / n));
  std::vector<unsigned char> img(static_cast<size_t>(cols * rows * 3));
  std::vector<float> buf(2 * n);
  for (int c = 0; c < cols; ++c) {
    for (int i = 0; i < n; ++i) {
      // A Hann window fades both ends of the block to zero. Cut off hard, each tone would smear
      // across neighbouring rows.
      float w = 0.5f - 0.5f * std::cos(6.2831853f * i / n);
      // The buffer holds interleaved real and imaginary parts; the signal is real, so every second
      // value is zero.
      buf[2 * i] = mono[static_cast<size_t>(c * hop + i)] * w;
      buf[2 * i + 1] = 0;
    }
    an::Fft(buf, n);
    for (int r = 0; r < rows; ++r) {
      // The Hann window halves a tone's peak, so with an unscaled transform a full-scale sine
      // reaches n / 4. Dividing by that puts it at 0 dB.
      float mag = std::hypot(buf[2 * r], buf[2 * r + 1]) / (n / 4);
      float db = an::ToDecibels(mag);
      // Maps -90 dB to 0 and -10 dB to 1; -50 dB lands at 0.5.
      float v = std::clamp((db + 90.0f) / 80.0f, 0.0f, 1.0f);
      // Image rows run downwards, so the lowest frequency goes into the last row.
      size_t px = static_cast<size_t>(((rows - 1 - r) * cols + c) * 3);
      // The colours run from dark blue through orange to yellow. At v = 0.5 the pixel is red 204,
      // green 102, blue 20.
      img[px] = static_cast<unsigned char>(255 * std::min(1.0f, v * 1.6f));
      img[px + 1] = static_cast<unsigned char>(255 * std::clamp(v * 2.0f - 0.6f, 0.0f, 1.0f));
      img[px + 2] = static_cast<unsigned char>(255 * std::clamp(0.4f - v, 0.0f, 1.0f) + 40 * v);
    }
  }
  stbi_write_png(path.c_str(), cols, rows, 3, img.data(), cols * 3);
}

// Idle, a full-throttle pull to near the limit, lift off, back to idle.
std::vector<float> RevSweep(const EngineSoundTemplate& t, float limit) {
  EngineSynth s(t, kRate, 3);
  s.SetRpmLimit(limit);
  const float seconds = 6.0f;
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  // Revs and gas are updated every 64 samples, about 1.3 ms, which keeps the sweep smooth. The
  // last block is cut to whatever space is left in the buffer.
  for (size_t i = 0; i < out.size(); i += 64) {
    float time = static_cast<float>(i) / kRate;
    float idle = t.Params().idleRpm;
    float rpm = idle;
    bool gas = false;
    if (time > 1.0f && time < 3.6f) {
      gas = true;
      rpm = idle + (limit + 200.0f - idle) * std::min(1.0f, (time - 1.0f) / 2.3f);
    } else if (time >= 3.6f) {
      rpm = idle + (limit - idle) * std::exp(-(time - 3.6f) * 1.6f);
    }
    s.SetRpm(rpm);
    s.SetGasPedal(gas);
    s.Generate(out.data() + i, static_cast<int>(std::min<size_t>(64, out.size() - i)));
  }
  return out;
}

// Renders at constant revs and throttle. The first 0.3 s go into a buffer that is thrown away, so
// the synthesiser's start doesn't colour the measurement.
std::vector<float> Steady(const EngineSoundTemplate& t, float rpm, float throttle, float seconds) {
  EngineSynth s(t, kRate, 5);
  s.SetRpm(rpm);
  s.SetThrottle(throttle);
  std::vector<float> warm(static_cast<size_t>(0.3f * kRate));
  s.Generate(warm.data(), static_cast<int>(warm.size()));
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  s.Generate(out.data(), static_cast<int>(out.size()));
  return out;
}

// Prints one row per template, setting the measured firing peak beside the expected one: closed
// throttle at 2000 rpm, full throttle at 5000. With a folder it also writes the sweep, its picture
// and the start-up and idle clips.
void Analyze(const std::string& dir) {
  std::printf("%-22s %4s %8s %8s %8s %8s %8s %8s %7s\n", "template", "cyl", "f@2k", "exp", "f@5k",
              "exp", "centroid", "c@5kWOT", "rmsdB");
  for (const std::string& name : EngineSoundLibrary::Names()) {
    const EngineSoundTemplate* t = EngineSoundLibrary::Find(name);
    auto a = Steady(*t, 2000, 0.0f, 1.0f);
    auto b = Steady(*t, 5000, 1.0f, 1.0f);
    auto sa = an::MagnitudeSpectrum(a, 8192);
    auto sb = an::MagnitudeSpectrum(b, 8192);
    float ea = t->FiringFrequency(2000), eb = t->FiringFrequency(5000);
    // The search stays within 40 % of the expected frequency, which leaves out half and double
    // that pitch even when they are louder. For an expected 100 Hz it looks from 60 to 140 Hz.
    // Bins are 48000 / 8192 = 5.9 Hz apart, so small differences between the two columns are
    // normal.
    float fa = an::PeakFrequency(sa, kRate, 8192, ea * 0.6f, ea * 1.4f);
    float fb = an::PeakFrequency(sb, kRate, 8192, eb * 0.6f, eb * 1.4f);
    std::printf("%-22s %4d %8.1f %8.1f %8.1f %8.1f %8.0f %8.0f %7.1f\n", name.c_str(),
                t->Params().cylinders, fa, ea, fb, eb, an::Centroid(sa, kRate, 8192),
                an::Centroid(sb, kRate, 8192), an::ToDecibels(an::Rms(b)));
    if (!dir.empty()) {
      // Each template is swept to the same 7500 rpm, whatever the limit of the cars that use it,
      // so the files can be compared.
      auto sweep = RevSweep(*t, 7500.0f);
      WriteWav(dir + "/engine_" + name + "_rev.wav", sweep.data(), static_cast<long>(sweep.size()), 1, kRate);
      WriteSpectrogram(dir + "/engine_" + name + "_rev.png", sweep, 4000.0f);
      t->StartUpClip()->SaveWav(dir + "/engine_" + name + "_startup.wav");
      t->IdleClip()->SaveWav(dir + "/engine_" + name + "_idle.wav");
    }
  }
}

// Writes the turbo, UI and music sounds into a folder that must already exist; main() creates it.
void RenderOthers(const std::string& dir) {
  for (int i = 0; i < kTurboSoundPresetCount; ++i) {
    const TurboSoundParams* p = TurboSoundPreset(i);
    TurboSynth s(*p, kRate);
    std::vector<float> out(static_cast<size_t>(5 * kRate));
    // 5 s are 240000 samples, exactly 3750 blocks of 64, so the fixed block size below stays
    // inside the buffer. A length that isn't a multiple of 64 would need the last block shortened,
    // as in RevSweep().
    for (size_t k = 0; k < out.size(); k += 64) {
      float t = static_cast<float>(k) / kRate;
      s.SetRpm(2000 + 4500 * std::min(1.0f, t / 2.5f));
      // Gas comes off at 3 s, half a second after the revs peak at 6500, which leaves 2 s to hear
      // the lift-off.
      s.SetGasPedal(t > 0.3f && t < 3.0f);
      s.Generate(out.data() + k, 64);
    }
    WriteWav(dir + "/turbo_" + p->name + ".wav", out.data(), static_cast<long>(out.size()), 1, kRate);
  }
  MakeUiSound(UiSoundKind::Select)->SaveWav(dir + "/ui_select.wav");
  MakeUiSound(UiSoundKind::Change)->SaveWav(dir + "/ui_change.wav");
  MakeUiSound(UiSoundKind::Cancel)->SaveWav(dir + "/ui_cancel.wav");
  for (const auto& spec : MusicSynth::DefaultPieces()) {
    auto t0 = std::chrono::steady_clock::now();
    auto clip = MusicSynth::MakeClip(spec);
    clip->SaveWav(dir + "/music_" + std::to_string(spec.seed) + ".wav");
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    auto mono = an::ToMono(clip->Samples());
    // Only the first 40 s are drawn, as one column per 512 samples already makes that 3746 pixels
    // wide.
    WriteSpectrogram(dir + "/music_" + std::to_string(spec.seed) + ".png",
                     an::Slice(mono, 0, 40 * kRate), 5000.0f);
    auto sp = an::MagnitudeSpectrum(mono, 4096);
    std::printf("music %-16s %5.1f s  rendered in %6.0f ms  rms %5.1f dB  centroid %5.0f Hz\n",
                spec.name.c_str(), clip->Length(), ms, an::ToDecibels(an::Rms(clip->Samples())),
                an::Centroid(sp, kRate, 4096));
  }
}


// ---- the window ----

struct TemplateInfo {
  // Borrowed from the registry; Templates() leaves out entries where this would be null.
  const EngineSoundTemplate* sound = nullptr;
  float limit = 7500.0f;             // rev limit of the cars that use it (7500 when none does)
  std::vector<std::string> cars;     // engine rows that use it
};

// Pairs each engine sound with the catalogue engines that use it and takes the highest of their
// rev limits: cars at 7000 and 8200 give 8200. Sounds the registry doesn't have are dropped, so
// the bench can dereference each entry.
std::vector<TemplateInfo> Templates(mirquenta::GEngineSoundTemplates& registry) {
  std::vector<TemplateInfo> out;
  for (mirquenta::GEngineSound member : mirquenta::kAll<mirquenta::GEngineSound>) {
    TemplateInfo info;
    info.sound = registry.GetEngineSound(member);
    // Kept apart from info.limit so that its 7500 default doesn't take part in the maximum. A
    // sound used only by a 6500 rpm car gets 6500.
    float limit = 0.0f;
    for (mirquenta::GVehicleEngine e : mirquenta::kAll<mirquenta::GVehicleEngine>) {
      auto data = mirquenta::BuildEngineData(e);
      if (!data || data->GEngineSound != member) continue;
      info.cars.push_back(data->ShowName);
      limit = std::max(limit, static_cast<float>(data->MaxRpm));
    }
    if (limit > 0.0f) info.limit = limit;
    if (info.sound) out.push_back(info);
  }
  return out;
}

// The bench: one car's sounds, a free-revving or geared engine model, and the controls.
class Bench : public Component {
 public:
  std::vector<TemplateInfo> templates;
  size_t current = 0;
  bool autoRev = false;  // revs by itself (unattended runs, screenshots)

  float rpm = 850.0f;
  bool gas = false;
  bool driving = false;
  int gear = 1;
  int turbo = -1;  // -1: none, else Sound_(turbo + 1)
  bool driveBy = false;
  float driveByX = 0.0f;
  bool sampled = false;
  bool musicOn = true;
  float masterDb = 0.0f;
  // Seconds of gas cut left, counted down in Rev() and free to go below zero. The rev limiter and
  // the gear shift both set it.
  float limiterCut = 0.0f;

  EngineSound* engine = nullptr;
  TurboSound* turboSound = nullptr;
  mq::Ref<mirquenta::GarageUIEngineSoundButton> preview;
  mq::Ref<mirquenta::TovikAudioMixer> mixer;
  mirquenta::GTurboSoundTemplates* turbos = nullptr;
  mq::Ref<mq::VehicleAudio> sample;
  // Fixed rectangles in canvas units, used both for drawing and for mouse hits. The list box has
  // room for 38 rows of RowHeight().
  UiRect listBox{40, 150, 520, 880};
  UiRect gaugeBox{640, 130, 700, 700};
  UiRect scopeBox{640, 850, 700, 180};
  // The synthesiser's latest output, for the spectrum.
  std::vector<float> scope = std::vector<float>(4096, 0.0f);
  // Next slot to write, and therefore also the oldest sample once the ring has filled. 4096
  // samples are about 85 ms.
  size_t scopeAt = 0;

  // Copies the first channel of each interleaved frame into the ring. The callback holds this
  // pointer, so the bench must outlive the monitor.
  void Listen() {
    engine->Source()->Voice().SetMonitor([this](const float* s, int frames, int channels) {
      for (int i = 0; i < frames; ++i) {
        scope[scopeAt] = s[i * channels];
        scopeAt = (scopeAt + 1) % scope.size();
      }
    });
  }

  const TemplateInfo& Info() const { return templates[current]; }

  // Accepts an index past the end and wraps it, which gives the keys their cycling. The index is
  // stored first because Info() reads it for everything after. Revs and gear start afresh, so the
  // old engine's speed doesn't carry over.
  void Choose(size_t index) {
    current = index % templates.size();
    engine->SetTemplate(Info().sound);
    engine->maxRpmLimit = Info().limit;
    rpm = Info().sound->Params().idleRpm;
    gear = 1;
    if (sample) sample->engineClip = mirquenta::EngineSampleClip(SampleFor(*Info().sound));
  }
  // Picks the nearest of three recordings. Rotaries are tested first because their cylinder count
  // means rotors; piston engines without exactly six cylinders get the V8.
  static std::string SampleFor(const EngineSoundTemplate& t) {
    if (t.Params().rotary) return "rotary_x7_idle";
    return t.Params().cylinders == 6 ? "v6_japanese_idle" : "v8_italian_idle";
  }
  void SetTurbo(int index) {
    turbo = index;
    if (turbo >= 0) {
      // Parameters go in before the object is switched on, so it doesn't start with the previous
      // turbo's sound.
      turboSound->SetParams(*turbos->Get(static_cast<mirquenta::GTurbo>(turbo)));
      turboSound->GetGameObject().SetActive(true);
    } else {
      turboSound->GetGameObject().SetActive(false);
    }
  }

  void Update() override {
    // Caps the step at 50 ms, so a stalled frame can't make the revs or the passing car jump far.
    const float dt = std::min(0.05f, Time::DeltaTime());
    if (Input::GetKeyDown(Key::Escape)) Engine::Current().RequestQuit();
    if (Input::GetKeyDown(Key::Down) || Input::GetKeyDown(Key::N)) Choose(current + 1);
    // Adding size - 1 steps back by one after the wrap and keeps the unsigned index from going
    // below zero: with 30 templates, 0 goes to 29.
    if (Input::GetKeyDown(Key::Up)) Choose(current + templates.size() - 1);
    if (Input::GetKeyDown(Key::G)) {
      driving = !driving;
      gear = 1;
    }
    // Cycles from none (-1) through 0 to SoundCount - 1, then back to none.
    if (Input::GetKeyDown(Key::T)) SetTurbo(turbo + 1 >= mirquenta::GTurboSoundTemplates::SoundCount ? -1 : turbo + 1);
    if (Input::GetKeyDown(Key::B)) {
      driveBy = !driveBy;
      driveByX = -160.0f;
    }
    if (Input::GetKeyDown(Key::V)) sampled = !sampled;
    if (Input::GetKeyDown(Key::P) && preview) {
      preview->startUpClip = Info().sound->StartUpClip();
      preview->idleClip = Info().sound->IdleClip();
      preview->Play();
    }
    if (Input::GetKeyDown(Key::M)) musicOn = !musicOn;
    if (Input::GetKeyDown(Key::Equals)) masterDb = std::min(0.0f, masterDb + 3.0f);
    if (Input::GetKeyDown(Key::Minus)) masterDb = std::max(-60.0f, masterDb - 3.0f);
    // The volumes are written again each frame except while the garage preview plays. Key presses
    // made meanwhile still change masterDb and musicOn, and take effect once it ends.
    if (mixer && !(preview && preview->IsPlaying())) {
      mixer->SetMasterVolume(masterDb);
      mixer->SetBGMVolume(musicOn ? -8.0f : mirquenta::Const::Audio::ExposedParams::MinDB);
    }
    // A click in the list picks an engine; holding the mouse on the gauge is gas.
    const Vec2 mouse = canvasMouse;
    if (Input::GetMouseButtonDown(MouseButton::Left) && listBox.Contains(mouse)) {
      // A click at y = 200 gives (200 - 150) / 23 = 2.17, so row 2. The check below ignores clicks
      // in the empty part under the last row.
      const int row = static_cast<int>((mouse.y - listBox.y) / RowHeight());
      if (row >= 0 && row < static_cast<int>(templates.size())) Choose(static_cast<size_t>(row));
    }
    const bool mouseGas = Input::GetMouseButton(MouseButton::Left) && gaugeBox.Contains(mouse);
    const bool padGas = Input::GamepadConnected() && Input::GetGamepadAxis(GamepadAxis::RightTrigger) > 0.3f;
    gas = Input::GetKey(Key::W) || Input::GetKey(Key::Space) || mouseGas || padGas || driveBy;
    // Replaces any gas from the controls: 1.6 s on, 2.4 s off.
    if (autoRev) gas = std::fmod(Time::Seconds(), 4.0) < 1.6;
    // Must run after gas is settled and before the values are handed on, since it changes both rpm
    // and limiterCut.
    Rev(dt);

    engine->engineCurrentRpm = rpm;
    // The sounds see the pedal lifted during a limiter or shift cut even though the driver still
    // holds it.
    engine->gasPedalPressing = gas && limiterCut <= 0.0f;
    // The synthesiser is muted, not stopped, and keeps following the revs while the sampled sound
    // plays.
    engine->masterVolume = sampled ? 0.0f : 0.7f;
    turboSound->engineCurrentRpm = rpm;
    turboSound->gasPedalPressing = engine->gasPedalPressing;
    if (sample) sample->SetEnabled(sampled);
    // Drive-by: the car passes 8 m in front of the listener at 30 m/s.
    const float blend = driveBy ? 1.0f : 0.0f;
    engine->spatialBlend = blend;
    turboSound->spatialBlend = blend;
    if (driveBy) {
      // One pass covers 320 m, about 10.7 s, and then starts over from the left.
      driveByX += 30.0f * dt;
      if (driveByX > 160.0f) driveByX = -160.0f;
    }
    GetTransform().SetPosition(driveBy ? Vec3(driveByX, 0.0f, 8.0f) : Vec3(0.0f, 0.0f, 2.0f));
  }

  // Advances the rev model by one step: limiter countdown, rise or fall, limiter, then gear
  // changes. The order matters, because a shift must be able to replace the shorter cut the
  // limiter has just set.
  void Rev(float dt) {
    const float idle = Info().sound->Params().idleRpm;
    const float limit = Info().limit;
    limiterCut -= dt;
    const bool pushing = gas && limiterCut <= 0.0f;
    if (driveBy) {
      // Eases towards a cruising speed of 70 % of the limit, at most 5200 rpm: a 7000 limit gives
      // 4900. Returning here skips limiter and gears, so the pass keeps a steady note in which the
      // Doppler shift is easy to hear.
      rpm += (std::min(limit * 0.7f, 5200.0f) - rpm) * std::min(1.0f, dt * 2.0f);
      return;
    }
    // Free revving: quick rise easing off near the top, a slower fall; in gear a lot slower.
    const float inertia = driving ? 1.0f + 0.9f * static_cast<float>(gear) : 1.0f;
    // With a 7500 limit, free revving gains 11000 x 0.805 = 8855 rpm per second at 3750 rpm, but
    // only 5830 at the limit. The fall is fastest at the top, 5200 per second, and slackens as the
    // revs drop.
    if (pushing)
      rpm += 11000.0f * dt * (1.08f - 0.55f * rpm / limit) / inertia;
    else
      rpm -= (driving ? 1800.0f : 5200.0f) * dt * (0.35f + 0.65f * rpm / limit);
    // Each touch cuts the gas for 60 ms; the revs drop a little and climb back, which gives the
    // stutter of a rev limiter.
    if (rpm >= limit) {
      rpm = limit;
      limiterCut = 0.06f;
    }
    // The ratio uses the gear being left: from gear 1 at 7300 rpm the revs drop to 7300 x 0.71 =
    // 5183. That is well below the threshold, so one pull can't skip through several gears at
    // once.
    if (driving && gas && rpm > limit - 250.0f && gear < 6) {
      rpm *= 0.68f + 0.03f * static_cast<float>(gear);
      ++gear;
      limiterCut = 0.12f;  // the shift
    }
    // The 1.3 factor lifts 2390 rpm to about 3107, back above the threshold, so the next downshift
    // waits until the revs have fallen again.
    if (driving && !gas && gear > 1 && rpm < 2400.0f) {
      --gear;
      rpm *= 1.3f;
    }
    // The fall doesn't stop at idle by itself; this clamp is what holds the engine there.
    rpm = std::clamp(rpm, idle, limit);
  }

  // Shared by the drawing and the click test; if they used different values, clicks would pick the
  // wrong row.
  static float RowHeight() { return 23.0f; }
  // Written by Draw() and read by Update(), because only drawing has the canvas that converts
  // screen positions. Clicks therefore use the position from the last drawn frame.
  Vec2 canvasMouse{0.0f};

  // Spectrum of the synthesiser up to 2 kHz, with the firing frequency and its harmonics marked.
  void DrawSpectrum(UiCanvas& ui, const TextStyle& label) {
    ui.FillRect(scopeBox, Color(1, 1, 1, 0.04f), 10);
    std::vector<float> ordered(scope.size());
    // Unrolls the ring so that the oldest sample comes first. Left as stored, the seam between new
    // and old samples would look like a click and spread over the whole spectrum.
    for (size_t i = 0; i < scope.size(); ++i) ordered[i] = scope[(scopeAt + i) % scope.size()];
    const int n = static_cast<int>(ordered.size());
    const std::vector<float> spectrum = audio_analysis::MagnitudeSpectrum(ordered, n);
    const float maxHz = 2000.0f;
    // Prefers the speed the synthesiser is really running at over the bench's own value, so the
    // markers line up with the sound drawn.
    const float firing = Info().sound->FiringFrequency(engine->Synth() ? engine->Synth()->EffectiveRpm() : rpm);
    // Marks up to twelve multiples below 2 kHz, the first one stronger. A firing frequency of 200
    // Hz gets nine lines, as the tenth would fall on the edge.
    for (int h = 1; firing * static_cast<float>(h) < maxHz && h <= 12; ++h) {
      const float x = scopeBox.x + scopeBox.w * firing * static_cast<float>(h) / maxHz;
      ui.Line({x, scopeBox.y + 6}, {x, scopeBox.Bottom() - 6},
              h == 1 ? Color(0.95f, 0.5f, 0.12f, 0.9f) : Color(0.95f, 0.5f, 0.12f, 0.25f), h == 1 ? 3 : 2);
    }
    std::vector<Vec2> points;
    const int bins = static_cast<int>(maxHz / (static_cast<float>(kRate) / static_cast<float>(n)));
    // Bin 0 is skipped because it holds only the constant offset. At 11.7 Hz per bin, 170 bins
    // reach 2 kHz.
    for (int k = 1; k < bins && k < static_cast<int>(spectrum.size()); ++k) {
      const float db = std::clamp(audio_analysis::ToDecibels(spectrum[static_cast<size_t>(k)]), -90.0f, -10.0f);
      points.push_back({scopeBox.x + scopeBox.w * static_cast<float>(k) / static_cast<float>(bins),
                        scopeBox.Bottom() - 8 - (scopeBox.h - 16) * (db + 90.0f) / 80.0f});
    }
    ui.Polyline(points, Color(0.55f, 0.85f, 1.0f), 2);
    TextStyle s = label;
    s.size = 18;
    s.color = Color(0.6f, 0.63f, 0.7f);
    ui.DrawText({scopeBox.x + 10, scopeBox.y + 6, 400, 24}, "spectrum 0 - 2 kHz, firing frequency marked", s);
  }

  // Paints the whole screen back to front, so later calls cover earlier ones. Apart from
  // canvasMouse it leaves the bench's state alone.
  void Draw(UiCanvas& ui) {
    canvasMouse = ui.FromScreen(Input::MousePosition());
    const Vec2 size = ui.Size();
    ui.FillRectGradient({0, 0, size.x, size.y}, Color(0.07f, 0.08f, 0.11f), Color(0.02f, 0.02f, 0.04f));
    TextStyle title;
    title.size = 54;
    title.bold = true;
    ui.DrawText({40, 40, 1200, 70}, "Engine sound bench", title);
    TextStyle small;
    small.size = 20;
    small.color = Color(0.8f, 0.82f, 0.9f);
    small.wrap = false;

    // The list.
    ui.FillRect(listBox, Color(1, 1, 1, 0.04f), 12);
    for (size_t i = 0; i < templates.size(); ++i) {
      const UiRect row{listBox.x + 8, listBox.y + RowHeight() * static_cast<float>(i), listBox.w - 16, RowHeight()};
      if (i == current) ui.FillRect(row, Color(0.95f, 0.45f, 0.1f, 0.8f), 6);
      TextStyle s = small;
      s.color = i == current ? Color(1, 1, 1) : Color(0.75f, 0.78f, 0.85f);
      const EngineSoundParams& p = templates[i].sound->Params();
      const std::string layout = p.rotary ? std::to_string(p.cylinders) + " rotor" : std::to_string(p.cylinders) + " cyl";
      ui.DrawText({row.x + 10, row.y + 1, 330, RowHeight()}, templates[i].sound->Name(), s);
      s.alignH = TextAlignH::Right;
      ui.DrawText({row.x + 300, row.y + 1, row.w - 310, RowHeight()}, layout + (p.turbo ? " turbo" : ""), s);
    }

    // The tachometer.
    const Vec2 c = gaugeBox.Center();
    const float radius = gaugeBox.w * 0.45f;
    const float limit = Info().limit;
    // Rounds up to full thousands with at least 500 rpm of red zone: a limit of 7500 gives a dial
    // to 8000, and 7600 gives 9000.
    const float scaleTop = std::ceil((limit + 500.0f) / 1000.0f) * 1000.0f;
    // The dial sweeps 270 degrees clockwise from the lower left, as y grows downwards. On an 8000
    // dial, 7500 rpm sits at 135 + 270 x 0.9375 = 388 degrees. The clamp keeps the needle on the
    // scale.
    auto angle = [&](float r) { return 135.0f + 270.0f * std::clamp(r / scaleTop, 0.0f, 1.0f); };
    ui.FillCircle(c, radius + 18, Color(0.1f, 0.11f, 0.14f));
    ui.StrokeArc(c, radius, 135.0f, angle(limit), Color(0.7f, 0.72f, 0.8f), 6);
    ui.StrokeArc(c, radius, angle(limit), 405.0f, Color(0.9f, 0.15f, 0.1f), 10);
    ui.StrokeArc(c, radius - 22, 135.0f, angle(rpm), Color(0.95f, 0.5f, 0.12f, 0.85f), 26);
    for (int k = 0; k <= static_cast<int>(scaleTop / 1000.0f); ++k) {
      const float a = glm::radians(angle(static_cast<float>(k) * 1000.0f));
      const Vec2 dir(std::cos(a), std::sin(a));
      ui.Line(c + dir * (radius - 50), c + dir * (radius + 4), Color(0.9f, 0.9f, 0.95f), 4);
      TextStyle n = small;
      n.size = 28;
      n.alignH = TextAlignH::Center;
      n.alignV = TextAlignV::Middle;
      ui.DrawText({c.x + dir.x * (radius - 85) - 40, c.y + dir.y * (radius - 85) - 20, 80, 40}, std::to_string(k), n);
    }
    const float a = glm::radians(angle(rpm));
    ui.Line(c, c + Vec2(std::cos(a), std::sin(a)) * (radius - 10), Color(1, 0.3f, 0.15f), 8);
    ui.FillCircle(c, 26, Color(0.2f, 0.2f, 0.24f));
    TextStyle big = title;
    big.size = 96;
    big.alignH = TextAlignH::Center;
    // Rounded to tens so the digits stay readable: 3456 shows as 3460.
    ui.DrawText({c.x - 250, c.y + 70, 500, 110}, std::to_string(static_cast<int>(std::lround(rpm / 10.0f) * 10)), big);
    TextStyle unit = small;
    unit.size = 26;
    unit.alignH = TextAlignH::Center;
    ui.DrawText({c.x - 250, c.y + 175, 500, 40}, "rpm  x1000 on the dial", unit);
    // The lamp shows the pedal itself, so it stays lit through limiter and shift cuts.
    ui.FillRect({c.x - 70, c.y + 230, 140, 50}, gas ? Color(0.2f, 0.85f, 0.3f) : Color(0.2f, 0.22f, 0.25f), 10);
    TextStyle lamp = unit;
    lamp.bold = true;
    lamp.color = Color(0, 0, 0);
    ui.DrawText({c.x - 70, c.y + 238, 140, 40}, "GAS", lamp);
    if (driving) {
      big.size = 48;
      ui.DrawText({c.x - 250, c.y - 150, 500, 60}, "gear " + std::to_string(gear), big);
    }

    // The facts.
    const EngineSoundTemplate& t = *Info().sound;
    const float x = 1400;
    float y = 150;
    TextStyle head = title;
    head.size = 40;
    ui.DrawText({x, y, 500, 50}, t.Name(), head);
    y += 56;
    TextStyle body = small;
    body.size = 24;
    body.wrap = true;
    ui.DrawText({x, y, 480, 80}, t.Params().description, body);
    y += 86;
    char line[160];
    std::snprintf(line, sizeof line, "firing %.0f Hz  (%s)", t.FiringFrequency(engine->Synth() ? engine->Synth()->EffectiveRpm() : rpm),
                  t.Params().rotary ? "rotors x rev/s" : "cylinders / 2 x rev/s");
    ui.DrawText({x, y, 480, 30}, line, body);
    y += 34;
    std::snprintf(line, sizeof line, "rev limit %.0f rpm", Info().limit);
    ui.DrawText({x, y, 480, 30}, line, body);
    y += 46;
    ui.DrawText({x, y, 480, 30}, Info().cars.empty() ? "no catalogue engine uses it" : "used by:", body);
    y += 32;
    for (const std::string& car : Info().cars) {
      ui.DrawText({x + 20, y, 460, 28}, car, small);
      y += 26;
      // Stops after 13 names, because the status lines below start at a fixed 780.
      if (y > 740) break;
    }
    y = 780;
    // The temporary string with the turbo's name lives until the whole call has ended, so passing
    // its c_str() is valid here.
    std::snprintf(line, sizeof line, "turbo: %s   drive: %s   drive-by: %s", turbo < 0 ? "none" : ("Sound_" + std::to_string(turbo + 1)).c_str(),
                  driving ? "gears" : "free rev", driveBy ? "on" : "off");
    ui.DrawText({x, y, 500, 30}, line, body);
    y += 34;
    std::snprintf(line, sizeof line, "sound: %s   music: %s   master %.0f dB", sampled ? "sampled" : "synthesised",
                  musicOn ? "on" : "off", masterDb);
    ui.DrawText({x, y, 500, 30}, line, body);
    if (preview && preview->IsPlaying()) ui.DrawText({x, y + 34, 500, 30}, "garage preview playing", body);

    DrawSpectrum(ui, small);

    TextStyle help = small;
    help.size = 22;
    help.color = Color(0.6f, 0.63f, 0.7f);
    ui.DrawText({40, size.y - 50, size.x - 80, 30},
                "Up/Down or click: engine    W / Space / mouse on dial / RT: gas    G gears    T turbo    B drive-by    "
                "P preview    V sampled    M music    +/- volume    Esc quit",
                help);
  }
};

// Builds the engine, window, audio and scene, then runs the main loop. Returns 1 if no window can
// be opened, otherwise 0. A positive seconds value takes precedence over frames.
int Window(int seconds, const std::string& screenshot, int frames, bool hidden) {
  // Declared first so that it is destroyed last, after the renderer and the audio system that were
  // built on it.
  Engine engine;
  engine.SetTargetFrameRate(60);
  RenderOptions options;
  options.title = "Mirquenta engine sound bench";
  options.hidden = hidden;
  options.screenshotPath = screenshot;
  options.screenshotFrame = frames;
  options.pauseOnFocusLoss = false;
  std::string error;
  std::unique_ptr<RenderSystem> render = RenderSystem::Create(engine, options, &error, /*requireWindow=*/true);
  if (!render) {
    std::fprintf(stderr, "enginedemo: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  AudioSystem audio(engine, {AudioDeviceKind::Default, kRate});
  std::printf("audio device: %s\n", AudioEngine::DeviceName().c_str());

  GameObject* services = GameObject::Create("Services");
  auto* mixer = services->AddComponent<mirquenta::TovikAudioMixer>();
  auto* registry = services->AddComponent<mirquenta::GEngineSoundTemplates>();
  auto* turbos = services->AddComponent<mirquenta::GTurboSoundTemplates>();
  GameObject* camera = GameObject::Create("Listener");
  camera->AddComponent<AudioListener>();
  auto* music = GameObject::Create("BGMController")->AddComponent<mirquenta::BGMController>();
  music->PlayInitialClip();

  GameObject* car = GameObject::Create("Car");
  auto* bench = car->AddComponent<Bench>();
  bench->templates = Templates(*registry);
  bench->turbos = turbos;
  bench->mixer = mixer;
  // A timed run or a screenshot has nobody at the keys, so the bench revs by itself.
  bench->autoRev = seconds > 0 || !screenshot.empty();
  AudioMixerGroup* inGame = mixer->Group(mirquenta::TovikAudioMixer::Groups::InGameSE);
  bench->engine = EngineSound::Create(*bench->templates[0].sound, &car->GetTransform(), inGame);
  bench->turboSound = TurboSound::Create(*turbos->Get(mirquenta::GTurbo::Sound_1), &car->GetTransform(), inGame);
  // Starts switched off to match turbo = -1; SetTurbo() activates it later.
  bench->turboSound->GetGameObject().SetActive(false);
  GameObject* sampleObject = GameObject::Create("SampledEngine", &car->GetTransform());
  bench->sample = sampleObject->AddComponent<VehicleAudio>();
  sampleObject->AddComponent<mirquenta::VehicleAudioPlayer>()->spatialBlend = 0.0f;
  GameObject* previewObject = GameObject::Create("Preview");
  bench->preview = previewObject->AddComponent<mirquenta::GarageUIEngineSoundButton>();
  // Needs the engine and sample set above. Create() was given only the sound; this adds the rev
  // limit, the idle speed and the matching recording.
  bench->Choose(0);
  bench->Listen();
  // The layer keeps a bare pointer to the bench, so the car object must exist as long as the layer
  // is drawn.
  render->AddUiLayer(10, [bench](UiCanvas& ui) { bench->Draw(ui); });

  // Seconds are turned into frames at the 60 per second target set above: 5 s run for 300 frames.
  RunMainLoop(engine, *render, seconds > 0 ? seconds * 60 : frames);
  return 0;
}

}  // namespace

// Rendering wins over --analyze, and both win over the window. Exit code 1 means a folder or
// window couldn't be opened, and 2 means --screenshot came without a frame number.
int main(int argc, char** argv) {
  CLI::App app{"Engine-sound and music workbench"};
  std::string renderDir;
  bool analyze = false;
  int seconds = 0;
  int frames = 0;
  std::string screenshot;
  bool hidden = false;
  app.add_option("--render", renderDir, "write WAV files into this folder");
  app.add_flag("--analyze", analyze, "print the spectral summary of every engine");
  app.add_option("--seconds", seconds, "window: stop after this many seconds, revving by itself");
  app.add_option("--frames", frames, "window: stop after this many frames");
  app.add_option("--screenshot", screenshot, "window: write frame --frames as PNG, then stop");
  app.add_flag("--hidden", hidden, "window: draw without showing the window");
  // This macro returns from main() by itself on a bad option or --help, so nothing below runs
  // then.
  CLI11_PARSE(app, argc, argv);
  if (!renderDir.empty()) {
    std::error_code ec;
    // The error_code form reports failure without throwing, and a folder that already exists is
    // not an error.
    std::filesystem::create_directories(renderDir, ec);
    if (ec) {
      std::fprintf(stderr, "cannot create %s: %s\n", renderDir.c_str(), ec.message().c_str());
      return 1;
    }
    Analyze(renderDir);
    RenderOthers(renderDir);
    return 0;
  }
  if (analyze) {
    Analyze("");
    return 0;
  }
  if (!screenshot.empty() && frames <= 0) {
    std::fprintf(stderr, "enginedemo: --screenshot needs --frames N\n");
    return 2;
  }
  return Window(seconds, screenshot, frames, hidden);
}
