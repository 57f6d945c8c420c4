#pragma once
// Small helpers for the scene builders that lay out screens from code.
#include <functional>
#include <string>

#include "platform/core/Color.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace mirquenta::ui_build {

// A screen-space canvas root (with a touch receiver and a fade group).
mq::GameObject* CanvasRoot(const std::string& name, mq::Transform* parent, int sortOrder);
// An element filling its parent.
mq::GameObject* Stretched(const std::string& name, mq::GameObject* parent);
// An element of a size at an anchored position (anchors and pivot at the centre by default).
mq::GameObject* Element(const std::string& name, mq::GameObject* parent, mq::Vec2 size, mq::Vec2 position,
                        mq::Vec2 anchor = mq::Vec2(0.5f));
// A fade group on an object, at the given opacity; a hidden group lets touches through.
mq::CanvasGroup* Group(mq::GameObject* object, float alpha);
mq::Text* Label(mq::GameObject* object, const std::string& text, float size, mq::Color color,
                mq::TextAnchor alignment = mq::TextAnchor::MiddleCenter);
mq::Image* Panel(mq::GameObject* object, mq::Color color, float cornerRadius = 0.0f);
// A button on the object: a rounded panel of `color` that the button tints, calling `onClick`.
mq::Button* ButtonOn(mq::GameObject* object, mq::Color color, float cornerRadius, std::function<void()> onClick);

}  // namespace mirquenta::ui_build
