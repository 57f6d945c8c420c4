#pragma once
// The scenes built from code: "Launch", "Game" and one scene per track. RegisterAppScenes must run
// once per engine before the first load.
namespace mirquenta {

void RegisterAppScenes();
void BuildLaunchScene();
void BuildGameScene();

}  // namespace mirquenta
