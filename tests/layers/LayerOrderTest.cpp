// The game folders form one layer order with no cycle: every quoted include in a game folder
// names its own folder or one listed before it (MQ_GAME_DIRS, bottom first); the platform and
// the server include nothing of the game; the game includes no third-party header directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSrc = fs::path(MQ_SOURCE_DIR) / "src";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

const std::vector<std::string>& Layers() {
  static const std::vector<std::string> layers = Split(MQ_GAME_LAYERS, ',');
  return layers;
}

int LayerOf(const std::string& folder) {
  const auto& layers = Layers();
  auto it = std::find(layers.begin(), layers.end(), folder);
  return it == layers.end() ? -1 : static_cast<int>(it - layers.begin());
}

struct Include {
  std::string file;  // relative to src/
  int line = 0;
  bool quoted = false;
  std::string target;
};

std::vector<Include> IncludesOf(const fs::path& file) {
  static const std::regex pattern(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<Include> result;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch match;
    if (std::regex_search(text, match, pattern))
      result.push_back({fs::relative(file, kSrc).generic_string(), line, match[1] == "\"", match[2]});
  }
  return result;
}

std::vector<Include> IncludesUnder(const fs::path& folder) {
  std::vector<Include> result;
  if (!fs::is_directory(folder)) return result;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp")) continue;
    auto found = IncludesOf(entry.path());
    result.insert(result.end(), found.begin(), found.end());
  }
  return result;
}

std::string FirstFolder(const std::string& path) { return path.substr(0, path.find('/')); }

std::string Where(const Include& include) { return include.file + ":" + std::to_string(include.line); }

TEST(LayerOrderTest, TheOrderNamesExistingFoldersOnce) {
  ASSERT_FALSE(Layers().empty());
  std::set<std::string> seen;
  for (const std::string& layer : Layers()) {
    EXPECT_TRUE(seen.insert(layer).second) << layer << " is listed twice";
    EXPECT_TRUE(fs::is_directory(kSrc / layer)) << "src/" << layer << " is in the order but does not exist";
  }
}

TEST(LayerOrderTest, EveryFolderOfSrcIsALayerOrABuildOfItsOwn) {
  // Anything else would hold sources that neither the game library nor the check sees.
  for (const auto& entry : fs::directory_iterator(kSrc)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    const bool ownBuild = fs::exists(entry.path() / "CMakeLists.txt");
    EXPECT_TRUE(LayerOf(name) >= 0 || ownBuild || name == "platform")
        << "src/" << name << " has no place in the layer order (MQ_GAME_DIRS in src/CMakeLists.txt)";
  }
}

TEST(LayerOrderTest, GameFoldersIncludeOnlyTheirOwnAndLowerLayers) {
  std::map<std::string, std::set<std::string>> uses;  // folder -> game folders it includes
  for (const std::string& layer : Layers()) {
    for (const Include& include : IncludesUnder(kSrc / layer)) {
      if (!include.quoted) continue;
      const std::string target = FirstFolder(include.target);
      const int targetLayer = LayerOf(target);
      if (targetLayer < 0) continue;  // platform, the standard library, a folder's own file
      uses[layer].insert(target);
      EXPECT_LE(targetLayer, LayerOf(layer))
          << Where(include) << " includes \"" << include.target << "\": " << target << " is above " << layer;
    }
  }
  // The order is only worth something if the folders really lean on what is below them.
  EXPECT_TRUE(uses["app"].count("tracks") && uses["vehicle"].count("common"));
}

TEST(LayerOrderTest, PlatformAndServerIncludeNothingOfTheGame) {
  for (const char* below : {"platform", "server"}) {
    for (const Include& include : IncludesUnder(kSrc / below)) {
      if (!include.quoted) continue;
      EXPECT_LT(LayerOf(FirstFolder(include.target)), 0)
          << Where(include) << " includes the game's \"" << include.target << "\"";
    }
  }
}

// Headers of the libraries the platform keeps to itself.
const std::regex& ThirdPartyHeader() {
  static const std::regex thirdParty(
      R"(^(SDL|GL/|epoxy/|AL/|enet/|msgpack|imgui|btBullet|Bullet|LinearMath/|bullet/|httplib|openssl/|sqlite3))");
  return thirdParty;
}

TEST(LayerOrderTest, GameFoldersIncludeNoThirdPartyHeader) {
  // The game talks to the platform through our own types only.
  for (const std::string& layer : Layers()) {
    for (const Include& include : IncludesUnder(kSrc / layer)) {
      EXPECT_FALSE(std::regex_search(include.target, ThirdPartyHeader()))
          << Where(include) << " includes the third-party \"" << include.target << "\"";
    }
  }
}

TEST(LayerOrderTest, PlatformHeadersTheGameIncludesShowNoThirdPartyHeader) {
  // Followed through every header a game file reaches, however deep.
  std::vector<std::string> pending;
  std::map<std::string, std::string> reachedFrom;  // header -> the game file that reaches it
  for (const std::string& layer : Layers())
    for (const Include& include : IncludesUnder(kSrc / layer))
      if (include.quoted && fs::exists(kSrc / include.target) && !reachedFrom.count(include.target)) {
        reachedFrom[include.target] = include.file;
        pending.push_back(include.target);
      }
  while (!pending.empty()) {
    const std::string header = pending.back();
    pending.pop_back();
    for (const Include& include : IncludesOf(kSrc / header)) {
      if (include.quoted) {
        if (fs::exists(kSrc / include.target) && !reachedFrom.count(include.target)) {
          reachedFrom[include.target] = reachedFrom[header];
          pending.push_back(include.target);
        }
      } else if (std::regex_search(include.target, ThirdPartyHeader())) {
        ADD_FAILURE() << Where(include) << " includes the third-party \"" << include.target << "\", and "
                      << reachedFrom[header] << " reaches " << header;
      }
    }
  }
  EXPECT_TRUE(reachedFrom.count("platform/render/UiCanvas.h")) << "the walk should reach the UI canvas";
}

}  // namespace
