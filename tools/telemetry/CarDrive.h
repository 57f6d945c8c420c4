#pragma once
// Test drives of the game's car models: the model's record goes through the game's own tuning
// function (the one the game, the garage and the tuning pages use), the body gets the model's
// mass, centre of mass and inertia, and the standard manoeuvres measure it.
#include <memory>
#include <string>

#include "TestDrive.h"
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
  bool finite = true;
};

CarFigures MeasureCar(mirquenta::GVehicleName model);

// "model,hp,...": the header and one row, for CSV.
std::string CarFiguresCsvHeader();
std::string CarFiguresCsvRow(const CarFigures& f);

}  // namespace mq::telemetry
