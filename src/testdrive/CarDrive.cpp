/*
 * Builds a simulated car from a model and its settings record, drives it through a launch, a
 * braking run, a skidpad and, on request, a course, and formats the resulting figures as CSV. Each
 * run gets a newly built car, and its verdict and samples are gathered before the next begins.
 * Order matters: the course run takes the skidpad and braking figures as inputs, and a stop
 * request during one run skips those after it.
 */
#include "testdrive/CarDrive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "testdrive/CourseDrive.h"

#include "vehicle/GVehicleDimensions.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTuning.h"

namespace mq::telemetry {

using namespace mirquenta;

std::unique_ptr<TestDrive> MakeCarDrive(GVehicleName model, const GVehicleSetting& record) {
  GVehicleTuningTarget body;
  // Settings also fills body, so this call has to come before the mass and centre of mass are read
  // below.
  const VehicleSettings settings = GVehicleTuning::Settings(record, model, &body, true);
  auto drive = std::make_unique<TestDrive>(settings);
  // A model without dimensions borrows those of tgt86. The fallback is evaluated and dereferenced
  // on every call, so tgt86 itself must have an entry.
  const GVehicleDimensions dim = GetGVehicleDimensions(model).value_or(*GetGVehicleDimensions(GVehicleName::tgt86));
  FreeChassis& c = drive->chassis;
  c.mass = body.mass;
  c.centerOfMassLocal = DVec3(0.0, body.centerOfMassY, body.centerOfMassZ);
  // The body as a box of the model's size: its inertia and the shape that meets the ground.
  const double bottom = 0.22, h = dim.Height - bottom, l = dim.Length, w = dim.Width, m = body.mass;
  // Solid box: the moment about an axis is m / 12 times the sum of the squares of the two sides
  // across it, with width along x, height along y and length along z.
  c.inertia = DVec3(m / 12.0 * (h * h + l * l), m / 12.0 * (w * w + l * l), m / 12.0 * (w * w + h * h));
  // The box spans from bottom to the full height: a Height of 1.32 gives h = 1.10 and a centre at
  // 0.22 + 0.55 = 0.77.
  c.boxCenter = DVec3(0.0, bottom + h / 2.0, dim.BodyCenterZ());
  c.boxHalfExtents = DVec3(w / 2.0, h / 2.0, l / 2.0);
  drive->robotShifts = !record.IsAutoShift;
  drive->shiftOnRoadSpeed = true;
  return drive;
}

std::unique_ptr<TestDrive> MakeCarDrive(GVehicleName model) {
  return MakeCarDrive(model, GVehicleSettingPreset::Get(model).value_or(GVehicleSetting{}));
}

CarFigures MeasureCar(GVehicleName model) {
  return MeasureCar(model, GVehicleSettingPreset::Get(model).value_or(GVehicleSetting{}));
}

CarFigures MeasureCar(GVehicleName model, const GVehicleSetting& record, const MeasureOptions& options) {
  CarFigures f;
  f.model = std::string(ToString(model));
  if (const auto engine = BuildEngineData(record.GVehicleEngine)) f.horsePower = engine->HorsePower;
  f.weight = record.Weight;
  f.drive = std::string(ToString(record.GVehicleDrive));
  f.gearbox = record.IsAutoShift ? "AT" : "MT";
  auto make = [&] {
    auto d = MakeCarDrive(model, record);
    d->stop = options.stop;
    return d;
  };
  // Call this last for a run: it moves the samples out of the drive. One bad or stopped run marks
  // the figures as a whole.
  auto keep = [&](TestDrive& d, std::vector<Sample> CarRuns::*run) {
    f.finite = f.finite && d.Finite();
    f.stopped = f.stopped || d.Stopped();
    if (options.runs) (options.runs->*run) = std::move(d.samples);
  };

  {
    // Full throttle from a standstill until the speed levels off.
    auto d = make();
    f.peakPowerHp = EngineCurve::PeakPower(d->dynamics.Settings().engine) / 745.7;
    d->Settle(1.0);
    d->throttle = 1.0;
    // Times count from here, so the settling second is left out.
    const double t0 = d->time;
    double lastCheck = t0, lastSpeed = 0;
    while (d->time - t0 < 180.0 && !d->Stopped()) {
      // The aim point stays 60 ahead of the car on the line x = 0, which keeps it straight.
      d->steer = d->SteerToward(0, d->Position().z + 60);
      d->Step();
      const double t = d->time - t0, kmh = d->Speed() * 3.6;
      // A negative time means not reached yet, so only the first step at or above the mark is
      // recorded.
      if (f.to100 < 0 && kmh >= 100) f.to100 = t;
      if (f.to200 < 0 && kmh >= 200) f.to200 = t;
      f.topSpeedKmh = std::max(f.topSpeedKmh, kmh);
      if (d->time - lastCheck > 5.0) {
        // Gaining less than 0.3 km/h since the last check, over 5 s ago, ends the run: 251.0 then
        // 251.2 stops it. The first 20 s are exempt, so an early lull does not count as top speed.
        if (t > 20 && kmh - lastSpeed < 0.3) break;
        lastCheck = d->time;
        lastSpeed = kmh;
      }
      if (!d->Finite()) break;
    }
    keep(*d, &CarRuns::launch);
  }
  if (!f.stopped) {
    auto d = make();
    const BrakingResult r = RunBraking(*d, 100.0);
    f.brake100 = r.distance;
    keep(*d, &CarRuns::braking);
  }
  if (!f.stopped) {
    auto d = make();
    const SkidpadResult r = RunSkidpad(*d);
    f.skidpadG = r.maxLateralG;
    f.skidpadKmh = r.speedKmh;
    keep(*d, &CarRuns::skidpad);
  }
  // Figures that are not finite would feed the course run's limits, so it is skipped then.
  if (!f.stopped && options.course && f.finite) {
    if (const auto& course = TheReferenceCourse()) {
      auto d = make();
      const CourseDriveResult r = RunCourseDrive(*d, *course, {f.skidpadG, f.brake100 > 0 ? f.brake100 : 0.0});
      if (r.completed) f.courseTime = r.time;
      else f.courseFailure = r.failure;
      f.courseTopKmh = r.topSpeedKmh;
      keep(*d, &CarRuns::course);
    }
  }
  return f;
}

std::string CarFiguresCsvHeader() {
  return "model,hp,peak_hp,weight_kg,drive,gearbox,0_100_s,0_200_s,top_kmh,100_0_m,skidpad_g,skidpad_kmh,course_s,finite";
}

std::string CarFiguresCsvRow(const CarFigures& f) {
  char line[320];
  // A negative figure, meaning not measured, becomes an empty column. Each use in the row needs
  // its own buffer, since they are all filled before the line is formatted.
  auto opt = [](double v, char* buf) {
    buf[0] = '\0';
    if (v >= 0) std::snprintf(buf, 16, "%.2f", v);
    return buf;
  };
  char a[16], b[16], c[16], d[16];
  // The fields must keep the order of the names in CarFiguresCsvHeader.
  std::snprintf(line, sizeof line, "%s,%d,%.0f,%d,%s,%s,%s,%s,%.1f,%s,%.3f,%.1f,%s,%s", f.model.c_str(), f.horsePower,
                f.peakPowerHp, f.weight, f.drive.c_str(), f.gearbox.c_str(), opt(f.to100, a), opt(f.to200, b),
                f.topSpeedKmh, opt(f.brake100, c), f.skidpadG, f.skidpadKmh, opt(f.courseTime, d),
                f.finite ? "yes" : "no");
  return line;
}

}  // namespace mq::telemetry
