#pragma once
// Renders the model sheets: every car in its stock paint and rims from three-quarters front
// (contact sheet), from the side at one scale and from three-quarters rear, every rim, and
// every engine's curve.
#include <string>
#include <vector>

namespace mirquenta::gallery {

struct Options {
  std::string outDir = "gallery";
  int cellWidth = 480;   // pixels per car on the sheets
  int cellHeight = 270;
  bool cars = true;      // needs a window (or Xvfb); skipped with a note when there is none
  bool rims = true;
  bool curves = true;
  std::vector<int> only;  // car models to draw (empty: all)
};

struct Result {
  std::vector<std::string> written;  // paths of the pictures
  std::string error;                 // empty when everything asked for was drawn
};

Result Render(const Options& options);

}  // namespace mirquenta::gallery
