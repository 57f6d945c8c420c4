// An advert pauses the application while it shows.
#include <gtest/gtest.h>

#include "platform/ads/AdService.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace {

// Records each pause message in order, so a test sees duplicates and not just the final state.
struct PauseWatcher : mq::Component {
  std::vector<bool> calls;
  void OnApplicationPause(bool paused) override { calls.push_back(paused); }
};

TEST(AdService, AnAdvertPausesTheApplicationUntilItClosesAndOnlyAReadyOneShows) {
  mq::Engine engine;
  auto* watcher = mq::GameObject::Create("Watcher")->AddComponent<PauseWatcher>();
  engine.RunFrames(1);
  mq::ads::FakeAdService ads;

  // A service that is not ready refuses to show, and the refusal must not send a pause message.
  ads.ready = false;
  EXPECT_FALSE(ads.Show());
  EXPECT_TRUE(watcher->calls.empty());

  ads.ready = true;
  ASSERT_TRUE(ads.Show());
  EXPECT_TRUE(ads.IsShowing());
  EXPECT_TRUE(engine.ApplicationPaused());
  EXPECT_FALSE(ads.IsReady()) << "one at a time";
  // A second Show under a running advert is refused; ShownCount() at the end stays at 1.
  EXPECT_FALSE(ads.Show());
  engine.RunFrames(3);  // frames go on under the advert
  ads.Close();
  // The second Close must do nothing: an extra resume would make the record true, false, false.
  ads.Close();
  EXPECT_FALSE(ads.IsShowing());
  EXPECT_FALSE(engine.ApplicationPaused());
  EXPECT_EQ(watcher->calls, (std::vector<bool>{true, false})) << "one pause and one resume";
  EXPECT_EQ(ads.ShownCount(), 1);
}

// The engine keeps pause causes apart and stays paused while at least one holds. Both orders of
// overlap are checked, with the advert outlasting the window and the window outlasting the advert.
TEST(AdService, AWindowRestoredUnderAnAdvertKeepsThePauseUntilTheAdvertCloses) {
  using Cause = mq::Engine::PauseCause;
  mq::Engine engine;
  auto* watcher = mq::GameObject::Create("Watcher")->AddComponent<PauseWatcher>();
  engine.RunFrames(1);
  mq::ads::FakeAdService ads;
  ads.ready = true;
  ASSERT_TRUE(ads.Show());
  engine.SetApplicationPaused(true, Cause::Window);   // minimised under the advert
  engine.SetApplicationPaused(false, Cause::Window);  // and restored
  EXPECT_TRUE(engine.ApplicationPaused()) << "the advert still shows";
  ads.Close();
  EXPECT_FALSE(engine.ApplicationPaused());
  // The window's own pause and resume fell inside the advert's, so the watcher hears one pair, not
  // two.
  EXPECT_EQ(watcher->calls, (std::vector<bool>{true, false}));

  // The other way round: the window goes first and comes back after the advert closed.
  watcher->calls.clear();
  engine.SetApplicationPaused(true, Cause::Window);
  // Set again for the second advert, since Show refuses when the service is not ready.
  ads.ready = true;
  ASSERT_TRUE(ads.Show());
  ads.Close();
  EXPECT_TRUE(engine.ApplicationPaused()) << "the window is still minimised";
  engine.SetApplicationPaused(false, Cause::Window);
  EXPECT_FALSE(engine.ApplicationPaused());
  EXPECT_EQ(watcher->calls, (std::vector<bool>{true, false}));
}

// Starts from no current service, so a test that sets one has to clear it again.
TEST(AdService, TheCurrentServiceIsWhatWasSet) {
  EXPECT_EQ(mq::ads::AdService::Current(), nullptr);
  mq::ads::FakeAdService ads;
  mq::ads::AdService::SetCurrent(&ads);
  EXPECT_EQ(mq::ads::AdService::Current(), &ads);
  // `ads` is local to this test; left in place, the current service would point to a destroyed
  // object.
  mq::ads::AdService::SetCurrent(nullptr);
}

}  // namespace
