#pragma once
// Every constant the game shares: application settings, audio mixer parameter names, driver-input
// channel ranges, tuning limits, layer and tag names, network rates and property keys, preference
// key names and fade timing. Game code names these members instead of repeating their values.
//
// A few members are run-time state rather than constants: Const::App::PASS and Const::App::SALT are
// filled by the launch sequence, and the endpoint addresses are configuration values that start
// out pointing at the local server on loopback and may be replaced (command line, tests).
#include <cstdint>
#include <string>

namespace mirquenta {

struct Const {
  Const() = delete;

  struct App {
    App() = delete;
    static constexpr std::int32_t TargetFrameRate = 58;
    // Percent of the display's native size used as render resolution (native width >= 1600 px).
    static constexpr float ResolutionRatio = 65.0f;
    // The same share for displays narrower than 1600 px.
    static constexpr float ResolutionRatioUnder1600pxWidth = 80.0f;
    // Version of the running build ("major.minor.patch").
    static const std::string Version;
    static constexpr std::int32_t WebRequestTimeOutSec = 10;

    // Endpoint addresses (configuration values; defaults point at the local server).
    static std::string LatestVersionURL;
    static std::string Mirquenta_docs_URL;
    static std::string Bluvo_website_URL;
    static std::string Twitter_URL;
    static std::string Youtube_URL;
    // Whether the game's own house advert may be shown when a room is joined (a configuration
    // value, --no-adverts turns it off).
    static bool HouseAdverts;

    // Marker written under PrefsKey::TermOfUseAgreement and PrefsKey::Tutorial. Never change it:
    // stored agreements would stop matching.
    static const std::string Agreement;

    // This installation's cipher password and salt; empty until the launch sequence sets them.
    static std::string PASS;
    static std::string SALT;

    // Default port of the local server's HTTP endpoint (mirquenta-server's --http-port default),
    // which answers GET /version.
    static constexpr int DefaultServicePort = 8080;
  };

  struct Audio {
    Audio() = delete;
    struct ExposedParams {
      ExposedParams() = delete;
      static constexpr float MaxDB = 0.0f;
      static constexpr float MinDB = -80.0f;
      static const std::string BGMVol;
      static const std::string SEVol;
      static const std::string InGameSEVol;
      static const std::string OutGameSEVol;
      static const std::string ChangeSEVol;
      static const std::string MasterVol;
    };
    // Maps a volume setting in percent (0..100) linearly onto MinDB..MaxDB. Values outside the
    // range are clamped; a NaN volume counts as silent.
    static float VolumeToDecibel(float percent);
  };

  struct DataBus {
    DataBus() = delete;
    struct Input {
      Input() = delete;
      static constexpr std::int32_t MaxRightSteer = 10000;
      static constexpr std::int32_t CenterSteer = 0;
      static constexpr std::int32_t MaxLeftSteer = -10000;
      static constexpr std::int32_t MaxThrottle = 10000;
      static constexpr std::int32_t MinThrottole = 0;
      static constexpr std::int32_t MaxBrake = 10000;
      static constexpr std::int32_t MinBrake = 0;
      static constexpr std::int32_t MaxHandbrake = 10000;
      static constexpr std::int32_t MinHandbrake = 0;
      static constexpr std::int32_t MaxClutch = 10000;
      static constexpr std::int32_t MinClutch = 0;
    };
  };

  // Limits used by the tuning pages.
  struct GVehicleSetting {
    GVehicleSetting() = delete;
    static constexpr float MinGearRatio = 0.1f;
    static constexpr float MaxGearRatio = 10.0f;
    static constexpr float AckermanOffsetMultiply = 0.65f;
    static constexpr float WeightOffset = 200.0f;
  };

  struct LayerName {
    LayerName() = delete;
    static const std::string Vehicle;
    static const std::string Vehicle_Stealth;
  };

  struct TagName {
    TagName() = delete;
    static const std::string GVehicleCollider;
  };

  struct Net {
    Net() = delete;
    static constexpr std::int32_t SendRate = 45;
    static constexpr std::int32_t SendRateOnSerialize = 45;
    static constexpr std::uint8_t MaxPlayers = 3;
    // Where each region's room service is (a region directory: "eu=host:port,*=host:port").
    // A configuration value; it starts out as mirquenta-server's default room port on loopback.
    static std::string RoomServers;
    static constexpr int DefaultRoomPort = 5055;
    // Where the chat service is ("host:port"). A configuration value; it starts out as
    // mirquenta-server's default chat port on loopback.
    static std::string ChatServer;
    static constexpr int DefaultChatPort = 5056;
    struct PropertyKey {
      PropertyKey() = delete;
      static const std::string TrackSceneName;
      static const std::string RoomTag;
    };
  };

  struct PrefsKey {
    PrefsKey() = delete;
    // Keys of the enciphered store (PlayerPrefsEx).
    static const std::string PedalSetting;
    static const std::string ConfigSetting;
    static const std::string GVehicleName;
    static const std::string GVehicleSetting;
    static const std::string NetworkUISetting;
    static const std::string Track;
    static const std::string UserSettingNum;
    // Keys of the plain platform store. Never change them: an installation would lose its
    // cipher password and salt and be shown the terms of use and the tutorial again.
    static const std::string PASS;
    static const std::string SALT;
    static const std::string TermOfUseAgreement;
    static const std::string Tutorial;
  };

  struct UI {
    UI() = delete;
    static constexpr float FadeInAlpha = 1.0f;
    static constexpr float FadeOutAlpha = 0.0f;
    static constexpr float FadeTime = 0.2f;
  };
};

}  // namespace mirquenta
