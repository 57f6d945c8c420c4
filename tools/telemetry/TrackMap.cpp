/*
 * Renders a track's two selection pictures with the game's own functions, times the stages and
 * saves the results as PNG files. WriteTrackPictures can also append them to a list, picture first
 * and map second. TrackPictureSheet depends on that order: it takes the list two at a time and
 * puts each pair side by side in one cell.
 */
#include "TrackMap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/render/Texture.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackPictures.h"
#include "tracks/TrackScenes.h"

namespace mq::telemetry {

// `kept` is extended only after both files are written, so a failing track adds nothing and the
// list stays in pairs.
bool WriteTrackPictures(mirquenta::Track track, const std::string& folder, std::string* error, std::vector<Bitmap>* kept) {
  using Clock = std::chrono::steady_clock;
  const auto definition = mirquenta::LoadTrackDefinition(track);
  if (!definition) {
    if (error) *error = "the track has no data";
    return false;
  }
  const auto t0 = Clock::now();
  const mirquenta::TrackLook look = mirquenta::BuildTrackLook(*definition);
  const auto t1 = Clock::now();
  using P = mirquenta::TrackPictures;
  const mirquenta::TrackPictureView view = mirquenta::PictureViewOf(*definition, look);
  const Bitmap picture = mirquenta::RenderTrackPicture(look, view, P::kPictureWidth, P::kPictureHeight);
  const auto t2 = Clock::now();
  const Bitmap map = mirquenta::DrawTrackMap(*definition, look.course,
                                             mirquenta::FitTrackMap(look.course, mirquenta::ChooseMapYaw(look.course, P::kMapWidth, P::kMapHeight),
                                                                    P::kMapWidth, P::kMapHeight));
  const auto t3 = Clock::now();
  const std::string& name = mirquenta::TrackContext::GetTrackSceneName(track);
  for (const auto& [path, image] : {std::pair<std::string, const Bitmap*>{folder + "/picture_" + name + ".png", &picture},
                                    std::pair<std::string, const Bitmap*>{folder + "/map_" + name + ".png", &map}}) {
    // This WritePng returns the reason for a failure, and an empty string means success.
    const std::string failed = WritePng(path, *image);
    if (!failed.empty()) {
      if (error) *error = failed;
      return false;
    }
    std::printf("  wrote %s\n", path.c_str());
  }
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  if (kept) {
    kept->push_back(picture);
    kept->push_back(map);
  }
  std::printf("  %s: meshes %.0f ms, picture %.0f ms, map %.0f ms\n", name.c_str(), ms(t1 - t0), ms(t2 - t1), ms(t3 - t2));
  return true;
}

Bitmap TrackPictureSheet(const std::vector<Bitmap>& images) {
  // Halves an image by averaging each 2 x 2 block, alpha included. An odd last row or column is
  // dropped: a width of 5 gives 2.
  const auto half = [](const Bitmap& b) {
    Bitmap out(b.width / 2, b.height / 2);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        Color sum(0, 0, 0, 0);
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            const Color c = b.GetPixel(2 * x + i, 2 * y + j);
            sum = Color(sum.r + c.r * 0.25f, sum.g + c.g * 0.25f, sum.b + c.b * 0.25f, sum.a + c.a * 0.25f);
          }
        out.SetPixel(x, y, sum);
      }
    return out;
  };
  const int gap = 8;
  int cellW = 0, cellH = 0;
  // Cells are sized for the largest pair, so tracks with different image sizes still line up. The
  // bound i + 1 leaves out an unpaired last image.
  for (std::size_t i = 0; i + 1 < images.size(); i += 2) {
    cellW = std::max(cellW, images[i].width / 2 + images[i + 1].width / 2 + 3 * gap);
    cellH = std::max(cellH, std::max(images[i].height, images[i + 1].height) / 2 + gap);
  }
  const int tracks = static_cast<int>(images.size() / 2);
  // The row count is rounded up: five tracks need three rows, the last one half empty.
  Bitmap sheet(cellW * 2, cellH * ((tracks + 1) / 2) + gap, Color(0.2f, 0.2f, 0.22f, 1));
  for (int t = 0; t < tracks; ++t) {
    // Even tracks go left and odd ones right: t = 3 lands in the second column of the second row.
    const int ox = (t % 2) * cellW + gap, oy = (t / 2) * cellH + gap;
    const Bitmap a = half(images[static_cast<std::size_t>(2 * t)]), b = half(images[static_cast<std::size_t>(2 * t + 1)]);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) sheet.SetPixel(ox + x, oy + y, a.GetPixel(x, y));
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        // The map is blended over the sheet's background by its own alpha, so its transparent
        // parts show the grey. The picture above is copied as it is.
        const Color c = b.GetPixel(x, y), under = sheet.GetPixel(ox + a.width + gap + x, oy + y);
        sheet.SetPixel(ox + a.width + gap + x, oy + y,
                       Color(under.r + (c.r - under.r) * c.a, under.g + (c.g - under.g) * c.a, under.b + (c.b - under.b) * c.a, 1));
      }
  }
  return sheet;
}

}  // namespace mq::telemetry
