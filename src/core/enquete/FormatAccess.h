#pragma once
// Surveys kept by the older program in Microsoft Access files: recognised by the first bytes of
// the file alone, without reading them as a database, so that the screens can offer to bring
// them over (miravel-outil reprendre) instead of calling them no survey.

#include <QByteArrayView>
#include <QString>

namespace miravel {

// Which Access file it is: Jet 3 (Access 97), Jet 4 (Access 2000 to 2003), or none.
enum class FormatAccess { Aucun, Jet3, Jet4 };

// The format that the first bytes of a file (its first page, or at least its first 24 bytes)
// give. A later Access format (.accdb) or anything else is none.
FormatAccess formatAccessDeLEntete(QByteArrayView entete);
// The format of the regular file `fichier`; none for a file that cannot be read, a link, a
// folder, a FIFO or a device.
FormatAccess formatAccess(const QString& fichier);
// "Access 2000 (Jet 4)", as messages name it.
QString nomFormatAccess(FormatAccess format);

// Where the originals go once brought over, in the working folder: the screens name it when
// they offer to bring a survey over.
inline const QString kDossierOriginauxAccess = QStringLiteral("Fichiers Access d'origine");

} // namespace miravel
