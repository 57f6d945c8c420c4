#pragma once
// Builds the house advert: a canvas over the popups (sort 80, under the transition cover) with
// the full-screen card (what it is about, its title and text, a car's picture, the close button
// that shows once the delay has passed).
namespace mirquenta {

class HouseAdvert;

HouseAdvert* BuildHouseAdvert();

}  // namespace mirquenta
