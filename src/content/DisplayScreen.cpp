#include "content/DisplayScreen.h"
#include "content/UiBuild.h"
#include "menus/DisplaySettingsMenu.h"
#include "platform/core/Scene.h"

namespace content {

void displaySettings(eng::Scene& s, eng::SceneObject& settings, eng::UiRect r, eng::UiRect box) {
    // The button first, so the screen is drawn over it.
    auto& open = button(s, "DisplayButton", &settings, r, "Display", "DisplaySettings", {});
    auto& screen = panel(s, "DisplayPanel", &settings, box, {0.08f, 0.1f, 0.14f, 0.99f});
    text(s, "DisplayTitle", &screen, at(0.5f, 0.5f, 0, -box.size.y * 0.5f + 50, 400, 56), "Display", 40);
    auto& menu = screen.addComponent<DisplaySettingsMenu>();
    struct Row {
        const char* name;
        void (DisplaySettingsMenu::*next)();
        eng::Ref<eng::Text> DisplaySettingsMenu::*label;
    };
    const Row rows[] = {
        {"DisplayModeButton", &DisplaySettingsMenu::NextMode, &DisplaySettingsMenu::modeLabel},
        {"DisplaySizeButton", &DisplaySettingsMenu::NextSize, &DisplaySettingsMenu::sizeLabel},
        {"VsyncButton", &DisplaySettingsMenu::NextVsync, &DisplaySettingsMenu::vsyncLabel},
        {"FrameCapButton", &DisplaySettingsMenu::NextFrameCap, &DisplaySettingsMenu::capLabel},
        {"RenderScaleButton", &DisplaySettingsMenu::NextRenderScale, &DisplaySettingsMenu::scaleLabel},
    };
    float y = -box.size.y * 0.5f + 120;
    for (const Row& row : rows) {
        const eng::UiRect rect = at(0.5f, 0.5f, 0, y, 400, 50);
        auto& b = button(s, row.name, &screen, rect, "", row.name, call(menu, row.next));
        menu.*row.label = text(s, std::string(row.name) + "Text", &b.object(),
                               {rect.anchor, rect.offset, {rect.size.x - 20, 40}}, "", 26);
        y += 60;
    }
    eng::Ref<eng::SceneObject> screenRef(screen);
    button(s, "DisplayBackButton", &screen, at(0.5f, 0.5f, 0, box.size.y * 0.5f - 50, 240, 56), "Back",
           "DisplayBack", [screenRef] { screenRef.require().setActive(false); })
        .back = true;
    screen.setActive(false);
    open.onClick = [screenRef] { screenRef.require().setActive(true); };
}

} // namespace content
