/*
 * Pins down what Instance() returns as objects come and go in a scene. A miss gives null and logs
 * one error per call, a hit gives the component found in the scene, and a destroyed component is
 * given up once the frame has ended. The fixture supplies a fresh engine for each test, and a
 * LogCapture made at the right moment limits which lines are counted.
 */
#include <gtest/gtest.h>

#include "common/NetworkSceneSingleton.h"
#include "common/SceneSingleton.h"
#include "platform/core/Engine.h"

namespace mirquenta {
class PopupService : public SceneSingleton<PopupService> {};
class RoomService : public NetworkSceneSingleton<RoomService> {};
}  // namespace mirquenta

using namespace mirquenta;

class SingletonTest : public ::testing::Test {
 protected:
  mq::Engine engine;
};

TEST_F(SingletonTest, MissingInstanceLogsEveryTimeThenIsFoundOnceThere) {
  mq::LogCapture log;
  EXPECT_EQ(PopupService::Instance(), nullptr);
  EXPECT_EQ(PopupService::Instance(), nullptr);
  ASSERT_EQ(log.Lines().size(), 2u);
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.level, mq::LogLevel::Error);
    EXPECT_EQ(line.text,
              "An instance of mirquenta::PopupService is needed in the scene, but there is none.");
  }
  // Emptied so that the check below sees lines from the successful lookups alone.
  log.Clear();

  auto* service = mq::GameObject::Create("Popups")->AddComponent<PopupService>();
  EXPECT_EQ(PopupService::Instance(), service);
  EXPECT_EQ(PopupService::Instance(), service);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SingletonTest, DestroyedInstanceIsReplacedByTheNextOneFound) {
  auto* first = mq::GameObject::Create("A")->AddComponent<PopupService>();
  EXPECT_EQ(PopupService::Instance(), first);
  mq::Destroy(&first->GetGameObject());
  EXPECT_EQ(PopupService::Instance(), first) << "still there until the frame ends";
  // Destroy takes effect at the end of a frame, so without this call the first service would still
  // be returned below.
  engine.Frame(0.02f);

  auto* inactive = mq::GameObject::Create("Inactive");
  inactive->AddComponent<PopupService>();
  inactive->SetActive(false);
  // Created after the first service is gone, so the single line counted comes from the failed
  // lookup.
  mq::LogCapture log;
  EXPECT_EQ(PopupService::Instance(), nullptr) << "inactive ones are not found";
  EXPECT_EQ(log.Lines().size(), 1u);

  auto* second = mq::GameObject::Create("B")->AddComponent<PopupService>();
  EXPECT_EQ(PopupService::Instance(), second);
}

TEST_F(SingletonTest, NetworkSingletonUsesTheSameLookupAndLine) {
  mq::LogCapture log;
  EXPECT_EQ(RoomService::Instance(), nullptr);
  EXPECT_TRUE(log.Contains(
      "An instance of mirquenta::RoomService is needed in the scene, but there is none."));
  auto* room = mq::GameObject::Create("Room")->AddComponent<RoomService>();
  EXPECT_EQ(RoomService::Instance(), room);
  // A RoomService exists at this point, so a lookup that mixed up the two types would return
  // something here.
  EXPECT_EQ(PopupService::Instance(), nullptr) << "each type has its own cache";
}
