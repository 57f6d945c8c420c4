#pragma once
// The renderer's own view of the UI canvas: the ImGui draw list it builds and the ImGui font
// behind each Font handle. Only the renderer's sources include this; its public headers show
// none of ImGui.
#include <imgui.h>

#include "platform/render/UiCanvas.h"

namespace mq {

// A Font handle is the address of ImGui's font; these two convert between them.
inline ImFont* ImFontOf(const Font* font) { return reinterpret_cast<ImFont*>(const_cast<Font*>(font)); }
inline const Font* FontOf(ImFont* font) { return reinterpret_cast<const Font*>(font); }

struct UiCanvasAccess {
  // The draw list of the picture being built (valid until the next Begin).
  static ImDrawList& DrawList(const UiCanvas& canvas);
};

}  // namespace mq
