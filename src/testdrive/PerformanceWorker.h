#pragma once
// PerformanceWorker: measures cars on a thread of its own, so that a screen showing their
// figures never waits for the drives. Each request names a lane (the record being edited, the
// stock record, a second record to compare...) and carries its own copy of the record; a new
// request on a lane calls off the lane's run under way and replaces its waiting one, so a lane
// only ever delivers the figures of the newest record asked for it. Every run builds its own
// dynamics and ground (nothing is shared with the caller's physics world). Destroying the worker
// calls off the run under way and waits for the thread, which then holds nothing of the caller.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "testdrive/CarDrive.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mq::telemetry {

struct PerformanceResult {
  int lane = 0;
  std::uint64_t request = 0;  // the number Request returned
  mirquenta::GVehicleName model = mirquenta::GVehicleName::tgt86;
  mirquenta::GVehicleSetting record{};  // the record measured
  CarFigures figures;
  CarRuns runs;  // each drive's steps, thinned to at most kMaxChartSamples evenly spaced ones
};

class PerformanceWorker {
 public:
  static constexpr std::size_t kMaxChartSamples = 600;

  PerformanceWorker();
  ~PerformanceWorker();
  PerformanceWorker(const PerformanceWorker&) = delete;
  PerformanceWorker& operator=(const PerformanceWorker&) = delete;

  // Asks for the figures of `record` on `lane`; returns the request's number (increasing).
  std::uint64_t Request(int lane, mirquenta::GVehicleName model, const mirquenta::GVehicleSetting& record);
  // Forgets the lane's waiting request and calls off its run under way.
  void Cancel(int lane);
  // The results finished since the last call, at most one per lane, each the newest request of
  // its lane. Never waits for a run.
  std::vector<PerformanceResult> Take();
  // A request of the lane is waiting or running (a run called off no longer counts, though it
  // may take one more step to stop).
  bool Busy(int lane) const;

  // Runs started and runs called off so far (for tests and benchmarks).
  int RunsStarted() const { return started.load(); }
  int RunsCalledOff() const { return calledOff.load(); }

 private:
  struct Job {
    int lane = 0;
    std::uint64_t request = 0;
    mirquenta::GVehicleName model = mirquenta::GVehicleName::tgt86;
    mirquenta::GVehicleSetting record{};
  };
  void Loop();

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::map<int, Job> waiting;               // by lane
  std::optional<int> runningLane;
  bool runningCancelled = false;
  std::map<int, PerformanceResult> done;    // by lane
  std::uint64_t lastRequest = 0;
  bool quit = false;
  std::atomic<bool> stopRun{false};         // the run under way is called off
  std::atomic<int> started{0}, calledOff{0};
  std::thread thread;                       // last: starts once everything above exists
};

}  // namespace mq::telemetry
