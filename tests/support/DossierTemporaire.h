#pragma once
// Every test works in a fresh temporary folder made current for its duration: the program
// works in its current directory.

#include "ImpressionQt.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace miravel::test {

class DossierTemporaire {
public:
    DossierTemporaire();
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;
    QString chemin() const { return dossier_.path(); }
    QString fichier(const QString& nom) const { return dossier_.filePath(nom); }

private:
    QTemporaryDir dossier_;
    QString ancien_;
};

// A test whose working folder is a fresh temporary folder.
class TestDansDossier : public ::testing::Test {
protected:
    DossierTemporaire dossier;
};

// Bytes of a file, for checking what really reached the disk.
QByteArray contenuFichier(const QString& chemin);
// Makes the file hold exactly these bytes.
void ecrireFichier(const QString& chemin, const QByteArray& octets);
// The files of the working folder, hidden ones included.
QStringList fichiersDuDossier();

} // namespace miravel::test
