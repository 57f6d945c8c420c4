#include "app/GameScript.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "app/Const.h"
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

bool IsPrefsLine(const mq::script::ScriptLine& line) {
  return !line.words.empty() && line.words[0] == "prefs";
}

}  // namespace

GameScript::GameScript(mq::Engine& engine, std::ostream& o, mq::script::ScenarioRunner::Options options)
    : out(&o), runner(engine, o, options) {}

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

mq::script::RunResult GameScript::RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    mq::script::RunResult r;
    r.ok = false;
    r.error = "cannot open the script '" + path.string() + "'";
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return RunText(text.str(), path.string());
}

mq::script::RunResult GameScript::RunText(const std::string& text, const std::string& sourceName) {
  mq::script::RunResult total;
  std::vector<mq::script::ScriptLine> lines;
  try {
    lines = mq::script::ParseScript(text);
  } catch (const mq::script::ScriptError& e) {
    total.ok = false;
    total.error = sourceName + ": " + e.what();
    return total;
  }
  // Runs of the runner's own lines go to it whole, placed on their original line numbers so that
  // its messages point at the right line; the game's lines are handled in between.
  std::size_t i = 0;
  while (i < lines.size()) {
    if (IsPrefsLine(lines[i])) {
      const mq::script::ScriptLine& line = lines[i++];
      try {
        if (line.words.size() != 2) throw mq::script::ScriptError("usage: prefs NAME");
        PrintPref(line.words[1]);
      } catch (const mq::script::ScriptError& e) {
        total.ok = false;
        total.line = line.number;
        total.error = sourceName + ":" + std::to_string(line.number) + ": " + line.text + ": " + e.what();
        return total;
      }
      ++total.steps;
      continue;
    }
    std::string chunk;
    int lineNumber = 1;
    for (; i < lines.size() && !IsPrefsLine(lines[i]); ++i) {
      for (; lineNumber < lines[i].number; ++lineNumber) chunk += '\n';
      chunk += lines[i].text;
    }
    const mq::script::RunResult part = runner.RunText(chunk, sourceName);
    total.steps += part.steps;
    if (!part.ok || part.quit) {
      total.ok = part.ok;
      total.error = part.error;
      total.line = part.line;
      total.quit = part.quit;
      return total;
    }
  }
  return total;
}

}  // namespace mirquenta
