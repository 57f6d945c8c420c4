/*
 * Defines the shared strings and default endpoints, and converts volume percentages to decibels.
 * The strings are built during static initialisation, so static initialisers in other source files
 * must not read them: the order between files is not fixed.
 */
#include "common/Const.h"

#include <cmath>

#ifndef MQ_VERSION
#error "MQ_VERSION must be defined by the build"
#endif

namespace mirquenta {

namespace {
// The path must bring its own leading slash, as nothing is put between it and the port.
std::string LocalUrl(const char* path) {
  return "http://127.0.0.1:" + std::to_string(Const::App::DefaultServicePort) + path;
}
}  // namespace

const std::string Const::App::Version = MQ_VERSION;
std::string Const::App::LatestVersionURL = LocalUrl("/version");
std::string Const::App::Mirquenta_docs_URL = LocalUrl("/docs");
std::string Const::App::Bluvo_website_URL = LocalUrl("/bluvo");
std::string Const::App::Twitter_URL = LocalUrl("/social");
std::string Const::App::Youtube_URL = LocalUrl("/videos");
const std::string Const::App::Agreement = "q7m2x9k";
std::string Const::App::PASS;
std::string Const::App::SALT;

// TovikAudioMixer uses these same constants to create its groups' parameters and to access them,
// so both sides follow a change made here.
const std::string Const::Audio::ExposedParams::BGMVol = "BGMVol";
const std::string Const::Audio::ExposedParams::SEVol = "SEVol";
const std::string Const::Audio::ExposedParams::InGameSEVol = "InGameSEVol";
const std::string Const::Audio::ExposedParams::OutGameSEVol = "OutGameSEVol";
const std::string Const::Audio::ExposedParams::ChangeSEVol = "ChangeSEVol";
const std::string Const::Audio::ExposedParams::MasterVol = "MasterVol";

float Const::Audio::VolumeToDecibel(float percent) {
  // Tested first because every ordered comparison with NaN is false: it would slip past both
  // clamps and come out of the formula as NaN.
  if (std::isnan(percent)) return ExposedParams::MinDB;
  if (percent <= 0.0f) return ExposedParams::MinDB;
  if (percent >= 100.0f) return ExposedParams::MaxDB;
  // Linear in decibels, not in amplitude: 50 percent gives -80 + 80 * 0.5 = -40 dB, a hundredth of
  // full amplitude, and 75 percent gives -20 dB.
  return ExposedParams::MinDB + (ExposedParams::MaxDB - ExposedParams::MinDB) * (percent / 100.0f);
}

const std::string Const::LayerName::Vehicle = "Vehicle";
const std::string Const::LayerName::Vehicle_Stealth = "Vehicle_Stealth";

const std::string Const::TagName::GVehicleCollider = "GVehicleCollider";

std::string Const::Net::RoomServers = "*=127.0.0.1:" + std::to_string(Const::Net::DefaultRoomPort);
bool Const::App::HouseAdverts = true;
std::string Const::Net::ChatServer = "127.0.0.1:" + std::to_string(Const::Net::DefaultChatPort);
const std::string Const::Net::PropertyKey::TrackSceneName = "TrackSceneName";
const std::string Const::Net::PropertyKey::RoomTag = "RoomTag";

// These strings are the stored key names themselves. Altering one leaves the values saved under
// the old name unread.
const std::string Const::PrefsKey::PedalSetting = "PedalSetting";
const std::string Const::PrefsKey::ConfigSetting = "ConfigSetting";
const std::string Const::PrefsKey::GVehicleName = "GVehicleName";
const std::string Const::PrefsKey::GVehicleSetting = "GVehicleSetting";
const std::string Const::PrefsKey::NetworkUISetting = "NetworkUISetting";
const std::string Const::PrefsKey::Track = "Track";
const std::string Const::PrefsKey::UserSettingNum = "UserSettingNum";
// This and the next are names under which values are stored, not the password and salt, which are
// held in Const::App::PASS and Const::App::SALT at run time.
const std::string Const::PrefsKey::PASS = "Rk3fW8pLq2ZtN6vYc1==";
const std::string Const::PrefsKey::SALT = "Hs9Dm4TbX7gQe2Ju5a==";
const std::string Const::PrefsKey::TermOfUseAgreement = "Vn6Lc0yPw3KrB8oMf4==";
const std::string Const::PrefsKey::Tutorial = "Ej2Ux5SiG9hAz1Td7n==";

}  // namespace mirquenta
