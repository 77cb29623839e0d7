/*
 * Owns templates by full path and hands out plain pointers to them.
 */
#include "platform/core/Resources.h"

namespace eng {

TemplateRef Resources::add(const std::string& path, std::function<SceneObject&(Scene&)> build) {
    auto slash = path.find_last_of('/');
    // The name is the part after the last slash, so "PlayerVehicles/Hummer" is named "Hummer"; a
    // path without a slash is used whole.
    auto t = std::make_unique<Template>(
        Template{slash == std::string::npos ? path : path.substr(slash + 1), std::move(build)});
    TemplateRef ref = t.get();
    templates_[path] = std::move(t);
    return ref;
}

TemplateRef Resources::load(const std::string& path) const {
    auto it = templates_.find(path);
    return it == templates_.end() ? nullptr : it->second.get();
}

} // namespace eng
