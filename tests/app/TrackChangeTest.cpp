// Moving between tracks in the running game, offline: the change sequence step by step, a second
// change while one runs, the fall volume, and the gates counting only the player's own car.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "audio/TovikAudioMixer.h"
#include "common/Const.h"
#include "common/TransitionScreen.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "storage/PlayerPrefsEx.h"
#include "tracks/FallCollider.h"
#include "tracks/TimeChacker.h"
#include "tracks/TrackScene.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleCollider.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"

namespace mirquenta {
namespace {

using testing_support::DataDirTest;
using testing_support::GameProcess;

// Looks the object up afresh on each call, so no test keeps a container pointer across a scene
// load. PlayerCar() handles a null result; the tests that call AddOthersVehicle through it rely on
// a running game.
GVehicleInstanceContainer* Container() { return mq::FindObjectOfType<GVehicleInstanceContainer>(); }
// Null means either that there is no container yet or that the container holds no player car. The
// tests poll this to see the gap between the old car's removal and the new one's arrival.
GVehicle* PlayerCar() {
  GVehicleInstanceContainer* container = Container();
  return container ? container->GetPlayerGVehicle() : nullptr;
}
TrackSceneManager* Manager() { return mq::FindObjectOfType<TrackSceneManager>(); }
// Goes from the manager's loaded scene to its TrackScene component, and gives null while no track
// scene is current. Manager() itself is not checked, so call this only after Start().
TrackScene* CurrentScene() {
  mq::Scene* scene = Manager()->CurrentTrackScene();
  return scene ? Manager()->GetTrackScene(*scene) : nullptr;
}
// A missing screen or canvas group reads as 0, the same as fully uncovered. Only a check for a
// high value, such as the one above 0.9 below, proves that a cover is really there.
float Cover() {
  TransitionScreen* cover = TransitionScreen::Instance();
  return cover && cover->canvasGroup ? cover->canvasGroup->alpha : 0.0f;
}

class TrackChangeTest : public DataDirTest {
 protected:
  // The ASSERT leaves only this helper when it fails; the calling test carries on, so its next
  // lines may meet a null car.
  void Start(GameProcess& game) {
    ASSERT_TRUE(game.Until([&] { return game.run->Finished() && PlayerCar() != nullptr; }, 1200));
    game.Frames(90);  // the launch's own silence of the effects is over
  }
  void ChangeAndSettle(GameProcess& game, Track track) {
    Manager()->ChangeTrackScene(track);
    ASSERT_TRUE(game.Until([] { return !Manager()->IsChanging(); }, 1200));
  }
};

// Goes to AutumnHills first, so that the measured change starts from a settled track whose scene
// name is known and can be checked for unloading.
TEST_F(TrackChangeTest, AChangeCoversSilencesReplacesTheCarStoresTheTrackWaitsThirtyFramesThenUncovers) {
  GameProcess game(/*autoStart=*/true);
  Start(game);
  ChangeAndSettle(game, Track::AutumnHills);
  ASSERT_EQ(CurrentScene()->GetTrack(), Track::AutumnHills);
  TovikAudioMixer* mixer = TovikAudioMixer::Instance();
  ASSERT_NE(mixer, nullptr);
  const float effects = mixer->SEVolume();
  // If the effects were silent already, the wait for silence below would succeed at once and prove
  // nothing.
  ASSERT_GT(effects, Const::Audio::ExposedParams::MinDB);
  // The Ref turns false when the car is destroyed, which lets the test watch for the removal. A
  // raw pointer would be left dangling.
  mq::Ref<GVehicle> before(PlayerCar());

  Manager()->ChangeTrackScene(Track::Curl);
  EXPECT_EQ(Manager()->CurrentTrack, Track::Curl) << "named at the start, before the scene is there";
  // The cover fades in over 0.1 s, then the effects fall silent, the car stays for 10 frames more.
  ASSERT_TRUE(game.Until([&] { return mixer->SEVolume() <= Const::Audio::ExposedParams::MinDB; }, 30));
  EXPECT_GT(Cover(), 0.9f);
  EXPECT_TRUE(before) << "the car goes only after the 10 frames";
  ASSERT_TRUE(game.Until([&] { return !before; }, 15));
  // The new scene loads; the car reappears at its spawn point; the preference holds 11.
  ASSERT_TRUE(game.Until([] { return PlayerCar() != nullptr; }, 600));
  EXPECT_EQ(mq::SceneManager::GetSceneByName("AutumnHills"), nullptr) << "the old track unloaded";
  ASSERT_NE(CurrentScene(), nullptr);
  EXPECT_EQ(CurrentScene()->GetTrack(), Track::Curl);
  // The track is stored as the number of its enum member in text form, so renumbering Track would
  // change what existing preferences mean.
  EXPECT_EQ(PlayerPrefsEx::GetString(Const::PrefsKey::Track, ""), "11");
  const mq::Vec3 spawn = Manager()->GetGarageAreaInstantiatePos()->Position();
  EXPECT_NEAR(glm::distance(PlayerCar()->GetTransform().Position(), spawn), 0.0f, 0.6f);
  // Thirty frames of silence and cover; then both go.
  game.Frames(28);
  // 28 frames is two short of the thirty, so the change must still be running here. The limit of 5
  // below then leaves little room beyond the thirtieth frame.
  EXPECT_TRUE(Manager()->IsChanging());
  EXPECT_LE(mixer->SEVolume(), Const::Audio::ExposedParams::MinDB);
  ASSERT_TRUE(game.Until([] { return !Manager()->IsChanging(); }, 5));
  // Compared with the level read before the change and not with a fixed maximum, because the
  // change must give back the volume that was in force.
  EXPECT_FLOAT_EQ(mixer->SEVolume(), effects);
  ASSERT_TRUE(game.Until([] { return Cover() < 0.01f; }, 30));
  EXPECT_EQ(CurrentScene()->GetTimeChecker()->GetPassFlag(), TimeChacker::PassFlag::None);
}

TEST_F(TrackChangeTest, ASecondChangeWhileOneRunsIsIgnored) {
  GameProcess game(/*autoStart=*/true);
  Start(game);
  Manager()->ChangeTrackScene(Track::Macau);
  // Three frames of 1/58 s are about 0.05 s, half of the 0.1 s cover fade, so the second request
  // arrives early in the first change.
  game.Frames(3);
  Manager()->ChangeTrackScene(Track::Cactus);
  EXPECT_EQ(Manager()->CurrentTrack, Track::Macau);
  ASSERT_TRUE(game.Until([] { return !Manager()->IsChanging(); }, 1200));
  // Gives a request that had been queued instead of dropped time to show itself before the track
  // is checked.
  game.Frames(5);
  EXPECT_EQ(CurrentScene()->GetTrack(), Track::Macau);
  EXPECT_EQ(mq::SceneManager::GetSceneByName("Cactus"), nullptr);
  EXPECT_EQ(PlayerPrefsEx::GetString(Const::PrefsKey::Track, ""), "9");
  EXPECT_NE(PlayerCar(), nullptr);
}

TEST_F(TrackChangeTest, TheFallVolumeRespawnsThePlayersCarAndOnlyIt) {
  GameProcess game(/*autoStart=*/true);
  Start(game);
  TrackScene* scene = CurrentScene();
  ASSERT_TRUE(scene->fallCollider);
  const mq::Vec3 fall = scene->fallCollider->GetTransform().Position();
  const mq::Vec3 spawn = Manager()->GetGarageAreaInstantiatePos()->Position();

  // Another player's car dropped into the volume changes nothing here.
  GVehicleSetting other = *GVehicleSettingPreset::Get(GVehicleName::nr35);
  other.CurrentTrack = Manager()->CurrentTrack;
  // Built 30 units from the spawn point, clear of the player's car, so that a collision between
  // the two cannot disturb the result.
  GVehicle* theirs = GVehicleTemplates::Build(GVehicleName::nr35, spawn + mq::Vec3(0, 0, 30), mq::Quat(1, 0, 0, 0));
  Container()->AddOthersVehicle(theirs, other, "kaori");
  mq::Ref<GVehicle> mine(PlayerCar());
  game.Frames(2);
  theirs->GetTransform().SetPosition(fall);
  game.Frames(10);
  EXPECT_TRUE(mine) << "the player's car stays";
  EXPECT_EQ(PlayerCar(), mine.Get());

  // The player's own car falls in: it is replaced by a new one at the spawn point.
  theirs->GetTransform().SetPosition(spawn + mq::Vec3(0, 0, 30));
  // The other car is moved out first to leave the volume free. Starting 15 units up at 20 units
  // per second, the fall takes at most about 0.75 s, or 44 frames, well inside the limit of 200.
  mine->GetTransform().SetPosition(fall + mq::Vec3(0, 15.0f, 0));
  if (mine->rigidBody) mine->rigidBody->SetVelocity(mq::Vec3(0, -20.0f, 0));
  ASSERT_TRUE(game.Until([&] { return !mine; }, 200)) << "the fallen car is removed";
  // No wait here: the replacement must exist as soon as the old car is seen to be gone, unlike a
  // track change, which leaves a gap without a car.
  ASSERT_NE(PlayerCar(), nullptr);
  EXPECT_LT(glm::distance(PlayerCar()->GetTransform().Position(), spawn), 0.6f);
}

TEST_F(TrackChangeTest, ACarInOpenWaterGoesBackToTheGarageAndOneOnTheQuayStays) {
  GameProcess game(/*autoStart=*/true);
  Start(game);
  ChangeAndSettle(game, Track::Dockyard);
  TrackScene* scene = CurrentScene();
  ASSERT_EQ(scene->GetTrack(), Track::Dockyard);
  ASSERT_EQ(scene->waterColliders.size(), 1u) << "the harbour basin";
  mq::Ref<GVehicle> mine(PlayerCar());
  // About a second of physics, long enough for a water volume that wrongly reached the garage to
  // take the car.
  game.Frames(60);
  EXPECT_TRUE(mine) << "the car at the garage, on the quay, stays";

  // Driven off the quay: it sinks through the surface to the bed and is taken back.
  const mq::Vec3 spawn = Manager()->GetGarageAreaInstantiatePos()->Position();
  const mq::Vec3 basin = scene->waterColliders[0]->GetTransform().Position();
  // Placed above the middle of the basin with a downward speed, so the car enters the water by
  // moving through the surface and is not set down inside it.
  mine->GetTransform().SetPosition(basin + mq::Vec3(0, 6.0f, 0));
  if (mine->rigidBody) mine->rigidBody->SetVelocity(mq::Vec3(0, -2.0f, 8.0f));
  ASSERT_TRUE(game.Until([&] { return !mine; }, 300)) << "the car under water is removed";
  ASSERT_NE(PlayerCar(), nullptr);
  EXPECT_LT(glm::distance(PlayerCar()->GetTransform().Position(), spawn), 0.6f);
}

// Calls OnTriggerEnter directly instead of driving through the gates, which fixes the exact order
// of the passes. Gate 0 starts the watch, 1 and 2 are intermediate and 3 is the finish.
TEST_F(TrackChangeTest, GatesCountOnlyThePlayersCarAndOnlyInOrder) {
  GameProcess game(/*autoStart=*/true);
  Start(game);
  TimeChacker* watch = CurrentScene()->GetTimeChecker();
  ASSERT_NE(watch, nullptr);
  ASSERT_EQ(watch->timerFlagColliders.size(), 4u);
  const auto gate = [&](int i) { return watch->timerFlagColliders[static_cast<std::size_t>(i)].Get(); };
  // Hands the gates the convex hull on the car's collider object, from which they must work out
  // whose car it is.
  const auto body = [](GVehicle* car) -> mq::Collider& {
    return *car->gVehicleCollider->GetGameObject().GetComponent<mq::ConvexHullCollider>();
  };
  GVehicleSetting other = *GVehicleSettingPreset::Get(GVehicleName::nr35);
  const mq::Vec3 spawn = Manager()->GetGarageAreaInstantiatePos()->Position();
  GVehicle* theirs = GVehicleTemplates::Build(GVehicleName::nr35, spawn + mq::Vec3(0, 0, 40), mq::Quat(1, 0, 0, 0));
  Container()->AddOthersVehicle(theirs, other, "kaori");
  game.Frames(1);
  mq::Ref<GVehicle> mine(PlayerCar());

  gate(0)->OnTriggerEnter(body(theirs));
  EXPECT_EQ(watch->GetPassFlag(), TimeChacker::PassFlag::None) << "another player's car times nothing";
  gate(1)->OnTriggerEnter(body(mine.Get()));
  EXPECT_EQ(watch->GetPassFlag(), TimeChacker::PassFlag::None) << "a gate out of order times nothing";
  gate(0)->OnTriggerEnter(body(mine.Get()));
  EXPECT_TRUE(watch->IsEnable());
  gate(3)->OnTriggerEnter(body(mine.Get()));
  EXPECT_TRUE(watch->IsEnable()) << "the finish before the intermediate gates is ignored";
  gate(1)->OnTriggerEnter(body(mine.Get()));
  gate(2)->OnTriggerEnter(body(theirs));
  // One check covers two calls: the player's pass of gate 1 moved the flag to Mid1, and the other
  // car's pass of gate 2 did not move it on.
  EXPECT_EQ(watch->GetPassFlag(), TimeChacker::PassFlag::Mid1);
  gate(2)->OnTriggerEnter(body(mine.Get()));
  // 30 frames of 1/58 s make about 0.52 s, which is why the timer must read more than 0.4 at the
  // finish.
  game.Frames(30);
  ASSERT_TRUE(mine);
  gate(3)->OnTriggerEnter(body(mine.Get()));
  EXPECT_FALSE(watch->IsEnable());
  EXPECT_EQ(watch->GetPassFlag(), TimeChacker::PassFlag::End);
  EXPECT_GT(watch->Timer(), 0.4f);
  // A respawn resets the stopwatch for the next run.
  Manager()->ReInstantiateCurrentGarage();
  // Read without running a frame, so the reset has to happen inside the respawn call itself.
  EXPECT_EQ(watch->GetPassFlag(), TimeChacker::PassFlag::None);
  EXPECT_FLOAT_EQ(watch->Timer(), 0.0f);
}

}  // namespace
}  // namespace mirquenta
