#pragma once
// A wait for resumable sequences: holds its sequence until the frame counter reaches the frame
// number that was current at construction plus waitFrame. WaitForFrame(60) made on frame 100
// keeps waiting through frame 159 and releases from frame 160 on.
//
//   co_await WaitForFrame(60);
#include <cstdint>

#include "platform/core/Engine.h"

namespace mirquenta {

class WaitForFrame {
 public:
  explicit WaitForFrame(std::int32_t waitFrame) : waitingFrame(mq::Time::FrameCount() + waitFrame) {}
  bool KeepWaiting() const { return mq::Time::FrameCount() < waitingFrame; }
  std::int32_t WaitingFrame() const { return waitingFrame; }

 private:
  std::int32_t waitingFrame;
};

}  // namespace mirquenta
