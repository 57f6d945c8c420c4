#pragma once
// Test drives of the game's car models: the model's record goes through the game's own tuning
// function (the one the game, the garage and the tuning pages use), the body gets the model's
// mass, centre of mass and inertia, and the standard manoeuvres measure it. The telemetry tool
// and the tuning screen's performance card measure cars with MeasureCar.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "testdrive/TestDrive.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mq::telemetry {

// A test drive of `model` tuned with `record` (gearbox mode as at set-up).
std::unique_ptr<TestDrive> MakeCarDrive(mirquenta::GVehicleName model, const mirquenta::GVehicleSetting& record);
// The same with the model's stock record.
std::unique_ptr<TestDrive> MakeCarDrive(mirquenta::GVehicleName model);

struct CarFigures {
  std::string model;
  int horsePower = 0;       // the engine row's rating
  double peakPowerHp = 0;   // from the torque curve the dynamics run
  int weight = 0;           // kg, body
  std::string drive;        // FR, FF, FWD
  std::string gearbox;      // AT or MT
  double to100 = -1;        // s, -1: not reached
  double to200 = -1;        // s, -1: not reached
  double topSpeedKmh = 0;
  double brake100 = -1;     // m from 100 km/h
  double skidpadG = 0;      // steady-state lateral g on a 45.72 m circle
  double skidpadKmh = 0;
  double courseTime = -1;   // s, start gate to finish gate of the reference course; -1: not completed
  double courseTopKmh = 0;
  std::string courseFailure;  // why the course was not completed
  bool finite = true;
  bool stopped = false;     // the measurement was called off: the figures are incomplete
};

// Every step of each drive of a measurement.
struct CarRuns {
  std::vector<Sample> launch;   // full throttle from rest until the speed levels off
  std::vector<Sample> braking;  // up to 100 km/h, then full braking to rest
  std::vector<Sample> skidpad;  // the steady-state circle
  std::vector<Sample> course;   // the reference course
};

struct MeasureOptions {
  // Checked at every step: when it turns true the measurement ends early with `stopped` set.
  const std::atomic<bool>* stop = nullptr;
  CarRuns* runs = nullptr;  // when given, receives the drives' steps
  bool course = true;       // drive the reference course too
};

// The figures of `model` tuned with `record`.
CarFigures MeasureCar(mirquenta::GVehicleName model, const mirquenta::GVehicleSetting& record,
                      const MeasureOptions& options = {});
// The same with the model's stock record.
CarFigures MeasureCar(mirquenta::GVehicleName model);

// "model,hp,...": the header and one row, for CSV.
std::string CarFiguresCsvHeader();
std::string CarFiguresCsvRow(const CarFigures& f);

}  // namespace mq::telemetry
