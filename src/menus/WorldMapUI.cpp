#include "menus/WorldMapUI.h"

#include "platform/render/Components.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

void WorldMapUI::Update() {
  mq::Camera* camera = mapCamera.Get();
  if (!camera) return;
  const bool shown = panel && panel->alpha > 0.0f;
  if (camera->IsEnabled() != shown) camera->SetEnabled(shown);
  if (!shown) return;
  // Centred on the player's car when there is one, on the track's origin otherwise; north up.
  mq::Vec3 centre(0.0f);
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    if (GVehicle* car = container->GetPlayerGVehicle()) centre = car->GetTransform().Position();
  camera->GetTransform().SetPositionAndRotation(mq::Vec3(centre.x, centre.y + height, centre.z),
                                                mq::EulerToQuat(mq::Vec3(90.0f, 0.0f, 0.0f)));
}

}  // namespace mirquenta
