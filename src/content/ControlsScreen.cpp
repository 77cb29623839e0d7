#include "content/ControlsScreen.h"
#include "content/UiBuild.h"
#include "menus/ControlsSettingsMenu.h"
#include "platform/core/Scene.h"

namespace content {

namespace {

constexpr glm::vec4 kBoxColour{0.22f, 0.3f, 0.4f, 1}, kSoft{0.8f, 0.85f, 0.9f, 1};
constexpr float kTop = 150, kRow = 48, kLabelW = 165, kBoxW = 105, kGap = 5;

// One group's rows from `x` (the left edge of its labels): the label, two keys, two pad controls.
void rows(eng::Scene& s, eng::SceneObject& screen, ControlsSettingsMenu& menu, eng::ActionGroup group,
          const char* title, float x) {
    text(s, std::string(title) + "Heading", &screen, at(0.0f, 0.0f, x + kLabelW / 2, kTop - 55, kLabelW, 30),
         title, 24);
    const char* heads[] = {"Key", "Key", "Gamepad", "Gamepad"};
    for (int c = 0; c < 4; ++c)
        text(s, std::string(title) + "Column" + std::to_string(c), &screen,
             at(0.0f, 0.0f, x + kLabelW + kGap + c * (kBoxW + kGap) + kBoxW / 2, kTop - 55, kBoxW, 24),
             heads[c], 16, kSoft);
    float y = kTop;
    eng::Ref<ControlsSettingsMenu> ref(menu);
    for (const eng::ActionInfo& info : eng::allActions()) {
        if (info.group != group) continue;
        text(s, std::string("ControlLabel") + info.id, &screen,
             at(0.0f, 0.0f, x + kLabelW / 2, y, kLabelW, 36), info.label, 20)
            .align = eng::TextAlign::Left;
        for (int c = 0; c < 4; ++c) {
            const eng::Device d = c < 2 ? eng::Device::Keyboard : eng::Device::Gamepad;
            const int slot = c % 2;
            const std::string name =
                std::string(d == eng::Device::Keyboard ? "Key" : "Pad") + info.id + std::to_string(slot + 1);
            const eng::UiRect rect =
                at(0.0f, 0.0f, x + kLabelW + kGap + c * (kBoxW + kGap) + kBoxW / 2, y, kBoxW, 40);
            const int index = int(menu.boxes.size());
            button(
                s, name + "Button", &screen, rect, "", "Rebind",
                [ref, index] { ref.require().Rebind(index); }, kBoxColour);
            auto& label =
                text(s, name + "Text", &screen, {rect.anchor, rect.offset, {rect.size.x - 8, 32}}, "", 17);
            menu.boxes.push_back({d, info.action, slot, label});
        }
        y += kRow;
    }
}

} // namespace

void controlsSettings(eng::Scene& s, eng::SceneObject& settings, eng::UiRect r) {
    // The button first, so the screen is drawn over it.
    auto& open = button(s, "ControlsButton", &settings, r, "Controls", "ControlsSettings", {});
    auto& screen =
        panel(s, "ControlsPanel", &settings, at(0.5f, 0.5f, 0, 0, 1280, 720), {0.08f, 0.1f, 0.14f, 1.0f});
    text(s, "ControlsTitle", &screen, at(0.5f, 0.0f, 0, 40, 400, 56), "Controls", 40);
    auto& menu = screen.addComponent<ControlsSettingsMenu>();
    rows(s, screen, menu, eng::ActionGroup::Driving, "Driving", 20);
    rows(s, screen, menu, eng::ActionGroup::Menus, "Menus", 648);

    const struct {
        const char* name;
        float y;
        void (ControlsSettingsMenu::*next)();
        eng::Ref<eng::Text> ControlsSettingsMenu::*label;
    } choices[] = {
        {"SensitivityButton", 470, &ControlsSettingsMenu::NextSensitivity,
         &ControlsSettingsMenu::sensitivityLabel},
        {"DeadZoneButton", 530, &ControlsSettingsMenu::NextDeadZone, &ControlsSettingsMenu::deadZoneLabel},
    };
    for (const auto& c : choices) {
        const eng::UiRect rect = at(0.0f, 0.0f, 955, c.y, 420, 48);
        auto& b = button(s, c.name, &screen, rect, "", c.name, call(menu, c.next));
        menu.*c.label = text(s, std::string(c.name) + "Text", &b.object(),
                             {rect.anchor, rect.offset, {rect.size.x - 20, 38}}, "", 24);
    }
    menu.status = text(s, "ControlsStatus", &screen, at(0.5f, 0.0f, 0, 600, 1200, 30), "", 22);
    button(s, "ControlsResetButton", &screen, at(0.5f, 0.0f, -160, 660, 280, 56), "Reset to defaults",
           "ResetToDefaults", call(menu, &ControlsSettingsMenu::ResetToDefaults));
    eng::Ref<eng::SceneObject> screenRef(screen);
    button(s, "ControlsBackButton", &screen, at(0.5f, 0.0f, 160, 660, 240, 56), "Back", "ControlsBack",
           [screenRef] { screenRef.require().setActive(false); })
        .back = true;
    screen.setActive(false);
    open.onClick = [screenRef] { screenRef.require().setActive(true); };
}

} // namespace content
