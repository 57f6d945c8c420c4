#pragma once
// Builds the out-game screens of the game scene on their canvas over the driving controls: the
// main menu with its slide-out panel, the online screen's frame, the configuration, the world
// map, the garage menu, the track selection, the credits and licences and the tutorial, all in
// the shared style. The menu shows at start; every other panel is hidden.
namespace mirquenta {

class OutGameUI;
class MenuUI;
class ConfigUI;
class NetworkUI;
class GameNetwork;
class GarageMenuUI;
class TrackUI;
class TrackSceneManager;
class GVehicleInstanceContainer;

struct OutGameScreens {
  OutGameUI* outGame = nullptr;
  MenuUI* menu = nullptr;
  ConfigUI* config = nullptr;
  NetworkUI* network = nullptr;
  GarageMenuUI* garageMenu = nullptr;
  TrackUI* tracks = nullptr;
};

OutGameScreens BuildOutGameScreens(GVehicleInstanceContainer* container, TrackSceneManager* trackSceneManager,
                                   GameNetwork* gameNetwork);

}  // namespace mirquenta
