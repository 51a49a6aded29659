#pragma once
// "Lisez Moi" and the maker's site, from every screen that offers them.

#include <QString>

class QWidget;

namespace miravel {

class Dialogues;
class Systeme;

inline const char* const kFichierAide = "Miravel.chm";

// Opens "Miravel.chm" of the working folder with the system's help viewer where there is one;
// otherwise the program's own guide, in a window of its own. Returns at once.
void ouvrirAide(Systeme& systeme, QWidget* parent);
// The maker's web address (a build setting) in the system's browser; when no browser opens it,
// the user is told so and given the address.
void ouvrirSite(Systeme& systeme, Dialogues& dialogues);
QString adresseDuSite();

} // namespace miravel
