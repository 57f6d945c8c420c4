/*
 * Builds the menu screens shown outside driving, in code, under one canvas. Each screen is a
 * full-size panel with its own CanvasGroup, which is stored in OutGameUI; the menu alone starts at
 * alpha 1. The builders add a screen's component, fill its references with the widgets they
 * create, and bind buttons either to that component or to OutGameUI's SetState methods, which move
 * between screens. OutGameUI must therefore exist before any builder runs. The caller gets back
 * pointers to the main components.
 */
#include "app/OutGameBuild.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "common/UiBuild.h"
#include "menus/ConfigUI.h"
#include "driving/LongTapButton.h"
#include "menus/Credits.h"
#include "menus/GarageMenuUI.h"
#include "menus/MenuUI.h"
#include "menus/OutGameUI.h"
#include "menus/TrackUI.h"
#include "menus/UiStyle.h"
#include "menus/WorldMapUI.h"
#include "online/GameNetwork.h"
#include "online/NetworkUI.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/render/Components.h"
#include "platform/render/Texture.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

using namespace ui_build;
namespace style = ui_style;
using ui_style::Bind;
using style::ButtonKind;
using style::Sound;

namespace {

// Makes a screen's full-size panel and hands its group back through `group`, since callers need
// both. It shares its name with the helper that draws a background, which is why that one is
// always written ui_build::Panel here.
mq::GameObject* Panel(mq::GameObject* canvas, const std::string& name, float alpha, mq::CanvasGroup*& group) {
  mq::GameObject* object = Stretched(name, canvas);
  group = Group(object, alpha);
  return object;
}

// The main menu: stopwatch, slide-out panel at the left edge, garage button at the top right.
MenuUI* BuildMenu(mq::GameObject* panelObject, OutGameUI* outGame, GVehicleInstanceContainer* container,
                  TrackSceneManager* tracks) {
  auto* menu = panelObject->AddComponent<MenuUI>();
  menu->outGameUI = outGame;
  menu->trackSceneManager = tracks;
  menu->gVehicleInstanceContainer = container;

  // Anchored to the middle of the top edge, so it stays there whatever the canvas width. Its
  // shapes take no taps.
  mq::GameObject* timer = Element("Timer", panelObject, mq::Vec2(520.0f, 88.0f), mq::Vec2(0.0f, -62.0f), mq::Vec2(0.5f, 1.0f));
  ui_build::Panel(timer, style::WithAlpha(style::Night(), 0.72f), 44.0f)->raycastTarget = false;
  menu->TimerText = Label(Stretched("TimerText", timer), "-- : -- : ---", 50.0f, style::Ink());
  menu->TimerText->fontStyle = mq::FontStyle::Bold;

  // The slide-out panel: a drawer of 520 with a tab of 110 on its right; closed, only the tab
  // shows at the screen's left edge.
  mq::GameObject* parent = Element("MenuUIParent", panelObject, mq::Vec2(630.0f, 1080.0f), mq::Vec2(MenuUI::ClosedX, 0.0f));
  menu->menuUIParent = parent;
  // The parent is 630 wide, 520 for the drawer and 110 for the tab. Centred at -55 the drawer
  // spans -315 to 205, flush with the parent's left edge, and the tab fills the remaining 205 to
  // 315.
  mq::GameObject* drawer = Element("Drawer", parent, mq::Vec2(520.0f, 1080.0f), mq::Vec2(-55.0f, 0.0f));
  ui_build::Panel(drawer, style::Card(), 0.0f);
  ui_build::Panel(Element("Edge", drawer, mq::Vec2(6.0f, 1080.0f), mq::Vec2(-3.0f, 0.0f), mq::Vec2(1.0f, 0.5f)), style::Accent())
      ->raycastTarget = false;
  const float cx = 27.0f;  // the drawer's visible middle once open
  mq::Text* brand = style::Title(drawer, "Title", "MIRQUENTA", mq::Vec2(420.0f, 80.0f), mq::Vec2(cx, -90.0f), mq::Vec2(0.5f, 1.0f));
  brand->fontSize = 52.0f;
  ui_build::Panel(Element("Underline", drawer, mq::Vec2(120.0f, 6.0f), mq::Vec2(cx, -140.0f), mq::Vec2(0.5f, 1.0f)), style::Hot(), 3.0f)
      ->raycastTarget = false;
  const mq::Vec2 size(400.0f, style::ButtonHeight);
  mq::GameObject* network = style::Button(drawer, "NetworkButton", "Online", size, mq::Vec2(cx, 260.0f), ButtonKind::Secondary,
                                          Sound::Select, Bind(outGame, &OutGameUI::SetStateNetworkUI));
  // Its lamp shows whether the player is in a room: the button's colours tint it alone.
  mq::Image* lamp = ui_build::Panel(Element("Lamp", network, mq::Vec2(26.0f), mq::Vec2(40.0f, 0.0f), mq::Vec2(0.0f, 0.5f)),
                                    style::Ink(), 13.0f);
  lamp->raycastTarget = false;
  auto* networkButton = network->GetComponent<mq::Button>();
  // Set after style::Button has made its own choice of graphic, which this replaces.
  networkButton->targetGraphic = lamp;
  menu->networkButton = networkButton;
  style::Button(drawer, "ConfigButton", "Configuration", size, mq::Vec2(cx, 140.0f), ButtonKind::Secondary, Sound::Select,
                Bind(outGame, &OutGameUI::SetStateConfigUI));
  style::Button(drawer, "WorldMapButton", "World map", size, mq::Vec2(cx, 20.0f), ButtonKind::Secondary, Sound::Select,
                Bind(outGame, &OutGameUI::SetStateWorldMapUI));

  // Back to the garage: a tap brings the car back, a long press also puts its tuning to stock.
  mq::GameObject* home = style::Button(drawer, "HomeGarageButton", "Back to garage", size, mq::Vec2(cx, -160.0f),
                                       ButtonKind::Primary, Sound::None, nullptr);
  // The button is made with no click action of its own. LongTapButton tells a tap from a hold and
  // calls the handlers added below; an action on the button as well would answer the same press a
  // second time.
  menu->homeGarageButton = home->GetComponent<mq::Button>();
  auto* longTap = home->AddComponent<LongTapButton>();
  longTap->onShortTap.AddListener(Bind(menu, &MenuUI::HomeGarageShortTapButton));
  longTap->onLongTap.AddListener(Bind(menu, &MenuUI::HomeGarageLongTapButton));
  style::Body(drawer, "HomeGarageHint", "Hold to return with the stock tuning", mq::Vec2(420.0f, 80.0f), mq::Vec2(cx, -248.0f),
              mq::Vec2(0.5f), style::SmallSize)
      ->color = style::Muted();

  // Anchored to the parent's right edge and centred 55 inside it, half its width of 110, so it
  // ends exactly at that edge.
  mq::GameObject* tab = Element("Tab", parent, mq::Vec2(110.0f, 1080.0f), mq::Vec2(-55.0f, 0.0f), mq::Vec2(1.0f, 0.5f));
  menu->openButton = style::IconButton(tab, "OpenButton", "Chevron", 92.0f, mq::Vec2(0.0f, 380.0f), ButtonKind::Primary,
                                       Sound::Select, Bind(menu, &MenuUI::OpenMenuUI));
  // Sits on the same spot as the open button, with the same picture turned by 180 degrees, so only
  // one of the two may be active at a time.
  menu->closeButton = style::IconButton(tab, "CloseButton", "Chevron", 92.0f, mq::Vec2(0.0f, 380.0f), ButtonKind::Secondary,
                                        Sound::Cancel, Bind(menu, &MenuUI::CloseMenuUI), 180.0f);
  // Matches the starting position: the parent was placed at ClosedX, so only the open button
  // belongs on screen.
  menu->closeButton->SetActive(false);

  // Offered only inside the garage area.
  mq::GameObject* garage = style::Button(panelObject, "GarageButton", "Garage", mq::Vec2(300.0f, style::ButtonHeight),
                                         mq::Vec2(-190.0f, -62.0f), ButtonKind::Primary, Sound::Select,
                                         Bind(outGame, &OutGameUI::SetStateGarageMenuUI), mq::Vec2(1.0f, 1.0f));
  // Starts at alpha 0 and is handed to MenuUI as a group, so it can be faded in and out without
  // touching the button itself.
  menu->garageButton = Group(garage, 0.0f);
  return menu;
}

namespace {

// A one-line text field on a raised panel, with a muted placeholder.
mq::InputField* TextField(mq::GameObject* parent, const std::string& name, const std::string& placeholder,
                          mq::Vec2 size, mq::Vec2 position) {
  // The text and the placeholder get the same box, inset by 24 at each side and 8 above and below,
  // so the first typed letter appears where the hint began. A field of 600 by 96 leaves 552 by 80.
  mq::GameObject* object = Element(name, parent, size, position);
  mq::Image* back = ui_build::Panel(object, style::Raised(), 14.0f);
  auto* field = object->AddComponent<mq::InputField>();
  field->targetGraphic = back;
  mq::GameObject* textObject = Element("Text", object, mq::Vec2(size.x - 48.0f, size.y - 16.0f), mq::Vec2(0.0f));
  mq::Text* text = Label(textObject, "", style::BodySize, style::Ink(), mq::TextAnchor::MiddleLeft);
  text->supportRichText = false;  // what the player types is shown as typed
  mq::Text* hint = Label(Element("Placeholder", object, mq::Vec2(size.x - 48.0f, size.y - 16.0f), mq::Vec2(0.0f)),
                         placeholder, style::BodySize, style::Muted(), mq::TextAnchor::MiddleLeft);
  // The field draws through these two texts, so both must be set before it is used.
  field->textComponent = text;
  field->placeholder = hint;
  return field;
}

mq::Dropdown* Choice(mq::GameObject* parent, const std::string& name, const std::vector<std::string>& options,
                     mq::Vec2 size, mq::Vec2 position) {
  mq::GameObject* object = Element(name, parent, size, position);
  mq::Image* back = ui_build::Panel(object, style::Raised(), 14.0f);
  auto* dropdown = object->AddComponent<mq::Dropdown>();
  dropdown->targetGraphic = back;
  // Narrower by 120 and moved 30 to the left to keep clear of the arrow. At a width of 600 the
  // label spans -270 to 210, while the arrow, centred 44 in from the right edge, spans 238 to 274.
  dropdown->captionText = Label(Element("Label", object, mq::Vec2(size.x - 120.0f, size.y - 16.0f), mq::Vec2(-30.0f, 0.0f)),
                                "", style::BodySize, style::Ink(), mq::TextAnchor::MiddleLeft);
  mq::GameObject* arrow = Element("Arrow", object, mq::Vec2(36.0f), mq::Vec2(-44.0f, 0.0f), mq::Vec2(1.0f, 0.5f));
  // Unturned, the picture points right, as on the next buttons of other screens; a quarter turn
  // makes it the down arrow of a drop-down.
  arrow->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, -90.0f));
  mq::Image* arrowImage = ui_build::Panel(arrow, style::Ink());
  arrowImage->sprite.name = "Chevron";
  arrowImage->raycastTarget = false;
  dropdown->AddOptions(options);
  return dropdown;
}

// Left-aligned, so a caption given the width and x of the field beneath it starts at that field's
// left edge.
mq::Text* Caption(mq::GameObject* parent, const std::string& name, const std::string& text, mq::Vec2 size, mq::Vec2 position) {
  mq::Text* label = style::Body(parent, name, text, size, position, mq::Vec2(0.5f), style::SmallSize, mq::TextAnchor::MiddleLeft);
  label->color = style::Muted();
  return label;
}

}  // namespace

// Three groups lie over each other on one card: out of a room, connecting and in a room. Only the
// first starts visible, and NetworkUI receives all three along with the widgets inside them.
NetworkUI* BuildNetwork(mq::GameObject* panelObject, OutGameUI* outGame, GameNetwork* gameNetwork) {
  style::ScreenFrame frame =
      style::Screen(panelObject, "Online", mq::Vec2(1500.0f, 900.0f), Bind(outGame, &OutGameUI::SetStateMenuUI));
  mq::GameObject* card = frame.card;
  auto* screen = panelObject->AddComponent<NetworkUI>();
  screen->gameNetwork = gameNetwork;

  // Out of a room: names, region and tag, the way to start between two arrows.
  mq::GameObject* outRoom = Stretched("OutRoomUI", card);
  screen->outRoomUI = Group(outRoom, 1.0f);
  // The two columns span -640 to -40 and 40 to 640, with a gap of 80 between them. Captions and
  // fields share these numbers, so a column moves as a whole.
  const float left = -340.0f, right = 340.0f, width = 600.0f;
  Caption(outRoom, "NickNameLabel", "PLAYER NAME", mq::Vec2(width, 44.0f), mq::Vec2(left, 240.0f));
  screen->nickNameInputField = TextField(outRoom, "NickNameInputField", "Your name", mq::Vec2(width, 96.0f), mq::Vec2(left, 180.0f));
  Caption(outRoom, "RoomNameLabel", "ROOM NAME", mq::Vec2(width, 44.0f), mq::Vec2(right, 240.0f));
  screen->roomNameInputField = TextField(outRoom, "RoomNameInputField", "Room to create or join", mq::Vec2(width, 96.0f),
                                         mq::Vec2(right, 180.0f));
  Caption(outRoom, "RegionLabel", "REGION", mq::Vec2(width, 44.0f), mq::Vec2(left, 80.0f));
  screen->regionDropdown = Choice(outRoom, "RegionDropdown",
                                  {"Europe", "USA East", "Asia", "Japan", "Australia", "USA West", "South America",
                                   "Canada East", "South Korea", "India", "Russia", "Russia East"},
                                  mq::Vec2(width, 96.0f), mq::Vec2(left, 20.0f));
  Caption(outRoom, "TagLabel", "ROOM TAG", mq::Vec2(width, 44.0f), mq::Vec2(right, 80.0f));
  screen->tagDropdown = Choice(outRoom, "TagDropdown", {"Drive", "Drift", "Grip"}, mq::Vec2(width, 96.0f), mq::Vec2(right, 20.0f));
  const float startY = -170.0f;
  style::IconButton(outRoom, "LeftButton", "Chevron", 110.0f, mq::Vec2(-400.0f, startY), ButtonKind::Secondary, Sound::Change,
                    Bind(screen, &NetworkUI::LeftButton), 180.0f);
  style::IconButton(outRoom, "RightButton", "Chevron", 110.0f, mq::Vec2(400.0f, startY), ButtonKind::Secondary, Sound::Change,
                    Bind(screen, &NetworkUI::RightButton), 0.0f);
  const mq::Vec2 startSize(560.0f, 120.0f);
  // The three ways to start share one place and size, and only this one begins at alpha 1. Each is
  // handed over as its own group so that NetworkUI can show one at a time as the arrows are
  // pressed.
  screen->CreateButton = Group(style::Button(outRoom, "CreateButton", "Create room", startSize, mq::Vec2(0.0f, startY),
                                             ButtonKind::Primary, Sound::Select, Bind(screen, &NetworkUI::CreateWorld)),
                               1.0f);
  screen->JoinButton = Group(style::Button(outRoom, "JoinButton", "Join room", startSize, mq::Vec2(0.0f, startY),
                                           ButtonKind::Primary, Sound::Select, Bind(screen, &NetworkUI::JoinWorld)),
                             0.0f);
  screen->RandomJoinButton = Group(style::Button(outRoom, "RandomJoinButton", "Random join", startSize, mq::Vec2(0.0f, startY),
                                                 ButtonKind::Primary, Sound::Select, Bind(screen, &NetworkUI::JoinRandomWorld)),
                                   0.0f);
  style::Body(outRoom, "Hint", "Up to 3 players drive together. A random join finds an open room with the same tag.",
              mq::Vec2(1200.0f, 60.0f), mq::Vec2(0.0f, -300.0f), mq::Vec2(0.5f), style::SmallSize)
      ->color = style::Muted();

  // Connecting: the wheel.
  mq::GameObject* connecting = Stretched("ConnectingUI", card);
  // Hidden at first, since the screen is built out of a room.
  screen->connectingUI = Group(connecting, 0.0f);
  mq::GameObject* wheel = Element("RotateWheelImage", connecting, mq::Vec2(180.0f), mq::Vec2(0.0f, 30.0f));
  mq::Image* wheelImage = ui_build::Panel(wheel, style::Accent());
  wheelImage->sprite.name = "Spinner";
  wheelImage->raycastTarget = false;
  screen->rotateWheelImage = wheel;
  style::Body(connecting, "ConnectingText", "Connecting...", mq::Vec2(800.0f, 70.0f), mq::Vec2(0.0f, -130.0f))->color = style::Muted();

  // In a room: its name and tag, the owner and two seats, visibility, leaving.
  mq::GameObject* inRoom = Stretched("InRoomUI", card);
  screen->inRoomUI = Group(inRoom, 0.0f);
  Caption(inRoom, "RoomLabel", "ROOM", mq::Vec2(560.0f, 44.0f), mq::Vec2(-360.0f, 250.0f));
  screen->roomNameText = style::Body(inRoom, "RoomNameText", "", mq::Vec2(560.0f, 70.0f), mq::Vec2(-360.0f, 200.0f),
                                     mq::Vec2(0.5f), style::BodySize, mq::TextAnchor::MiddleLeft);
  Caption(inRoom, "TagLabel", "TAG", mq::Vec2(300.0f, 44.0f), mq::Vec2(150.0f, 250.0f));
  screen->roomTagText = style::Body(inRoom, "RoomTagText", "", mq::Vec2(300.0f, 70.0f), mq::Vec2(150.0f, 200.0f),
                                    mq::Vec2(0.5f), style::BodySize, mq::TextAnchor::MiddleLeft);
  // The last two parameters are references to NetworkUI's own fields, so calling this both builds
  // a row and fills in the references. Role, name and track span -590 to -370, -330 to 150 and 180
  // to 600 within the 1240 wide row.
  auto seat = [&](const std::string& name, const std::string& label, float y, mq::Ref<mq::Text>& nameText,
                  mq::Ref<mq::Text>& trackText) {
    mq::GameObject* row = Element(name, inRoom, mq::Vec2(1240.0f, 96.0f), mq::Vec2(0.0f, y));
    ui_build::Panel(row, style::Raised(), 14.0f)->raycastTarget = false;
    style::Body(row, "Role", label, mq::Vec2(220.0f, 60.0f), mq::Vec2(-480.0f, 0.0f), mq::Vec2(0.5f), style::SmallSize,
                mq::TextAnchor::MiddleLeft)
        ->color = style::Muted();
    // A seat begins as empty, so the list reads correctly before any player is known.
    nameText = style::Body(row, "Name", NetworkUI::EmptySeat, mq::Vec2(480.0f, 60.0f), mq::Vec2(-90.0f, 0.0f), mq::Vec2(0.5f),
                           style::BodySize, mq::TextAnchor::MiddleLeft);
    trackText = style::Body(row, "Track", "", mq::Vec2(420.0f, 60.0f), mq::Vec2(390.0f, 0.0f), mq::Vec2(0.5f),
                            style::SmallSize, mq::TextAnchor::MiddleLeft);
    trackText->color = style::Muted();
  };
  // The owner's row and two more make the three players promised by the hint. Rows are 110 apart
  // and 96 high, leaving 14 between them; a further seat would need another place in both arrays.
  seat("MasterClient", "OWNER", 90.0f, screen->masterClientNameText, screen->masterClientTrackText);
  seat("Client1", "PLAYER", -20.0f, screen->clientNameTexts[0], screen->clientTrackTexts[0]);
  seat("Client2", "PLAYER", -130.0f, screen->clientNameTexts[1], screen->clientTrackTexts[1]);
  screen->canJoinRandomToggle = style::Switch(inRoom, "CanJoinRandomToggle", "Open to random joins", mq::Vec2(-250.0f, -280.0f), 700.0f);
  // The new value is dropped because CanJoinRandom takes no argument.
  screen->canJoinRandomToggle->onValueChanged.AddListener([screen](bool) { screen->CanJoinRandom(); });
  style::Button(inRoom, "LeaveButton", "Leave room", mq::Vec2(440.0f, 110.0f), mq::Vec2(380.0f, -280.0f), ButtonKind::Secondary,
                Sound::Cancel, Bind(screen, &NetworkUI::LeaveRoomPopup));
  return screen;
}

// The frame is given the same action as the save button at the bottom, so both ways of leaving the
// screen save the settings. ConfigUI has to be added before the frame because that action is bound
// to it.
ConfigUI* BuildConfig(mq::GameObject* panelObject, OutGameUI* outGame, GVehicleInstanceContainer* container) {
  auto* config = panelObject->AddComponent<ConfigUI>();
  config->outGameUI = outGame;
  config->gVehicleInstanceContainer = container;
  style::ScreenFrame frame =
      style::Screen(panelObject, "Configuration", mq::Vec2(1640.0f, 960.0f), Bind(config, &ConfigUI::SaveConfigAndShowMenuUI));
  mq::GameObject* card = frame.card;

  // Left column: sound and name tags.
  const float left = -390.0f;
  style::Body(card, "SoundHeading", "SOUND", mq::Vec2(760.0f, 50.0f), mq::Vec2(left, 270.0f), mq::Vec2(0.5f), style::SmallSize,
              mq::TextAnchor::MiddleLeft)
      ->color = style::Muted();
  // Both sliders run from 0 to 100. The handlers for the small minus and plus buttons are passed
  // along, while dragging is connected further down.
  style::SliderRow bgm = style::Slider(card, "BGM", "Music", mq::Vec2(left, 165.0f), 760.0f, 0.0f, 100.0f,
                                       Bind(config, &ConfigUI::BGMMinsBtn), Bind(config, &ConfigUI::BGMPlusBtn));
  style::SliderRow se = style::Slider(card, "SE", "Effects", mq::Vec2(left, -25.0f), 760.0f, 0.0f, 100.0f,
                                      Bind(config, &ConfigUI::SEMinsBtn), Bind(config, &ConfigUI::SEPlusBtn));
  config->bgmSlider = bgm.slider;
  config->bgmText = bgm.valueText;
  config->seSlider = se.slider;
  config->seText = se.valueText;
  // The listeners below hold this reference and not the bare pointer, so a change arriving after
  // ConfigUI has been destroyed finds nothing and is ignored.
  mq::Ref<ConfigUI> ref(config);
  bgm.slider->onValueChanged.AddListener([ref](float v) {
    if (ConfigUI* c = ref.Get()) c->BGMSlider(v);
  });
  se.slider->onValueChanged.AddListener([ref](float v) {
    if (ConfigUI* c = ref.Get()) c->SESlider(v);
  });
  style::Body(card, "DisplayHeading", "DISPLAY", mq::Vec2(760.0f, 50.0f), mq::Vec2(left, -150.0f), mq::Vec2(0.5f),
              style::SmallSize, mq::TextAnchor::MiddleLeft)
      ->color = style::Muted();
  config->nameToggle = style::Switch(card, "NameToggle", "Show other players' names", mq::Vec2(left, -230.0f), 760.0f);
  config->nameToggle->onValueChanged.AddListener([ref](bool on) {
    if (ConfigUI* c = ref.Get()) c->SetIsShownPlayerName(on);
  });
  config->versionText = style::Body(card, "VersionText", "", mq::Vec2(500.0f, 50.0f), mq::Vec2(60.0f, 50.0f),
                                    mq::Vec2(0.0f, 0.0f), style::SmallSize, mq::TextAnchor::LowerLeft);
  // With the pivot in the lower left corner, the offset of 60 and 50 measures from the card's
  // corner to the text's corner and not to its middle.
  config->versionText->GetRectTransform()->pivot = mq::Vec2(0.0f, 0.0f);
  config->versionText->color = style::Muted();

  // Right column: the other screens and the outside pages.
  const float right = 420.0f;
  // Buttons of this size follow each other at 190, 84 and -22, steps of 106 for a height of 92, so
  // 14 remains between them.
  const mq::Vec2 wide(640.0f, 92.0f);
  style::Body(card, "MoreHeading", "MORE", mq::Vec2(640.0f, 50.0f), mq::Vec2(right, 270.0f), mq::Vec2(0.5f), style::SmallSize,
              mq::TextAnchor::MiddleLeft)
      ->color = style::Muted();
  style::Button(card, "LayoutButton", "Edit control layout", wide, mq::Vec2(right, 190.0f), ButtonKind::Primary, Sound::Select,
                Bind(config, &ConfigUI::StartPedalSetting));
  style::Button(card, "TutorialButton", "How to play", wide, mq::Vec2(right, 84.0f), ButtonKind::Secondary, Sound::Select,
                Bind(config, &ConfigUI::ShowTutorialUI));
  style::Button(card, "CreditButton", "Credits and licences", wide, mq::Vec2(right, -22.0f), ButtonKind::Secondary,
                Sound::Select, Bind(config, &ConfigUI::OpenCreditAndLicense));
  style::Body(card, "LinksHeading", "LINKS", mq::Vec2(640.0f, 50.0f), mq::Vec2(right, -100.0f), mq::Vec2(0.5f), style::SmallSize,
              mq::TextAnchor::MiddleLeft)
      ->color = style::Muted();
  // Two of these side by side fill the width of one wide button: centred 165 to either side of 420
  // they span 100 to 410 and 430 to 740, and a wide one spans 100 to 740.
  const mq::Vec2 half(310.0f, 84.0f);
  style::Button(card, "DocsButton", "Website", half, mq::Vec2(right - 165.0f, -170.0f), ButtonKind::Ghost, Sound::Select,
                Bind(config, &ConfigUI::OpenMIRQUENTADocsPopup));
  style::Button(card, "MakerButton", "Maker", half, mq::Vec2(right + 165.0f, -170.0f), ButtonKind::Ghost, Sound::Select,
                Bind(config, &ConfigUI::OpenBluvoPopup));
  style::Button(card, "TwitterButton", "Twitter", half, mq::Vec2(right - 165.0f, -264.0f), ButtonKind::Ghost, Sound::Select,
                Bind(config, &ConfigUI::OpenTwitterPopup));
  style::Button(card, "YoutubeButton", "YouTube", half, mq::Vec2(right + 165.0f, -264.0f), ButtonKind::Ghost, Sound::Select,
                Bind(config, &ConfigUI::OpenYoutubePopup));
  // The pivot set at the end of this statement is the lower right corner, so the button's corner
  // lies 70 in from the card's right edge and 40 above its bottom.
  style::Button(card, "SaveButton", "Save and close", mq::Vec2(480.0f, style::ButtonHeight), mq::Vec2(-70.0f, 40.0f),
                ButtonKind::Primary, Sound::Select, Bind(config, &ConfigUI::SaveConfigAndShowMenuUI), mq::Vec2(1.0f, 0.0f))
      ->GetComponent<mq::RectTransform>()
      ->pivot = mq::Vec2(1.0f, 0.0f);
  return config;
}

// Returns nothing: the screen is reached through its group, which WorldMapUI is also given as its
// panel.
void BuildWorldMap(mq::GameObject* panelObject, mq::CanvasGroup* group, OutGameUI* outGame, TrackSceneManager* tracks,
                   GVehicleInstanceContainer* container) {
  style::ScreenFrame frame = style::Screen(panelObject, "World map", mq::Vec2(1640.0f, 940.0f), Bind(outGame, &OutGameUI::SetStateMenuUI));
  mq::Text* name = style::Body(frame.card, "TrackName", "", mq::Vec2(1200.0f, 70.0f), mq::Vec2(0.0f, -180.0f),
                               mq::Vec2(0.5f, 1.0f), style::HeadingSize);
  name->fontStyle = mq::FontStyle::Bold;
  name->color = style::Ink();
  // The label lives on this card but is handed to the track manager, which may be null here; the
  // text then simply stays empty.
  if (tracks) tracks->worldMapText = name;

  mq::GameObject* frameObject = Element("MapFrame", frame.card, mq::Vec2(1480.0f, 640.0f), mq::Vec2(0.0f, -50.0f));
  ui_build::Panel(frameObject, style::Raised(), 18.0f)->raycastTarget = false;
  // 24 smaller than its frame in both directions, which leaves an even border of 12 all round.
  mq::GameObject* mapObject = Element("Map", frameObject, mq::Vec2(1456.0f, 616.0f), mq::Vec2(0.0f));
  auto* map = mapObject->AddComponent<mq::RawImage>();
  map->raycastTarget = false;
  // The map's own camera, high above the track, looking straight down.
  mq::GameObject* cameraObject = mq::GameObject::Create("WorldMapCamera");
  // The camera has an object of its own outside the canvas and draws into a texture, which the map
  // image then shows.
  auto* camera = cameraObject->AddComponent<mq::Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 160.0f;
  camera->nearClipPlane = 1.0f;
  camera->farClipPlane = 1000.0f;
  camera->useFog = false;
  camera->renderShadows = false;
  camera->depth = -10.0f;
  // The same 1456 by 616 as the map element, so the picture is not stretched. Change both sizes
  // together.
  camera->targetTexture = mq::RenderTexture::Create(1456, 616);
  // Starts switched off, so the scene is not drawn a second time while the map is closed.
  // WorldMapUI holds the camera and can switch it on.
  camera->SetEnabled(false);
  map->texture = camera->targetTexture;
  mq::GameObject* marker = Element("You", mapObject, mq::Vec2(34.0f), mq::Vec2(0.0f));
  mq::Image* arrow = ui_build::Panel(marker, style::Hot());
  arrow->sprite.name = "Triangle";
  arrow->raycastTarget = false;
  auto* worldMap = panelObject->AddComponent<WorldMapUI>();
  worldMap->panel = group;
  worldMap->mapCamera = camera;
  worldMap->gVehicleInstanceContainer = container;
}

// Two large buttons: cars lead to GarageMenuUI's own handler, tracks to another screen of
// OutGameUI.
GarageMenuUI* BuildGarageMenu(mq::GameObject* panelObject, OutGameUI* outGame) {
  auto* garageMenu = panelObject->AddComponent<GarageMenuUI>();
  garageMenu->outGameUI = outGame;
  style::ScreenFrame frame = style::Screen(panelObject, "Garage", mq::Vec2(1100.0f, 640.0f), Bind(outGame, &OutGameUI::SetStateMenuUI));
  style::Body(frame.card, "Hint", "Pick and tune a car, or drive to another track.", mq::Vec2(960.0f, 60.0f), mq::Vec2(0.0f, 120.0f))
      ->color = style::Muted();
  const mq::Vec2 big(440.0f, 220.0f);
  // Counted from the track table, so the text follows when tracks are added.
  const std::string trackCount = std::to_string(TrackContext::Rows().size()) + " tracks to drive";
  struct Choice {
    const char* name;
    const char* label;
    // A string and not a plain pointer like the others, because the track count is put together at
    // run time.
    std::string hint;
    float x;
    std::function<void()> action;
  };
  // Centred at -240 and 240 with a width of 440, the buttons span -460 to -20 and 20 to 460,
  // leaving 40 between them.
  for (const Choice& choice : {Choice{"VehicleGarageButton", "Cars", "Pick a car, tune three slots", -240.0f,
                                      Bind(garageMenu, &GarageMenuUI::ShowVehicleGarage)},
                               Choice{"TrackButton", "Tracks", trackCount, 240.0f, Bind(outGame, &OutGameUI::SetStateTrackUI)}}) {
    mq::GameObject* button = style::Button(frame.card, choice.name, choice.label, big, mq::Vec2(choice.x, -70.0f),
                                           ButtonKind::Primary, Sound::Select, choice.action);
    // Relies on style::Button giving its button a child called "Text" that carries the label. The
    // result is used without a test, so renaming that child means changing this line as well.
    mq::Text* label = button->GetTransform().Find("Text")->GetGameObject().GetComponent<mq::Text>();
    label->fontSize = style::HeadingSize;
    // Lifts the label's lower edge by 60 to make room for the hint, which is centred 48 above the
    // button's bottom.
    label->GetRectTransform()->Stretch(mq::Vec2(0.0f, 60.0f), mq::Vec2(0.0f, 0.0f));
    mq::Text* hint = style::Body(button, "Hint", choice.hint, mq::Vec2(400.0f, 50.0f), mq::Vec2(0.0f, 48.0f),
                                 mq::Vec2(0.5f, 0.0f), style::SmallSize);
    hint->color = style::WithAlpha(style::Ink(), 0.8f);
  }
  return garageMenu;
}

// A track's card colour, shown until its picture is drawn: a tile in the track's own colour.
mq::Color TrackTint(Track track) {
  // Each track steps 0.137 round the colour circle, wrapping at 1: track 1 gets 0.137, and track 8
  // gets 1.096, which becomes 0.096. Neighbouring tracks so differ clearly, and a track keeps its
  // colour from run to run.
  const float hue = std::fmod(static_cast<float>(static_cast<int>(track)) * 0.137f, 1.0f);
  // Three cosine waves about a third of a turn apart give the channels, each from 0 to 1 before
  // scaling. For hue 0 they are about 1, 0.26 and 0.26.
  const float r = 0.5f + 0.5f * std::cos(6.2832f * (hue + 0.0f));
  const float g = 0.5f + 0.5f * std::cos(6.2832f * (hue + 0.33f));
  const float b = 0.5f + 0.5f * std::cos(6.2832f * (hue + 0.67f));
  // Scaling keeps red within 0.18 to 0.50, green within 0.20 to 0.50 and blue within 0.26 to 0.60,
  // so no tile is black or glaring. Hue 0 ends up at about 0.50, 0.28, 0.35.
  return mq::Color(0.18f + 0.32f * r, 0.20f + 0.30f * g, 0.26f + 0.34f * b, 1.0f);
}

// A list of tracks on the left and the focused one on the right. Each entry carries a
// SelectTrackSceneNode that knows its track and points back to TrackUI, whose references to
// picture, map, name and button are filled here.
TrackUI* BuildTrackSelection(mq::GameObject* panelObject, OutGameUI* outGame, TrackSceneManager* tracks) {
  auto* trackUI = panelObject->AddComponent<TrackUI>();
  trackUI->outGameUI = outGame;
  trackUI->trackSceneManager = tracks;
  style::ScreenFrame frame = style::Screen(panelObject, "Tracks", mq::Vec2(1700.0f, 960.0f), Bind(outGame, &OutGameUI::SetStateGarageMenuUI));
  mq::GameObject* card = frame.card;

  // Spans -800 to -240, which leaves 60 before the large picture, itself reaching from -180 to
  // 780.
  style::ScrollList list = style::List(card, "TrackList", mq::Vec2(560.0f, 760.0f), mq::Vec2(-520.0f, -60.0f), 10.0f);
  // The focused track, large.
  mq::GameObject* picture = Element("TrackImage", card, mq::Vec2(960.0f, 420.0f), mq::Vec2(300.0f, 100.0f));
  trackUI->trackImage = ui_build::Panel(picture, style::Raised(), 18.0f);
  trackUI->trackImage->raycastTarget = false;
  // Ends at 780, flush with the picture above, and starts 5 below its lower edge.
  mq::GameObject* mapObject = Element("MapImage", card, mq::Vec2(312.0f, 200.0f), mq::Vec2(624.0f, -215.0f));
  trackUI->mapImage = ui_build::Panel(mapObject, style::WithAlpha(style::Night(), 0.8f), 14.0f);
  trackUI->mapImage->raycastTarget = false;
  // Centred at 130 with a width of 620 it starts at -180, level with the picture's left edge, and
  // ends at 440, just before the map.
  trackUI->trackNameText = style::Body(card, "TrackName", "", mq::Vec2(620.0f, 80.0f), mq::Vec2(300.0f - 170.0f, -170.0f),
                                       mq::Vec2(0.5f), style::HeadingSize, mq::TextAnchor::MiddleLeft);
  trackUI->trackNameText->fontStyle = mq::FontStyle::Bold;
  trackUI->selectButton = style::Button(card, "SelectButton", "Drive here", mq::Vec2(400.0f, style::ButtonHeight),
                                        mq::Vec2(-70.0f, 60.0f), ButtonKind::Primary, Sound::Select,
                                        Bind(trackUI, &TrackUI::SelectTrackBtnAction), mq::Vec2(1.0f, 0.0f));
  trackUI->selectButton->GetComponent<mq::RectTransform>()->pivot = mq::Vec2(1.0f, 0.0f);
  // Hidden until TrackUI, which holds the button, decides that a track can be chosen.
  trackUI->selectButton->SetActive(false);

  for (const TrackData& row : TrackContext::Rows()) {
    // Made with an empty label and no action: the text is filled in below, and the click needs the
    // node, which can only be added once the entry's object exists.
    mq::Button* entry = style::ListEntry(list.content, "Track " + std::to_string(static_cast<int>(row.Track)), "",
                                         110.0f, nullptr);
    mq::GameObject& object = entry->GetGameObject();
    auto* node = object.AddComponent<SelectTrackSceneNode>();
    node->track = row.Track;
    node->trackUI = trackUI;
    // The same tint as the thumbnail below, so the node can use it for the large view as well.
    node->pictureColor = TrackTint(row.Track);
    // A reference and not a bare pointer, so a click after the node is gone does nothing.
    mq::Ref<SelectTrackSceneNode> nodeRef(node);
    entry->onClick.AddListener([nodeRef] {
      if (SelectTrackSceneNode* n = nodeRef.Get()) n->SelectTrack();
    });
    // A small picture on the left, the name beside it.
    mq::GameObject* thumb = Element("Picture", &object, mq::Vec2(140.0f, 86.0f), mq::Vec2(82.0f, 0.0f), mq::Vec2(0.0f, 0.5f));
    mq::Image* thumbImage = ui_build::Panel(thumb, TrackTint(row.Track), 10.0f);
    thumbImage->raycastTarget = false;
    thumbImage->sprite = node->trackSprite;
    node->pictureImage = thumbImage;
    // Looks for the label that style::ListEntry makes. If there is none, the entry stays without a
    // name but still works.
    if (auto* text = object.GetTransform().Find("Text") ? object.GetTransform().Find("Text")->GetGameObject().GetComponent<mq::Text>() : nullptr) {
      text->text = row.TrackShowName;
      text->GetRectTransform()->Stretch(mq::Vec2(176.0f, 0.0f), mq::Vec2(-16.0f, 0.0f));
    }
    trackUI->nodes.emplace_back(node);
    // Only the first row passes this test, so the first track in the table becomes the starting
    // one.
    if (!trackUI->initializeSelectTrackNode) trackUI->initializeSelectTrackNode = node;
  }
  return trackUI;
}

// The width of the licence texts in their view (1080 wide, less the padding on both sides).
constexpr float kLicenceTextWidth = 1024.0f;

// There is no component behind this screen: its whole behaviour lives in the lambdas below, kept
// alive by the entries' click listeners. Leaving it leads back to the configuration screen, which
// opens it.
void BuildCredits(mq::GameObject* panelObject, OutGameUI* outGame) {
  style::ScreenFrame frame =
      style::Screen(panelObject, "Credits and licences", mq::Vec2(1700.0f, 980.0f), Bind(outGame, &OutGameUI::SetStateConfigUI));
  mq::GameObject* card = frame.card;
  style::ScrollList names = style::List(card, "LibraryList", mq::Vec2(500.0f, 790.0f), mq::Vec2(-570.0f, -60.0f), 8.0f);
  style::ScrollList text = style::List(card, "LicenceText", mq::Vec2(1080.0f, 790.0f), mq::Vec2(230.0f, -60.0f), 18.0f);
  // (1080 - 1024) / 2 gives 28 at each side. The heights are measured for a text 1024 wide, so
  // padding and constant must agree or paragraphs would be cut off or spaced too far apart.
  text.stack->paddingLeft = text.stack->paddingRight = (1080.0f - kLicenceTextWidth) / 2.0f;
  text.stack->paddingTop = 24.0f;

  // The text view holds one entry at a time, in paragraphs (each a text of its own height).
  mq::Ref<mq::GameObject> content(text.content);
  mq::Ref<mq::ScrollRect> scroll(text.scroll);
  // Replaces what the text view shows by one heading and the paragraphs of one body. It runs on
  // each click, long after this function has returned, so it holds references to the view and
  // gives up if the view is gone.
  auto show = [content, scroll](std::string_view heading, std::string_view body, bool own) {
    mq::GameObject* holder = content.Get();
    if (!holder) return;
    for (mq::Transform* child : holder->GetTransform().Children()) {
      child->GetGameObject().SetActive(false);  // out of the layout at once
      mq::Destroy(&child->GetGameObject());
    }
    auto paragraph = [holder](const std::string& value, float size, bool bold, mq::Color color) {
      mq::GameObject* object = mq::GameObject::Create("Paragraph", &holder->GetTransform());
      // The height of 40 is only a placeholder; it is overwritten once the text has been measured.
      object->AddComponent<mq::RectTransform>()->sizeDelta = mq::Vec2(100.0f, 40.0f);
      mq::Text* t = Label(object, value, size, color, mq::TextAnchor::UpperLeft);
      // Licence texts may contain angle brackets, which must appear as written and not be read as
      // mark-up.
      t->supportRichText = false;
      t->fontStyle = bold ? mq::FontStyle::Bold : mq::FontStyle::Normal;
      // Measured once at the width the stack gives it: a long licence is not re-wrapped every frame.
      object->GetComponent<mq::RectTransform>()->sizeDelta.y = t->PreferredSize(kLicenceTextWidth).y;
    };
    paragraph(std::string(heading), style::HeadingSize, true, style::Ink());
    // Paragraphs of about 40 lines keep each text short.
    std::string chunk;
    int lines = 0;
    // Cuts the body at line ends. The last line may lack one and then runs to the end of the text.
    // An empty body skips the loop and leaves just the heading.
    for (std::size_t start = 0; start < body.size();) {
      std::size_t end = body.find('\n', start);
      if (end == std::string_view::npos) end = body.size();
      chunk.append(body.substr(start, end - start)).push_back('\n');
      start = end + 1;
      // A paragraph is closed after 40 lines or at the end of the body, so 90 lines give
      // paragraphs of 40, 40 and 10. Without the second test the last 10 would be lost.
      if (++lines >= 40 || start >= body.size()) {
        while (!chunk.empty() && chunk.back() == '\n') chunk.pop_back();
        // The game's own credits are larger and in the main text colour; licences are smaller and
        // muted.
        paragraph(chunk, own ? style::BodySize : 24.0f, false, own ? style::Ink() : style::Muted());
        chunk.clear();
        lines = 0;
      }
    }
    // Returns to the top, as the view would otherwise stay where the previous entry had been
    // scrolled to.
    if (mq::ScrollRect* view = scroll.Get()) view->SetVerticalNormalizedPosition(1.0f);
  };

  // Shared, because every click has to reach all the entries, including those added after its own
  // listener was made, and the list must outlive this function.
  auto entries = std::make_shared<std::vector<mq::Ref<mq::Button>>>();
  // Marks one entry and unmarks all the others, so exactly one appears chosen.
  auto choose = [entries](mq::Button* chosen) {
    for (const auto& e : *entries) style::SetEntryChosen(e.Get(), e.Get() == chosen);
  };
  // The listener stores views of heading and body, not copies, so the texts in Credits must stay
  // in place for as long as the entries exist. The temporary label and object name are not
  // captured.
  auto add = [&](const std::string& objectName, const std::string& label, std::string_view heading, std::string_view body) {
    mq::Button* entry = style::ListEntry(names.content, objectName, label, 76.0f, nullptr);
    mq::Ref<mq::Button> entryRef(entry);
    // The object name decides the look, so a library listed under this same name would be shown in
    // the style of the game's own credits.
    const bool own = objectName == "Mirquenta";
    entry->onClick.AddListener([show, choose, entryRef, heading, body, own] {
      show(heading, body, own);
      choose(entryRef.Get());
    });
    entries->emplace_back(entry);
  };
  // Added first, which puts it at the top of the list and ensures that front() below has an entry
  // even when no licences are listed.
  add("Mirquenta", "Mirquenta", "Mirquenta", Credits::OwnCredits());
  for (const LicenceEntry& licence : Credits::Licences()) {
    const std::string label(licence.name);
    // An entry whose text is empty still appears, with a line saying so, and is not silently left
    // out.
    add(label, label, licence.name, licence.text.empty() ? std::string_view("(no licence text was installed)") : licence.text);
  }
  // Fills the view directly, so the screen is not blank before the first click; the matching entry
  // is then marked as a click would do.
  show("Mirquenta", Credits::OwnCredits(), true);
  choose(entries->front().Get());
}

// Slides lie on the same spot, and TutorialUI moves through them in the order they are added here.
// Leaving goes to the main menu, even though the configuration screen also opens this one.
void BuildTutorial(mq::GameObject* panelObject, OutGameUI* outGame) {
  auto* tutorial = panelObject->AddComponent<TutorialUI>();
  style::ScreenFrame frame = style::Screen(panelObject, "How to play", mq::Vec2(1500.0f, 860.0f), Bind(outGame, &OutGameUI::SetStateMenuUI));
  struct Slide {
    const char* heading;
    const char* text;
  };
  // Five is written here, in the loop and in the "/ 5" label; adding a slide means changing all
  // three.
  static const Slide kSlides[5] = {
      {"Drive", "Hold the right pedal to accelerate and the left one to brake.\nOn a keyboard: arrows or WASD."},
      {"Steer", "Steer with the buttons, the slider, by pressure or by tilting the device.\nPick the kind and move the controls in Configuration > Edit control layout."},
      {"Garage", "Drive into the garage area: the Garage button appears.\nPick a car there and tune it in three slots of its own."},
      {"Tracks", "Choose another track from the garage.\nFour gates along the track time your run; the stopwatch is at the top."},
      {"Online", "Go online to share a free-roam room with up to three players.\nSee their cars with their own tuning and chat with the room."},
  };
  for (int i = 0; i < 5; ++i) {
    mq::GameObject* slide = Element("Slide" + std::to_string(i + 1), frame.card, mq::Vec2(1160.0f, 520.0f), mq::Vec2(0.0f, -20.0f));
    // Every slide starts hidden, the first one too, so nothing but the frame shows until
    // TutorialUI raises one of the groups.
    tutorial->tutorialSlide.emplace_back(Group(slide, 0.0f));
    ui_build::Panel(slide, style::Raised(), 22.0f)->raycastTarget = false;
    mq::Text* heading = style::Body(slide, "Heading", kSlides[i].heading, mq::Vec2(1060.0f, 80.0f), mq::Vec2(0.0f, -70.0f),
                                    mq::Vec2(0.5f, 1.0f), style::HeadingSize);
    heading->fontStyle = mq::FontStyle::Bold;
    heading->color = style::Hot();
    mq::Text* body = style::Body(slide, "Text", kSlides[i].text, mq::Vec2(1040.0f, 300.0f), mq::Vec2(0.0f, -40.0f));
    body->lineSpacing = 1.25f;
  }
  // Starts at 1, in step with the hidden back button: both describe the first slide.
  tutorial->numberText = style::Body(frame.card, "NumberText", "1", mq::Vec2(200.0f, 60.0f), mq::Vec2(0.0f, 70.0f),
                                     mq::Vec2(0.5f, 0.0f), style::BodySize);
  tutorial->numberText->fontStyle = mq::FontStyle::Bold;
  style::Body(frame.card, "Of", "/ 5", mq::Vec2(100.0f, 60.0f), mq::Vec2(58.0f, 70.0f), mq::Vec2(0.5f, 0.0f), style::BodySize)
      ->color = style::Muted();
  tutorial->nextButton = style::IconButton(frame.card, "NextButton", "Chevron", 110.0f, mq::Vec2(680.0f, -20.0f), ButtonKind::Primary,
                                           Sound::Change, Bind(tutorial, &TutorialUI::Next));
  tutorial->backButton = style::IconButton(frame.card, "BackButton", "Chevron", 110.0f, mq::Vec2(-680.0f, -20.0f),
                                           ButtonKind::Primary, Sound::Change, Bind(tutorial, &TutorialUI::Back), 180.0f);
  // There is nothing before the first slide to go back to.
  tutorial->backButton->SetActive(false);
}
}  // namespace

// Call once, with the game objects already made. gameNetwork may be null: the network screen is
// still built, and only the link back to the menu is left out.
OutGameScreens BuildOutGameScreens(GVehicleInstanceContainer* container, TrackSceneManager* trackSceneManager,
                                   GameNetwork* gameNetwork) {
  OutGameScreens screens;
  mq::GameObject* canvas = CanvasRoot("OutGameUI", nullptr, 10);
  // Comes before all the panels, because their buttons are bound to this component as they are
  // built.
  auto* outGame = canvas->AddComponent<OutGameUI>();
  screens.outGame = outGame;
  // Reused for each panel and overwritten by every call to Panel, so it has to be stored in
  // OutGameUI before the next panel is made.
  mq::CanvasGroup* group = nullptr;

  mq::GameObject* guard = Panel(canvas, "Guard", 0.0f, group);
  // An almost invisible sheet over the whole screen. Unlike the decorative panels it stays a
  // target for taps, which lets it keep them from what lies behind while its group is switched on.
  ui_build::Panel(guard, mq::Color(0, 0, 0, 0.01f));
  outGame->guardCanvasGroup = group;

  mq::GameObject* menu = Panel(canvas, "MenuUI", 1.0f, group);
  outGame->menuUI = group;
  screens.menu = BuildMenu(menu, outGame, container, trackSceneManager);

  mq::GameObject* network = Panel(canvas, "NetworkUI", 0.0f, group);
  outGame->networkUI = group;
  screens.network = BuildNetwork(network, outGame, gameNetwork);

  mq::GameObject* config = Panel(canvas, "ConfigUI", 0.0f, group);
  outGame->configUI = group;
  screens.config = BuildConfig(config, outGame, container);

  mq::GameObject* worldMap = Panel(canvas, "WorldMapUI", 0.0f, group);
  outGame->worldMapUI = group;
  // Needs the group as well, so the call must come before the next Panel call changes it.
  BuildWorldMap(worldMap, group, outGame, trackSceneManager, container);

  mq::GameObject* garageMenu = Panel(canvas, "GarageMenuUI", 0.0f, group);
  outGame->garageMenuUI = group;
  screens.garageMenu = BuildGarageMenu(garageMenu, outGame);

  mq::GameObject* tracks = Panel(canvas, "TrackUI", 0.0f, group);
  outGame->trackUI = group;
  screens.tracks = BuildTrackSelection(tracks, outGame, trackSceneManager);
  // OutGameUI keeps this screen twice: the group for showing it, and the component to talk to.
  outGame->_trackUI = screens.tracks;

  mq::GameObject* credits = Panel(canvas, "CreditAndLisenseUI", 0.0f, group);
  outGame->creditAndLisenseUI = group;
  BuildCredits(credits, outGame);

  mq::GameObject* tutorial = Panel(canvas, "TutorialUI", 0.0f, group);
  outGame->tutorialUI = group;
  BuildTutorial(tutorial, outGame);

  // Done last, because the menu does not exist until its builder has run.
  if (gameNetwork) gameNetwork->menuUI = screens.menu;
  return screens;
}

}  // namespace mirquenta
