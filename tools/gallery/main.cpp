// mq-gallery: renders the model sheets into a folder.
//   mq-gallery --out DIR [--no-cars] [--no-rims] [--no-curves] [--only 0,8,38]
// Under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24" build/release/tools/gallery/mq-gallery --out shots
#include <cstdio>

#include <CLI/CLI.hpp>

#include "Gallery.h"

int main(int argc, char** argv) {
  CLI::App app{"Renders the contact sheet, the side-view sheet, the rim sheet and the engine curves"};
  mirquenta::gallery::Options o;
  bool noCars = false, noRims = false, noCurves = false;
  app.add_option("--out", o.outDir, "folder the pictures are written to");
  app.add_flag("--no-cars", noCars, "leave out the two car sheets");
  app.add_flag("--no-rims", noRims, "leave out the rim sheet");
  app.add_flag("--no-curves", noCurves, "leave out the engine curves");
  app.add_option("--only", o.only, "car models (GVehicleName values) to draw")->delimiter(',');
  app.add_option("--cell-width", o.cellWidth, "pixels per car")->check(CLI::Range(64, 1920));
  app.add_option("--cell-height", o.cellHeight, "pixels per car")->check(CLI::Range(36, 1080));
  CLI11_PARSE(app, argc, argv);
  o.cars = !noCars;
  o.rims = !noRims;
  o.curves = !noCurves;
  const auto result = mirquenta::gallery::Render(o);
  for (const auto& path : result.written) std::printf("%s\n", path.c_str());
  if (!result.error.empty()) {
    std::fprintf(stderr, "mq-gallery: %s\n", result.error.c_str());
    return 1;
  }
  return 0;
}
