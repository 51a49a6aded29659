#pragma once
// Qt's own texts (context menus, standard buttons, its messages) are shown in French whatever
// the system's language: the program's users read French.

#include <QString>

namespace miravel {

// Where Qt's French translations are expected on this machine.
QString fichierTraductionsQt();
// Installs them on the application, once; false when the file is missing or unreadable, and Qt
// then keeps its English texts.
bool installerTraductionsQt();

} // namespace miravel
