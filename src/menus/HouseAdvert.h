#pragma once
// HouseAdvert: the game's own advert, a full-screen card about the game itself (a driving tip,
// one of the cars with its picture, one of the tracks), shown when a room is joined. It is the
// advertising service the game asks (mq::ads::AdService::Current()): ready once minSecondsBetween
// have passed since the game started or the last advert closed (so a player is not met by one
// on the first join of a session), never while Const::App::HouseAdverts is off, and closable
// after CloseDelaySeconds. While it shows the application counts as paused (mq::ads::PausingAdService).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdService.h"
#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct HouseCard {
  enum class Kind { Tip, Car, Track };
  Kind kind = Kind::Tip;
  std::string title, body;
  std::optional<GVehicleName> car;  // drawn when the card is shown
};

class HouseAdvert : public mq::Component, public mq::ads::PausingAdService {
 public:
  static constexpr float CloseDelaySeconds = 3.0f;
  double minSecondsBetween = 300.0;

  mq::Ref<mq::CanvasGroup> canvasGroup, closeButton;
  mq::Ref<mq::Text> kindText, titleText, bodyText, countdownText;
  mq::Ref<mq::RawImage> picture;
  // Shown in the picture's place on a card without a car.
  mq::Ref<mq::Image> emblem;
  // The cards in the order they take turns; the game's own set when left empty.
  std::vector<HouseCard> cards;

  // Tips, every car and every track of the game, interleaved.
  static std::vector<HouseCard> GameCards();

  bool IsReady() const override;
  // The close button: usable once the delay has run out.
  void CloseButton();
  const HouseCard* ShownCard() const;

  ~HouseAdvert() override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 protected:
  void Open() override;
  void Closed() override;

 private:
  std::size_t next = 0;
  std::optional<std::size_t> shownCard;
  float remaining = 0.0f;
  double lastClosed = 0.0;  // game time
};

}  // namespace mirquenta
