#include "testdrive/PerformanceWorker.h"

#include <utility>

namespace mq::telemetry {

namespace {
// Every k-th step, k chosen so that at most `limit` remain, always with the last one.
void Thin(std::vector<Sample>& samples, std::size_t limit) {
  if (samples.size() <= limit || limit < 2) return;
  const std::size_t k = (samples.size() + limit - 2) / (limit - 1);
  std::vector<Sample> kept;
  kept.reserve(limit);
  for (std::size_t i = 0; i < samples.size(); i += k) kept.push_back(samples[i]);
  if (kept.back().time != samples.back().time) kept.push_back(samples.back());
  samples = std::move(kept);
}
}  // namespace

PerformanceWorker::PerformanceWorker() : thread([this] { Loop(); }) {}

PerformanceWorker::~PerformanceWorker() {
  {
    std::lock_guard lock(mutex);
    quit = true;
    waiting.clear();
    stopRun = true;
  }
  wake.notify_all();
  thread.join();
}

std::uint64_t PerformanceWorker::Request(int lane, mirquenta::GVehicleName model, const mirquenta::GVehicleSetting& record) {
  std::uint64_t number;
  {
    std::lock_guard lock(mutex);
    number = ++lastRequest;
    waiting[lane] = Job{lane, number, model, record};
    done.erase(lane);  // an older result of the lane is no longer the newest
    if (runningLane == lane) stopRun = true;
  }
  wake.notify_all();
  return number;
}

void PerformanceWorker::Cancel(int lane) {
  std::lock_guard lock(mutex);
  waiting.erase(lane);
  if (runningLane == lane) {
    stopRun = true;
    runningCancelled = true;
  }
}

std::vector<PerformanceResult> PerformanceWorker::Take() {
  std::vector<PerformanceResult> out;
  std::unique_lock lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) return out;  // the worker is handing over a result: next time
  for (auto& [lane, result] : done) out.push_back(std::move(result));
  done.clear();
  return out;
}

bool PerformanceWorker::Busy(int lane) const {
  std::lock_guard lock(mutex);
  return waiting.count(lane) > 0 || (runningLane == lane && !runningCancelled);
}

void PerformanceWorker::Loop() {
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return quit || !waiting.empty(); });
    if (quit) return;
    // The lowest lane first: callers number their lanes by how soon they need them.
    Job job = std::move(waiting.begin()->second);
    waiting.erase(waiting.begin());
    runningLane = job.lane;
    runningCancelled = false;
    stopRun = false;
    lock.unlock();

    ++started;
    PerformanceResult result;
    result.lane = job.lane;
    result.request = job.request;
    result.model = job.model;
    result.record = job.record;
    MeasureOptions options;
    options.stop = &stopRun;
    options.runs = &result.runs;
    result.figures = MeasureCar(job.model, job.record, options);
    for (auto* run : {&result.runs.launch, &result.runs.braking, &result.runs.skidpad, &result.runs.course})
      Thin(*run, kMaxChartSamples);

    lock.lock();
    runningLane.reset();
    // Kept only when it ran to the end and no newer request of its lane came meanwhile.
    if (result.figures.stopped || stopRun) ++calledOff;
    else if (!waiting.count(job.lane) && !quit) done[job.lane] = std::move(result);
  }
}

}  // namespace mq::telemetry
