/*
 * Adds the game's own commands to a scenario runner, so that a script can inject input, read the
 * state of the car and the controls, and borrow the tuning screen. The constructor registers the
 * commands, and RunFile and RunText then hand scripts to that same runner. Commands look up the
 * player's car and the controls in the scene when they run, and what has to last between two
 * commands is the tuning loan, kept in a shared ScriptTuning. Wrong arguments end a command with a
 * ScriptError, while results go to the output stream.
 */
#include "app/GameScript.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "app/OnlineScript.h"
#include "common/Const.h"
#include "driving/InGameUI.h"
#include "platform/input/Input.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIBuild.h"
#include "tuning/TuningSlotGarage.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GWheelTemplates.h"
#include "platform/prefs/PrefsStore.h"
#include "storage/PlayerPrefsEx.h"

namespace mirquenta {
namespace {

// One row of the "prefs" table: the name a script types, the storage key it stands for, and how
// the value may be shown. The key is held by pointer and is read when the command runs.
struct PrefEntry {
  const char* name;
  const std::string* key;
  // Picks the branch in PrintPref: Plain prints the stored text, Secret prints just its length,
  // and Enciphered reads through PlayerPrefsEx instead of the raw store.
  enum Kind { Plain, Secret, Enciphered } kind;
};

// PrintPref uses this table both to find a name and to list the known names in its error, so a new
// row is enough to add a preference. The row order is the order in that message.
const std::vector<PrefEntry>& Entries() {
  static const std::vector<PrefEntry> entries{
      {"TermOfUseAgreement", &Const::PrefsKey::TermOfUseAgreement, PrefEntry::Plain},
      {"Tutorial", &Const::PrefsKey::Tutorial, PrefEntry::Plain},
      {"PASS", &Const::PrefsKey::PASS, PrefEntry::Secret},
      {"SALT", &Const::PrefsKey::SALT, PrefEntry::Secret},
      {"Track", &Const::PrefsKey::Track, PrefEntry::Enciphered},
      {"GVehicleName", &Const::PrefsKey::GVehicleName, PrefEntry::Enciphered},
      {"UserSettingNum", &Const::PrefsKey::UserSettingNum, PrefEntry::Enciphered},
      {"PedalSetting", &Const::PrefsKey::PedalSetting, PrefEntry::Enciphered},
      {"ConfigSetting", &Const::PrefsKey::ConfigSetting, PrefEntry::Enciphered},
      {"GVehicleSetting", &Const::PrefsKey::GVehicleSetting, PrefEntry::Enciphered},
      {"NetworkUISetting", &Const::PrefsKey::NetworkUISetting, PrefEntry::Enciphered},
  };
  return entries;
}

// Names are matched exactly, in lower case. The error text of "drivekey" repeats them by hand, so
// a key added here has to be added there too.
const std::map<std::string, mq::Key>& DriveKeys() {
  static const std::map<std::string, mq::Key> keys{
      {"up", mq::Key::Up},       {"down", mq::Key::Down},         {"left", mq::Key::Left},
      {"right", mq::Key::Right}, {"w", mq::Key::W},               {"a", mq::Key::A},
      {"s", mq::Key::S},         {"d", mq::Key::D},               {"space", mq::Key::Space},
      {"c", mq::Key::C},         {"e", mq::Key::E},               {"q", mq::Key::Q},
      {"lshift", mq::Key::LeftShift}, {"rshift", mq::Key::RightShift}, {"x", mq::Key::X},
  };
  return keys;
}

// Searches the scene on every call and returns null when there is no container or no player car.
// Code that lets frames pass should call it again rather than keep the pointer, since the car can
// change in between.
GVehicle* PlayerCar() {
  auto* container = mq::FindObjectOfType<GVehicleInstanceContainer>();
  return container ? container->GetPlayerGVehicle() : nullptr;
}

// The factor turns metres per second into km/h: 10 m/s gives 36. A car without a controller counts
// as standing still, at 0.
double SpeedKmh(GVehicle& car) {
  mq::VehicleController* controller = car.vPVehicleController.Get();
  return controller ? controller->Dynamics().Speed() * 3.6 : 0.0;
}

// The tuning screen as the "tuning" command holds it: the game scene's screen, pointed at a slot
// garage of the command's own (no garage screen to fade, no camera arm to slide) until the
// command closes it, then given back to the garage that had it. A scene without a tuning screen
// gets one built for the command.
struct ScriptTuning {
  // Empty while nothing is open, which is how Open tells a first opening from a change of model.
  mq::Ref<SettingUI> screen;
  // Created on the first Open and then kept for later ones; Release unloads its car but leaves the
  // object.
  mq::Ref<TuningSlotGarage> garage;
  // True when the screen belongs to the scene. Release then gives it back; otherwise it destroys
  // the screen that was built for the command.
  bool borrowed = false;
  // This and the two members below hold the links that Open takes off a borrowed screen, for
  // Release to put back.
  ITuningGarage* ownerGarage = nullptr;
  mq::Ref<mq::CanvasGroup> ownerGroup;
  mq::Ref<mq::GameObject> ownerRig;

  // May be called again while the screen is open. The garage then loads the new model and the same
  // screen reopens, without a second loan; borrowing twice would overwrite the saved owner links
  // with the command's own garage.
  void Open(GVehicleName model, int slot, mq::Vec3 at) {
    if (!garage.Get()) garage = mq::GameObject::Create("TuningSlotGarage")->AddComponent<TuningSlotGarage>();
    garage->Load(model, slot, at);
    if (!screen.Get()) {
      borrowed = false;
      if (SettingUI* found = mq::FindObjectOfType<SettingUI>()) {
        // Closed while it still has its old links, so that whatever closing does applies to the
        // owner's garage and not to the slot garage.
        found->Close();
        borrowed = true;
        ownerGarage = found->garageUI;
        ownerGroup = found->garageUICanvasGroup;
        ownerRig = found->garageVehicleCameraTransform;
        found->garageUI = garage.Get();
        found->garageUICanvasGroup = nullptr;
        found->garageVehicleCameraTransform = nullptr;
        screen = found;
      } else {
        // Nothing is borrowed in this case, so there are no links to save and Release will destroy
        // the screen.
        screen = BuildSettingUI(nullptr, garage.Get(), nullptr, nullptr);
      }
    }
    screen->Open();
  }

  // Undoes Open. With no screen open it just resets the members and unloads the slot garage if
  // there is one, so a second "tuning close" changes nothing more.
  void Release() {
    if (SettingUI* ui = screen.Get()) {
      // Mirrors Open: the screen closes on the command's garage first, and the owner's links come
      // back afterwards.
      ui->Close();
      if (borrowed) {
        ui->garageUI = ownerGarage;
        ui->garageUICanvasGroup = ownerGroup;
        ui->garageVehicleCameraTransform = ownerRig;
      } else {
        mq::Destroy(&ui->GetGameObject());
      }
    }
    // Emptied so that the next Open searches the scene again and takes a new loan.
    screen = nullptr;
    borrowed = false;
    ownerGarage = nullptr;
    // The slot garage stays (the screen's pages may still point into its record); its car goes.
    if (TuningSlotGarage* g = garage.Get()) g->Unload();
  }
};

}  // namespace

// Keeps the address of the stream, which therefore has to outlive this object. Several commands
// capture `this`, so the GameScript must also stay at its address for as long as they can run.
GameScript::GameScript(mq::Engine& engine, std::ostream& o, mq::script::ScenarioRunner::Options options)
    : out(&o), runner(engine, o, options) {
  AddOnlineScriptCommands(runner);
  runner.AddCommand("prefs", "prefs NAME", [this](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() != 1) throw mq::script::ScriptError("usage: prefs NAME");
    PrintPref(args[0]);
  });
  runner.AddCommand("screenshot", "screenshot PATH", [this](mq::script::ScenarioRunner& r, const std::vector<std::string>& args) {
    if (args.size() != 1) throw mq::script::ScriptError("usage: screenshot PATH");
    // Having no renderer or no window is reported but does not fail the command, so the same
    // script can also run headless.
    if (!render || render->IsHeadless()) {
      *out << "screenshot " << args[0] << ": skipped (no window)\n";
      return;
    }
    // The error code form does not throw, so a folder that cannot be made does not end the command
    // here; the outcome is judged by the callback's answer below. A bare file name has no parent
    // folder and skips the step.
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(args[0]).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    // Holds three states: no value while the callback has not run, an empty string for success,
    // and otherwise the error text. It is shared because the callback may still run after this
    // command has given up, when a local variable would be gone.
    auto error = std::make_shared<std::optional<std::string>>();
    render->RequestScreenshot(args[0], [error](const std::string& e) { *error = e; });
    // Lets at most five frames pass and stops as soon as the callback has answered.
    for (int i = 0; i < 5 && !error->has_value(); ++i) r.WaitFrames(1);
    if (!error->has_value()) throw mq::script::ScriptError("screenshot " + args[0] + ": no frame was drawn");
    if (!(*error)->empty()) throw mq::script::ScriptError("screenshot " + args[0] + ": " + **error);
    *out << "screenshot " << args[0] << "\n";
  });
  runner.AddCommand("drivekey", "drivekey NAME down|up", [](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[1] != "down" && args[1] != "up"))
      throw mq::script::ScriptError("usage: drivekey NAME down|up");
    const auto it = DriveKeys().find(args[0]);
    if (it == DriveKeys().end())
      throw mq::script::ScriptError("no driving key named '" + args[0] +
                                    "'; there are up, down, left, right, w, a, s, d, space, c, e, q, lshift, rshift, x");
    // Each call injects a single state, so holding a key takes a "down", some waiting and then an
    // "up".
    mq::Input::InjectKey(it->second, args[1] == "down");
  });
  runner.AddCommand("car", "car", [this](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (!args.empty()) throw mq::script::ScriptError("usage: car");
    GVehicle* car = PlayerCar();
    // Having no car is a normal answer here, so a script can ask before the car exists; "gearbox"
    // and "expectspeed" treat it as an error.
    if (!car) {
      *out << "car: (none)\n" << std::flush;
      return;
    }
    const mq::Vec3 p = car->GetTransform().Position();
    // Stays 0 in the output when the car has no controller.
    int gear = 0;
    if (mq::VehicleController* controller = car->vPVehicleController.Get()) gear = controller->Dynamics().Gear();
    char line[256];
    float heading = car->GetTransform().EulerAngles().y;
    // Brings the angle into 0 to 360. The inner fmod keeps the sign, so -90 stays -90, becomes 270
    // after the addition and is left at 270 by the outer one; 450 goes to 90, then 450, then 90
    // again.
    heading = std::fmod(std::fmod(heading, 360.0f) + 360.0f, 360.0f);
    std::snprintf(line, sizeof line,
                  "car: %s state=%s position=(%.2f, %.2f, %.2f) speed=%.1f km/h gear=%d heading=%.1f",
                  std::string(ToString(car->gVehicleName)).c_str(), std::string(ToString(car->GetState())).c_str(),
                  p.x, p.y, p.z, SpeedKmh(*car), gear, static_cast<double>(heading));
    *out << line << "\n" << std::flush;
  });
  runner.AddCommand("controls", "controls", [this](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (!args.empty()) throw mq::script::ScriptError("usage: controls");
    // Reads the input values as they stand at this moment and lets no frame pass, so a script that
    // has just injected input should wait before asking.
    InGameUI* controls = mq::FindObjectOfType<InGameUI>();
    if (!controls) throw mq::script::ScriptError("controls: there are no driving controls");
    char line[256];
    std::snprintf(line, sizeof line, "controls: throttle=%.3f brake=%.3f clutch=%.3f steer=%.3f mode=%s",
                  static_cast<double>(controls->throttleInput), static_cast<double>(controls->brakeInput),
                  static_cast<double>(controls->clutchInput), static_cast<double>(controls->steerInput),
                  controls->CanDrag() ? "editing" : "driving");
    *out << line << "\n" << std::flush;
  });
  runner.AddCommand("gearbox", "gearbox manual|automatic", [](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "manual" && args[0] != "automatic"))
      throw mq::script::ScriptError("usage: gearbox manual|automatic");
    GVehicle* car = PlayerCar();
    if (!car || !car->HasSettings()) throw mq::script::ScriptError("gearbox: the player has no car");
    // A copy of the whole record, so that changing the gearbox leaves the rest of the car's setup
    // as it was.
    GVehicleSetting record = car->GetSettings();
    record.IsAutoShift = args[0] == "automatic";
    car->SetGVehicleSettings(record, true);
    // Done after the new record is set, so what the controls read from the car in SetTarget is
    // already the changed setting.
    if (InGameUI* controls = mq::FindObjectOfType<InGameUI>()) controls->SetTarget(car);
  });
  runner.AddCommand("tilt", "tilt X [Y Z] | tilt off", [](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "off") {
      // An empty value takes the place of a vector here, which is how "off" differs from "tilt 0".
      mq::Input::InjectAcceleration(std::nullopt);
      return;
    }
    // Takes X alone or all three values; a Y without a Z is refused.
    if (args.size() != 1 && args.size() != 3) throw mq::script::ScriptError("usage: tilt X [Y Z] | tilt off");
    // The vector used when just X is given: "tilt 0.3" injects (0.3, -1, 0).
    mq::Vec3 a(0.0f, -1.0f, 0.0f);
    a.x = std::strtof(args[0].c_str(), nullptr);
    if (args.size() == 3) {
      a.y = std::strtof(args[1].c_str(), nullptr);
      a.z = std::strtof(args[2].c_str(), nullptr);
    }
    // strtof also accepts words such as "nan" and "inf", so the results are tested before they
    // reach the input.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) throw mq::script::ScriptError("tilt: needs numbers");
    mq::Input::InjectAcceleration(a);
  });
  runner.AddCommand("pad", "pad connect|disconnect | pad axis NAME VALUE | pad button NAME down|up",
                    [](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
                      // The three forms are told apart by the number of arguments and the first
                      // word, and each one returns when it is done. Whatever matches none of them,
                      // such as "pad button south" without a state, falls through to the usage
                      // error at the end, while an unknown axis or button name gets a message
                      // listing the valid ones.
                      static const std::map<std::string, mq::GamepadAxis> axes{
                          {"leftx", mq::GamepadAxis::LeftX},     {"lefty", mq::GamepadAxis::LeftY},
                          {"lefttrigger", mq::GamepadAxis::LeftTrigger}, {"righttrigger", mq::GamepadAxis::RightTrigger}};
                      static const std::map<std::string, mq::GamepadButton> buttons{
                          {"south", mq::GamepadButton::South}, {"west", mq::GamepadButton::West},
                          {"north", mq::GamepadButton::North}, {"leftshoulder", mq::GamepadButton::LeftShoulder},
                          {"rightshoulder", mq::GamepadButton::RightShoulder}};
                      if (args.size() == 1 && (args[0] == "connect" || args[0] == "disconnect")) {
                        mq::Input::InjectGamepadConnected(args[0] == "connect");
                        return;
                      }
                      if (args.size() == 3 && args[0] == "axis") {
                        const auto it = axes.find(args[1]);
                        const float v = std::strtof(args[2].c_str(), nullptr);
                        if (it == axes.end() || !std::isfinite(v))
                          throw mq::script::ScriptError("pad axis: leftx, lefty, lefttrigger or righttrigger and a number");
                        mq::Input::InjectGamepadAxis(it->second, v);
                        return;
                      }
                      if (args.size() == 3 && args[0] == "button" && (args[2] == "down" || args[2] == "up")) {
                        const auto it = buttons.find(args[1]);
                        if (it == buttons.end())
                          throw mq::script::ScriptError("pad button: south, west, north, leftshoulder or rightshoulder");
                        mq::Input::InjectGamepadButton(it->second, args[2] == "down");
                        return;
                      }
                      throw mq::script::ScriptError("usage: pad connect|disconnect | pad axis NAME VALUE | pad button NAME down|up");
                    });
  // The tuning command opens the game scene's tuning screen (the one the garage's "Tune" button
  // opens) on a slot garage of its own, and gives the screen back to the garage on close.
  auto tuning = std::make_shared<ScriptTuning>();
  // The lambda holds its own share of the ScriptTuning, so the loan lasts from one "tuning" line
  // to a later "tuning close", long after the constructor has returned.
  runner.AddCommand("tuning", "tuning MODEL [SLOT] | tuning close",
                    [this, tuning](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "close") {
      tuning->Release();
      *out << "tuning: closed\n" << std::flush;
      return;
    }
    if (args.empty() || args.size() > 2) throw mq::script::ScriptError("usage: tuning MODEL [SLOT] | tuning close");
    // The wheel templates serve as the sign that the game scene is there. The test comes before a
    // garage or screen is created.
    if (!mq::FindObjectOfType<GWheelTemplates>()) throw mq::script::ScriptError("tuning: the game scene is not loaded yet");
    // The name has to equal the model's ToString text exactly, including upper and lower case. It
    // stays empty when no model in the list matches.
    std::optional<GVehicleName> model;
    for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
      if (ToString(data.GVehicleName) == args[0]) model = data.GVehicleName;
    if (!model) throw mq::script::ScriptError("tuning: no car model named '" + args[0] + "'");
    int slot = 1;
    if (args.size() == 2) {
      // Exactly one character from '1' to '3' passes, so "02" is refused as well as "4";
      // subtracting '0' then turns '2' into 2.
      if (args[1].size() != 1 || args[1][0] < '1' || args[1][0] > '3') throw mq::script::ScriptError("tuning: the slot is 1, 2 or 3");
      slot = args[1][0] - '0';
    }
    // A showroom car a few metres ahead of the player's car (in the follow camera's view), or at
    // the origin without one.
    mq::Vec3 at(0.0f, 0.3f, 0.0f);
    // The offsets follow the car's own axes, so the showroom car stays ahead whichever way the
    // player faces. With the player at (10, 0, 20), forward (0, 0, 1) and right (1, 0, 0), the
    // place is (11.5, 0.3, 27).
    if (GVehicle* player = PlayerCar()) {
      const mq::Transform& t = player->GetTransform();
      at = t.Position() + t.Forward() * 7.0f + t.Right() * 1.5f + mq::Vec3(0.0f, 0.3f, 0.0f);
    }
    // Reached after every argument has been checked, so a mistyped command leaves a tuning screen
    // that is already open as it was.
    tuning->Open(*model, slot, at);
    *out << "tuning: " << args[0] << " slot " << slot << "\n" << std::flush;
  });
  runner.AddCommand("carsetting", "carsetting", [this](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (!args.empty()) throw mq::script::ScriptError("usage: carsetting");
    GVehicle* car = PlayerCar();
    if (!car || !car->HasSettings()) {
      *out << "carsetting: (none)\n" << std::flush;
      return;
    }
    // The model and the setup come from the car as it is now, but the slot is read from the stored
    // preferences and shows as 1 when none is stored.
    const GVehicleSetting& record = car->GetSettings();
    *out << "carsetting: model=" << ToString(car->gVehicleName) << " setting=\"" << record.SettingName
         << "\" rim=" << static_cast<int>(record.GWheelName) << " engine=" << ToString(record.GVehicleEngine)
         << " slot=" << PlayerPrefsEx::GetInt(Const::PrefsKey::UserSettingNum, 1) << "\n"
         << std::flush;
  });
  runner.AddCommand("waitspeed", "waitspeed above|below KMH [timeout S]",
                    [](mq::script::ScenarioRunner& r, const std::vector<std::string>& args) {
                      // The time-out comes as a pair, the word and its value, so two or four
                      // arguments are valid and three are not.
                      if ((args.size() != 2 && args.size() != 4) || (args[0] != "above" && args[0] != "below") ||
                          (args.size() == 4 && args[2] != "timeout"))
                        throw mq::script::ScriptError("usage: waitspeed above|below KMH [timeout S]");
                      const double limit = std::strtod(args[1].c_str(), nullptr);
                      const double timeout = args.size() == 4 ? std::strtod(args[3].c_str(), nullptr) : 20.0;
                      // Written as a negated comparison so that a NaN time-out is refused too; a
                      // test for `timeout <= 0` would let it through.
                      if (!std::isfinite(limit) || !(timeout > 0))
                        throw mq::script::ScriptError("waitspeed: needs a speed and a positive time-out");
                      double waited = 0;
                      while (true) {
                        // Looked up again on each pass because frames go by in between. While
                        // there is no car the command goes on waiting, and the time-out still
                        // applies.
                        GVehicle* car = PlayerCar();
                        if (car) {
                          const double v = SpeedKmh(*car);
                          // Tested before any waiting, so a condition that already holds returns
                          // without using a frame. The comparison is strict: a car at exactly the
                          // limit is neither above nor below it.
                          if (args[0] == "above" ? v > limit : v < limit) return;
                        }
                        if (waited > timeout)
                          throw mq::script::ScriptError("waitspeed: the car did not get " + args[0] + " " + args[1] +
                                                        " km/h within " + args[3 % args.size()] + " s");
                        const float dt = r.GetEngine().DeltaTime();
                        r.WaitFrames(1);
                        // A frame with no delta time counts as 1/60 s, so the wait still ends when
                        // game time stands still: the default 20 s then take about 1200 frames.
                        waited += dt > 0 ? dt : 1.0 / 60.0;
                      }
                    });
  runner.AddCommand("expectspeed", "expectspeed above|below KMH",
                    [](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
                      // Unlike "waitspeed", this judges the speed at one moment and lets no frame
                      // pass, so the script has to do its waiting beforehand.
                      if (args.size() != 2 || (args[0] != "above" && args[0] != "below"))
                        throw mq::script::ScriptError("usage: expectspeed above|below KMH");
                      char* end = nullptr;
                      const double limit = std::strtod(args[1].c_str(), &end);
                      // Refuses text without a number (`end` has not moved), text left over after
                      // it, as in "50km", and values that are not finite.
                      if (end == args[1].c_str() || *end != '\0' || !std::isfinite(limit))
                        throw mq::script::ScriptError("expectspeed: '" + args[1] + "' is not a speed");
                      GVehicle* car = PlayerCar();
                      // A missing car fails the check even for "below", instead of counting as a
                      // speed of 0.
                      if (!car) throw mq::script::ScriptError("expectspeed: the player has no car");
                      const double v = SpeedKmh(*car);
                      const bool ok = args[0] == "above" ? v > limit : v < limit;
                      if (!ok)
                        throw mq::script::ScriptError("expectspeed: the car runs at " + std::to_string(v) + " km/h, not " +
                                                      args[0] + " " + args[1]);
                    });
}

// Prints the first row whose name matches and returns; reaching the end of the loop therefore
// means that the name is unknown.
void GameScript::PrintPref(const std::string& name) {
  for (const PrefEntry& entry : Entries()) {
    if (name != entry.name) continue;
    std::string value = "(not set)";
    switch (entry.kind) {
      case PrefEntry::Plain:
        // Asks for the key first, so a stored empty text prints as empty and not as "(not set)".
        if (mq::Prefs::HasKey(*entry.key)) value = mq::Prefs::GetString(*entry.key);
        break;
      case PrefEntry::Secret:
        // The value itself is kept out of the output: a stored text of 32 bytes prints as "(set,
        // 32 characters)". An empty one counts as not set.
        if (!mq::Prefs::GetString(*entry.key).empty())
          value = "(set, " + std::to_string(mq::Prefs::GetString(*entry.key).size()) + " characters)";
        break;
      case PrefEntry::Enciphered:
        // Numbers and records are read as text here too, so they print in their stored form;
        // without a result "(not set)" stays.
        if (auto text = PlayerPrefsEx::GetString(*entry.key)) value = *text;
        break;
    }
    *out << "prefs " << name << " = " << value << "\n" << std::flush;
    return;
  }
  std::string names;
  // The separator goes in front of each name but the first, so the list has no trailing comma.
  for (const PrefEntry& entry : Entries()) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  throw mq::script::ScriptError("no preference named '" + name + "'; there are " + names);
}

// RunFile and RunText share one runner, so a tuning screen left open by one script is still on
// loan when the next one starts.
mq::script::RunResult GameScript::RunFile(const std::filesystem::path& path) { return runner.RunFile(path); }

mq::script::RunResult GameScript::RunText(const std::string& text, const std::string& sourceName) {
  return runner.RunText(text, sourceName);
}

}  // namespace mirquenta
