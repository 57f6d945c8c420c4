/*
 * Shows cards about the game through the advertising service interface, taking them in turn, one
 * per opening. Awake registers the component if no service is current, and OnDestroy or the
 * destructor withdraws it. Open fills the card and starts the countdown, Update runs it down and
 * reveals the close button, and CloseButton has no effect before that. Closed notes the time from
 * which IsReady measures the wait for the next card.
 */
#include "menus/HouseAdvert.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "common/Const.h"
#include "common/UIAnimation.h"
#include "platform/core/Engine.h"
#include "tracks/TrackContext.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleContext.h"

namespace mirquenta {

namespace {

const char* KindName(HouseCard::Kind kind) {
  switch (kind) {
    case HouseCard::Kind::Tip: return "TIP";
    case HouseCard::Kind::Car: return "IN THE GARAGE";
    case HouseCard::Kind::Track: return "TRACK";
  }
  return "";
}

}  // namespace

std::vector<HouseCard> HouseAdvert::GameCards() {
  static const char* const kTips[][2] = {
      {"Three slots per car", "Every car keeps three tunings of its own. Try a drift set-up in one and a grip set-up in "
                              "another, and switch between them in the garage."},
      {"Ghost after joining", "When you join a room your car is a ghost until it has touched no other car for a "
                              "second, so nobody is knocked off the road by a newcomer."},
      {"Open your room", "A new room is hidden from random joins. Its owner opens it with the switch on the online "
                         "screen."},
      {"Stopwatch", "Drive through the four gates of a track to time a lap; the stopwatch shows on the menu."},
      {"Move the controls", "Configuration > Edit control layout lets you drag every control where your thumbs want "
                            "it, and pick how you steer."},
  };
  std::vector<HouseCard> tips, cars, tracks;
  for (const auto& t : kTips) tips.push_back({HouseCard::Kind::Tip, t[0], t[1], std::nullopt});
  for (const GVehicleData& car : GVehicleContext::gVehicleDataList())
    cars.push_back({HouseCard::Kind::Car, car.GVehicleShowName,
                    "Tune its engine, gearbox, suspension, brakes, tires, body and paint in the garage.",
                    car.GVehicleName});
  for (const TrackData& track : TrackContext::Rows())
    tracks.push_back({HouseCard::Kind::Track, track.TrackShowName,
                      "Pick it on the world map and share it with your room: each player may drive a track of their own.",
                      std::nullopt});
  // Shuffled within each kind, then taking turns: a tip, a car, a track.
  std::mt19937 random{std::random_device{}()};
  // Only cars and tracks are shuffled; the tips keep their written order.
  std::shuffle(cars.begin(), cars.end(), random);
  std::shuffle(tracks.begin(), tracks.end(), random);
  std::vector<HouseCard> out;
  // Runs to the longest list, and a shorter one drops out when used up: with 5 tips, 8 cars and 6
  // tracks, the sixth round gives a car and a track, the last two only a car.
  const std::size_t n = std::max({tips.size(), cars.size(), tracks.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (i < tips.size()) out.push_back(tips[i]);
    if (i < cars.size()) out.push_back(cars[i]);
    if (i < tracks.size()) out.push_back(tracks[i]);
  }
  return out;
}

void HouseAdvert::Awake() {
  // A service that is already registered keeps its place.
  if (!mq::ads::AdService::Current()) mq::ads::AdService::SetCurrent(this);
}

HouseAdvert::~HouseAdvert() {
  // Repeats the withdrawal for an object that ends without OnDestroy. The comparison leaves a
  // different service registered.
  if (mq::ads::AdService::Current() == this) mq::ads::AdService::SetCurrent(nullptr);
}

void HouseAdvert::OnDestroy() {
  // Closes a card still on screen, so its pause does not outlast the component.
  if (IsShowing()) Close();
  if (mq::ads::AdService::Current() == this) mq::ads::AdService::SetCurrent(nullptr);
}

bool HouseAdvert::IsReady() const {
  if (!Const::App::HouseAdverts || IsShowing() || !canvasGroup) return false;
  // lastClosed starts at 0, so with the default 300 s the first card is refused at 299 s of game
  // time and allowed at 300 s.
  return mq::Time::Seconds() - lastClosed >= minSecondsBetween;
}

const HouseCard* HouseAdvert::ShownCard() const {
  // The index is checked against the size because cards is public and can change while a card
  // shows.
  return IsShowing() && shownCard && *shownCard < cards.size() ? &cards[*shownCard] : nullptr;
}

void HouseAdvert::Open() {
  if (cards.empty()) cards = GameCards();
  shownCard.reset();
  if (!cards.empty()) {
    // Wrapping at the time of use keeps the index valid even if cards was replaced: with 3 cards,
    // next = 3 shows card 0 and next becomes 1.
    shownCard = next % cards.size();
    next = *shownCard + 1;
    const HouseCard& card = cards[*shownCard];
    if (mq::Text* t = kindText.Get()) t->text = KindName(card.kind);
    if (mq::Text* t = titleText.Get()) t->text = card.title;
    if (mq::Text* t = bodyText.Get()) t->text = card.body;
    if (mq::RawImage* image = picture.Get()) {
      image->texture = card.car ? GVehicleAssets::CarPicture(*card.car) : nullptr;
      image->SetEnabled(image->texture != nullptr);
    }
    if (mq::Image* mark = emblem.Get()) mark->SetEnabled(!card.car);
  }
  remaining = CloseDelaySeconds;
  if (mq::CanvasGroup* button = closeButton.Get()) {
    button->alpha = 0.0f;
    button->blocksRaycasts = false;
  }
  UIAnimation::FadeIn(canvasGroup.Get());
}

void HouseAdvert::Update() {
  // Once the countdown has ended this returns early, so the close button's fade is started only
  // once per card.
  if (!IsShowing() || remaining <= 0.0f) return;
  remaining -= mq::Time::DeltaTime();
  // Rounded up, so 2.1 s left reads "Close in 3" and the text goes from 1 to empty without showing
  // 0.
  if (mq::Text* t = countdownText.Get())
    t->text = remaining > 0.0f ? "Close in " + std::to_string(static_cast<int>(std::ceil(remaining))) : "";
  if (remaining <= 0.0f) UIAnimation::FadeIn(closeButton.Get());
}

void HouseAdvert::CloseButton() {
  if (remaining <= 0.0f) Close();
}

void HouseAdvert::Closed() {
  lastClosed = mq::Time::Seconds();
  UIAnimation::FadeOut(canvasGroup.Get());
}

}  // namespace mirquenta
