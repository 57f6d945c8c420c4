// mq-telemetry: runs scripted manoeuvres of a car on a flat test ground, headless, and writes
// a CSV of every 0.02 s step (speed, rpm, gear, slip, wheel loads...) and a PNG chart of it.
//
//   mq-telemetry [--manoeuvre launch|top|brake|circle|slalom|course|tires|all] [--out DIR]
//                [--set key=value ...] [--compound 0-9] [--radius M] [--speed KMH]
//                [--car CODE|all]
//
// The car is the default 1160 kg, 200 hp coupé; --set changes one parameter (see --keys).
// --car CODE drives one of the game's models instead, its stock record applied by the game's
// own tuning function; --car all measures every model and prints one table (model, power,
// weight, drive, 0-100 and 0-200 km/h, top speed, 100-0 km/h distance, steady-state skidpad g,
// the driver robot's time on the reference course), also written to DIR/cars.csv. These are the
// figures the tuning screen's performance card shows, from the same code (src/testdrive).
// --track NAME drives a game track's course with the driver robot and the --car model (tgt86
// when none is given), prints the stopwatch's time and writes DIR/track_NAME_CODE.csv.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "vehicle/GVehicleEnums.h"

#include "testdrive/CarDrive.h"
#include "testdrive/CourseDrive.h"
#include "Plot.h"
#include "platform/core/Engine.h"
#include "tracks/CourseRun.h"
#include "tracks/TrackContext.h"
#include "testdrive/TestDrive.h"
#include "TrackMap.h"

using namespace mq;
using namespace mq::telemetry;

namespace {

using Setter = std::function<void(VehicleSettings&, double)>;

// Maps each --set key to the function that stores its value. main uses the table to check the keys
// and to list them for --keys, in alphabetical order because it is a std::map. A setter works on
// whichever VehicleSettings it is given, so the same one serves the default car and a tuned game
// model.
std::map<std::string, Setter> Keys() {
  std::map<std::string, Setter> k;
  // Turns a setter for one wheel into one that gives all wheels the same value. f is captured by
  // value because the returned lambda outlives this call.
  auto wheels = [](auto f) {
    return [f](VehicleSettings& s, double v) {
      for (auto& w : s.wheels) f(w, v);
    };
  };
  k["engine.inertia"] = [](VehicleSettings& s, double v) { s.engine.inertia = v; };
  k["engine.peakTorque"] = [](VehicleSettings& s, double v) { s.engine.peakRpmTorque = v; };
  k["engine.peakRpm"] = [](VehicleSettings& s, double v) { s.engine.peakRpm = v; };
  k["engine.idleTorque"] = [](VehicleSettings& s, double v) { s.engine.idleRpmTorque = v; };
  k["engine.maxRpm"] = [](VehicleSettings& s, double v) { s.engine.maxRpm = v; };
  k["clutch.maxTorque"] = [](VehicleSettings& s, double v) { s.clutch.maxTorqueTransfer = v; };
  // Switches take a number like the other keys: 0 is off and anything else is on.
  k["gearbox.automatic"] = [](VehicleSettings& s, double v) { s.gearbox.automatic = v != 0; };
  k["gearbox.upRpm"] = [](VehicleSettings& s, double v) { s.gearbox.gearUpRpm = v; };
  k["gearbox.downRpm"] = [](VehicleSettings& s, double v) { s.gearbox.gearDownRpm = v; };
  k["gearbox.shiftTime"] = [](VehicleSettings& s, double v) { s.gearbox.shiftTime = v; };
  k["finalDrive"] = [](VehicleSettings& s, double v) { s.driveline.finalDriveRatio = v; };
  k["diff.type"] = [](VehicleSettings& s, double v) {
    // The value is the enumerator's number; a fraction is cut off before the conversion, so 1.9
    // selects 1.
    s.driveline.axleDifferential.type = static_cast<DifferentialType>(static_cast<int>(v));
  };
  k["diff.preload"] = [](VehicleSettings& s, double v) { s.driveline.axleDifferential.preload = v; };
  k["diff.powerRamp"] = [](VehicleSettings& s, double v) { s.driveline.axleDifferential.powerRampAngle = v; };
  k["diff.coastRamp"] = [](VehicleSettings& s, double v) { s.driveline.axleDifferential.coastRampAngle = v; };
  k["steer.maxAngle"] = [](VehicleSettings& s, double v) { s.steering.maxSteerAngle = v; };
  k["steer.ackermann"] = [](VehicleSettings& s, double v) { s.steering.useAckermann = v != 0; };
  k["steer.toe"] = [](VehicleSettings& s, double v) { s.steering.toeAngle = v; };
  k["spring"] = wheels([](WheelSettings& w, double v) { w.springRate = v; });
  k["damper"] = wheels([](WheelSettings& w, double v) { w.damperRate = v; });
  k["travel"] = wheels([](WheelSettings& w, double v) { w.suspensionDistance = v; });
  k["wheel.radius"] = wheels([](WheelSettings& w, double v) { w.radius = v; });
  k["wheel.mass"] = wheels([](WheelSettings& w, double v) { w.mass = v; });
  k["antiRoll"] = [](VehicleSettings& s, double v) {
    // All bars get the same stiffness; there is no key for a single axle.
    for (auto& a : s.antiRollBars) a.stiffness = v;
  };
  k["brake.torque"] = [](VehicleSettings& s, double v) { s.brakes.maxBrakeTorque = v; };
  k["brake.bias"] = [](VehicleSettings& s, double v) { s.brakes.brakeBias = v; };
  k["abs"] = [](VehicleSettings& s, double v) { s.abs.enabled = v != 0; };
  k["abs.offset"] = [](VehicleSettings& s, double v) { s.abs.minSlipOffset = v; };
  k["tcs"] = [](VehicleSettings& s, double v) { s.tcs.enabled = v != 0; };
  k["tcs.ratio"] = [](VehicleSettings& s, double v) { s.tcs.ratio = v; };
  // Surface 0 is addressed as the front and surface 1 as the rear, here and in the three keys
  // below.
  k["drag.front"] = [](VehicleSettings& s, double v) { s.aeroSurfaces[0].dragCoefficient = v; };
  k["drag.rear"] = [](VehicleSettings& s, double v) { s.aeroSurfaces[1].dragCoefficient = v; };
  k["downforce.front"] = [](VehicleSettings& s, double v) { s.aeroSurfaces[0].downforceCoefficient = v; };
  k["downforce.rear"] = [](VehicleSettings& s, double v) { s.aeroSurfaces[1].downforceCoefficient = v; };
  k["loadSensitivity"] = [](VehicleSettings& s, double v) { s.tireLoadSensitivity = v; };
  return k;
}

// Builds the six stacked panels that Save draws for a run. Each series is read from the same
// samples as the x axis, so the lengths match and WritePng cuts nothing off.
Chart DriveChart(const std::string& title, const std::vector<Sample>& samples) {
  Chart c;
  c.title = title;
  c.xLabel = "time (s)";
  // Extracts one column: f is called once per sample, in time order.
  auto col = [&](auto f) {
    std::vector<double> v;
    v.reserve(samples.size());
    for (const Sample& s : samples) v.push_back(f(s));
    return v;
  };
  c.x = col([](const Sample& s) { return s.time; });
  const char* wheel[4] = {"FL", "FR", "RL", "RR"};
  Panel speed{"speed (km/h) and engine (rpm / 100)", {}};
  speed.series.push_back({"speed km/h", col([](const Sample& s) { return s.speedKmh; }), PaletteColor(0)});
  // Divided by 100 so that the engine speed shares an axis with the road speed: 6500 rpm is drawn
  // at 65.
  speed.series.push_back({"rpm / 100", col([](const Sample& s) { return s.rpm / 100; }), PaletteColor(1)});
  Panel gear{"gear, pedals (x10), steer (x10)", {}};
  gear.series.push_back({"gear", col([](const Sample& s) { return static_cast<double>(s.gear); }), PaletteColor(2)});
  // Scaled by 10 to be readable beside the gear number: full throttle at 1 is drawn at 10.
  gear.series.push_back({"throttle", col([](const Sample& s) { return s.throttle * 10; }), PaletteColor(3)});
  gear.series.push_back({"brake", col([](const Sample& s) { return s.brake * 10; }), PaletteColor(1)});
  gear.series.push_back({"steer", col([](const Sample& s) { return s.steer * 10; }), PaletteColor(4)});
  Panel accel{"acceleration (g)", {}};
  accel.series.push_back({"longitudinal", col([](const Sample& s) { return s.longitudinalG; }), PaletteColor(0)});
  accel.series.push_back({"lateral", col([](const Sample& s) { return s.lateralG; }), PaletteColor(1)});
  // The only panel with a fixed range. It keeps slip comparable between runs, with -1 and 1 just
  // inside the frame; larger values are drawn at the edge.
  Panel slip{"slip ratio", {}, -1.05, 1.05};
  Panel angle{"slip angle (deg)", {}};
  Panel load{"wheel load (N)", {}};
  // A wheel has the same colour in the slip, angle and load panels, so it can be followed from one
  // to the next.
  for (int i = 0; i < 4; ++i) {
    slip.series.push_back({wheel[i], col([i](const Sample& s) { return s.slipRatio[i]; }), PaletteColor(i)});
    angle.series.push_back({wheel[i], col([i](const Sample& s) { return s.slipAngle[i]; }), PaletteColor(i)});
    load.series.push_back({wheel[i], col([i](const Sample& s) { return s.load[i]; }), PaletteColor(i)});
  }
  // The panels are copied here, so series added to the local variables after this line would not
  // reach the chart.
  c.panels = {speed, gear, accel, slip, angle, load};
  return c;
}

// Writes a finished run as DIR/name.csv and DIR/name.png. The drive must already have run, since
// only its recorded samples are used.
bool Save(const std::string& dir, const std::string& name, const std::string& title, const TestDrive& d) {
  std::string error;
  const std::string csv = dir + "/" + name + ".csv", png = dir + "/" + name + ".png";
  // The PNG is not attempted when the CSV fails, so `error` holds the reason of the first failure.
  if (!WriteCsv(csv, d.samples, &error) || !WritePng(DriveChart(title, d.samples), png, &error)) {
    std::fprintf(stderr, "mq-telemetry: %s\n", error.c_str());
    return false;
  }
  std::printf("  wrote %s and %s\n", csv.c_str(), png.c_str());
  return true;
}

// One run of the driver robot over a game track's course.
int DriveTrack(const std::string& name, mirquenta::GVehicleName model, const std::string& out) {
  // Stays empty when no scene name matches exactly, case included; the error then lists the names
  // that would.
  std::optional<mirquenta::Track> track;
  for (const mirquenta::TrackData& row : mirquenta::TrackContext::Rows())
    if (row.TrackSceneName == name) track = row.Track;
  if (!track) {
    std::string names;
    for (const mirquenta::TrackData& row : mirquenta::TrackContext::Rows()) names += " " + row.TrackSceneName;
    std::fprintf(stderr, "mq-telemetry: no track \"%s\"; the tracks are%s\n", name.c_str(), names.c_str());
    return 2;
  }
  std::error_code ec;
  // The error_code overload reports a failure through ec instead of throwing.
  std::filesystem::create_directories(out, ec);
  mq::Engine engine;
  const mirquenta::CourseRunResult run = mirquenta::RunCourse(engine, *track, model);
  const std::string code(mirquenta::ToString(model));
  std::printf("%s with %s: %.0f m course, %s\n", name.c_str(), code.c_str(), run.courseLength,
              run.completed ? "completed" : ("not completed: " + run.failure).c_str());
  std::printf("  stopwatch %.3f s (shown \"%s\"), top %.1f km/h, at worst %.1f m off the centre line\n", run.stopwatch,
              run.shown.c_str(), run.topSpeedKmh, run.maxLateral);
  const std::string path = out + "/track_" + name + "_" + code + ".csv";
  std::string error;
  // The trace is written for an unfinished run too, so that it can be examined.
  if (!mirquenta::WriteCourseTrace(path, run, &error)) {
    std::fprintf(stderr, "mq-telemetry: %s\n", error.c_str());
    return 1;
  }
  std::printf("  wrote %s\n", path.c_str());
  // An unfinished course counts as a failure here, even though its trace was written.
  return run.completed ? 0 : 1;
}

}  // namespace

// Picks one mode, the first that applies: track pictures, a track drive, the key list, the table
// of all cars, or the chosen manoeuvres. Each of the earlier modes returns, so options meant for a
// later one have no effect on it; --set, for example, does not change a --track drive. An unknown
// track, model or setting returns 2, and a failed run or write returns 1.
int main(int argc, char** argv) {
  CLI::App app{"Scripted test drives of the vehicle dynamics: CSV and PNG telemetry"};
  std::string manoeuvre = "all", out = ".";
  std::vector<std::string> sets;
  int compound = 3;
  double radius = 45.72, slalomKmh = 60;
  bool listKeys = false;
  app.add_option("-m,--manoeuvre", manoeuvre, "launch, top, brake, circle, slalom, course, tires or all")
      ->check(CLI::IsMember({"launch", "top", "brake", "circle", "slalom", "course", "tires", "all"}));
  app.add_option("-o,--out", out, "output directory");
  app.add_option("-s,--set", sets, "parameter override key=value (repeatable)");
  // A value outside the range ends the parse, so the compound lookups below get 0 to 9.
  app.add_option("-c,--compound", compound, "tire compound 0 (Waste) .. 9 (Racing Soft)")->check(CLI::Range(0, 9));
  app.add_option("--radius", radius, "circle radius, m")->check(CLI::Range(5.0, 500.0));
  app.add_option("--speed", slalomKmh, "slalom speed, km/h")->check(CLI::Range(10.0, 200.0));
  app.add_flag("--keys", listKeys, "list the parameter keys");
  bool holdGear = false;
  app.add_flag("--hold-gear", holdGear, "with a manual gearbox, stay in the starting gear");
  std::string car;
  app.add_option("--car", car, "drive a game car model (its code, e.g. tgt86), or all of them for one table");
  std::string trackName;
  app.add_option("--track", trackName,
                 "drive the course of a game track (its scene name, e.g. Curl) with the driver robot and the "
                 "--car model (default tgt86); prints the stopwatch's time and writes the run's trace");
  bool map = false;
  app.add_flag("--map", map,
               "with --track NAME (or all): write the track's selection pictures, DIR/picture_NAME.png and "
               "DIR/map_NAME.png (all: also DIR/track_pictures.png, every one on a sheet), instead of driving it");
  // Returns from main on --help or a bad argument, with CLI11's own exit code.
  CLI11_PARSE(app, argc, argv);

  // Both options are needed: --map without --track falls through to the modes below.
  if (map && !trackName.empty()) {
    int written = 0;
    // Collects picture and map of each track in turn, the pairing that TrackPictureSheet expects.
    std::vector<Bitmap> pictures;
    for (const mirquenta::TrackData& row : mirquenta::TrackContext::Rows()) {
      if (trackName != "all" && row.TrackSceneName != trackName) continue;
      std::error_code made;
      std::filesystem::create_directories(out, made);
      std::string error;
      // The first failing track ends the whole run, and the sheet is then not written.
      if (!WriteTrackPictures(row.Track, out, &error, &pictures)) {
        std::fprintf(stderr, "mq-telemetry: %s: %s\n", row.TrackSceneName.c_str(), error.c_str());
        return 1;
      }
      ++written;
    }
    // Nothing written means that no row matched the name, since a failed write has already
    // returned.
    if (written == 0) {
      std::fprintf(stderr, "mq-telemetry: no track \"%s\"\n", trackName.c_str());
      return 2;
    }
    // A sheet is only made for several tracks; a single one has its two full-size files already.
    if (written > 1) {
      const std::string path = out + "/track_pictures.png";
      // The arguments select the bitmap overload, which returns an error text. The chart overload
      // used further down returns a bool.
      const std::string failed = WritePng(path, TrackPictureSheet(pictures));
      if (!failed.empty()) {
        std::fprintf(stderr, "mq-telemetry: %s\n", failed.c_str());
        return 1;
      }
      std::printf("  wrote %s\n", path.c_str());
    }
    return 0;
  }

  // Stays empty without --car and also for --car all, which is handled separately below.
  std::optional<mirquenta::GVehicleName> model;
  if (!car.empty() && car != "all") {
    // Tries the enumerators 0 to 41 until one has the given code. The same count bounds the error
    // list below and the --car all table, so the three have to change together.
    for (int i = 0; i < 42 && !model; ++i)
      if (mirquenta::ToString(static_cast<mirquenta::GVehicleName>(i)) == car) model = static_cast<mirquenta::GVehicleName>(i);
    if (!model) {
      std::string codes;
      for (int i = 0; i < 42; ++i) codes += (i ? ", " : "") + std::string(mirquenta::ToString(static_cast<mirquenta::GVehicleName>(i)));
      std::fprintf(stderr, "mq-telemetry: no car model \"%s\"; the models are %s, or all\n", car.c_str(), codes.c_str());
      return 2;
    }
  }

  // With --car all the model is empty as well, so the track is then driven by tgt86.
  if (!trackName.empty()) return DriveTrack(trackName, model.value_or(mirquenta::GVehicleName::tgt86), out);

  const auto keys = Keys();
  if (listKeys) {
    for (const auto& [name, setter] : keys) std::printf("%s\n", name.c_str());
    return 0;
  }
  VehicleSettings settings = VehicleSettings::Default();
  // The two entries get the same compound. These settings feed only the default car; a game model
  // gets its own from MakeCarDrive.
  settings.tires = {TireCompound(compound), TireCompound(compound)};
  // The overrides are also kept as setter and value, because a game model's settings exist only
  // once its drive has been made; make() replays them there.
  std::vector<std::pair<Setter, double>> overrides;
  for (const std::string& kv : sets) {
    const auto eq = kv.find('=');
    // Without an equals sign eq is npos and the key is the whole text; the test on eq below then
    // rejects it, even if it names a real key.
    const std::string key = kv.substr(0, eq);
    auto it = keys.find(key);
    if (eq == std::string::npos || it == keys.end()) {
      std::fprintf(stderr, "mq-telemetry: unknown setting \"%s\" (see --keys)\n", kv.c_str());
      return 2;
    }
    char* end = nullptr;
    const double v = std::strtod(kv.c_str() + eq + 1, &end);
    // Rejects an empty value (spring=), trailing text (spring=5x), and the words inf and nan,
    // which strtod accepts. A number too large for a double becomes infinite and is refused too.
    if (end == kv.c_str() + eq + 1 || *end != '\0' || !std::isfinite(v)) {
      std::fprintf(stderr, "mq-telemetry: \"%s\" needs a number\n", kv.c_str());
      return 2;
    }
    // Applied in command-line order, so when a key is repeated the last value stands.
    it->second(settings, v);
    overrides.emplace_back(it->second, v);
  }
  std::error_code ec;
  // Done before any driving, so an unusable output folder is reported at once and not after the
  // runs. A folder that already exists is not an error.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "mq-telemetry: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  // MeasureCar takes only the model, so --set, --compound and --manoeuvre do not alter this table.
  if (car == "all") {
    std::vector<CarFigures> rows;
    std::printf("%-12s %5s %5s %6s %4s %3s %8s %8s %8s %9s %8s %9s\n", "model", "hp", "peak", "kg", "drv", "box",
                "0-100 s", "0-200 s", "top km/h", "100-0 m", "skid g", "course s");
    for (int i = 0; i < 42; ++i) {
      const CarFigures f = MeasureCar(static_cast<mirquenta::GVehicleName>(i));
      // Negative figures mark something that was not reached and are shown as a dash.
      auto opt = [](double v) {
        char b[16] = "-";
        if (v >= 0) std::snprintf(b, sizeof b, "%.2f", v);
        return std::string(b);
      };
      std::printf("%-12s %5d %5.0f %6d %4s %3s %8s %8s %8.1f %9s %8.3f %9s%s\n", f.model.c_str(), f.horsePower,
                  f.peakPowerHp, f.weight, f.drive.c_str(), f.gearbox.c_str(), opt(f.to100).c_str(), opt(f.to200).c_str(),
                  f.topSpeedKmh, opt(f.brake100).c_str(), f.skidpadG, opt(f.courseTime).c_str(),
                  f.finite ? "" : "  NON-FINITE");
      // Shows each row as soon as its car is measured, also when the output goes to a pipe or a
      // file.
      std::fflush(stdout);
      rows.push_back(f);
    }
    const std::string path = out + "/cars.csv";
    FILE* csv = std::fopen(path.c_str(), "w");
    if (!csv) {
      std::fprintf(stderr, "mq-telemetry: cannot write %s\n", path.c_str());
      return 1;
    }
    std::fprintf(csv, "%s\n", CarFiguresCsvHeader().c_str());
    for (const CarFigures& f : rows) std::fprintf(csv, "%s\n", CarFiguresCsvRow(f).c_str());
    std::fclose(csv);
    std::printf("  wrote %s\n", path.c_str());
    // One car with a non-finite result makes the exit code 1, but the table and the CSV are
    // complete by then.
    bool finite = true;
    for (const CarFigures& f : rows) finite = finite && f.finite;
    return finite ? 0 : 1;
  }
  // The car of the runs below: the default coupé, or a game model through the game's tuning.
  auto make = [&]() {
    std::unique_ptr<TestDrive> d;
    if (model) {
      // The overrides must follow this call: it builds the drive with the game's tuning already
      // applied, and they replace single values of that.
      d = MakeCarDrive(*model);
      for (const auto& [setter, value] : overrides) setter(d->dynamics.Settings(), value);
    } else {
      d = std::make_unique<TestDrive>(settings);
    }
    // With --hold-gear the driver robot leaves the gear alone.
    d->robotShifts = !holdGear;
    return d;
  };
  if (model) {
    // Measured from the model alone, so --set changes the runs below but not this line. A negative
    // figure, which the table shows as a dash, is printed here as the number itself.
    const CarFigures f = MeasureCar(*model);
    std::printf("%s: %d hp (%.0f hp peak), %d kg, %s %s; 0-100 km/h %.2f s, 0-200 km/h %.2f s, top %.1f km/h, "
                "100-0 km/h %.1f m, skidpad %.3f g at %.1f km/h, reference course %.2f s\n",
                f.model.c_str(), f.horsePower, f.peakPowerHp, f.weight, f.drive.c_str(), f.gearbox.c_str(), f.to100,
                f.to200, f.topSpeedKmh, f.brake100, f.skidpadG, f.skidpadKmh, f.courseTime);
    if (!f.courseFailure.empty()) std::printf("  reference course not completed: %s\n", f.courseFailure.c_str());
  }
  const bool all = manoeuvre == "all";
  // Gathers the outcome of all the chosen runs; a failed one does not keep the later ones from
  // starting.
  bool ok = true;
  if (all || manoeuvre == "launch") {
    // Each manoeuvre gets a newly made car, so speed, gear and recorded samples do not carry over
    // from the one before. The run fills d.samples, which Save then writes; saving before the run
    // would find no samples from it.
    auto drive = make();
    TestDrive& d = *drive;
    const LaunchResult r = RunLaunch(d);
    std::printf("launch: 0-100 km/h %.2f s, 0-60 mph %.2f s, quarter mile %.2f s, %.1f km/h at 10 s\n", r.timeTo100,
                r.timeTo60mph, r.quarterMileTime, r.speedAt10s);
    ok &= Save(out, "launch", "Launch, full throttle", d);
  }
  if (all || manoeuvre == "top") {
    auto drive = make();
    TestDrive& d = *drive;
    const TopSpeedResult r = RunTopSpeed(d);
    std::printf("full-throttle run: top speed %.1f km/h in gear %d at %.0f rpm\n", r.topSpeedKmh, r.gear, r.rpm);
    // The files are named top_speed, not after the option value top.
    ok &= Save(out, "top_speed", "Full-throttle run to top speed", d);
  }
  if (all || manoeuvre == "brake") {
    auto drive = make();
    TestDrive& d = *drive;
    const BrakingResult r = RunBraking(d);
    std::printf("braking: 100-0 km/h in %.1f m and %.2f s (largest slip %.2f, mean %.2f)\n", r.distance, r.time,
                r.maxSlip, r.meanSlip);
    ok &= Save(out, "braking", "Full braking from 100 km/h", d);
  }
  if (all || manoeuvre == "circle") {
    auto drive = make();
    TestDrive& d = *drive;
    // The radius comes from --radius, so this figure matches the skidpad figure of the car only
    // when both use the same circle.
    const SkidpadResult r = RunSkidpad(d, radius);
    std::printf("circle r=%.1f m (%s): %.3f g held at %.1f km/h\n", radius, TireCompoundName(compound), r.maxLateralG,
                r.speedKmh);
    ok &= Save(out, "circle", "Constant-radius circle, speed rising", d);
  }
  if (all || manoeuvre == "slalom") {
    auto drive = make();
    TestDrive& d = *drive;
    const SlalomResult r = RunSlalom(d, slalomKmh);
    std::printf("slalom at %.0f km/h: %s, mean %.1f km/h, largest deviation %.2f m\n", slalomKmh,
                r.completed ? "completed" : "not completed", r.meanSpeedKmh, r.maxDeviation);
    // Saved whether or not the slalom was completed; an unfinished one is only printed and does
    // not change the exit code.
    ok &= Save(out, "slalom", "Slalom, 18 m cones", d);
  }
  if (all || manoeuvre == "course") {
    // The reference course of the performance figures, driven by the track driver robot.
    const auto& course = TheReferenceCourse();
    // Without the course there is nothing to drive, but the tire curves below are still drawn
    // before the program returns 1.
    if (!course) {
      std::fprintf(stderr, "mq-telemetry: the reference course's track file is missing or broken\n");
      ok = false;
    } else {
      auto drive = make();
      const CourseDriveResult r = RunCourseDrive(*drive, *course);
      if (r.completed)
        std::printf("course %s: %.2f s, top %.1f km/h, at worst %.1f m off the line\n", course->name.c_str(), r.time,
                    r.topSpeedKmh, r.maxLateral);
      else
        std::printf("course %s: not completed (%s)\n", course->name.c_str(), r.failure.c_str());
      // An abandoned course is saved as well, so the chart shows the run up to its end. Unlike a
      // --track drive, it does not fail the program by itself.
      ok &= Save(out, "course", "Reference course " + course->name, *drive);
    }
  }
  if (all || manoeuvre == "tires") {
    // The friction curves of the ten compounds, mu against slip (units of 10 %).
    Chart c;
    c.title = "Tire friction curves: mu(s) = D sin(C atan(Bs - E(Bs - atan(Bs)))), floor A past the peak";
    c.xLabel = "combined slip s (1 = 10 % slip ratio)";
    // 401 points from 0 to 20, which is 200 % slip ratio in these units. Multiplying the index
    // avoids the rounding error that adding up steps would collect.
    for (int i = 0; i <= 400; ++i) c.x.push_back(i * 0.05);
    Panel p{"friction coefficient", {}};
    for (int k = 0; k < kTireCompoundCount; ++k) {
      // The ten compounds use up the ten palette colours exactly; an eleventh would repeat the
      // first.
      Series s{TireCompoundName(k), {}, PaletteColor(k)};
      const TireCurve t = TireCompound(k);
      for (double x : c.x) s.y.push_back(t.Evaluate(x));
      p.series.push_back(s);
      // The slide figure is taken at s = 20, the right-hand end of the chart, far beyond the peak.
      std::printf("tire %-12s peak %.3f at s = %.2f, slide %.3f\n", TireCompoundName(k), t.Evaluate(t.PeakSlip()),
                  t.PeakSlip(), t.Evaluate(20));
    }
    c.panels = {p};
    // A single panel, made taller than the default so that the ten curves can be told apart.
    c.panelHeight = 520;
    std::string error;
    if (!WritePng(c, out + "/tire_curves.png", &error)) {
      std::fprintf(stderr, "mq-telemetry: %s\n", error.c_str());
      ok = false;
    } else {
      std::printf("  wrote %s/tire_curves.png\n", out.c_str());
    }
  }
  return ok ? 0 : 1;
}
