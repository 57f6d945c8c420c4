#pragma once
// Draws the UI toolkit's tree (UiTree.h: every visible graphic of the loaded scenes, in drawing
// order, with its placement, colour, fade and clipping) onto a UiCanvas.
//
// Screen-space graphics are drawn where the layout puts them, with their rotation and scale;
// world-space canvases (floating name tags) are drawn over the scene where the main camera
// sees them. Images draw their sprite (a texture, a registered picture or one of the built-in
// vector shapes) simple, sliced, tiled or filled, with rounded corners; raw images draw their
// texture (a camera's render texture, for instance); texts draw their rich-text runs in the
// baked DejaVu faces.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTree.h"

namespace mq {

class Texture;
class UiCanvas;

// Pictures the UI finds by sprite name. Besides those registered, these names draw vector
// shapes that stay crisp at any size: "Circle", "Ring", "Spinner" (an open ring with a fading
// tail), "Triangle" (pointing up), "Chevron" (pointing right), "Check", "Cross".
class UiPictures {
 public:
  static void Register(const std::string& name, std::shared_ptr<Texture> texture);
  static void Unregister(const std::string& name);
  static std::shared_ptr<Texture> Find(const std::string& name);
  static bool IsShape(const std::string& name);
};

struct UiDrawStats {
  int items = 0;
  int drawn = 0;  // items that produced geometry
};

// Gives the UI toolkit's texts their measure in the baked fonts (Text::PreferredSize), with or
// without a window. The render system installs it when it starts.
void InstallTextMeasure();
// Gives input fields the system clipboard (SDL's, once its video part runs).
void InstallClipboard();

// Draws the items onto the canvas (which must have been begun for the screen size).
UiDrawStats DrawUiItems(UiCanvas& canvas, const std::vector<UiDrawItem>& items);
// Collects the loaded scenes' UI and draws it.
UiDrawStats DrawUiTree(UiCanvas& canvas);

}  // namespace mq
