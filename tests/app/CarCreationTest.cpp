// Cars created and removed in the running game, offline: the first car at the spawn point in
// stand-by, taking another car at once (and the next start beginning with it), removing a car,
// and other players' cars in their register.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "online/GameNetwork.h"
#include "platform/core/GameObject.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"

namespace mirquenta {
namespace {

using testing_support::DataDirTest;
using testing_support::GameProcess;

GVehicleInstanceContainer* Container() { return mq::FindObjectOfType<GVehicleInstanceContainer>(); }
GVehicle* PlayerCar() {
  GVehicleInstanceContainer* container = Container();
  return container ? container->GetPlayerGVehicle() : nullptr;
}

using CarCreationTest = DataDirTest;

TEST_F(CarCreationTest, TheFirstCarStandsAtTheSpawnInStandByThenAsAGhostOfTheGarageArea) {
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([] { return PlayerCar() != nullptr; }));
  GVehicle* car = PlayerCar();
  // A ghost from the start: created in stand-by, and held so by the garage area around the spawn.
  EXPECT_TRUE(car->GetState() == GVehicleState::Release_Stealth || car->GetState() == GVehicleState::Stealth);
  EXPECT_EQ(car->ClientMode(), GVehicleClientMode::Local);
  // The spawn lies in the garage area, which holds the car as a ghost while it is inside.
  game.Frames(120);
  EXPECT_EQ(car->GetState(), GVehicleState::Stealth);
  const mq::Vec3 at = car->GetTransform().Position();
  const mq::Transform* spawn = mq::FindObjectOfType<TrackSceneManager>()->GetGarageAreaInstantiatePos();
  ASSERT_NE(spawn, nullptr);
  EXPECT_NEAR(at.x, spawn->Position().x, 0.05f);
  EXPECT_NEAR(at.z, spawn->Position().z, 0.05f);
  // The spawn point is half a metre over the road: the car settles onto its wheels.
  EXPECT_NEAR(at.y, spawn->Position().y - 0.5f, 0.05f) << "on its wheels on the ground";
}

TEST_F(CarCreationTest, OfflineACarIsTakenAtOnceAndTheNextStartBeginsWithIt) {
  {
    GameProcess game(/*autoStart=*/true);
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
    GVehicle* first = PlayerCar();
    ASSERT_NE(first, nullptr);
    mq::Ref<GVehicle> firstRef(first);
    auto* network = mq::FindObjectOfType<GameNetwork>();
    GVehicleSetting mine = *GVehicleSettingPreset::Get(GVehicleName::ar8);
    mine.SettingName = "mine";
    mine.CurrentTrack = Track::TestTrack1;
    GVehicle* taken = network->InstantiateRPC(GVehicleName::ar8, {3.0f, 0.4f, 5.0f}, mq::Quat(1, 0, 0, 0), mine);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(PlayerCar(), taken) << "made and registered at once";
    EXPECT_EQ(taken->GetSettings().SettingName, "mine");
    EXPECT_EQ(taken->GetSettings().CurrentTrack, mq::FindObjectOfType<TrackSceneManager>()->CurrentTrack)
        << "stamped with the player's track";
    game.Frames(2);
    EXPECT_FALSE(firstRef) << "the old car is gone";

    // Removing the player's car offline takes it away at the end of the frame.
    mq::Ref<GVehicle> takenRef(taken);
    network->DestroyRPC(&taken->GetGameObject());
    game.Frames(1);
    EXPECT_FALSE(takenRef);
  }
  GameProcess again(/*autoStart=*/true);
  ASSERT_TRUE(again.Until([] { return PlayerCar() != nullptr; }));
  EXPECT_EQ(PlayerCar()->gVehicleName, GVehicleName::ar8);
  EXPECT_EQ(PlayerCar()->GetSettings().SettingName, "mine");
}

TEST_F(CarCreationTest, OtherPlayersCarsAreRegisteredAsRemoteAndParkedWhenOnAnotherTrack) {
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
  GVehicleInstanceContainer* container = Container();
  EXPECT_TRUE(container->GetOthersVehicles().empty());
  const Track here = mq::FindObjectOfType<TrackSceneManager>()->CurrentTrack;
  GVehicleSetting same = *GVehicleSettingPreset::Get(GVehicleName::nr35);
  same.CurrentTrack = here;
  GVehicleSetting elsewhere = same;
  elsewhere.CurrentTrack = here == Track::TestTrack1 ? Track::Darlingtom : Track::TestTrack1;
  GVehicle* near = GVehicleTemplates::Build(GVehicleName::nr35, {5.0f, 0.4f, 20.0f}, mq::Quat(1, 0, 0, 0));
  GVehicle* far = GVehicleTemplates::Build(GVehicleName::nr35, {-5.0f, 0.4f, 20.0f}, mq::Quat(1, 0, 0, 0));
  container->AddOthersVehicle(near, same, "kaori");
  container->AddOthersVehicle(far, elsewhere, "ren");
  game.Frames(1);
  EXPECT_EQ(container->GetOthersVehicles().size(), 2u);
  EXPECT_EQ(near->ClientMode(), GVehicleClientMode::Remote);
  EXPECT_TRUE(near->rigidBody->IsKinematic());
  EXPECT_FALSE(near->IsRemoteClientOffset);
  EXPECT_TRUE(far->IsRemoteClientOffset);
  EXPECT_EQ(PlayerCar()->ClientMode(), GVehicleClientMode::Local);
}

}  // namespace
}  // namespace mirquenta
