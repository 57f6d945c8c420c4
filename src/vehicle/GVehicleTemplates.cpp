/*
 * Assembles a complete car for a model name: a root object with physics, inputs, camera target and
 * audio, and child objects for the bodies, colliders, wheel mounts, texts, minimap marker,
 * exhausts and cabin. Build does the work in one pass, from the model's dimensions, stock setting,
 * dynamics and generated parts, and stores the pieces in the GVehicle component it returns. The
 * body comes from the generated parts unless SetBodyBuilder has plugged in another builder, which
 * is shared state consulted on each Build. BuildPlainBody has the form of such a builder and makes
 * a body out of scaled cubes. Lengths run along z with the nose at the larger z, heights along y.
 */
#include "vehicle/GVehicleTemplates.h"

#include <algorithm>
#include <string>

#include "common/Const.h"
#include "vehicle/GamePhysics.h"
#include "vehicle/GVehicleMinimap.h"
#include "platform/core/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Components.h"
#include "platform/render/Mesh.h"
#include "platform/assets/Spawn.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleCollider.h"
#include "vehicle/GVehicleInput.h"
#include "vehicle/GVehicleRemoteInput.h"
#include "vehicle/GVehicleSounds.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTuning.h"
#include "vehicle/GWheel.h"
#include "vehicle/GWheelTemplates.h"

namespace mirquenta {
namespace {

// Created empty on first use and returned by reference, so that SetBodyBuilder can assign to it.
// While it is empty, Build uses the generated body.
GVehicleBodyBuilder& BodyBuilder() {
  static GVehicleBodyBuilder builder;
  return builder;
}

struct Meshes {
  std::shared_ptr<mq::Mesh> cube = mq::Mesh::Cube();
};
// The cube is made on the first call instead of during static initialisation, and the boxes of all
// cars then share that one mesh.
const Meshes& Shared() {
  static const Meshes meshes;
  return meshes;
}

// Returns a new material on each call. Parts that should change together must be given the same
// pointer, as the painted boxes are.
std::shared_ptr<mq::Material> Lit(mq::Color color, float gloss, float metallic = 0.0f) {
  auto m = mq::Material::Create(mq::ShadingModel::Standard, color);
  m->SetFloat("_Glossiness", gloss);
  m->SetFloat("_Metallic", metallic);
  return m;
}

// The size is applied as the scale of the shared cube, so callers pass full edge lengths, not half
// extents. The centre is relative to the parent.
mq::MeshRenderer* Box(const std::string& name, mq::Transform* parent, const std::shared_ptr<mq::Material>& material,
                      mq::Vec3 center, mq::Vec3 size, mq::Vec3 euler = mq::Vec3(0.0f)) {
  mq::GameObject* o = mq::GameObject::Create(name, parent);
  o->GetTransform().localPosition = center;
  o->GetTransform().localScale = size;
  o->GetTransform().SetLocalEulerAngles(euler);
  return o->AddComponent<mq::MeshRenderer>(Shared().cube, material);
}

// The boxes of a plain body of the request's size under `parent`: a core between the wheels,
// doors between the axles, overhangs and wheel arches over the wheels, a glass cabin under a
// painted roof, bumpers and lamps.
std::vector<mq::MeshRenderer*> PlainBoxes(const GVehicleBodyRequest& q, mq::Transform* parent,
                                          const std::shared_ptr<mq::Material>& paint,
                                          const std::shared_ptr<mq::Material>& glass,
                                          const std::shared_ptr<mq::Material>& trim,
                                          const std::shared_ptr<mq::Material>& lamp,
                                          const std::shared_ptr<mq::Material>& tail) {
  const GVehicleDimensions& d = q.dimensions;
  std::vector<mq::MeshRenderer*> painted;
  const float cz = d.BodyCenterZ();
  const float sill = 0.2f;
  // The belt line is halfway between sill and roof but at least 0.3 above the sill. A height of
  // 1.3 gives 0.2 + 0.55 = 0.75; below a height of 0.8 the minimum takes over and the belt stays
  // at 0.5.
  const float belt = std::max(sill + 0.3f, sill + (d.Height - sill) * 0.5f);
  const float front = cz + d.Length * 0.5f, rear = cz - d.Length * 0.5f;
  const float zF = d.FrontAxleZ(), zR = d.RearAxleZ;
  // Half the length of a wheel opening. With a wheel radius of 0.33 it is 0.4, so the doors and
  // overhangs stop 0.4 short of the axle line.
  const float arch = q.wheelRadius + 0.07f;
  // The arch starts 0.04 above the tyre but no higher than 0.04 below the belt. When that cap
  // applies, the front arch has no height left and span drops it, while the rear arch, which
  // reaches up to the belt, keeps 0.04.
  const float archTop = std::min(belt - 0.04f, q.wheelCenterY + q.wheelRadius + 0.04f);
  // The core has to fit between the inner tyre faces with 0.03 to spare on each side. A half track
  // of 0.75 and a tyre width of 0.2 give 1.5 - 0.2 - 0.06 = 1.24; the result never falls below
  // 0.6.
  const float inner = std::max(0.6f, 2.0f * q.trackHalfWidth - q.tireWidth - 0.06f);
  // Takes edges instead of centre and size, and returns null when nothing is left between them, as
  // can happen to the doors when the axles are close together.
  auto span = [&](const std::string& name, float width, float y0, float y1, float z0, float z1,
                  const std::shared_ptr<mq::Material>& m) {
    if (z1 <= z0 || y1 <= y0) return static_cast<mq::MeshRenderer*>(nullptr);
    return Box(name, parent, m, mq::Vec3(0.0f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f), mq::Vec3(width, y1 - y0, z1 - z0));
  };
  // Collects the renderers that take the car's paint and passes over the null that span gives for
  // an empty box. Glass, trim and lamps are not handed to it, so a repaint leaves them alone.
  auto keep = [&](mq::MeshRenderer* r) {
    if (r) painted.push_back(r);
  };
  keep(span("Core", inner, sill, belt, rear + 0.05f, front - 0.05f, paint));
  keep(span("Doors", d.Width, sill, belt, zR + arch, zF - arch, paint));
  keep(span("FrontOverhang", d.Width * 0.97f, sill + 0.06f, belt - 0.04f, zF + arch, front - 0.08f, paint));
  keep(span("RearOverhang", d.Width * 0.98f, sill + 0.04f, belt, rear + 0.08f, zR - arch, paint));
  keep(span("FrontArch", d.Width, archTop, belt - 0.04f, zF - arch, zF + arch, paint));
  keep(span("RearArch", d.Width, archTop, belt, zR - arch, zR + arch, paint));
  // The bonnet slopes toward the nose.
  keep(Box("Bonnet", parent, paint, mq::Vec3(0.0f, belt - 0.03f, (zF + front) * 0.5f - 0.2f),
           mq::Vec3(d.Width * 0.9f, 0.06f, front - zF + 0.3f), mq::Vec3(3.0f, 0.0f, 0.0f)));
  // The cabin: glass all round under a painted roof.
  const float cabinLength = d.Pickup ? d.Length * 0.26f : d.Length * 0.44f;
  const float cabinZ = d.Pickup ? cz + d.Length * 0.1f : cz - d.Length * 0.05f;
  // The roof box is 0.07 thick and centred here, so its top ends 0.005 under the full height, and
  // the glass reaches up into it without a gap.
  const float roofY = d.Height - 0.04f;
  Box("Glass", parent, glass, mq::Vec3(0.0f, (belt + roofY) * 0.5f, cabinZ),
      mq::Vec3(d.Width * 0.8f, roofY - belt, cabinLength));
  keep(Box("Roof", parent, paint, mq::Vec3(0.0f, roofY, cabinZ - 0.03f), mq::Vec3(d.Width * 0.78f, 0.07f, cabinLength * 0.82f)));
  // The pillars stand slightly proud of the glass so that their paint shows. At a width of 1.8 a
  // pillar covers 0.672 to 0.732 from the centre line, while the glass ends at 0.72.
  for (float side : {-1.0f, 1.0f})
    keep(Box("Pillar", parent, paint, mq::Vec3(side * d.Width * 0.39f, (belt + roofY) * 0.5f, cabinZ - cabinLength * 0.38f),
             mq::Vec3(0.06f, roofY - belt, cabinLength * 0.2f)));
  if (d.Pickup) {
    // The load bed behind the cabin.
    const float bedLength = d.Length * 0.36f;
    // The bed starts 0.3 ahead of the tail and has to end behind the cabin. For a length of 5,
    // measured from the body centre, the bed runs from -2.2 to -0.4 and the cabin from -0.15 to
    // 1.15.
    const float bedZ = rear + 0.3f + bedLength * 0.5f;
    for (float side : {-1.0f, 1.0f})
      keep(Box("BedSide", parent, paint, mq::Vec3(side * d.Width * 0.47f, belt + 0.12f, bedZ), mq::Vec3(0.06f, 0.24f, bedLength)));
    Box("BedFloor", parent, trim, mq::Vec3(0.0f, belt + 0.01f, bedZ), mq::Vec3(d.Width * 0.9f, 0.03f, bedLength));
  }
  // Bumpers, sills and lamps.
  Box("FrontBumper", parent, trim, mq::Vec3(0.0f, sill + 0.1f, front - 0.05f), mq::Vec3(d.Width * 0.94f, 0.16f, 0.1f));
  Box("RearBumper", parent, trim, mq::Vec3(0.0f, sill + 0.1f, rear + 0.05f), mq::Vec3(d.Width * 0.94f, 0.16f, 0.1f));
  for (float side : {-1.0f, 1.0f}) {
    // Covers the same stretch as the doors, between the two wheel openings: axles 2.5 apart with
    // openings of 0.4 on either side leave 1.7.
    Box("Sill", parent, trim, mq::Vec3(side * d.Width * 0.5f, sill + 0.04f, (zF + zR) * 0.5f),
        mq::Vec3(0.03f, 0.08f, zF - zR - 2.0f * arch));
    Box("HeadLamp", parent, lamp, mq::Vec3(side * d.Width * 0.34f, belt - 0.1f, front - 0.07f),
        mq::Vec3(d.Width * 0.2f, 0.08f, 0.04f));
    Box("TailLamp", parent, tail, mq::Vec3(side * d.Width * 0.36f, belt - 0.08f, rear + 0.07f),
        mq::Vec3(d.Width * 0.22f, 0.08f, 0.04f));
  }
  return painted;
}

}  // namespace

bool GVehicleTemplates::HasTemplate(GVehicleName name) { return IsDefined(name); }

// Affects cars built from now on; existing ones keep their bodies. Passing an empty builder brings
// the generated body back.
void GVehicleTemplates::SetBodyBuilder(GVehicleBodyBuilder builder) { BodyBuilder() = std::move(builder); }

std::vector<ColorRenderer> GVehicleTemplates::BuildPlainBody(const GVehicleBodyRequest& request) {
  const auto trim = Lit(mq::Color(0.07f, 0.07f, 0.08f, 1.0f), 0.3f);
  const auto glass = Lit(mq::Color(0.05f, 0.07f, 0.1f, 1.0f), 0.95f, 0.2f);
  const auto lamp = mq::Material::Create(mq::ShadingModel::Unlit, mq::Color(0.95f, 0.95f, 0.88f, 1.0f));
  const auto tail = mq::Material::Create(mq::ShadingModel::Unlit, mq::Color(0.7f, 0.03f, 0.03f, 1.0f));
  // One material per car, so that each car carries its own paint.
  const auto paint = Lit(mq::Color(0.8f, 0.8f, 0.8f, 1.0f), 0.9f, 0.1f);
  std::vector<ColorRenderer> colors;
  // Each box has a single material, so the paint sits at index 0.
  for (mq::MeshRenderer* r : PlainBoxes(request, request.model, paint, glass, trim, lamp, tail))
    colors.push_back(ColorRenderer{r, {0}});
  // The stand-by copy is the same set of boxes with the request's glass in every role. Its
  // renderer list is discarded, so this copy does not take part in painting.
  if (request.stealthModel)
    PlainBoxes(request, request.stealthModel, request.glass, request.glass, request.glass, request.glass, request.glass);
  return colors;
}

GVehicle* GVehicleTemplates::Instantiate(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation) const {
  return Build(name, position, rotation);
}

// Returns null for a value that names no model, before anything is created. Otherwise the result
// is the GVehicle component on the new root object.
GVehicle* GVehicleTemplates::Build(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation) {
  if (!HasTemplate(name)) return nullptr;
  // The lookups are dereferenced without a test, relying on the HasTemplate check above. A new
  // model name therefore needs its dimensions, its preset and its generated parts in place before
  // it can be built.
  const GVehicleDimensions dim = *GetGVehicleDimensions(name);
  const GVehicleSetting stock = *GVehicleSettingPreset::Get(name);
  const mq::VehicleSettings dynamics = GVehicleTuning::TemplateSettings(name);

  mq::GameObject* root = mq::GameObject::Create("GVehicle_" + std::string(ToString(name)));
  mq::Transform* rt = &root->GetTransform();
  rt->SetPositionAndRotation(position, rotation);

  // The body and its dynamics. The rigid body carries the body's mass; the wheels are the
  // dynamics' own.
  auto* body = root->AddComponent<mq::Rigidbody>();
  body->SetMass(static_cast<float>(stock.Weight));
  body->SetContinuousCollision(true);
  auto* controller = root->AddComponent<mq::VehicleController>();
  // The settings go in before Reset, so that Reset runs with this model's values.
  controller->Dynamics().Settings() = dynamics;
  controller->Dynamics().Reset();
  controller->centerOfMass = mq::Vec3(0.0f, stock.CoMY, stock.CoMZ);
  controller->wheelRayIgnoreLayers = GamePhysics::WheelRayIgnoreLayers();
  auto* input = root->AddComponent<mq::VehicleStandardInput>();
  auto* botInput = root->AddComponent<GVehicleInput>();
  botInput->vPVehicleController = controller;
  botInput->rigidBody = body;
  // Three inputs are attached to one car. The bot and remote inputs start disabled, which leaves
  // the standard input as the one not switched off here; GVehicle gets pointers to all three.
  botInput->SetEnabled(false);
  auto* remoteInput = root->AddComponent<GVehicleRemoteInput>();
  remoteInput->vPVehicleController = controller;
  remoteInput->SetEnabled(false);
  auto* cameraTarget = root->AddComponent<mq::VehicleCameraTarget>();
  // The chase distances and heights are written for a car 4.24 long and 1.29 high and scale in
  // proportion. A car 5.3 long has a scale of 1.25, so its chase distance is 5.5 * 1.25 = 6.875.
  const float lengthScale = dim.Length / 4.24f;
  cameraTarget->lookAtOffset = mq::Vec3(0.0f, dim.Height * 0.78f, dim.BodyCenterZ());
  cameraTarget->chaseDistance = 5.5f * lengthScale;
  cameraTarget->chaseHeight = 1.6f * (dim.Height / 1.29f);
  cameraTarget->farChaseDistance = 9.0f * lengthScale;
  cameraTarget->farChaseHeight = 2.8f * (dim.Height / 1.29f);
  cameraTarget->hoodPosition = mq::Vec3(0.0f, dim.Height - 0.12f, dim.BodyCenterZ() + dim.Length * 0.18f);
  cameraTarget->driverPosition = mq::Vec3(-0.36f, dim.Height - 0.22f, dim.BodyCenterZ() - dim.Length * 0.06f);
  auto* audio = root->AddComponent<mq::VehicleAudio>();
  audio->controller = controller;
  // The hook is looked up at the moment of building, so a car built before the hook is installed
  // gets no sample player from this line.
  if (const auto& attach = GVehicleSounds::Installed().attachSamplePlayer) attach(*root, *audio);

  // Added after the components it points to. Its remaining fields are filled in step by step down
  // to the end of the function, so the car should not be used before Build returns.
  auto* car = root->AddComponent<GVehicle>();
  car->gVehicleName = name;
  car->vPCameraTarget = cameraTarget;
  car->vPStandardInput = input;
  car->gVehicleInput = botInput;
  car->gVehicleRemoteInput = remoteInput;
  car->vPVehicleController = controller;
  car->rigidBody = body;
  car->vPAudio = audio;

  // Bodies.
  mq::GameObject* model = mq::GameObject::Create("Model", rt);
  mq::GameObject* stealthModel = mq::GameObject::Create("StealthModel", rt);
  auto glass = mq::Material::Create(mq::ShadingModel::Translucent, mq::Color(0.55f, 0.8f, 1.0f, 0.35f));
  GVehicleBodyRequest request{name, dim, &model->GetTransform(), &stealthModel->GetTransform(), glass};
  // Radius, track and tyre width take the larger of front and rear, so that one set of openings
  // clears both axles: radii of 0.31 and 0.33 give 0.33.
  request.wheelRadius = std::max(stock.TireRadiusFront, stock.TireRadiusRear);
  request.wheelCenterY = stock.WheelColliderPosYOffsetFront;
  request.trackHalfWidth = std::max(stock.DefaultWheelColliderPosXFront, stock.DefaultWheelColliderPosXRear);
  request.tireWidth = std::max(stock.TireWidthFront, stock.TireWidthRear);
  // The generated model of the car: its body (unless another body builder is plugged in), its
  // colliders, trigger, exhausts, cabin, and where the texts go.
  const mq::assets::CarModel& parts = *GVehicleAssets::Car(name);
  if (!BodyBuilder()) {
    // The generated body: shell, glass, lights and extras, the cabin behind the glass, and the
    // translucent stand-by copy; each car gets its own materials.
    mq::GameObject* shell = mq::assets::SpawnPart(parts.body, &model->GetTransform());
    mq::assets::SpawnPart(parts.interior, &model->GetTransform());
    mq::assets::SpawnPart(parts.standBy, &stealthModel->GetTransform());
    // The generated shell is one mesh with several materials, so the painted ones are picked out
    // by index.
    car->bodyColors = {ColorRenderer{shell->GetComponent<mq::MeshRenderer>(), parts.body.PaintedIndexes()}};
  } else {
    // In this branch the generated interior and stand-by parts are not spawned. A plugged-in
    // builder has to fill both transforms of the request itself, and the list it returns decides
    // what gets painted.
    car->bodyColors = BodyBuilder()(request);
  }
  // The stand-by copy starts switched off. Its wheels are added further down under the same
  // object, so they are switched together with it.
  stealthModel->SetActive(false);
  car->model = model;
  car->stealthModel = stealthModel;

  // Colliders: the body's box on "Vehicle", the trigger a little larger all round.
  mq::GameObject* colliderObject = mq::GameObject::Create("GVehicleCollider", rt);
  colliderObject->tag = Const::TagName::GVehicleCollider;
  colliderObject->layer = GamePhysics::VehicleLayer();
  auto* collider = colliderObject->AddComponent<GVehicleCollider>();
  collider->gVehicle = car;
  // Convex pieces that follow the body and keep clear of the wheels.
  for (const std::vector<mq::Vec3>& hull : parts.colliderHulls) colliderObject->AddComponent<mq::ConvexHullCollider>()->SetPoints(hull);
  // The list receives the object once, not every hull, because all the convex pieces are
  // components of this one object.
  collider->colliders.push_back(colliderObject);
  car->gVehicleCollider = collider;
  // The trigger needs an object of its own because the layer belongs to the object, and it differs
  // from the collider's layer.
  mq::GameObject* triggerObject = mq::GameObject::Create("Trigger", rt);
  triggerObject->layer = GamePhysics::VehicleTriggerLayer();
  auto* trigger = triggerObject->AddComponent<mq::BoxCollider>();
  trigger->SetTrigger(true);
  // The part gives opposite corners, while the box collider wants size and centre. Corners at
  // heights 0.1 and 1.3 become a size of 1.2 around 0.7.
  trigger->SetSize(parts.trigger.max - parts.trigger.min);
  trigger->SetCenter(parts.trigger.Center());
  car->trigger = trigger;

  // Wheel mounts at the dynamics' wheels; stand-by wheels on theirs.
  auto ghostWheelGlass = mq::Material::Create(mq::ShadingModel::Translucent, mq::Color(0.55f, 0.8f, 1.0f, 0.45f));
  // These names must follow the order of the dynamics' wheels, since the same index j selects the
  // name, the position and the slot in the car's arrays.
  static const char* const kWheelNames[4] = {"FL", "FR", "RL", "RR"};
  for (int j = 0; j < 4; ++j) {
    // Taking the position from the dynamics settings puts the visible wheel where the simulated
    // one is. It is held in double precision there and narrowed to float for the scene.
    const mq::DVec3& p = dynamics.wheels[j].localPosition;
    const mq::Vec3 at(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    mq::GameObject* mount = mq::GameObject::Create(std::string("GWheelParent_") + kWheelNames[j], &model->GetTransform());
    mount->GetTransform().localPosition = at;
    car->gWheelParents[j] = mount;
    mq::GameObject* ghostMount =
        mq::GameObject::Create(std::string("StealthGWheelParent_") + kWheelNames[j], &stealthModel->GetTransform());
    ghostMount->GetTransform().localPosition = at;
    car->stealthGWheelParents[j] = ghostMount;
    // The flag is true for indexes 0 and 2, the FL and RL wheels, and false for the other side.
    // All four wheels share one glass material per car.
    car->stealthWheels[j] = GWheelTemplates::BuildStealthWheel(&ghostMount->GetTransform(), ghostWheelGlass, j % 2 == 0);
  }

  // The gear number on the tail, read from behind.
  mq::GameObject* shift = mq::GameObject::Create("ShiftText", &model->GetTransform());
  shift->GetTransform().localPosition = parts.gearTextPosition;
  auto* shiftText = shift->AddComponent<mq::TextMesh>();
  shiftText->characterSize = 0.16f;
  shiftText->color = mq::Color(1.0f, 0.85f, 0.2f, 1.0f);
  car->shiftText = shiftText;

  // The floating name, shown for other players' cars.
  mq::GameObject* nick = mq::GameObject::Create("NickName", rt);
  // The name hangs on the root and not on Model, so switching the model off does not take the name
  // with it; the same goes for the minimap marker.
  nick->GetTransform().localPosition = parts.nameTagPosition;
  auto* nickText = nick->AddComponent<mq::TextMesh>();
  nickText->characterSize = 0.35f;
  nickText->faceCamera = true;
  nickText->alwaysOnTop = true;
  nick->SetActive(false);
  // Both the object and its text are kept: the first to show or hide the name, the second to set
  // what it says.
  car->nickNameCanvasGroup = nick;
  car->nickNameText = nickText;

  // The minimap marker.
  mq::GameObject* marker = mq::GameObject::Create("Minimap", rt);
  auto* minimap = marker->AddComponent<GVehicleMinimap>();
  // The marker object serves both as the thing the minimap component moves and as the group the
  // car switches.
  minimap->minimapTransform = marker;
  car->gVehicleMinimap = minimap;
  car->minimapCanvasGroup = marker;

  // Exhaust: smoke from each tail pipe, blowing backwards.
  for (const mq::assets::ExhaustPoint& e : parts.exhausts) {
    mq::GameObject* pipe = mq::GameObject::Create("Exhaust", &model->GetTransform());
    pipe->GetTransform().localPosition = e.position;
    // Half a turn about the vertical axis points the emitter's forward direction at the tail.
    pipe->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 180.0f, 0.0f));
    auto* emitter = pipe->AddComponent<mq::ParticleEmitter>();
    // At 14 particles a second living one second each, about 14 are alive at a time, well under
    // the limit of 48.
    emitter->emissionRate = 14.0f;
    emitter->startSpeed = 1.0f;
    emitter->startLifetime = 1.0f;
    emitter->startSize = 0.06f;
    emitter->endSize = 0.4f;
    emitter->spread = 0.15f;
    emitter->startColor = mq::Color(0.6f, 0.6f, 0.62f, 0.22f);
    emitter->maxParticles = 48;
    car->exhaustParticles.emplace_back(emitter);
  }

  // Visual effects: the driver and the steering wheel in the cabin.
  mq::GameObject* effects = mq::GameObject::Create("VisualEffects", &model->GetTransform());
  // The driver and the steering wheel both sit under this object, so switching it off hides them
  // together.
  car->visualEffects = effects;
  mq::GameObject* driver = mq::GameObject::Create("DriverRig", &effects->GetTransform());
  mq::assets::SpawnPart(parts.driver, &driver->GetTransform());
  car->driverRig = driver;
  // The steering wheel is kept apart from the driver rig, so it can be turned on its own.
  car->steeringModel = mq::assets::SpawnPart(parts.steeringWheel, &effects->GetTransform());

  mq::GameObject* carAudio = mq::GameObject::Create("CarAudio", rt);
  // The point lies 0.3 behind the front axle and 0.5 up: with the axle at 2.5 it is at 2.2. It
  // hangs on the root, so hiding the model does not affect it.
  carAudio->GetTransform().localPosition = mq::Vec3(0.0f, 0.5f, dim.FrontAxleZ() - 0.3f);
  car->carAudio = carAudio;
  return car;
}

}  // namespace mirquenta
