/*
 * Assembles the garage as a tree of scene objects and hands back its two controlling components.
 * BuildGarage first raises the studio far from the tracks, then hangs a camera rig in it, then
 * lays out the screen's canvas: car list, slots and rims, bottom bar and popup. GarageUI and
 * Garage are created before the widgets, because list entries and buttons are wired to them as
 * they are made. Click handlers hold mq::Ref handles and test them, so a click that outlives its
 * target does nothing. The order of creation also matters for drawing, since later siblings lie
 * over earlier ones.
 */
#include "app/GarageBuild.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/GarageUIEngineSoundButton.h"
#include "common/UiBuild.h"
#include "menus/EngineWheelPopup.h"
#include "menus/Garage.h"
#include "menus/GarageUI.h"
#include "menus/ObservationCamera.h"
#include "menus/OkCancelPopup.h"
#include "menus/OutGameUI.h"
#include "menus/UiStyle.h"
#include "platform/core/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/render/Components.h"
#include "platform/render/Environment.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleMinimap.h"
#include "vehicle/GWheelTemplates.h"
#include "tracks/TrackSceneManager.h"

namespace mirquenta {

using namespace ui_build;
namespace style = ui_style;
using style::Bind;
using style::ButtonKind;
using style::Sound;

namespace {

// Makes a new lit material on each call, so changing one piece's material cannot alter another's
// unless the caller shares the pointer, as the wall panels do. Gloss and metallic are set as
// shader floats; leaving metallic out gives a plain, non-metal surface.
std::shared_ptr<mq::Material> Lit(mq::Color color, float gloss, float metallic = 0.0f) {
  auto material = mq::Material::Create(mq::ShadingModel::Standard, color);
  material->SetFloat("_Glossiness", gloss);
  material->SetFloat("_Metallic", metallic);
  return material;
}

// A flat disc of diameter 1 in the XZ plane, facing up, seen from either side.
std::shared_ptr<mq::Mesh> Disc(int segments) {
  // Vertex 0 is the centre and vertices 1 to `segments` run round the rim at radius 0.5, so a
  // caller's x and z scale is directly the diameter of the disc. The y scale has no effect on a
  // shape this flat.
  auto mesh = std::make_shared<mq::Mesh>("Disc");
  mesh->positions.push_back(mq::Vec3(0.0f));
  for (int i = 0; i < segments; ++i) {
    const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
    mesh->positions.push_back(mq::Vec3(0.5f * std::cos(a), 0.0f, 0.5f * std::sin(a)));
  }
  // One upward normal serves both faces, so the underside is lit as if it faced up. The count is
  // taken after the rim is filled in, which gives each vertex its normal.
  mesh->normals.assign(mesh->positions.size(), mq::Vec3(0.0f, 1.0f, 0.0f));
  mesh->submeshes.emplace_back();
  auto& triangles = mesh->submeshes.back();
  for (int i = 0; i < segments; ++i) {
    // The modulo closes the fan. With 96 segments, i = 95 gives a = 96 and b = 1 + 96 % 96 = 1,
    // joining the last rim vertex to the first; without it b would be 97, one past the end of the
    // vertex list.
    const auto a = static_cast<std::uint32_t>(1 + i), b = static_cast<std::uint32_t>(1 + (i + 1) % segments);
    // Each wedge goes in twice with opposite winding, so back-face culling leaves one of the two
    // whichever side the camera is on.
    triangles.insert(triangles.end(), {0u, b, a, 0u, a, b});
  }
  mesh->RecalculateBounds();
  mesh->MarkChanged();
  return mesh;
}

// An unlit material shows its colour at full strength whatever the lights do, which is what makes
// a piece look like a light source. It casts no light by itself.
std::shared_ptr<mq::Material> Glow(mq::Color color) { return mq::Material::Create(mq::ShadingModel::Unlit, color); }

// Creates one visible part under `parent`, with position, scale and Euler angles in degrees all
// local to it. Pieces get a renderer but no collider, so physics passes through them. Shadows are
// off unless asked for, and the studio's pieces leave them off. The returned object belongs to the
// scene, not to the caller.
mq::GameObject* Piece(const std::string& name, mq::GameObject* parent, const std::shared_ptr<mq::Mesh>& mesh,
                      const std::shared_ptr<mq::Material>& material, mq::Vec3 position, mq::Vec3 scale,
                      mq::Vec3 euler = mq::Vec3(0.0f), bool castShadows = false) {
  mq::GameObject* object = mq::GameObject::Create(name, &parent->GetTransform());
  mq::Transform& t = object->GetTransform();
  t.localPosition = position;
  t.localScale = scale;
  t.SetLocalEulerAngles(euler);
  auto* renderer = object->AddComponent<mq::MeshRenderer>(mesh, material);
  renderer->castShadows = castShadows;
  return object;
}

// The studio: a dark polished floor, a turntable with a lit ring, a curved wall of panels with
// tall light strips, and soft boxes overhead. Returns the turntable's top, where the car stands.
mq::GameObject* BuildStudio(mq::GameObject* root) {
  // The meshes are made once and shared by the pieces; size and shape come from each piece's
  // scale. Heights are packed closely around y = 0, so moving one layer of the floor or turntable
  // means checking its neighbours.
  const auto cube = mq::Mesh::Cube();
  const auto disc = mq::Mesh::Cylinder(64);
  const auto plane = mq::Mesh::Plane(1.0f, 8);
  // The floor: the car stands on its collider's top at y = 0, on the turntable's face.
  const auto floor = Lit(mq::Color(0.045f, 0.048f, 0.055f, 1.0f), 0.7f);
  // The visible floor lies 0.03 below the collider's top, which leaves room for the turntable's
  // thickness between them. Raising it to 0 would bury the platform and its glowing band.
  Piece("Floor", root, plane, floor, mq::Vec3(0.0f, -0.03f, 0.0f), mq::Vec3(90.0f, 1.0f, 90.0f));
  // The box is 2 high and centred at -1, so it spans -2 to 0 and its top is exactly at y = 0.
  // Change the height and the centre has to move by half as much to keep the car at the same
  // level.
  mq::GameObject* floorCollider = mq::GameObject::Create("FloorCollider", &root->GetTransform());
  floorCollider->GetTransform().localPosition = mq::Vec3(0.0f, -1.0f, 0.0f);
  floorCollider->AddComponent<mq::BoxCollider>()->SetSize(mq::Vec3(90.0f, 2.0f, 90.0f));

  // The turntable: a low platform with a glowing band round its foot and a groove on its face.
  const float r = 3.6f;
  // The cylinder's axis is its local x: the x scale is the thickness, y and z are the diameter,
  // and the 90 degree turn about z stands the axis upright. The glow is 7.2 + 0.36 = 7.56 across
  // against the platform's 7.2, so a band 0.18 wide shows round the foot.
  Piece("TurntableGlow", root, disc, Glow(mq::Color(0.20f, 0.62f, 1.0f, 1.0f)), mq::Vec3(0.0f, -0.024f, 0.0f),
        mq::Vec3(0.01f, 2.0f * r + 0.36f, 2.0f * r + 0.36f), mq::Vec3(0.0f, 0.0f, 90.0f));
  Piece("Turntable", root, disc, Lit(mq::Color(0.16f, 0.17f, 0.19f, 1.0f), 0.45f), mq::Vec3(0.0f, -0.015f, 0.0f),
        mq::Vec3(0.03f, 2.0f * r, 2.0f * r), mq::Vec3(0.0f, 0.0f, 90.0f));
  // Its top: flat discs (a plain face, the groove, the inner face) just over the platform.
  const auto flat = Disc(96);
  // The three discs are stacked 0.001 apart, so that they do not share a plane and flicker against
  // each other. Each higher one is smaller: 7.2, then 6.7, then 6.6 across. What stays visible of
  // the middle, dark disc is a ring 0.05 wide, which reads as the groove.
  Piece("TurntableTop", root, flat, Lit(mq::Color(0.16f, 0.17f, 0.19f, 1.0f), 0.55f, 0.3f), mq::Vec3(0.0f, 0.001f, 0.0f),
        mq::Vec3(2.0f * r, 1.0f, 2.0f * r));
  Piece("TurntableGroove", root, flat, Lit(mq::Color(0.05f, 0.05f, 0.06f, 1.0f), 0.5f), mq::Vec3(0.0f, 0.002f, 0.0f),
        mq::Vec3(2.0f * r - 0.5f, 1.0f, 2.0f * r - 0.5f));
  Piece("TurntableFace", root, flat, Lit(mq::Color(0.20f, 0.21f, 0.23f, 1.0f), 0.55f, 0.3f), mq::Vec3(0.0f, 0.003f, 0.0f),
        mq::Vec3(2.0f * r - 0.6f, 1.0f, 2.0f * r - 0.6f));

  // The wall: panels on a circle, every other gap a tall light strip.
  const int panels = 28;
  const float wallRadius = 17.0f;
  const auto wall = Lit(mq::Color(0.16f, 0.17f, 0.19f, 1.0f), 0.35f);
  const auto strip = Glow(mq::Color(0.86f, 0.90f, 0.96f, 1.0f));
  const auto accent = Glow(mq::Color(0.20f, 0.62f, 1.0f, 1.0f));
  for (int i = 0; i < panels; ++i) {
    // One panel every 360 / 28, about 12.86 degrees. The same angle places the panel on the circle
    // and turns it about y, so its thin side points to the centre and its broad side faces the
    // car.
    const float degrees = 360.0f * static_cast<float>(i) / panels;
    const float a = glm::radians(degrees);
    const mq::Vec3 at(std::sin(a) * wallRadius, 3.5f, std::cos(a) * wallRadius);
    // This is the side of a regular polygon drawn round the circle, so neighbours meet at their
    // edges: 2 * 17 * tan(180 / 28 degrees) is about 3.83. The extra 0.02 overlaps them slightly
    // and closes hairline gaps at the joints. It follows the radius and the panel count if either
    // changes.
    const float width = 2.0f * wallRadius * std::tan(glm::pi<float>() / panels) + 0.02f;
    Piece("Wall" + std::to_string(i), root, cube, wall, at, mq::Vec3(width, 7.0f, 0.3f), mq::Vec3(0.0f, degrees, 0.0f));
    // A thin accent line along the foot of the wall.
    const mq::Vec3 footAt(std::sin(a) * (wallRadius - 0.18f), 0.06f, std::cos(a) * (wallRadius - 0.18f));
    // The wall is 0.3 thick, so its inner face is at radius 16.85. The line is 0.04 thick and
    // centred at 16.82, which puts its outer side at 16.84, just clear of the wall and not lost
    // inside it.
    Piece("WallFoot" + std::to_string(i), root, cube, accent, footAt, mq::Vec3(width, 0.05f, 0.04f), mq::Vec3(0.0f, degrees, 0.0f));
    // Half a step further, 180 / 28 or about 6.43 degrees, is the joint between panel i and the
    // next one. The strip is centred there and turned by the same angle.
    const float b = glm::radians(degrees + 180.0f / panels);
    const mq::Vec3 stripAt(std::sin(b) * (wallRadius - 0.2f), 3.0f, std::cos(b) * (wallRadius - 0.2f));
    // Even panels get a strip, 14 in all. The alternation closes properly round the circle because
    // the panel count is even; an odd count would put two strips side by side where the last panel
    // meets the first.
    if (i % 2 == 0)
      Piece("Strip" + std::to_string(i), root, cube, strip, stripAt, mq::Vec3(0.14f, 5.2f, 0.06f),
            mq::Vec3(0.0f, degrees + 180.0f / panels, 0.0f));
  }
  // Soft boxes overhead and the ceiling.
  const auto soft = Glow(mq::Color(0.95f, 0.96f, 1.0f, 1.0f));
  // The three boxes are spread along z at -3, 0 and 3, each longer across the car than along z,
  // and hang below the ceiling.
  for (int i = 0; i < 3; ++i)
    Piece("SoftBox" + std::to_string(i), root, cube, soft, mq::Vec3(0.0f, 6.6f, -3.0f + 3.0f * i), mq::Vec3(6.5f, 0.05f, 1.1f));
  // The slab is 36 wide, 18 to each side, so it reaches past the wall at radius 17 in every
  // direction. Its underside is at 7.0, the height of the panels' top edge, which closes the room.
  Piece("Ceiling", root, cube, Lit(mq::Color(0.08f, 0.085f, 0.095f, 1.0f), 0.2f), mq::Vec3(0.0f, 7.05f, 0.0f),
        mq::Vec3(2.0f * wallRadius + 2.0f, 0.1f, 2.0f * wallRadius + 2.0f));

  // An empty transform with no mesh of its own, 0.05 above the collider's top. GarageUI receives
  // it as targetParent.
  mq::GameObject* target = mq::GameObject::Create("TargetParent", &root->GetTransform());
  target->GetTransform().localPosition = mq::Vec3(0.0f, 0.05f, 0.0f);
  return target;
}

// A heading on a card.
mq::Text* Heading(mq::GameObject* card, const std::string& name, const std::string& text, mq::Vec2 position, float width) {
  // The anchor is the card's top centre, so y counts downwards as a negative number. The text is
  // left-aligned within a box centred on x, so the width also decides where it starts: 440 wide at
  // x = 0 begins 220 left of the card's middle.
  mq::Text* heading = style::Body(card, name, text, mq::Vec2(width, 56.0f), position, mq::Vec2(0.5f, 1.0f), style::SmallSize,
                                  mq::TextAnchor::MiddleLeft);
  heading->color = style::Muted();
  heading->fontStyle = mq::FontStyle::Bold;
  return heading;
}

// A transparent image that takes every touch over its parent while active.
mq::GameObject* Blocker(const std::string& name, mq::GameObject* parent) {
  // The blocker covers what was added to the parent before it, so call this after the widgets it
  // has to shield. It starts inactive and lets touches through until GarageUI, which is given the
  // object, activates it.
  mq::GameObject* blocker = Stretched(name, parent);
  Panel(blocker, mq::Color(0.0f, 0.0f, 0.0f, 0.01f));
  blocker->SetActive(false);
  return blocker;
}

// The image ignores touches so that a tap on a picture still reaches the button underneath. Its
// alpha starts at 0, so whoever assigns a texture must also raise the alpha, or the picture stays
// invisible.
mq::RawImage* Picture(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position, mq::Vec2 anchor) {
  mq::GameObject* holder = Element(name, parent, size, position, anchor);
  auto* image = holder->AddComponent<mq::RawImage>();
  image->raycastTarget = false;
  image->color = mq::Color(1.0f, 1.0f, 1.0f, 0.0f);  // shown once its picture is drawn
  return image;
}

}  // namespace

// Builds everything once and returns plain pointers to components owned by the scene. The
// arguments are stored for later use; `wheels` may be null, which leaves the rim list empty. The
// camera, its orbit and the screen all start hidden or switched off, so building the garage does
// not show it.
GarageParts BuildGarage(OutGameUI* outGame, GVehicleInstanceContainer* container, TrackSceneManager* tracks,
                        const GWheelTemplates* wheels, mq::Camera* gameCamera) {
  GarageParts parts;
  // ---- The studio and its camera rig ----
  mq::GameObject* studio = mq::GameObject::Create("GarageStudio");
  studio->GetTransform().localPosition = StudioPosition;
  mq::GameObject* target = BuildStudio(studio);

  // The rig is the pivot of the orbit, 0.75 above the floor so that the view turns about the car's
  // body and not its tyres. The opening view looks down by 12 degrees at a heading of 215.
  mq::GameObject* rig = mq::GameObject::Create("GarageCameraRig", &studio->GetTransform());
  rig->GetTransform().localPosition = mq::Vec3(0.0f, 0.75f, 0.0f);
  rig->GetTransform().SetLocalEulerAngles(mq::Vec3(12.0f, 215.0f, 0.0f));
  auto* orbit = rig->AddComponent<ObservationCamera>();
  orbit->isAutoRotate = true;
  // The limits keep the camera inside the room: at the furthest, 15, it is still short of the
  // wall's inner face at 16.85. Widen the wall first if the zoom has to go further out.
  orbit->zoomDistance = 10.5f;
  orbit->minZoomDistance = 6.5f;
  orbit->maxZoomDistance = 15.0f;
  // The arm sits between rig and camera so that three motions stay apart: the rig turns, the arm
  // is slid sideways for the tuning screen, and the camera moves along its own z for the zoom.
  mq::GameObject* arm = mq::GameObject::Create("GarageVehicleCameraTransform", &rig->GetTransform());
  mq::GameObject* cameraObject = mq::GameObject::Create("GarageCamera", &arm->GetTransform());
  // Starts at the orbit's own zoom distance, behind the pivot on negative z, so the first frame
  // has no jump.
  cameraObject->GetTransform().localPosition = mq::Vec3(0.0f, 0.0f, -orbit->zoomDistance);
  auto* camera = cameraObject->AddComponent<mq::Camera>();
  camera->fieldOfView = 34.0f;
  camera->nearClipPlane = 0.1f;
  camera->farClipPlane = 80.0f;
  camera->clearFlags = mq::CameraClear::SolidColor;
  camera->backgroundColor = mq::Color(0.05f, 0.055f, 0.065f, 1.0f);
  camera->useFog = false;
  camera->depth = 1.0f;
  // The minimap's markers float above the cars for the minimap camera only.
  camera->cullingMask = mq::Layers::kAll & ~mq::Layers::Mask(GVehicleMinimap::MarkerLayer());
  // Camera and orbit both start disabled, and nothing in this function enables them. Garage gets
  // both further down, together with the game camera.
  camera->SetEnabled(false);
  orbit->zoomTarget = cameraObject;
  orbit->SetEnabled(false);

  // ---- The garage screen ----
  mq::GameObject* canvas = CanvasRoot("GarageUI", nullptr, 20);
  mq::GameObject* screen = Stretched("GarageScreen", canvas);
  mq::CanvasGroup* screenGroup = Group(screen, 0.0f);
  // The two components point at each other: GarageUI sits on the screen and Garage on the canvas
  // above it. Both have to exist before the lists below, which register their nodes with them.
  auto* ui = screen->AddComponent<GarageUI>();
  auto* garage = canvas->AddComponent<Garage>();
  parts.garage = garage;
  parts.garageUI = ui;

  ui->targetParent = target;
  ui->garageUICanvasGroup = screenGroup;
  ui->observationCamera = orbit;
  ui->garageVehicleCameraTransform = arm;
  ui->garage = garage;
  ui->gVehicleInstanceContainer = container;
  ui->trackSceneManager = tracks;

  // A bar across the top, over the menu's pill: the screen's own title.
  mq::GameObject* top = Element("TopBar", screen, mq::Vec2(1920.0f, 118.0f), mq::Vec2(0.0f, -59.0f), mq::Vec2(0.5f, 1.0f));
  Panel(top, style::Night());
  Panel(Element("TopLine", top, mq::Vec2(1920.0f, 4.0f), mq::Vec2(0.0f, 2.0f), mq::Vec2(0.5f, 0.0f)), style::Accent())->raycastTarget = false;
  mq::Text* title = style::Title(top, "Title", "GARAGE", mq::Vec2(400.0f, 80.0f), mq::Vec2(60.0f + 200.0f, 0.0f), mq::Vec2(0.0f, 0.5f));
  title->alignment = mq::TextAnchor::MiddleLeft;

  // The car list, on the left.
  mq::GameObject* carCard = style::Card(screen, "CarCard", mq::Vec2(520.0f, 920.0f), mq::Vec2(290.0f, -70.0f), mq::Vec2(0.0f, 0.5f));
  Heading(carCard, "CarsHeading", "CARS", mq::Vec2(0.0f, -40.0f), 440.0f);
  style::ScrollList carList = style::List(carCard, "CarList", mq::Vec2(480.0f, 810.0f), mq::Vec2(0.0f, -30.0f), 10.0f);
  // Added after the list, so it lies over the entries while it is active.
  ui->gVehicleScrollViewPreventImage = Blocker("CarListBlocker", carCard);
  for (const GVehicleData& row : GVehicleContext::gVehicleDataList()) {
    const std::string code(ToString(row.GVehicleName));
    mq::Button* entry = style::ListEntry(carList.content, code, GVehicleContext::GetShowName(row.GVehicleName), 112.0f, nullptr);
    mq::GameObject& object = entry->GetGameObject();
    auto* node = object.AddComponent<SelectVehicleNode>();
    node->gVehicleName = row.GVehicleName;
    node->garageUI = ui;
    // The handler keeps a checked handle and not the raw pointer, so a click is ignored once the
    // node has gone.
    mq::Ref<SelectVehicleNode> nodeRef(node);
    entry->onClick.AddListener([nodeRef] {
      if (SelectVehicleNode* n = nodeRef.Get()) n->SelectVehicle();
    });
    // Created before the picture so that it is drawn behind it, and closed to touches so the entry
    // still gets the tap.
    Panel(Element("PictureBack", &object, mq::Vec2(172.0f, 98.0f), mq::Vec2(94.0f, 0.0f), mq::Vec2(0.0f, 0.5f)),
          style::WithAlpha(style::Night(), 0.55f), 10.0f)
        ->raycastTarget = false;
    node->picture = Picture(&object, "Picture", mq::Vec2(172.0f, 97.0f), mq::Vec2(94.0f, 0.0f), mq::Vec2(0.0f, 0.5f));
    // The picture ends at 94 + 86 = 180, so the label starts at 196 and stops 14 short of the
    // right edge. An entry without a child called "Text" keeps its own layout.
    if (mq::Transform* label = object.GetTransform().Find("Text")) {
      auto* text = label->GetGameObject().GetComponent<mq::Text>();
      text->GetRectTransform()->Stretch(mq::Vec2(196.0f, 0.0f), mq::Vec2(-14.0f, 0.0f));
      text->fontSize = style::SmallSize + 2.0f;
    }
    // The same node goes into both lists, in the order of the data table, so an index means the
    // same car in either.
    ui->vehicleNodes.emplace_back(node);
    garage->nodes.emplace_back(node);
  }

  // The model's name and the slot's name, at the top of the stage.
  mq::Text* name = style::Body(screen, "NameText", "", mq::Vec2(820.0f, 90.0f), mq::Vec2(-20.0f, -180.0f), mq::Vec2(0.5f, 1.0f),
                               style::TitleSize, mq::TextAnchor::MiddleCenter);
  name->fontStyle = mq::FontStyle::Bold;
  ui->nameText = name;
  Panel(Element("NameUnderline", screen, mq::Vec2(140.0f, 6.0f), mq::Vec2(-20.0f, -232.0f), mq::Vec2(0.5f, 1.0f)), style::Hot(), 3.0f)
      ->raycastTarget = false;
  mq::Text* settingName = style::Body(screen, "SettingNameText", "", mq::Vec2(820.0f, 56.0f), mq::Vec2(-20.0f, -270.0f),
                                      mq::Vec2(0.5f, 1.0f), style::BodySize, mq::TextAnchor::MiddleCenter);
  settingName->color = style::Muted();
  ui->SettingNameText = settingName;

  // Slots, tuning and rims, on the right.
  mq::GameObject* sideCard = style::Card(screen, "SideCard", mq::Vec2(500.0f, 920.0f), mq::Vec2(-280.0f, -70.0f), mq::Vec2(1.0f, 0.5f));
  Heading(sideCard, "SlotHeading", "TUNING SLOT", mq::Vec2(0.0f, -40.0f), 420.0f);
  mq::GameObject* slots = Element("Slots", sideCard, mq::Vec2(440.0f, 100.0f), mq::Vec2(0.0f, -130.0f), mq::Vec2(0.5f, 1.0f));
  // Three parallel arrays: position i in each must belong to the same slot, or a button would run
  // one slot's action and be stored as another. Slots count from 1 for the player, hence the i + 1
  // on the label.
  const char* slotNames[3] = {"UserSetting1Btn", "UserSetting2Btn", "UserSetting3Btn"};
  void (GarageUI::*slotActions[3])() = {&GarageUI::UserSettingBtn1Action, &GarageUI::UserSettingBtn2Action,
                                        &GarageUI::UserSettingBtn3Action};
  mq::Ref<mq::Button>* slotRefs[3] = {&ui->UserSetting1Btn, &ui->UserSetting2Btn, &ui->UserSetting3Btn};
  for (int i = 0; i < 3; ++i) {
    mq::GameObject* button = style::Button(slots, slotNames[i], std::to_string(i + 1), mq::Vec2(132.0f, 92.0f),
                                           mq::Vec2(-146.0f + 146.0f * i, 0.0f), ButtonKind::Secondary, Sound::Change,
                                           Bind(ui, slotActions[i]));
    *slotRefs[i] = button->GetComponent<mq::Button>();
    // The chosen slot's mark under its button.
    mq::GameObject* marker = Element("Marker", button, mq::Vec2(60.0f, 6.0f), mq::Vec2(0.0f, -8.0f), mq::Vec2(0.5f, 0.0f));
    Panel(marker, style::Hot(), 3.0f)->raycastTarget = false;
    // Hidden at first. No reference to the mark is stored here, so code that shows it has to reach
    // it through its button.
    marker->SetActive(false);
  }
  // It is a child of the row of slots and was added after the buttons, so it shields those three
  // and leaves Tune and Reset usable.
  ui->preventRepeatedPressImage = Blocker("SlotBlocker", slots);
  mq::GameObject* tune = style::Button(sideCard, "SettingBtn", "Tune", mq::Vec2(290.0f, 88.0f), mq::Vec2(-75.0f, -250.0f),
                                       ButtonKind::Primary, Sound::Select, Bind(ui, &GarageUI::ShowSettingUI), mq::Vec2(0.5f, 1.0f));
  ui->SettingBtn = tune->GetComponent<mq::Button>();
  mq::Ref<GarageUI> uiRef(ui);
  style::Button(sideCard, "ResetButton", "Reset", mq::Vec2(140.0f, 88.0f), mq::Vec2(150.0f, -250.0f), ButtonKind::Ghost,
                Sound::Select, [uiRef] {
                  // The question is put together at the click, so it names the slot and car chosen
                  // at that moment. Without a popup nothing happens: the tuning is not reset
                  // unasked.
                  GarageUI* g = uiRef.Get();
                  OkCancelPopup* popup = OkCancelPopup::Instance();
                  if (!g) return;
                  const std::string question = "Put slot " + std::to_string(g->UserSettingNum) + " of the " +
                                               GVehicleContext::GetShowName(g->GetGVehicleName()) +
                                               " back to its stock tuning? Its saved tuning is lost.";
                  if (popup)
                    popup->Show("Reset slot", question, [uiRef] {
                      // The handle is tested again because the screen may have gone while the
                      // question was open.
                      if (GarageUI* again = uiRef.Get()) again->ResetSetting();
                    });
                },
                mq::Vec2(0.5f, 1.0f));

  Heading(sideCard, "RimHeading", "RIMS", mq::Vec2(0.0f, -330.0f), 420.0f);
  style::ScrollList rimList = style::List(sideCard, "RimList", mq::Vec2(460.0f, 520.0f), mq::Vec2(0.0f, -620.0f), 8.0f,
                                          mq::Vec2(0.5f, 1.0f));
  if (wheels) {
    // The loop starts at 1, so entry 0 of the table is not offered as a rim. The index serves as
    // both the enum value and the table position, and the two have to stay in step.
    for (int i = 1; i < GWheelTemplates::kCount; ++i) {
      const auto rim = static_cast<GWheelName>(i);
      const GWheelData& data = wheels->gWheelDatas[static_cast<std::size_t>(i)];
      // A nameless entry is skipped without renumbering the rest: if 3 has no name, "Rim 2" is
      // followed by "Rim 4". A position in wheelNodes is therefore not the rim's number; the
      // node's gWheelName is.
      if (data.Name.empty()) continue;
      mq::Button* entry = style::ListEntry(rimList.content, "Rim " + std::to_string(i), data.Name, 96.0f, nullptr);
      mq::GameObject& object = entry->GetGameObject();
      auto* node = object.AddComponent<SelectWheelNode>();
      node->gWheelName = rim;
      node->garageUI = ui;
      mq::Ref<SelectWheelNode> nodeRef(node);
      entry->onClick.AddListener([nodeRef] {
        if (SelectWheelNode* n = nodeRef.Get()) n->SelectWheelNodeButtonAction();
      });
      node->picture = Picture(&object, "Picture", mq::Vec2(84.0f, 84.0f), mq::Vec2(52.0f, 0.0f), mq::Vec2(0.0f, 0.5f));
      if (mq::Transform* label = object.GetTransform().Find("Text")) {
        auto* text = label->GetGameObject().GetComponent<mq::Text>();
        text->GetRectTransform()->Stretch(mq::Vec2(108.0f, 0.0f), mq::Vec2(-14.0f, 0.0f));
        text->fontSize = style::SmallSize;
      }
      ui->wheelNodes.emplace_back(node);
    }
  }

  // The bottom bar: close, engine and wheel, engine sound, take the car.
  mq::GameObject* bar = Element("BottomBar", screen, mq::Vec2(860.0f, 120.0f), mq::Vec2(-20.0f, 90.0f), mq::Vec2(0.5f, 0.0f));
  Panel(bar, style::WithAlpha(style::Card(), 0.88f), 26.0f);
  style::IconButton(bar, "CloseButton", "Cross", 84.0f, mq::Vec2(-370.0f, 0.0f), ButtonKind::Secondary, Sound::Cancel,
                    Bind(garage, &Garage::HideGarage));
  // Made without an action because the popup it opens does not exist yet; the listener is added
  // once the popup has been built.
  mq::GameObject* info = style::Button(bar, "EngineWheelButton", "Engine & wheel", mq::Vec2(250.0f, 84.0f),
                                       mq::Vec2(-185.0f, 0.0f), ButtonKind::Ghost, Sound::Select, nullptr);
  mq::GameObject* sound = style::Button(bar, "EngineSoundButton", "Engine sound", mq::Vec2(230.0f, 84.0f),
                                        mq::Vec2(65.0f, 0.0f), ButtonKind::Ghost, Sound::None, nullptr);
  mq::GameObject* take = style::Button(bar, "SelectButton", "Drive it", mq::Vec2(210.0f, 84.0f), mq::Vec2(305.0f, 0.0f),
                                       ButtonKind::Primary, Sound::Select, Bind(ui, &GarageUI::SelectButtonAction));
  ui->selectButton = take;

  // The preview component lives on its own button. The button was given no click sound, so none
  // mixes with the engine it plays.
  auto* preview = sound->AddComponent<GarageUIEngineSoundButton>();
  preview->soundButton = sound->GetComponent<mq::Button>();
  mq::Ref<GarageUIEngineSoundButton> previewRef(preview);
  preview->soundButton->onClick.AddListener([previewRef] {
    if (GarageUIEngineSoundButton* p = previewRef.Get()) p->Play();
  });
  ui->engineSoundButton = preview;

  // The engine-and-wheel popup, over the bottom bar.
  mq::GameObject* popupObject = Element("EngineWheelPopup", screen, mq::Vec2(860.0f, 380.0f), mq::Vec2(-20.0f, 230.0f), mq::Vec2(0.5f, 0.0f));
  // With the pivot at the bottom centre, y = 230 is the popup's lower edge. The bar below is 120
  // high and centred at 90, so it ends at 150 and 80 units stay free between them.
  popupObject->GetComponent<mq::RectTransform>()->pivot = mq::Vec2(0.5f, 0.0f);
  mq::CanvasGroup* popupGroup = Group(popupObject, 0.0f);
  Panel(popupObject, style::WithAlpha(style::Card(), 0.94f), 22.0f)->raycastTarget = false;
  Panel(Element("Stripe", popupObject, mq::Vec2(820.0f, 6.0f), mq::Vec2(0.0f, -4.0f), mq::Vec2(0.5f, 1.0f)), style::Accent(), 3.0f)
      ->raycastTarget = false;
  auto* popup = popupObject->AddComponent<EngineWheelPopup>();
  popup->canvasGroup = popupGroup;
  Heading(popupObject, "EngineHeading", "STOCK ENGINE", mq::Vec2(-195.0f, -24.0f), 420.0f);
  popup->engineText = style::Body(popupObject, "EngineText", "", mq::Vec2(460.0f, 50.0f), mq::Vec2(-175.0f, -74.0f),
                                  mq::Vec2(0.5f, 1.0f), style::BodySize, mq::TextAnchor::MiddleLeft);
  popup->engineCurveImage = Picture(popupObject, "EngineCurveImage", mq::Vec2(480.0f, 270.0f), mq::Vec2(-170.0f, 20.0f), mq::Vec2(0.5f, 0.0f));
  // The pivot change makes the y of 20 a margin from the popup's foot, so the picture can grow in
  // height without moving its lower edge.
  popup->engineCurveImage->GetRectTransform()->pivot = mq::Vec2(0.5f, 0.0f);
  Heading(popupObject, "WheelHeading", "STOCK WHEEL", mq::Vec2(265.0f, -24.0f), 300.0f);
  popup->wheelText = style::Body(popupObject, "WheelText", "", mq::Vec2(300.0f, 50.0f), mq::Vec2(265.0f, -74.0f),
                                 mq::Vec2(0.5f, 1.0f), style::BodySize, mq::TextAnchor::MiddleLeft);
  popup->wheelImage = Picture(popupObject, "WheelImage", mq::Vec2(230.0f, 230.0f), mq::Vec2(265.0f, 30.0f), mq::Vec2(0.5f, 0.0f));
  popup->wheelImage->GetRectTransform()->pivot = mq::Vec2(0.5f, 0.0f);
  ui->engineWheelPopup = popup;
  info->GetComponent<mq::Button>()->onClick.AddListener(Bind(popup, &EngineWheelPopup::ButotnAction));

  garage->gameCamera = gameCamera;
  garage->garageCamera = camera;
  garage->observationCamera = orbit;
  garage->garageUI = ui;
  garage->outGameUI = outGame;
  garage->gVehicleInstanceContainer = container;
  garage->garageVehicleCameraTransform = arm;
  // A dark studio under a bright ceiling: what the paint and the glass reflect.
  mq::Environment studioLight;
  studioLight.skyZenith = mq::Color(0.92f, 0.94f, 0.98f, 1.0f);
  studioLight.skyHorizon = mq::Color(0.30f, 0.32f, 0.36f, 1.0f);
  studioLight.ground = mq::Color(0.06f, 0.065f, 0.075f, 1.0f);
  studioLight.ambientIntensity = 0.85f;
  studioLight.fog = false;
  studioLight.sunDisc = false;
  studioLight.exposure = 1.0f;
  // The lighting is only stored here, not applied: building the garage leaves the current scene's
  // environment as it is.
  garage->studioEnvironment = studioLight;
  return parts;
}

}  // namespace mirquenta
