#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace eng {

class Scene;
class SceneObject;

// A named builder of an object tree; instantiating it builds a fresh copy.
struct Template {
    std::string name;
    std::function<SceneObject&(Scene&)> build;
};
using TemplateRef = const Template*;

// Templates loaded by path, e.g. "PlayerVehicles/Dunehopper".
class Resources {
  public:
    TemplateRef add(const std::string& path, std::function<SceneObject&(Scene&)> build);
    TemplateRef load(const std::string& path) const; // null when absent

  private:
    std::map<std::string, std::unique_ptr<Template>, std::less<>> templates_;
};

} // namespace eng
