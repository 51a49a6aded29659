#pragma once
// The surveys a screen offers to choose: the survey files of the working folder, then the
// shared surveys its "SERVEUR" file lists, each shown by its database and server. An entry
// keeps the name the program works with (file name or connection address) apart from the
// text shown, which never holds a user or a password.

#include <QListWidget>
#include <QString>
#include <optional>

namespace miravel {

// Fills the list; returns what the user is to be told of the lines of "SERVEUR" it left out
// (nothing when none was).
std::optional<QString> remplirListeEnquetes(QListWidget& liste);
// The survey an entry stands for: its file name or its address.
QString enqueteDeLEntree(const QListWidgetItem& entree);
// True when neither the folder nor "SERVEUR" offers any survey.
bool aucuneEnqueteAChoisir();

} // namespace miravel
