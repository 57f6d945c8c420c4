#pragma once
// The online screen's persisted record (last player name, room name, region and room tag), stored
// as JSON under "NetworkUISetting", and the enumerations it uses.
#include <cstdint>
#include <string>

#include "platform/prefs/Json.h"

namespace mirquenta {

// Tag of a room, the room property "RoomTag".
enum class RoomTag : std::int32_t { Drive = 0, Drift = 1, Grip = 2 };

// Face of the online screen.
enum class NetworkUIState : std::int32_t { OutRoomUI = 0, ConnectingUI = 1, InRoomUI = 2 };

struct NetworkUISetting {
  std::string NickName;
  std::string RoomName;
  std::int32_t regionCode = 0;  // region code of the room service (3 = jp)
  RoomTag roomTag = RoomTag::Drive;

  static NetworkUISetting GetDefault() {
    NetworkUISetting s;
    s.regionCode = 3;
    s.roomTag = RoomTag::Drive;
    return s;
  }
  friend bool operator==(const NetworkUISetting&, const NetworkUISetting&) = default;
};

MQ_JSON_RECORD(NetworkUISetting, NickName, RoomName, regionCode, roomTag)

// Region codes to positions of the region list and back ("none", code 4, has no entry).
struct RegionCodeExtension {
  RegionCodeExtension() = delete;
  static std::int32_t ToDropdownValue(std::int32_t regionCode);
  static std::int32_t ToRegionCode(std::int32_t value);
};

}  // namespace mirquenta
