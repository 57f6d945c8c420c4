#pragma once
// A 1920 x 1080 screen with one overlay canvas and an event system; helpers to lay out elements.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace mq::test {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UiScreen::SetSizeOverride(Vec2(1920.0f, 1080.0f));
    events.readInput = false;
    canvasObject = GameObject::Create("Canvas");
    canvasObject->AddComponent<RectTransform>();
    canvas = canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<GraphicRaycaster>();
  }
  void TearDown() override { UiScreen::SetSizeOverride(Vec2(0.0f)); }

  // An element of `size` whose centre sits `position` from the parent's centre.
  GameObject* Element(const std::string& name, GameObject* parent, Vec2 size, Vec2 position = Vec2(0.0f)) {
    GameObject* go = GameObject::Create(name, &(parent ? parent : canvasObject)->GetTransform());
    go->AddComponent<RectTransform>()->Set(Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), size, position);
    return go;
  }
  Image* Box(const std::string& name, GameObject* parent, Vec2 size, Vec2 position = Vec2(0.0f)) {
    return Element(name, parent, size, position)->AddComponent<Image>();
  }
  // Screen point of a position relative to the canvas centre (the canvas is 1:1 on this screen).
  static Vec2 At(Vec2 fromCentre) { return Vec2(960.0f, 540.0f) + fromCentre; }
  void Tap(Vec2 screen) {
    events.PointerDown(0, screen);
    events.PointerUp(0, screen);
  }
  void Frame() { engine.Frame(1.0f / 60.0f); }

  Engine engine;
  EventSystem events{engine};
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

}  // namespace mq::test
