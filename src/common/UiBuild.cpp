/*
 * Lays out UI from code by creating game objects and adding components to them. CanvasRoot makes a
 * root, Stretched and Element make children of a parent that must not be null, and the other
 * helpers dress an object that exists already.
 */
#include "common/UiBuild.h"

namespace mirquenta::ui_build {

mq::GameObject* CanvasRoot(const std::string& name, mq::Transform* parent, int sortOrder) {
  mq::GameObject* object = parent ? mq::GameObject::Create(name, parent) : mq::GameObject::Create(name);
  object->AddComponent<mq::RectTransform>();
  auto* canvas = object->AddComponent<mq::Canvas>();
  canvas->sortOrder = sortOrder;
  canvas->referenceResolution = mq::Vec2(1920.0f, 1080.0f);
  // UIAnimation looks for this receiver on the fade group's own object, so fades of a group placed
  // here also switch touches.
  object->AddComponent<mq::GraphicRaycaster>();
  return object;
}

mq::GameObject* Stretched(const std::string& name, mq::GameObject* parent) {
  mq::GameObject* object = mq::GameObject::Create(name, &parent->GetTransform());
  object->AddComponent<mq::RectTransform>()->Stretch();
  return object;
}

mq::GameObject* Element(const std::string& name, mq::GameObject* parent, mq::Vec2 size, mq::Vec2 position,
                        mq::Vec2 anchor) {
  mq::GameObject* object = mq::GameObject::Create(name, &parent->GetTransform());
  object->AddComponent<mq::RectTransform>()->Set(anchor, anchor, mq::Vec2(0.5f), size, position);
  return object;
}

mq::CanvasGroup* Group(mq::GameObject* object, float alpha) {
  auto* group = object->AddComponent<mq::CanvasGroup>();
  group->alpha = alpha;
  // Matches the state a finished UIAnimation fade leaves behind, so a group created at 0 can be
  // faded in later.
  group->blocksRaycasts = alpha > 0.0f;
  return group;
}

mq::Text* Label(mq::GameObject* object, const std::string& text, float size, mq::Color color,
                mq::TextAnchor alignment) {
  auto* label = object->AddComponent<mq::Text>();
  label->text = text;
  label->fontSize = size;
  label->color = color;
  label->alignment = alignment;
  // Otherwise the label would catch touches meant for the button beneath it.
  label->raycastTarget = false;
  return label;
}

mq::Image* Panel(mq::GameObject* object, mq::Color color, float cornerRadius) {
  auto* image = object->AddComponent<mq::Image>();
  image->color = color;
  image->cornerRadius = cornerRadius;
  return image;
}

mq::Button* ButtonOn(mq::GameObject* object, mq::Color color, float cornerRadius, std::function<void()> onClick) {
  mq::Image* image = Panel(object, color, cornerRadius);
  auto* button = object->AddComponent<mq::Button>();
  button->targetGraphic = image;
  // An empty std::function throws when called, so it is not registered.
  if (onClick) button->onClick.AddListener(std::move(onClick));
  return button;
}

}  // namespace mirquenta::ui_build
