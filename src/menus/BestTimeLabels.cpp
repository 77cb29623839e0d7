/*
 * Fills the labels once, when the screen starts; a level that is locked or has no time gets an
 * empty text, which also clears whatever the scene had there.
 */
#include "menus/BestTimeLabels.h"
#include "data/LevelTable.h"
#include "platform/engine/Engine.h"
#include "progress/BestTimes.h"
#include "progress/Keys.h"

void BestTimeLabels::onStart() {
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (!labels[k]) continue;
        const int level = int(k) + 1;
        // Level 1 needs no unlock key. Label 4 stands for level 5, which is open only when its key
        // holds 1.
        const bool open = level == 1 || prefs().getInt(keys::family(keys::LevelUnlocked, level)) == 1;
        const int best = besttimes::bestMs(prefs(), level);
        std::string text;
        if (open && best > 0) {
            text = besttimes::timeText(best);
            if (const data::Level* row = data::findLevel(level)) {
                std::string medal = besttimes::medalName(besttimes::medalFor(row->medals, best));
                if (!medal.empty()) text += " " + medal;
            }
        }
        labels[k]->text = text;
    }
}
