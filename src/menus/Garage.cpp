/*
 * Switches the game between driving and the garage view. ShowGarage swaps the cameras, environment
 * and controls, selects the stored model in the list, raises the guard and the garage screen, and
 * freezes the player's car; HideGarage goes back. The open flag separates the first opening from
 * repeated calls, and a close that had an opening from one that had none. Each linked object is
 * checked before use, so a partly wired scene skips those steps.
 */
#include "menus/Garage.h"

#include "common/Const.h"
#include "menus/GarageUI.h"
#include "menus/ObservationCamera.h"
#include "menus/OutGameUI.h"
#include "platform/tween/Tween.h"
#include "platform/vehicle/DataBus.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

namespace {

void SetCamera(const mq::Ref<mq::Camera>& camera, bool enabled) {
  if (mq::Camera* c = camera.Get()) c->SetEnabled(enabled);
}

}  // namespace

void Garage::ShowGarage() {
  SetCamera(gameCamera, false);
  SetCamera(garageCamera, true);
  SetCamera(garageUICamera, true);
  if (ObservationCamera* orbit = observationCamera.Get()) orbit->SetEnabled(true);
  // Only the first opening saves the track's environment. On a repeated call the current one is
  // already the studio's, and saving it would lose the track's for good.
  if (!open) {
    if (studioEnvironment) {
      trackEnvironment = mq::Environment::Current();
      mq::Environment::Current() = *studioEnvironment;
    }
    if (mq::Canvas* controls = drivingControls.Get()) controls->SetEnabled(false);
  }
  open = true;

  // A missing key reads as 0. The first node with the stored model wins; with an empty list
  // nothing is selected.
  const int stored = PlayerPrefsEx::GetInt(Const::PrefsKey::GVehicleName, 0);
  SelectVehicleNode* chosen = nullptr;
  for (const mq::Ref<SelectVehicleNode>& node : nodes)
    if (SelectVehicleNode* n = node.Get(); n && static_cast<int>(n->GetGVehicleName()) == stored) {
      chosen = n;
      break;
    }
  // A stored model the list does not hold (a damaged store): the first entry.
  if (!chosen && !nodes.empty()) chosen = nodes.front().Get();
  if (chosen) chosen->SelectVehicle();

  if (OutGameUI* screens = outGameUI.Get()) screens->EnableGuard();
  if (GarageUI* ui = garageUI.Get()) ui->Show();

  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  if (GVehicle* car = container ? container->GetPlayerGVehicle() : nullptr) {
    // Neutral goes in before the body is frozen, so the drivetrain is not left pushing in gear
    // against a car that cannot move.
    if (mq::VehicleController* controller = car->vPVehicleController.Get())
      controller->Bus().SetInput(mq::InputChannel::ManualGear, 0);
    if (mq::Rigidbody* body = car->rigidBody.Get()) body->SetConstraints(mq::RigidbodyConstraints::FreezeAll);
  }
}

// May be called when the view is not open, as GarageArea does whenever the player's car leaves the
// zone. The cameras, the garage screen and the car's constraints are then simply set to their
// driving state again.
void Garage::HideGarage() {
  SetCamera(gameCamera, true);
  SetCamera(garageCamera, false);
  SetCamera(garageUICamera, false);
  if (ObservationCamera* orbit = observationCamera.Get()) orbit->SetEnabled(false);
  // The guard belongs to the open view; a close without an open leaves another screen's guard be.
  if (open) {
    if (OutGameUI* screens = outGameUI.Get()) screens->DisableGuard();
    // trackEnvironment was filled only if studioEnvironment was set at the opening, so that member
    // must not be given or emptied while the view is open.
    if (studioEnvironment) mq::Environment::Current() = trackEnvironment;
    if (mq::Canvas* controls = drivingControls.Get()) controls->SetEnabled(true);
  }
  open = false;
  if (GarageUI* ui = garageUI.Get()) ui->Hide();
  if (mq::GameObject* arm = garageVehicleCameraTransform.Get()) mq::tween::MoveLocalX(arm->GetTransform(), 0.0f, 0.01f);
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  // Lifts every constraint on the body, not just those set by ShowGarage.
  if (GVehicle* car = container ? container->GetPlayerGVehicle() : nullptr)
    if (mq::Rigidbody* body = car->rigidBody.Get()) body->SetConstraints(mq::RigidbodyConstraints::None);
}

}  // namespace mirquenta
