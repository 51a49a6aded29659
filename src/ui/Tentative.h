#pragma once
// One step of a screen's work on the survey: an engine failure is shown to the user in French and
// the step reports false, so that no engine error ever escapes a handler.

#include "Dialogues.h"
#include "Moteur.h"

namespace miravel {

template <class F> bool tenter(Dialogues& dialogues, F&& pas) {
    try {
        pas();
        return true;
    } catch (const ErreurMoteur& e) {
        dialogues.MsgBox(e.message());
        return false;
    }
}

} // namespace miravel
