#pragma once
// Scenario scripts run in the game: every command of the scenario runner, plus the game's own
//
//   prefs NAME    prints a stored preference by its key name: the terms-of-use and tutorial
//                 markers (TermOfUseAgreement, Tutorial), whether the cipher password and salt
//                 exist (PASS, SALT: never their values), and the enciphered entries (Track,
//                 GVehicleName, UserSettingNum, PedalSetting, ConfigSetting, GVehicleSetting,
//                 NetworkUISetting) as their stored text.
//
// Output goes to `out` as "prefs NAME = VALUE" ("(not set)" for an absent entry).
//
//   screenshot PATH   writes the picture of the next frame as PNG, making its folder if need be
//                     (in a window; headless runs print that they skip it)
//   drivekey NAME down|up        presses or lets go of a driving key (up, down, left, right, w,
//                                a, s, d, space, c, e, q, lshift, rshift) as a player would
//   car                          prints the player's car: model, state, position, speed, gear
//   expectspeed above|below KMH  fails unless the player's car runs faster / slower than that
//   waitspeed above|below KMH [timeout S]  runs frames until it does (default time-out 20 s)
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"
#include "platform/script/ScenarioRunner.h"

namespace mirquenta {

class GameScript {
 public:
  GameScript(mq::Engine& engine, std::ostream& out, mq::script::ScenarioRunner::Options options = {});

  mq::script::ScenarioRunner& Runner() { return runner; }
  mq::script::RunResult RunFile(const std::filesystem::path& path);
  mq::script::RunResult RunText(const std::string& text, const std::string& sourceName);

  // The renderer the "screenshot" command asks (none: screenshots are skipped).
  void SetRenderSystem(mq::RenderSystem* system) { render = system; }

  // The "prefs" command; throws mq::script::ScriptError for an unknown name.
  void PrintPref(const std::string& name);

 private:
  std::ostream* out;
  mq::RenderSystem* render = nullptr;
  mq::script::ScenarioRunner runner;
};

}  // namespace mirquenta
