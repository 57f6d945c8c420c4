// The driver robot takes the stock tgt86 over every track's course; the stopwatch times it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TrackParams.h"
#include "platform/core/Engine.h"
#include "tracks/CourseRun.h"
#include "tracks/TrackContext.h"

namespace mirquenta {
namespace {

class EveryCourse : public ::testing::TestWithParam<Track> {};

TEST_P(EveryCourse, TheDriverCompletesItWithTheStockCarAndTheStopwatchTimesIt) {
  mq::Engine engine;
  const CourseRunResult run = RunCourse(engine, GetParam(), GVehicleName::tgt86, 900.0f);
  std::printf("course %-14s %7.0f m  time %8.2f s  shown \"%s\"  top %5.1f km/h  worst %4.1f m off the line  %s\n",
              TrackContext::GetTrackSceneName(GetParam()).c_str(), run.courseLength, run.stopwatch, run.shown.c_str(),
              run.topSpeedKmh, run.maxLateral, run.completed ? "" : run.failure.c_str());
  if (!run.completed) {
    // The trace of a failed run, to see where and how it went wrong.
    const std::string path = ::testing::TempDir() + "course_" + TrackContext::GetTrackSceneName(GetParam()) + ".csv";
    WriteCourseTrace(path, run, nullptr);
    ADD_FAILURE() << run.failure << " (trace in " << path << ")";
  }
  EXPECT_GT(run.stopwatch, run.courseLength / 80.0f) << "faster than the car could have driven it";
  EXPECT_LT(run.stopwatch, run.simulated) << "the clock starts at the start gate, not at the spawn";
  EXPECT_NE(run.shown, "-- : -- : ---");
}

INSTANTIATE_TEST_SUITE_P(Tracks, EveryCourse, ::testing::ValuesIn(tracktest::AllTracks()), tracktest::TrackName);

}  // namespace
}  // namespace mirquenta
