/*
 * Maps two stored strings to one three-way choice and steps through it. The choice is read from
 * the store each time and not kept in a field, so the label shows what was saved.
 */
#include "menus/GhostsButton.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"

// GhostsOn outranks GoldGhost: when it is False the gold setting does not matter. If neither
// string matches, the result is Best.
GhostsButton::Choice GhostsButton::choice() const {
    const eng::PrefsStore& p = prefs();
    if (p.getString(keys::GhostsOn) == keys::False) return Choice::Off;
    return p.getString(keys::GoldGhost) == keys::True ? Choice::BestAndGold : Choice::Best;
}

void GhostsButton::Switch() {
    const Choice next = choice() == Choice::Best          ? Choice::BestAndGold
                        : choice() == Choice::BestAndGold ? Choice::Off
                                                          : Choice::Best;
    eng::PrefsStore& p = prefs();
    // Both keys are written on each press, so Off also stores gold as False.
    p.setString(keys::GhostsOn, next == Choice::Off ? keys::False : keys::True);
    p.setString(keys::GoldGhost, next == Choice::BestAndGold ? keys::True : keys::False);
    p.save();
    show();
}

void GhostsButton::onStart() {
    show();
}

void GhostsButton::show() {
    if (!label) return;
    label->text = choice() == Choice::Best          ? "Ghosts: best run"
                  : choice() == Choice::BestAndGold ? "Ghosts: best run and gold"
                                                    : "Ghosts: off";
}
