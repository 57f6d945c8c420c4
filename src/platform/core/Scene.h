#pragma once
// Scenes are registered by name with a builder (code that creates their objects from code and
// data) and loaded and unloaded additively and asynchronously through SceneManager.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Coroutine.h"

namespace mq {

class GameObject;
class Scene;
using SceneBuilder = std::function<void(Scene&)>;

class Scene {
 public:
  explicit Scene(std::string name) : name(std::move(name)) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  const std::string& Name() const { return name; }
  bool IsLoaded() const { return loaded; }
  // Root objects in creation order (destroyed ones excluded).
  std::vector<GameObject*> GetRootGameObjects() const;
  // Every object of the scene, in creation order.
  std::vector<GameObject*> AllObjects() const;
  GameObject* CreateGameObject(std::string objectName);

 private:
  friend class GameObject;
  friend class Engine;
  friend class Transform;
  std::string name;
  bool loaded = false;
  bool building = false;
  std::vector<std::unique_ptr<GameObject>> objects;
};

class SceneManager {
 public:
  // Registers (or replaces) the builder of a scene name.
  static void RegisterScene(std::string name, SceneBuilder builder);
  static bool IsRegistered(std::string_view name);
  // Loads a scene additively; it is built at the start of a later frame, then the operation
  // completes and the scene-loaded listeners run. An unknown name fails the operation.
  static AsyncOp LoadSceneAsync(std::string_view name);
  // Unloads every loaded scene of that name on a later frame, destroying its objects.
  static AsyncOp UnloadSceneAsync(std::string_view name);
  static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  static Scene* GetSceneByName(std::string_view name);
  static std::vector<Scene*> LoadedScenes();
  // Listener for every completed load; returns an id for RemoveSceneLoaded.
  static int AddSceneLoaded(std::function<void(Scene&)> listener);
  static void RemoveSceneLoaded(int id);
};

}  // namespace mq
