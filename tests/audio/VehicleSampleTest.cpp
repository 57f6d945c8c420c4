// The vehicle dynamics' sampled engine sound: its clip looped at rpm / base rpm and at the level
// the engine load gives, rendered through the loopback device.
#include <gtest/gtest.h>

#include "LoopbackFixture.h"
#include "audio/VehicleAudioPlayer.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"

using namespace mq;
using namespace mq::testing;
using mirquenta::EngineSampleClip;
using mirquenta::VehicleAudioPlayer;
namespace an = mq::audio_analysis;

namespace {

constexpr int kFft = 16384;

class VehicleSample : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    world = std::make_unique<PhysicsWorld>(engine.get());
    GameObject* ground = GameObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
    GameObject* car = GameObject::Create("Car");
    car->GetTransform().SetPosition({0, 0.05f, 0});
    GameObject* shell = GameObject::Create("Body", &car->GetTransform());
    shell->GetTransform().localPosition = {0, 0.6f, 0.05f};
    shell->AddComponent<BoxCollider>()->SetSize({1.7f, 0.84f, 4.2f});
    car->AddComponent<Rigidbody>()->SetMass(1160);
    controller = car->AddComponent<VehicleController>();
    input = car->AddComponent<VehicleStandardInput>();
    params = car->AddComponent<VehicleAudio>();
    params->engineClip = Tone(400.0f, 1.0f);
    GameObject* audioObject = GameObject::Create("CarAudio", &car->GetTransform());
    player = audioObject->AddComponent<VehicleAudioPlayer>();
    player->spatialBlend = 0.0f;
    Ticks(60);  // settle on the wheels at idle
  }
  void TearDown() override {
    world.reset();
    LoopbackTest::TearDown();
  }
  // The tone's frequency over n frames (at least 21), and the mean rpm of those frames.
  std::pair<float, float> Measure(int n) {
    std::vector<float> mono;
    double rpm = 0;
    for (int i = 0; i < n; ++i) {
      const std::vector<float> frame = an::ToMono(Tick());
      mono.insert(mono.end(), frame.begin(), frame.end());
      rpm += controller->Dynamics().EngineRpm();
    }
    const auto spectrum = an::MagnitudeSpectrum(mono, kFft);
    return {an::PeakFrequency(spectrum, kRate, kFft, 50.0f, 3000.0f), static_cast<float>(rpm / n)};
  }

  std::unique_ptr<PhysicsWorld> world;
  VehicleController* controller = nullptr;
  VehicleStandardInput* input = nullptr;
  VehicleAudio* params = nullptr;
  VehicleAudioPlayer* player = nullptr;
};

}  // namespace

TEST_F(VehicleSample, ClipPlaysAtEngineRpmOverBaseRpm) {
  for (float base : {1600.0f, 800.0f}) {
    SCOPED_TRACE(base);
    params->baseRpm = base;
    Ticks(3);
    const auto [hz, rpm] = Measure(30);
    ASSERT_GT(rpm, 300.0f) << "the engine idles";
    EXPECT_NEAR(hz, 400.0f * rpm / base, 400.0f * rpm / base * 0.01f);
  }
}

TEST_F(VehicleSample, LevelGoesFromRestToFullLoadWithTheThrottle) {
  params->volumeAtRest = 0.4f;
  params->volumeAtFullLoad = 0.8f;
  Ticks(2);
  const float rest = an::Rms(Ticks(20));
  // At idle the engine holds its revs with a little throttle of its own.
  const float restVolume = params->Volume();
  EXPECT_NEAR(restVolume, 0.4f + 0.4f * static_cast<float>(controller->Dynamics().Throttle()), 1e-4f);
  EXPECT_LT(restVolume, 0.5f);
  input->externalThrottle = 1.0f;
  // Shifts and the rev limiter take the load away now and then: every frame is held to the
  // level its load gives (the player applies it once a frame, after the dynamics ran).
  float loudest = 0.0f;
  for (int i = 0; i < 90; ++i) {
    const std::vector<float> frame = Tick();
    const float expected = params->Volume();
    loudest = std::max(loudest, expected);
    EXPECT_NEAR(an::ToDecibels(an::Rms(an::Slice(frame, 200, kFramesPerTick, 2)) / rest),
                an::ToDecibels(expected / restVolume), 0.3f)
        << "frame " << i;
  }
  EXPECT_FLOAT_EQ(loudest, 0.8f) << "full load reached";
}

TEST_F(VehicleSample, SilentWhileTheParametersAreSwitchedOffAndFollowsANewClip) {
  EXPECT_GT(an::Rms(Ticks(5)), 1e-3f);
  params->SetEnabled(false);
  Ticks(2);
  EXPECT_EQ(an::Peak(Ticks(5)), 0.0f);
  params->engineClip = Tone(1000.0f, 1.0f);
  params->baseRpm = static_cast<float>(controller->Dynamics().EngineRpm());
  params->SetEnabled(true);
  Ticks(2);
  EXPECT_NEAR(Measure(30).first, 1000.0f, 15.0f);
  params->engineClip = nullptr;
  Ticks(2);
  EXPECT_EQ(an::Peak(Ticks(5)), 0.0f);
}

TEST(EngineSampleClips, EachSampleNameTheEngineRowsUseHasItsClip) {
  for (const char* name : {"rotary_x7_idle", "v6_japanese_idle", "v8_italian_idle"}) {
    SCOPED_TRACE(name);
    const AudioClipPtr clip = EngineSampleClip(name);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip, EngineSampleClip(name)) << "made once";
    EXPECT_NEAR(clip->Length(), 2.0f, 0.1f);
    const float rms = an::Rms(clip->Samples());
    EXPECT_GT(an::ToDecibels(rms), -40.0f);
    // Seamless loop: the jump from the last sample to the first is no bigger than a usual step.
    const std::vector<float>& s = clip->Samples();
    float typical = 0;
    for (size_t i = 1; i < s.size(); ++i) typical = std::max(typical, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(std::abs(s.front() - s.back()), typical);
  }
  EXPECT_FALSE(EngineSampleClip("v12_idle"));
  EXPECT_FALSE(EngineSampleClip(""));
}
