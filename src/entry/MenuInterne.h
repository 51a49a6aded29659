#pragma once
// What the files of the main screen share and no other screen needs: the runner of one step.

#include "Menu.h"
#include "Plateforme.h"
#include "Tentative.h"

#include <utility>

namespace miravel {

template <class F> bool Menu::tenter(F&& pas) {
    return miravel::tenter(plateforme.dialogues, std::forward<F>(pas));
}

} // namespace miravel
