// Cars in the physics world: every stock model launches, reaches 100 km/h and stops; stand-by
// cars pass through each other until apart for a second; the per-frame rules of the car (gear
// text, exhaust, floating name), the front track's slide and the engine sound a car keeps.
#include <gtest/gtest.h>

#include "Models.h"

#include <cmath>
#include <string>

#include "CarWorld.h"
#include "driving/InGameUI.h"
#include "platform/input/Input.h"
#include "platform/core/Layers.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"
#include "vehicle/GVehicleCollider.h"
#include "vehicle/GVehicleEngineData.h"
#include "audio/GEngineSoundTemplates.h"
#include "vehicle/GWheel.h"

namespace mirquenta {
namespace {

using cartest::CarWorld;

// Speed() is taken as metres per second, so 27.8 comes out as about 100. The sign of Speed() is
// kept, which is why the braking loop compares the absolute value.
double SpeedKmh(GVehicle& car) { return car.vPVehicleController->Dynamics().Speed() * 3.6; }

// Checks one frame for NaN or infinity in the body's position, its velocity and the engine's rpm.
// A NaN compares false with every number, so without this check a broken simulation would only
// look like a car too slow to reach its speed; asserted each frame, it stops the test at the frame
// where it happened.
bool Finite(GVehicle& car) {
  const mq::Vec3 p = car.GetTransform().Position();
  const mq::Vec3 v = car.rigidBody->Velocity();
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(v.x) && std::isfinite(v.y) &&
         std::isfinite(v.z) && std::isfinite(car.vPVehicleController->Dynamics().EngineRpm());
}

// CarWorld derives from plain testing::Test, so the parameter interface is mixed in here. Each
// model runs in its own fixture object and so gets a fresh engine, world and ground.
class EveryStockModel : public CarWorld, public ::testing::WithParamInterface<GVehicleName> {};

// Drives one model through three phases: settling, full throttle to 100 km/h, then full brake to a
// stop. The two driving phases step the engine themselves instead of calling Run(), because the
// gear choice, the finiteness check and the stop condition are needed after each single frame.
TEST_P(EveryStockModel, LaunchesReachesHundredAndStopsOnFlatGround) {
  const GVehicleName model = GetParam();
  GVehicle* car = LocalCar(model);
  // The car is built 0.3 m up and has to drop onto the slab, whose top is at y = 0 (centre at -1,
  // height 2). The same 1.5 s also outlasts the second a new car must spend apart before it turns
  // solid, hence the Show state expected below.
  Run(1.5f);
  ASSERT_TRUE(Finite(*car));
  EXPECT_NEAR(car->GetTransform().Position().y, 0.0f, 0.1f) << "stands on its wheels";
  EXPECT_EQ(car->GetState(), GVehicleState::Show);

  mq::VehicleStandardInput& input = *car->vPStandardInput;
  mq::VehicleController& controller = *car->vPVehicleController;
  const GVehicleEngineData row = *BuildEngineData(car->GetSettings().GVehicleEngine);
  const bool manual = !car->GetSettings().IsAutoShift;
  input.externalThrottle = 1.0f;
  float t = 0;
  double top = 0;
  bool reached = false;
  // At 0.02 s a frame this allows about 2000 frames, and leaves as soon as the speed is reached.
  for (; t < 40.0f && !reached; t += 0.02f) {
    // A manual car's driver takes first and changes up at the engine's upshift point.
    if (manual) {
      // Gear changes are requested through the bus, as a driver's would be. Neutral or reverse
      // asks for first; after that the next gear is asked for at 97 % of the upshift speed, so
      // 6790 rpm for a row that says 7000. No request is made during a shift or in the top gear,
      // so gear + 1 stays within GearCount().
      mq::DataBus& bus = controller.Bus();
      const int gear = controller.Dynamics().Gear();
      if (gear <= 0) bus.SetInput(mq::InputChannel::ManualGear, 1);
      else if (controller.Dynamics().EngineRpm() > row.GearUpRpm * 0.97 && gear < controller.Dynamics().GearCount() &&
               !controller.Dynamics().IsShifting())
        bus.SetInput(mq::InputChannel::ManualGear, gear + 1);
    }
    engine.Frame(0.02f);
    ASSERT_TRUE(Finite(*car)) << "at " << t << " s";
    // The highest speed serves only the failure message, to tell a car that nearly got there from
    // one that never moved off.
    top = std::max(top, SpeedKmh(*car));
    reached = SpeedKmh(*car) >= 100.0;
  }
  EXPECT_TRUE(reached) << "top " << top << " km/h after 40 s";
  // The car is built with the identity rotation, so forward is +z and a sideways drift shows up in
  // x.
  EXPECT_GT(car->GetTransform().Position().z, 20.0f) << "drove forward";
  const mq::Vec3 end = car->GetTransform().Position();
  // The sideways allowance grows with the run: 1 m plus 2 % of the distance, so 7 m after 300 m. A
  // slow car needs a longer run to reach 100 km/h and would fail a fixed limit sooner.
  EXPECT_LT(std::abs(end.x), 1.0f + 0.02f * end.z) << "ran straight: " << end.x << " m aside after " << end.z << " m";

  // The throttle must be let go before braking, since it still holds the full value from the
  // launch and the engine would push against the brakes.
  input.externalThrottle = 0.0f;
  input.externalBrake = 1.0f;
  bool stopped = false;
  for (float b = 0; b < 12.0f && !stopped; b += 0.02f) {
    engine.Frame(0.02f);
    ASSERT_TRUE(Finite(*car));
    // Half a km/h, about 0.14 m/s, counts as standing, because a simulated car on its springs need
    // not reach exactly zero. The absolute value also accepts a slight roll backwards.
    stopped = std::abs(SpeedKmh(*car)) < 0.5;
  }
  EXPECT_TRUE(stopped) << "still at " << SpeedKmh(*car) << " km/h";
}


// One test per model, with the model's name as the suffix, so a failure report shows which car it
// was and a filter can pick out a single one.
INSTANTIATE_TEST_SUITE_P(Models, EveryStockModel, ::testing::ValuesIn(cartest::AllModels()), cartest::ModelName);

class CarRules : public CarWorld {};

// Follows a second car through its stand-by life: set down inside another, held there while they
// touch, then moved clear and made solid. Each stage checks the state together with the collider's
// layer and the two bodies, since all of these have to switch together.
TEST_F(CarRules, ACarPlacedOnAnotherStaysInStandByPassingThroughUntilApartForASecond) {
  GVehicle* first = LocalCar(GVehicleName::tgt86);
  Run(1.5f);
  ASSERT_EQ(first->GetState(), GVehicleState::Show);
  const mq::Vec3 firstAt = first->GetTransform().Position();
  // The layer of the car's collider decides what it can hit, so it is compared with these two at
  // each stage.
  const int solid = mq::Layers::Find("Vehicle"), ghost = mq::Layers::Find("Vehicle_Stealth");
  EXPECT_EQ(first->gVehicleCollider->colliders[0]->layer, solid);

  // The second car is set down half a car's width into the first.
  GVehicle* second = LocalCar(GVehicleName::tgt86, firstAt + mq::Vec3(0.6f, 0.0f, 0.5f));
  // No frame has run since the second car was built, so stand-by has to be set up by the
  // initialisation itself. Were it left to the first frame, that frame could already push the
  // overlapping cars apart.
  EXPECT_EQ(second->GetState(), GVehicleState::Release_Stealth);
  EXPECT_EQ(second->gVehicleCollider->colliders[0]->layer, ghost);
  EXPECT_FALSE(second->model->ActiveSelf());
  EXPECT_TRUE(second->stealthModel->ActiveSelf());
  // Three seconds is well past the one second that releases a car, so still being in stand-by
  // shows that time spent touching does not count.
  Run(3.0f);
  EXPECT_EQ(second->GetState(), GVehicleState::Release_Stealth) << "touching for 3 s";
  // It passed through: nothing pushed the first car away.
  EXPECT_LT(glm::length(first->GetTransform().Position() - firstAt), 0.05f);

  // Moved apart: solid after a full second, not before.
  second->rigidBody->MovePosition(firstAt + mq::Vec3(8.0f, 0.0f, 0.0f));
  // Body and transform are given the same target, so the two agree on the position before the next
  // frame. Eight metres sideways clears the first car entirely.
  second->GetTransform().SetPosition(firstAt + mq::Vec3(8.0f, 0.0f, 0.0f));
  // The two runs straddle the limit: 0.8 s apart is too short, 0.8 + 0.5 = 1.3 s is enough.
  Run(0.8f);
  EXPECT_EQ(second->GetState(), GVehicleState::Release_Stealth);
  Run(0.5f);
  EXPECT_EQ(second->GetState(), GVehicleState::Show);
  EXPECT_EQ(second->gVehicleCollider->colliders[0]->layer, solid);
  EXPECT_TRUE(second->model->ActiveSelf());
  EXPECT_FALSE(second->stealthModel->ActiveSelf());
  // The wheels follow the visible rims again.
  EXPECT_EQ(second->vPVehicleController->wheelTransforms[0].Get(), second->gWheels[0]->GetTire());
}

// Hide switches off the visible model and nothing else that is checked here. The stand-by body,
// the layer and the wheel bindings stay as Stealth left them, so what a hidden car looks like
// depends on the state it came from.
TEST_F(CarRules, HideLeavesTheStandByBodyAndLayerAsTheyWere) {
  GVehicle* car = LocalCar(GVehicleName::tgt86);
  car->SetState(GVehicleState::Stealth);
  car->SetState(GVehicleState::Hide);
  EXPECT_FALSE(car->model->ActiveSelf());
  EXPECT_TRUE(car->stealthModel->ActiveSelf());
  EXPECT_EQ(car->gVehicleCollider->colliders[0]->layer, mq::Layers::Find("Vehicle_Stealth"));
  EXPECT_EQ(car->vPVehicleController->wheelTransforms[0].Get(), car->stealthWheels[0]->GetTire());
}

TEST_F(CarRules, ExhaustSmokesUpToTheWalkingPaceBoundaryEitherWay) {
  GVehicle* car = LocalCar(GVehicleName::tgt86);
  Run(0.1f);
  // A running controller would write its own speed over the values set below.
  car->vPVehicleController->SetEnabled(false);  // the speed channel is the test's
  mq::DataBus& bus = car->vPVehicleController->Bus();
  struct Case {
    std::int32_t speed;
    bool smoking;
  };
  // The limit is inclusive and works on the size of the speed: 1380 and -1380 smoke, 1381 and
  // -1381 do not. The order matters too, as one car goes through all the cases: the emitters are
  // started, stopped, started again, kept running at 0 and stopped once more.
  for (const Case& c : {Case{1381, false}, Case{1380, true}, Case{-1381, false}, Case{-1380, true}, Case{0, true},
                        Case{20000, false}}) {
    SCOPED_TRACE(c.speed);
    bus.SetVehicle(mq::VehicleChannel::Speed, c.speed);
    // Update() is called directly, so only the car's own per-frame rules run and no simulation
    // step comes between the channel and the check.
    car->Update();
    for (const auto& emitter : car->exhaustParticles) EXPECT_EQ(emitter->IsPlaying(), c.smoking);
  }
}

TEST_F(CarRules, OnlyAManualGearboxShowsItsGear) {
  GVehicle* manual = LocalCar(GVehicleName::ar8, {0, 0.3f, 0});
  // Ten metres to the side keeps the two cars from overlapping.
  GVehicle* automatic = LocalCar(GVehicleName::tgt86, {10, 0.3f, 0});
  ASSERT_FALSE(manual->GetSettings().IsAutoShift);
  ASSERT_TRUE(automatic->GetSettings().IsAutoShift);
  Run(0.1f);
  for (GVehicle* car : {manual, automatic}) car->vPVehicleController->SetEnabled(false);
  // The gear is shown as the bare channel number, so reverse reads "-1" and neutral reads "0", not
  // a letter.
  for (std::int32_t gear : {3, -1, 0}) {
    for (GVehicle* car : {manual, automatic}) {
      car->vPVehicleController->Bus().SetVehicle(mq::VehicleChannel::GearboxGear, gear);
      car->Update();
    }
    EXPECT_EQ(manual->shiftText->text, std::to_string(gear));
    EXPECT_EQ(automatic->shiftText->text, "");
  }
  // The loop above ended on gear 0, so the text still says "0". Gear 5 is then put on the bus: had
  // Update() written the indicator of a paddle car, it would now say "5".
  manual->isPaddle = true;
  manual->vPVehicleController->Bus().SetVehicle(mq::VehicleChannel::GearboxGear, 5);
  manual->Update();
  EXPECT_EQ(manual->shiftText->text, "0") << "a paddle car's indicator is left alone";
}

// Checks the distance rule for the floating name of a remote car. Both limits are inclusive, and
// the outcome must not depend on whether the name was visible before.
TEST_F(CarRules, AnotherPlayersNameShowsFromFourToThirtyMetres) {
  mq::GameObject* camera = mq::GameObject::Create("Camera");
  // Built by hand because LocalCar() would set it up as the player's own car, while this one needs
  // the remote set-up with a camera and a name.
  GVehicle* car = GVehicleTemplates::Build(GVehicleName::tgt86, {0, 0.3f, 0}, mq::Quat(1, 0, 0, 0));
  car->InitializeRemoteClientMode(*GVehicleSettingPreset::Get(GVehicleName::tgt86), camera, "kaori");
  EXPECT_EQ(car->nickNameText->text, "kaori");
  car->SetIsShownPlayerName(true);
  mq::GameObject* name = car->nickNameCanvasGroup.Get();
  struct Case {
    bool shownBefore;
    float distance;
    bool shownAfter;
  };
  // Each distance at or just past a limit comes with both earlier visibilities, so neither showing
  // nor hiding can pass merely by leaving things as they were.
  const Case cases[] = {{false, 4.0f, true},  {false, 30.0f, true},  {true, 3.9f, false}, {true, 30.1f, false},
                        {false, 3.9f, false}, {false, 30.1f, false}, {true, 4.0f, true},  {true, 17.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.distance) + " m, shown before: " + std::to_string(c.shownBefore));
    name->SetActive(c.shownBefore);
    // The distance is laid out from the name's own position, not from the car's origin. The name
    // floats away from that origin, which would blur a limit tested to a tenth of a metre.
    const mq::Vec3 at = name->GetTransform().Position();
    camera->GetTransform().SetPosition(at + mq::Vec3(0.0f, 0.0f, -c.distance));
    car->Update();
    EXPECT_EQ(name->ActiveSelf(), c.shownAfter);
  }
  // The last case left the name showing, so this call must hide it at once, without waiting for an
  // Update().
  car->SetIsShownPlayerName(false);
  EXPECT_FALSE(name->ActiveSelf());
}

// Widens both axles by 5 cm in one change and watches the two move differently: the rear is in
// place at once, while the front gets there over several frames.
TEST_F(CarRules, TheFrontTrackSlidesOverAFifthOfASecondWhileTheRearJumps) {
  GVehicle* car = LocalCar(GVehicleName::tgt86);
  Run(0.2f);
  // A reference to the live settings, so the later reads see the slide as it proceeds. The
  // starting positions are copied out for the same reason.
  mq::VehicleSettings& s = car->vPVehicleController->Settings();
  // Wheels 1 and 3 are the right front and right rear, with positive x. Wheels 0 and 2 mirror them
  // on the left with the sign reversed.
  const double front = s.wheels[1].localPosition.x, rear = s.wheels[3].localPosition.x;
  GVehicleSetting wider = car->GetSettings();
  wider.OffsetFront += 0.05f;
  wider.OffsetRear += 0.05f;
  car->SetGVehicleSettings(wider, false);
  // No frame has run yet: the rear already has its new track, and the front still has its old one.
  EXPECT_NEAR(s.wheels[3].localPosition.x, rear + 0.05, 1e-5);
  EXPECT_NEAR(s.wheels[2].localPosition.x, -(rear + 0.05), 1e-5);
  EXPECT_NEAR(s.wheels[1].localPosition.x, front, 1e-5);
  // Halfway through the slide the front must have left the start and not yet arrived. The bounds
  // of 0.5 and 4.5 cm out of 5 are wide on purpose, so the test does not fix the exact course in
  // between.
  Run(0.1f);
  EXPECT_GT(s.wheels[1].localPosition.x, front + 0.005);
  EXPECT_LT(s.wheels[1].localPosition.x, front + 0.045);
  EXPECT_NEAR(s.wheels[0].localPosition.x, -s.wheels[1].localPosition.x, 1e-9);
  // 0.1 + 0.16 = 0.26 s is past the end of the slide, so the front now has to sit exactly on its
  // target.
  Run(0.16f);
  EXPECT_NEAR(s.wheels[1].localPosition.x, front + 0.05, 1e-5);
  EXPECT_NEAR(s.wheels[0].localPosition.x, -(front + 0.05), 1e-5);
}

// An engine swap touches three things differently: the torque curve and the sampled clip follow
// the new engine, but the synthesised sound stays the one the car was first given. Pointers are
// compared, so rebuilding an equal sound would fail as well.
TEST_F(CarRules, ChangingTheEngineChangesTheCurveAndSampleButKeepsTheSynthesisedSound) {
  GVehicle* car = LocalCar(GVehicleName::mfd);
  mq::EngineSound* first = car->RealisticEngineSound();
  ASSERT_NE(first, nullptr);
  const mq::EngineSoundTemplate* sound = first->Template();
  const auto clip = car->vPAudio->engineClip;
  GVehicleSetting swapped = car->GetSettings();
  swapped.GVehicleEngine = GVehicleEngine::v8_580hp_f458;
  car->SetGVehicleSettings(swapped, false);
  EXPECT_EQ(car->RealisticEngineSound(), first);
  EXPECT_EQ(first->Template(), sound);
  const GVehicleEngineData v8 = *BuildEngineData(GVehicleEngine::v8_580hp_f458);
  // The expected values are read from the engine's own row, so retuning that row does not break
  // the test.
  EXPECT_EQ(car->vPVehicleController->Settings().engine.peakRpmTorque, v8.PeakRpmTorque);
  EXPECT_EQ(car->vPAudio->baseRpm, static_cast<float>(v8.VPAudioBaseRPM));
  EXPECT_NE(car->vPAudio->engineClip, clip);
}

TEST_F(CarRules, PaintReachesTheBodyAndTheRimsMaterials) {
  GVehicle* car = LocalCar(GVehicleName::tgt86);
  const mq::Color blue(0.1f, 0.2f, 0.9f, 1.0f);
  car->SetBodyColor(car->bodyColors, blue, 0.7f, 0.3f);
  // An ASSERT, because the next line reads element 0 and would run off an empty list.
  ASSERT_FALSE(car->bodyColors.empty());
  const auto body = car->bodyColors[0].Renderer->GetMaterial(0);
  EXPECT_EQ(body->GetColor(), blue);
  EXPECT_FLOAT_EQ(body->GetFloat("_Metallic"), 0.7f);
  EXPECT_FLOAT_EQ(body->GetFloat("_Glossiness"), 0.3f);
  car->SetWheelColor(car->wheelColors, blue, 0.25f);
  for (const ColorRenderer& rim : car->wheelColors) {
    const auto m = rim.Renderer->GetMaterial(0);
    EXPECT_EQ(m->GetColor(), blue);
    // The outer rim colour is a grey of one minus the third argument: 1 - 0.25 = 0.75 in each
    // channel.
    EXPECT_EQ(m->GetColor("_ColOut"), mq::Color(0.75f, 0.75f, 0.75f, 1.0f));
  }
  // Each car has its own paint.
  GVehicle* other = LocalCar(GVehicleName::tgt86, {10, 0.3f, 0});
  // The second car is built from the same template after the first was painted. If paint went into
  // a shared material or into the template, this car would come out blue as well.
  EXPECT_NE(other->bodyColors[0].Renderer->GetMaterial(0)->GetColor(), blue);
}

TEST_F(CarRules, RimsAreSizedByTheRecordAndEveryRimNumberMountsWheels) {
  GVehicle* car = LocalCar(GVehicleName::tgt86_dspec);
  const GVehicleSetting& r = car->GetSettings();
  // The tyre object is scaled to real size: x is the width, y and z are the diameter. A radius of
  // 0.32 m gives 0.64 in both.
  EXPECT_EQ(car->gWheels[0]->tireScaleObject->GetTransform().localScale,
            mq::Vec3(r.TireWidthFront, 2 * r.TireRadiusFront, 2 * r.TireRadiusFront));
  EXPECT_EQ(car->gWheels[3]->tireScaleObject->GetTransform().localScale,
            mq::Vec3(r.TireWidthRear, 2 * r.TireRadiusRear, 2 * r.TireRadiusRear));
  EXPECT_EQ(car->stealthWheels[2]->tireScaleObject->GetTransform().localScale,
            car->gWheels[2]->tireScaleObject->GetTransform().localScale);
  // The list mixes ordinary rims with 0 and 33, which have no data in the registry, and 99, which
  // lies beyond it. Each must still leave the car with four wheels.
  for (int rim : {2, 33, 0, 44, 99}) {
    SCOPED_TRACE(rim);
    car->SetGWheel(static_cast<GWheelName>(rim), false);
    // Two frames pass before the children are counted, so the check is made on the settled
    // hierarchy and not in the middle of the swap.
    Run(0.04f);
    for (int j = 0; j < 4; ++j) {
      ASSERT_TRUE(car->gWheels[j]);
      EXPECT_EQ(car->gWheels[j]->GetTransform().Parent(), &car->gWheelParents[j]->GetTransform());
      EXPECT_EQ(car->gWheelParents[j]->GetTransform().Children().size(), 1u) << "the old wheel is gone";
      // The controller holds its own reference to each caliper. If the swap did not renew it, the
      // controller would go on moving the caliper of the wheel just removed.
      EXPECT_EQ(car->vPVehicleController->caliperTransforms[j].Get(), car->gWheels[j]->GetCaliper());
    }
  }
}

TEST_F(CarRules, RegistriesHandOutEveryModelAndRimAndNothingBeyond) {
  EXPECT_TRUE(GVehicleTemplates::HasTemplate(GVehicleName::mb190e2_5));
  // The models run from 0 to 41, so 42 is the first number without one. Build() answers it with
  // null, which callers must check.
  EXPECT_FALSE(GVehicleTemplates::HasTemplate(static_cast<GVehicleName>(42)));
  EXPECT_EQ(GVehicleTemplates::Build(static_cast<GVehicleName>(42), {}, mq::Quat(1, 0, 0, 0)), nullptr);
  GWheelTemplates* rims = GWheelTemplates::Instance();
  ASSERT_NE(rims, nullptr);
  for (int i = 0; i < GWheelTemplates::kCount; ++i) {
    SCOPED_TRACE(i);
    const GWheelData rim = rims->GetWheelData(static_cast<GWheelName>(i));
    // Numbers 0 and 33 are gaps inside the table. They must be empty in all three respects, the
    // data, the name and the picture, so that a rim cannot be half present.
    const bool exists = i != 0 && i != 33;
    EXPECT_EQ(!rim.IsEmpty(), exists);
    EXPECT_EQ(!rim.Name.empty(), exists);
    EXPECT_EQ(rim.Sprite != nullptr, exists);
  }
  // A number past either end gives an empty record instead of an access outside the table, so a
  // caller can rely on IsEmpty() alone.
  EXPECT_TRUE(rims->GetWheelData(static_cast<GWheelName>(45)).IsEmpty());
  EXPECT_TRUE(rims->GetWheelData(static_cast<GWheelName>(-1)).IsEmpty());
}

// Sends real key events through the input layer and the in-game UI to the bus. E raises the
// requested gear and Q lowers it on a manual; on an automatic the request stays at 1.
TEST_F(CarRules, TheGearKeysShiftAManualAndAnAutomaticIgnoresThem) {
  auto* ui = mq::GameObject::Create("InGameUI")->AddComponent<InGameUI>();
  ui->LoadPedalSetting(PedalSetting::GetDefault());
  for (GVehicleName model : {GVehicleName::ar8, GVehicleName::tgt86}) {
    SCOPED_TRACE(static_cast<int>(model));
    GVehicle* car = LocalCar(model);
    ui->SetTarget(car);
    const bool manual = !car->GetSettings().IsAutoShift;
    mq::DataBus& bus = car->vPVehicleController->Bus();
    bus.SetInput(mq::InputChannel::ManualGear, 1);
    // The key is held for two frames but must count as one shift, from 1 to 2 and not to 3. The
    // frames after the release let the next press count as a new one.
    mq::Input::InjectKey(mq::Key::E, true);
    Run(0.04f);
    mq::Input::InjectKey(mq::Key::E, false);
    Run(0.04f);
    EXPECT_EQ(bus.Input(mq::InputChannel::ManualGear), manual ? 2 : 1);
    mq::Input::InjectKey(mq::Key::Q, true);
    Run(0.04f);
    mq::Input::InjectKey(mq::Key::Q, false);
    Run(0.04f);
    EXPECT_EQ(bus.Input(mq::InputChannel::ManualGear), 1);
    // The next model is built on the same spot, so this one has to be gone first, or the two would
    // overlap and the new car would be held in stand-by.
    mq::Destroy(&car->GetGameObject());
    Run(0.02f);
  }
  // Injected keys live in static state that outlasts the fixture and could reach the next test.
  mq::Input::Reset();
}

// The garage car has to hold still even at full throttle. The settings are applied after the
// garage set-up, so this also shows that applying a record does not release the brake.
TEST_F(CarRules, TheGarageCarIsHeldOnTheSpotWithItsBrakeFullyOn) {
  GVehicle* car = GVehicleTemplates::Build(GVehicleName::tgt86, {0, 0.3f, 0}, mq::Quat(1, 0, 0, 0));
  car->InitializeGarageMode();
  car->SetGVehicleSettings(*GVehicleSettingPreset::Get(GVehicleName::tgt86), false);
  EXPECT_EQ(car->vPStandardInput->externalBrake, 1.0f);
  EXPECT_FALSE(car->driverRig->ActiveSelf());
  EXPECT_FALSE(car->nickNameCanvasGroup->ActiveSelf());
  EXPECT_EQ(car->GetState(), GVehicleState::Show);
  car->vPStandardInput->externalThrottle = 1.0f;
  Run(2.0f);
  // Only the body's pitch about its centre of mass moves its origin along the car.
  const mq::Vec3 p = car->GetTransform().Position();
  // Sideways the car may not move at all, hence the millimetre. Lengthwise 2 cm are allowed for
  // the pitching of the body.
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 0.02f);
  EXPECT_LT(std::abs(car->vPVehicleController->Dynamics().Speed()), 0.01);
}

}  // namespace
}  // namespace mirquenta
