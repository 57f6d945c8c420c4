#include "app/GameScript.h"

#include <memory>
#include <optional>
#include <vector>

#include "common/Const.h"
#include "platform/prefs/PrefsStore.h"
#include "storage/PlayerPrefsEx.h"

namespace mirquenta {
namespace {

struct PrefEntry {
  const char* name;
  const std::string* key;
  enum Kind { Plain, Secret, Enciphered } kind;
};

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

}  // namespace

GameScript::GameScript(mq::Engine& engine, std::ostream& o, mq::script::ScenarioRunner::Options options)
    : out(&o), runner(engine, o, options) {
  runner.AddCommand("prefs", "prefs NAME", [this](mq::script::ScenarioRunner&, const std::vector<std::string>& args) {
    if (args.size() != 1) throw mq::script::ScriptError("usage: prefs NAME");
    PrintPref(args[0]);
  });
  runner.AddCommand("screenshot", "screenshot PATH", [this](mq::script::ScenarioRunner& r, const std::vector<std::string>& args) {
    if (args.size() != 1) throw mq::script::ScriptError("usage: screenshot PATH");
    if (!render || render->IsHeadless()) {
      *out << "screenshot " << args[0] << ": skipped (no window)\n";
      return;
    }
    auto error = std::make_shared<std::optional<std::string>>();
    render->RequestScreenshot(args[0], [error](const std::string& e) { *error = e; });
    for (int i = 0; i < 5 && !error->has_value(); ++i) r.WaitFrames(1);
    if (!error->has_value()) throw mq::script::ScriptError("screenshot " + args[0] + ": no frame was drawn");
    if (!(*error)->empty()) throw mq::script::ScriptError("screenshot " + args[0] + ": " + **error);
    *out << "screenshot " << args[0] << "\n";
  });
}

void GameScript::PrintPref(const std::string& name) {
  for (const PrefEntry& entry : Entries()) {
    if (name != entry.name) continue;
    std::string value = "(not set)";
    switch (entry.kind) {
      case PrefEntry::Plain:
        if (mq::Prefs::HasKey(*entry.key)) value = mq::Prefs::GetString(*entry.key);
        break;
      case PrefEntry::Secret:
        if (!mq::Prefs::GetString(*entry.key).empty())
          value = "(set, " + std::to_string(mq::Prefs::GetString(*entry.key).size()) + " characters)";
        break;
      case PrefEntry::Enciphered:
        if (auto text = PlayerPrefsEx::GetString(*entry.key)) value = *text;
        break;
    }
    *out << "prefs " << name << " = " << value << "\n" << std::flush;
    return;
  }
  std::string names;
  for (const PrefEntry& entry : Entries()) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  throw mq::script::ScriptError("no preference named '" + name + "'; there are " + names);
}

mq::script::RunResult GameScript::RunFile(const std::filesystem::path& path) { return runner.RunFile(path); }

mq::script::RunResult GameScript::RunText(const std::string& text, const std::string& sourceName) {
  return runner.RunText(text, sourceName);
}

}  // namespace mirquenta
