#pragma once
// The tuning screen's test fixture: the tuning scene of support/TuningScene.h (the showroom car in
// a stand-alone slot garage with the tuning screen opened on it, in a fresh data directory) for
// each test.
#include <gtest/gtest.h>

#include "support/TuningScene.h"

namespace mirquenta {

class TuningScreen : public ::testing::Test, public TuningScene {
 public:
  using TuningScene::Run;  // not the test's own

 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  void TearDown() override { Stop(); }
};

// A page of the screen as its own type.
template <class P>
P* PageOf(SettingUI* screen, SettingUIContent content) {
  return dynamic_cast<P*>(screen->Page(content));
}

}  // namespace mirquenta
