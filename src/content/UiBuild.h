/*
 * Creates UI scene objects in code, with one component on each, and fills in that component's
 * fields. A rectangle comes first, then a builder creates the named object under the given parent
 * and returns a reference for further changes. The switch builders stack on the plain ones: a
 * button gets two text children as faces, and the settings pair hands those faces to the music
 * manager, whose operations run on click.
 */
#pragma once
#include "audio/MusicManager.h"
#include "platform/core/Scene.h"
#include "platform/ui/Ui.h"

#include <functional>
#include <string>

// Small builders for the scenes' UI objects; positions are on the 1280x720 reference screen.
namespace content {

// Packs six numbers in the order anchor, offset, size: at(0.5f, 0.5f, 0, 40, 300, 60) is anchored
// at (0.5, 0.5), offset by (0, 40) and 300 by 60 in size.
inline eng::UiRect at(float ax, float ay, float x, float y, float w, float h) {
    return eng::UiRect{{ax, ay}, {x, y}, {w, h}};
}

// Returns the object, not the component as the other builders do, so the result can serve directly
// as the parent of further elements.
inline eng::SceneObject& panel(eng::Scene& s, const std::string& name, eng::SceneObject* parent,
                               eng::UiRect r, glm::vec4 color = {0, 0, 0, 0.55f}) {
    auto& o = s.createObject(name, parent);
    auto& p = o.addComponent<eng::Panel>();
    p.rect = r;
    p.color = color;
    return o;
}

inline eng::Text& text(eng::Scene& s, const std::string& name, eng::SceneObject* parent, eng::UiRect r,
                       const std::string& value, float size = 28.0f, glm::vec4 color = {1, 1, 1, 1}) {
    auto& o = s.createObject(name, parent);
    auto& t = o.addComponent<eng::Text>();
    t.rect = r;
    t.text = value;
    t.fontSize = size;
    t.color = color;
    return t;
}

inline eng::Image& image(eng::Scene& s, const std::string& name, eng::SceneObject* parent, eng::UiRect r,
                         const std::string& sprite, glm::vec4 color = {1, 1, 1, 1}) {
    auto& o = s.createObject(name, parent);
    auto& i = o.addComponent<eng::Image>();
    i.rect = r;
    i.sprite = sprite;
    i.color = color;
    return i;
}

inline eng::Button& button(eng::Scene& s, const std::string& name, eng::SceneObject* parent, eng::UiRect r,
                           const std::string& label, std::string operation, std::function<void()> onClick,
                           glm::vec4 color = {0.95f, 0.6f, 0.1f, 1}) {
    auto& o = s.createObject(name, parent);
    auto& b = o.addComponent<eng::Button>();
    b.rect = r;
    b.label = label;
    b.operation = std::move(operation);
    b.onClick = std::move(onClick);
    b.color = color;
    return b;
}

// A button action bound to a component's operation; a component gone by then is a logged error.
template <class T> std::function<void()> call(T& component, void (T::*operation)()) {
    // The closure holds a Ref, not a plain reference, because a click can come long after the
    // component was destroyed; require() checks it at each click.
    eng::Ref<T> target(component);
    return [target, operation] { (target.require().*operation)(); };
}

// A button whose two faces (on / off) are its own children, so the face shows the switch.
inline eng::Button& switchButton(eng::Scene& s, const std::string& name, eng::SceneObject* parent,
                                 eng::UiRect r, const std::string& onFace, const std::string& offFace,
                                 const std::string& title, std::function<void()> onClick) {
    // The button's own label stays empty because the faces carry the words; its name doubles as
    // the operation string.
    auto& b = button(s, name, parent, r, "", name, std::move(onClick));
    // Same anchor and offset as the button, only smaller: a 300 wide switch gets a 280 wide face.
    const eng::UiRect face{r.anchor, r.offset, {r.size.x - 20, r.size.y - 10}};
    text(s, onFace, &b.object(), face, title + ": On", 28);
    // Only the On face starts active, so the two texts don't overlap.
    text(s, offFace, &b.object(), face, title + ": Off", 28).object().setActive(false);
    return b;
}

// The sound and music switches of a settings panel, one under the other, shown and flipped by `music`.
inline void soundSwitches(eng::Scene& s, eng::SceneObject& parent, MusicManager& music, float soundY,
                          float musicY, float height) {
    auto& sound = switchButton(s, "SoundButton", &parent, at(0.5f, 0.5f, 0, soundY, 300, height), "SoundOn",
                               "SoundOff", "Sound", call(music, &MusicManager::SoundOnOff));
    // Looked up by name, so these strings must match the face names passed just above.
    music.SoundOn = sound.object().findChild("SoundOn");
    music.SoundOff = sound.object().findChild("SoundOff");
    auto& musicButton = switchButton(s, "MusicButton", &parent, at(0.5f, 0.5f, 0, musicY, 300, height),
                                     "MusicOn", "MusicOff", "Music", call(music, &MusicManager::MusicOnOff));
    music.MusicOn = musicButton.object().findChild("MusicOn");
    music.MusicOff = musicButton.object().findChild("MusicOff");
}

inline eng::Slider& slider(eng::Scene& s, const std::string& name, eng::SceneObject* parent, eng::UiRect r,
                           float value = 0.0f) {
    auto& o = s.createObject(name, parent);
    auto& sl = o.addComponent<eng::Slider>();
    sl.rect = r;
    sl.setValue(value);
    return sl;
}

} // namespace content
