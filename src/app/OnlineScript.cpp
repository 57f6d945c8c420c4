/*
 * Registers the scenario-script commands for playing in a shared room: watching cars, changing car
 * or track, and chatting. Handlers check their arguments and throw ScriptError on failure. The
 * waiting commands hand a condition to RunUntil, which runs one frame at a time until it holds or
 * the game time is used up; only then is the failure text built, mostly from CarLine and
 * NetworkSummary. Commands that replace the player's car take a reference to the old one first,
 * and end once that one is gone and another is there.
 */
#include "app/OnlineScript.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "menus/HouseAdvert.h"
#include "online/GameNetwork.h"
#include "online/InGameChat.h"
#include "online/PlayerText.h"
#include "platform/core/GameObject.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

using mq::script::ScenarioRunner;
using mq::script::ScriptError;

// Null while no container exists in the loaded scenes, which is why the callers below test the
// result before using it.
GVehicleInstanceContainer* Container() { return mq::FindObjectOfType<GVehicleInstanceContainer>(); }
GVehicle* PlayerCar() {
  GVehicleInstanceContainer* container = Container();
  return container ? container->GetPlayerGVehicle() : nullptr;
}
TrackSceneManager* Tracks() { return mq::FindObjectOfType<TrackSceneManager>(); }

// Names are compared letter for letter with NickName. When two players share a name the first in
// the container's order is taken, and the other cannot be reached by name.
GVehicle* OtherCar(const std::string& name) {
  GVehicleInstanceContainer* container = Container();
  if (!container) return nullptr;
  for (GVehicle* car : container->GetOthersVehicles())
    if (car->NickName() == name) return car;
  return nullptr;
}

// Reads the whole text as a number or throws, with `what` finishing the message: "12" gives 12,
// while "12x" stops at the x and is refused.
double Number(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod leaves end on the closing zero for an empty text just as it does after a full read, so
  // emptiness needs its own test. It also accepts "inf" and "nan"; a NaN would slip past range
  // tests such as seconds < 0.
  if (text.empty() || *end != '\0' || !std::isfinite(v)) throw ScriptError("'" + text + "' is not " + what);
  return v;
}

// "[timeout S]" at `at` of args, or the default; anything else there is a usage error.
double Timeout(const std::vector<std::string>& args, std::size_t at, double fallback, const std::string& usage) {
  // With at = 1, one argument means the default, three must read "timeout S" after the first, and
  // two or four are a usage error. Callers have already checked that the arguments before `at` are
  // there.
  if (args.size() == at) return fallback;
  if (args.size() != at + 2 || args[at] != "timeout") throw ScriptError("usage: " + usage);
  const double t = Number(args[at + 1], "a time-out in seconds");
  if (!(t > 0)) throw ScriptError("the time-out must be positive");
  return t;
}

// Runs frames until `done` holds, for at most `timeout` seconds of game time.
// `failure` says what did not happen.
void RunUntil(ScenarioRunner& r, const std::function<bool()>& done, double timeout,
              const std::function<std::string()>& failure) {
  double waited = 0;
  // The condition is tested before the first frame, so one that already holds returns without
  // running any. It is also tested before the clock, so a condition met on the very last frame
  // still counts.
  while (!done()) {
    if (waited > timeout) throw ScriptError("after " + std::to_string(static_cast<int>(timeout)) + " s: " + failure());
    const float dt = r.GetEngine().DeltaTime();
    r.WaitFrames(1);
    // A step of zero counts as 1/60 s, so the wait ends even while game time stands still: a 30 s
    // time-out then gives up after about 1800 frames.
    waited += dt > 0 ? dt : 1.0 / 60.0;
  }
}

std::string Hex(const mq::Color& c) {
  // Clamping comes first, so a channel outside 0..1 cannot grow beyond two digits and push the
  // text past its eight bytes. 0.5 becomes 127.5, rounds to 128 and prints as 80.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return text;
}

// One car as a line of key=value fields, shared by others, netcar and the failure texts. `name` is
// passed in because the player's own car is labelled by OwnName and the others by their nickname.
std::string CarLine(const std::string& name, GVehicle& car, bool other) {
  const GVehicleSetting& s = car.GetSettings();
  const mq::Vec3 p = car.GetTransform().Position();
  // Another player's car reports CorrectVel, the player's own the velocity of its rigid body;
  // without a body the speed stays 0.
  float speed = 0.0f;
  if (other) speed = glm::length(car.CorrectVel());
  else if (mq::Rigidbody* body = car.rigidBody.Get()) speed = glm::length(body->Velocity());
  // The player's own car always counts as shown. Another's counts only when neither the teleport
  // nor the offset flag is set.
  const bool shown = !other || (!car.IsRemoteClientTeleport() && !car.IsRemoteClientOffset);
  char tail[200];
  std::snprintf(tail, sizeof tail, " position=(%.3f, %.3f, %.3f) speed=%.2f", static_cast<double>(p.x),
                static_cast<double>(p.y), static_cast<double>(p.z), static_cast<double>(speed));
  return name + " id=" + std::to_string(car.ViewId()) + " model=" + std::string(ToString(car.gVehicleName)) +
         " paint=" + Hex(s.BodyColor) + " rim=" + std::to_string(static_cast<int>(s.GWheelName)) +
         " engine=" + std::string(ToString(s.GVehicleEngine)) + " track=" + std::string(ToString(s.CurrentTrack)) +
         " state=" + std::string(ToString(car.GetState())) + " shown=" + (shown ? "yes" : "no") +
         " parked=" + (car.IsRemoteClientOffset ? "yes" : "no") + " paused=" + (car.IsAppPause() ? "yes" : "no") + tail;
}

bool Placed(GVehicle* car) {
  // The null test has to come first, as callers pass the result of a lookup that may find nothing.
  // The car must also stand within 1 m of CorrectPos, so one still on its way there is not yet
  // placed.
  return car && !car->IsRemoteClientOffset && !car->IsRemoteClientTeleport() &&
         glm::distance(car->GetTransform().Position(), car->CorrectPos()) < 1.0f;
}

std::optional<std::function<bool()>> Condition(const std::string& name, const std::string& condition) {
  // The name is captured by value and the car looked up again at every test, because the returned
  // function outlives this call and the car may be replaced or vanish between frames.
  auto car = [name] { return OtherCar(name); };
  if (condition == "placed") return [car] { return Placed(car()); };
  if (condition == "parked")
    return [car] {
      // Both flags must be set and the car must really have reached OffsetPosition, so this does
      // not hold in the frames between the flags changing and the car moving.
      GVehicle* c = car();
      return c && c->IsRemoteClientOffset && c->IsRemoteClientTeleport() &&
             glm::distance(c->GetTransform().Position(), GVehicle::OffsetPosition()) < 1.0f;
    };
  if (condition == "paused") return [car] { GVehicle* c = car(); return c && c->IsAppPause(); };
  // Placed is false for a missing car, so the pointer is not touched after it fails. "paused"
  // above does not ask for Placed, so a parked car can be paused but not resumed.
  if (condition == "resumed") return [car] { GVehicle* c = car(); return Placed(c) && !c->IsAppPause(); };
  if (condition == "moving") return [car] { GVehicle* c = car(); return Placed(c) && glm::length(c->CorrectVel()) > 2.0f; };
  if (condition == "still")
    return [car] {
      // Tighter than Placed: 0.01 m from CorrectPos in place of 1 m, with hardly any speed, so a
      // script can compare positions afterwards without catching the car mid-correction.
      GVehicle* c = car();
      return Placed(c) && glm::length(c->CorrectVel()) < 0.05f && c->ReceiveNextTimer() < 0.5f &&
             glm::distance(c->GetTransform().Position(), c->CorrectPos()) < 0.01f;
    };
  // Also holds when there is no container at all, since the lookup then finds no car.
  if (condition == "gone") return [car] { return car() == nullptr; };
  // An unknown word gives no function, which the caller turns into a usage error.
  return std::nullopt;
}

// Where the connection stands and what the controller last showed, for a failing wait.
std::string NetworkSummary() {
  GameNetwork* network = mq::FindObjectOfType<GameNetwork>();
  if (!network) return "the game scene is not loaded";
  // Indexed by the number of the client's state, so the texts must stay in the order of that
  // enumeration. A number past the end prints as "?".
  static const char* const states[] = {"disconnected", "resolving", "connecting", "connected", "joining the lobby",
                                       "in the lobby", "joining",      "in a room",  "leaving",   "disconnecting"};
  const auto state = static_cast<std::size_t>(network->Client().State());
  std::string text = std::string("the client is ") + (state < std::size(states) ? states[state] : "?") +
                     (network->IsConnecting() ? ", connecting" : "");
  const auto& messages = network->Messages();
  // Keeps the last three messages: with five, from is 2 and messages 2, 3 and 4 are listed. The
  // subtraction is made only when the size is above 3, as it is unsigned and would wrap.
  const std::size_t from = messages.size() > 3 ? messages.size() - 3 : 0;
  // The first message opens the quotation and later ones close and reopen it, so a and b give:
  // shown: "a", "b". The closing quote follows the loop.
  for (std::size_t i = from; i < messages.size(); ++i) text += (i == from ? "; shown: \"" : "\", \"") + messages[i];
  if (!messages.empty()) text += "\"";
  return text;
}

// Outside a room there is no local player to name and the result is "(offline)", so netcar also
// works without a connection. In a room the name goes through DisplayName and then EscapeMarkup.
std::string OwnName() {
  GameNetwork* network = mq::FindObjectOfType<GameNetwork>();
  const mq::net::Player* me = network && network->InRoom() ? network->Client().LocalPlayer() : nullptr;
  return me ? PlayerText::EscapeMarkup(PlayerText::DisplayName(me->nickName)) : "(offline)";
}

// Runs frames until the player's car is a new one (not `old`), of `model` when given.
void WaitForNewCar(ScenarioRunner& r, const mq::Ref<GVehicle>& old, std::optional<GVehicleName> model,
                   const std::string& what) {
  RunUntil(
      r,
      [&] {
        GVehicle* car = PlayerCar();
        // `old` reads as empty once that car has been destroyed. If the player had no car to begin
        // with it is empty from the start, and the first car to arrive ends the wait.
        return car && !old && (!model || car->gVehicleName == *model);
      },
      30.0, [&] { return what + ": the new car did not arrive"; });
}

}  // namespace

// Call once per runner, before its script uses these commands. The handlers are kept by the runner
// after this function returns, so they capture nothing, or the chat helper by value, and no local
// by reference.
void AddOnlineScriptCommands(ScenarioRunner& runner) {
  runner.AddCommand("others", "others", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (!args.empty()) throw ScriptError("usage: others");
    GVehicleInstanceContainer* container = Container();
    // No container is treated as no other cars: the command prints "(none)" and does not fail,
    // unlike netcar, which needs a car.
    const std::vector<GVehicle*> cars = container ? container->GetOthersVehicles() : std::vector<GVehicle*>{};
    if (cars.empty()) r.Out() << "others: (none)\n";
    for (GVehicle* car : cars) r.Out() << "other: " << CarLine(car->NickName(), *car, true) << "\n";
    r.Out() << std::flush;
  });
  runner.AddCommand("netcar", "netcar", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (!args.empty()) throw ScriptError("usage: netcar");
    GVehicle* car = PlayerCar();
    if (!car) throw ScriptError("netcar: the player has no car");
    r.Out() << "netcar: " << CarLine(OwnName(), *car, false) << "\n" << std::flush;
  });
  runner.AddCommand("netstats", "netstats", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (!args.empty()) throw ScriptError("usage: netstats");
    GameNetwork* network = mq::FindObjectOfType<GameNetwork>();
    if (!network) throw ScriptError("netstats: the game scene is not loaded yet");
    r.Out() << "netstats: car calls received " << network->CarCallsReceived() << "\n" << std::flush;
  });
  runner.AddCommand("waitothers", "waitothers N [timeout S]", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    const std::string usage = "waitothers N [timeout S]";
    if (args.empty()) throw ScriptError("usage: " + usage);
    const double n = Number(args[0], "a number of cars");
    const double timeout = Timeout(args, 1, 30.0, usage);
    auto count = [] {
      GVehicleInstanceContainer* container = Container();
      return container ? container->GetOthersVehicles().size() : 0u;
    };
    // The count must match exactly, so too many cars keep the wait going just as too few do. With
    // N = 0 it waits until the others have left, or returns at once if there are none.
    RunUntil(r, [&] { return static_cast<double>(count()) == n; }, timeout, [&] {
      std::string text = "there are " + std::to_string(count()) + " other cars, not " + args[0];
      if (GVehicleInstanceContainer* container = Container())
        for (GVehicle* car : container->GetOthersVehicles()) text += "; " + CarLine(car->NickName(), *car, true);
      return text + "; " + NetworkSummary();
    });
  });
  runner.AddCommand("waitother", "waitother NAME placed|parked|paused|resumed|moving|still|gone [timeout S]",
                    [](ScenarioRunner& r, const std::vector<std::string>& args) {
                      const std::string usage = "waitother NAME placed|parked|paused|resumed|moving|still|gone [timeout S]";
                      if (args.size() < 2) throw ScriptError("usage: " + usage);
                      // The condition is made once, before any frame runs, so a misspelt word
                      // fails immediately and not after the time-out.
                      const auto done = Condition(args[0], args[1]);
                      if (!done) throw ScriptError("usage: " + usage);
                      const double timeout = Timeout(args, 2, 30.0, usage);
                      RunUntil(r, *done, timeout, [&] {
                        GVehicle* car = OtherCar(args[0]);
                        return "the car of " + args[0] + " is not " + args[1] + " (" +
                               (car ? CarLine(args[0], *car, true) : std::string("no such car")) + "); " +
                               NetworkSummary();
                      });
                    });
  runner.AddCommand("waitroom", "waitroom joined|visible|hidden [timeout S]", [](ScenarioRunner& r,
                                                                                  const std::vector<std::string>& args) {
    const std::string usage = "waitroom joined|visible|hidden [timeout S]";
    if (args.empty() || (args[0] != "joined" && args[0] != "visible" && args[0] != "hidden"))
      throw ScriptError("usage: " + usage);
    const double timeout = Timeout(args, 1, 60.0, usage);
    auto room = []() -> const mq::net::RoomInfo* {
      GameNetwork* network = mq::FindObjectOfType<GameNetwork>();
      return network && network->InRoom() ? network->Client().CurrentRoom() : nullptr;
    };
    RunUntil(
        r,
        [&] {
          // Being in a room is required for all three words. For "hidden" the right-hand side is
          // false, so isVisible must be false too; a player outside any room does not satisfy it.
          const mq::net::RoomInfo* info = room();
          return info && (args[0] == "joined" || info->isVisible == (args[0] == "visible"));
        },
        timeout, [&] { return "the room is not " + args[0] + ": " + NetworkSummary(); });
  });
  runner.AddCommand("apppause", "apppause SECONDS", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (args.size() != 1) throw ScriptError("usage: apppause SECONDS");
    const double seconds = Number(args[0], "a number of seconds");
    if (seconds < 0 || seconds > 600) throw ScriptError("apppause: 0 to 600 seconds");
    r.GetEngine().SetApplicationPaused(true);
    // Sleeps on the thread that runs the frames, so the engine makes no progress and sends nothing
    // of its own from here until it is told to resume.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    r.GetEngine().SetApplicationPaused(false);
    r.Out() << "apppause: resumed after " << args[0] << " s\n" << std::flush;
  });
  runner.AddCommand("changetrack", "changetrack NAME", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (args.size() != 1) throw ScriptError("usage: changetrack NAME");
    TrackSceneManager* tracks = Tracks();
    if (!tracks) throw ScriptError("changetrack: the game scene is not loaded yet");
    std::optional<Track> track;
    // Matches the scene name, not the name shown to players. The optional stays empty when no row
    // fits.
    for (const TrackData& row : TrackContext::Rows())
      if (row.TrackSceneName == args[0]) track = row.Track;
    if (!track) throw ScriptError("changetrack: no track named '" + args[0] + "'");
    // Refused up front: starting during another change would leave the wait below unable to tell
    // whose end it sees.
    if (tracks->IsChanging()) throw ScriptError("changetrack: a change of track is running");
    // Done when the car made on the new track is the player's: in a room the old one goes and the
    // new one comes when the room's calls come back, which may be after the change has ended.
    const mq::Ref<GVehicle> old(PlayerCar());
    tracks->ChangeTrackScene(*track);
    RunUntil(
        r,
        [&] {
          // All of it must hold at once: no change running, the wanted scene current, the old car
          // gone and a new one in the player's hands.
          mq::Scene* scene = tracks->CurrentTrackScene();
          return !tracks->IsChanging() && scene && scene->Name() == args[0] && PlayerCar() && !old;
        },
        60.0, [&] {
          GVehicle* car = PlayerCar();
          return "the change to " + args[0] + " did not end (" + (tracks->IsChanging() ? "still changing" : "changed") +
                 "; the player's car: " + (car ? CarLine(OwnName(), *car, false) : std::string("none")) +
                 (old ? "; the old car is still there" : "") + "); " + NetworkSummary();
        });
    r.Out() << "changetrack: " << args[0] << "\n" << std::flush;
  });
  runner.AddCommand("respawn", "respawn", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (!args.empty()) throw ScriptError("usage: respawn");
    TrackSceneManager* tracks = Tracks();
    GVehicle* car = PlayerCar();
    if (!tracks || !car) throw ScriptError("respawn: the player has no car");
    // Must be taken before the call below, which replaces the car; taken after it, the reference
    // could already point at the new car and the wait would never see it go.
    const mq::Ref<GVehicle> old(car);
    tracks->ReInstantiateCurrentGarage();
    WaitForNewCar(r, old, std::nullopt, "respawn");
    r.Out() << "respawn: done\n" << std::flush;
  });
  runner.AddCommand("takecar", "takecar MODEL [paint RRGGBB] [rim N]", [](ScenarioRunner& r,
                                                                             const std::vector<std::string>& args) {
    const std::string usage = "takecar MODEL [paint RRGGBB] [rim N]";
    // The model plus pairs of option and value always make an odd count: MODEL paint 3366CC is
    // three arguments, and an even count means a value is missing.
    if (args.empty() || args.size() % 2 == 0) throw ScriptError("usage: " + usage);
    std::optional<GVehicleName> model;
    for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
      if (ToString(data.GVehicleName) == args[0]) model = data.GVehicleName;
    if (!model) throw ScriptError("takecar: no car model named '" + args[0] + "'");
    std::optional<GVehicleSetting> record = GVehicleSettingPreset::Get(*model);
    if (!record) throw ScriptError("takecar: the model has no stock setting");
    // Walks the pairs, name at i and value at i + 1. An option given twice is simply applied
    // twice, so the last one stands.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      const std::string& value = args[i + 1];
      if (args[i] == "paint") {
        // "#" starts a comment in a script unless quoted, so the hex digits alone are taken too.
        const std::string digits = !value.empty() && value[0] == '#' ? value.substr(1) : value;
        unsigned rgb = 0;
        char extra = 0;
        // %x would skip a leading space or take a sign, so the first character is tested
        // separately. %c catches what is left over: "12345G" fills both fields, gives 2 and is
        // refused.
        if (digits.size() != 6 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
            std::sscanf(digits.c_str(), "%6x%c", &rgb, &extra) != 1)
          throw ScriptError("takecar: the paint is RRGGBB or \"#RRGGBB\", not '" + value + "'");
        // The casts keep the low byte of each shift: 0x3366CC gives 0x33, then 0x3366 cut to 0x66,
        // then 0xCC.
        record->BodyColor = mq::Color::FromBytes(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                                 static_cast<std::uint8_t>(rgb));
      } else if (args[i] == "rim") {
        const double rim = Number(value, "a rim number");
        if (rim != std::floor(rim) || !IsDefined(static_cast<GWheelName>(static_cast<int>(rim))))
          throw ScriptError("takecar: no rim has the number " + value);
        record->GWheelName = static_cast<GWheelName>(static_cast<int>(rim));
      } else {
        throw ScriptError("usage: " + usage);
      }
    }
    TrackSceneManager* tracks = Tracks();
    // Tested before the current car is destroyed, so a call made too early leaves the player with
    // the car they had.
    if (!tracks || !tracks->GetGarageAreaInstantiatePos()) throw ScriptError("takecar: no track is loaded yet");
    // As the garage's take button: the current car goes, the new one comes at the spawn point.
    const mq::Ref<GVehicle> old(PlayerCar());
    if (GVehicle* current = old.Get())
      if (tracks->hooks.destroyVehicle) tracks->hooks.destroyVehicle(current->GetGameObject());
    const mq::Transform* spawn = tracks->GetGarageAreaInstantiatePos();
    // With no hook set nothing is created, and the wait below reports that the new car did not
    // arrive.
    if (tracks->hooks.instantiateVehicle)
      tracks->hooks.instantiateVehicle(*model, spawn->Position(), spawn->Rotation(), *record);
    WaitForNewCar(r, old, model, "takecar");
    r.Out() << "takecar: " << args[0] << "\n" << std::flush;
  });
  runner.AddCommand("touch", "touch PATH", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (args.size() != 1) throw ScriptError("usage: touch PATH");
    const std::filesystem::path path(args[0]);
    std::error_code ignored;
    // A bare file name has no parent to create. An error here is ignored because opening the file
    // then fails and is reported.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    // Opened for appending, so a file that already exists keeps its contents.
    if (!std::ofstream(path, std::ios::app)) throw ScriptError("touch: cannot create " + args[0]);
    r.Out() << "touch " << args[0] << "\n" << std::flush;
  });
  runner.AddCommand("waitfile", "waitfile PATH [timeout S]", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    const std::string usage = "waitfile PATH [timeout S]";
    if (args.empty()) throw ScriptError("usage: " + usage);
    const double timeout = Timeout(args, 1, 60.0, usage);
    const std::filesystem::path path(args[0]);
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // there yet.
    RunUntil(r, [&] { std::error_code e; return std::filesystem::exists(path, e); }, timeout,
             [&] { return "no file " + args[0]; });
  });
  // The room chat's lines as InGameChat keeps them ("NAME: MESSAGE", "(sent) NAME: MESSAGE" for
  // the player's own, status lines as they stand).
  auto chatLines = [] {
    const InGameChat* chat = mq::FindObjectOfType<InGameChat>();
    return chat ? chat->Lines() : std::vector<std::string>{};
  };
  runner.AddCommand("chat", "chat", [chatLines](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (!args.empty()) throw ScriptError("usage: chat");
    const std::vector<std::string> lines = chatLines();
    if (lines.empty()) r.Out() << "chat: (none)\n";
    for (const std::string& line : lines) r.Out() << "chat: " << line << "\n";
    r.Out() << std::flush;
  });
  runner.AddCommand("waitchat", "waitchat LINE [timeout S]", [chatLines](ScenarioRunner& r, const std::vector<std::string>& args) {
    const std::string usage = "waitchat LINE [timeout S]";
    if (args.empty()) throw ScriptError("usage: " + usage);
    const double timeout = Timeout(args, 1, 30.0, usage);
    // The whole line must be equal, prefix included. A line that arrived earlier is enough, so the
    // wait can end without running a frame.
    RunUntil(r, [&] { const auto lines = chatLines(); return std::find(lines.begin(), lines.end(), args[0]) != lines.end(); },
             timeout, [&] { return "the chat has no line \"" + args[0] + "\""; });
  });
  runner.AddCommand("chatsend", "chatsend TEXT", [](ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() != 1) throw ScriptError("usage: chatsend TEXT");
    InGameChat* chat = mq::FindObjectOfType<InGameChat>();
    if (!chat) throw ScriptError("chatsend: the game scene is not loaded yet");
    if (chat->SendChat(args[0]) != InGameChat::SendResult::Published) throw ScriptError("chatsend: the chat did not send it");
  });
  runner.AddCommand("advert", "advert", [](ScenarioRunner& r, const std::vector<std::string>& args) {
    if (!args.empty()) throw ScriptError("usage: advert");
    HouseAdvert* advert = mq::FindObjectOfType<HouseAdvert>();
    if (!advert) throw ScriptError("advert: the game scene is not loaded yet");
    advert->minSecondsBetween = 0.0;  // now, whenever the last one was
    // The interval is zeroed first, since Show would otherwise be free to refuse because of the
    // time since the last advert.
    if (!advert->Show()) throw ScriptError("advert: none is ready (adverts off, or one is showing)");
    r.Out() << "advert: " << (advert->ShownCard() ? advert->ShownCard()->title : std::string()) << "\n" << std::flush;
  });
  runner.AddCommand("expectchat", "expectchat LINE COUNT", [chatLines](ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() != 2) throw ScriptError("usage: expectchat LINE COUNT");
    const double expected = Number(args[1], "a number of lines");
    const std::vector<std::string> lines = chatLines();
    // Counts once and runs no frames, so a line still on its way is not seen; waitchat beforehand
    // makes sure it has arrived.
    const auto n = std::count(lines.begin(), lines.end(), args[0]);
    if (static_cast<double>(n) != expected)
      throw ScriptError("the chat has \"" + args[0] + "\" " + std::to_string(n) + " times, not " + args[1]);
  });
}

}  // namespace mirquenta
