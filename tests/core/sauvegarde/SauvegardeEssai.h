#pragma once
// The backup tests' working folder and backup folder, side by side, and what they need to
// fill them.

#include "DossierTemporaire.h"
#include "EnquetesEssai.h"

#include <QDir>
#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace miravel::test {

inline void ajouterFiche(const QString& enquete, const QString& nom) {
    SQLite::Database db(QFile::encodeName(enquete).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement q(db, "INSERT INTO QUESTIONNAIRE (Nom) VALUES (?)");
    q.bind(1, nom.toStdString());
    q.exec();
}

inline QStringList fichiers(const QString& dossier) {
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The working folder is a folder of the test's own; the backup goes beside it, never inside.
class Sauvegarde : public TestDansDossier {
protected:
    void SetUp() override {
        QDir().mkdir(QStringLiteral("travail"));
        travail = dossier.fichier(QStringLiteral("travail"));
        sauvegarde = dossier.fichier(QStringLiteral("sauvegarde"));
        ASSERT_TRUE(QDir::setCurrent(travail));
    }
    // A working folder as the program leaves it, with things a backup must not take.
    void remplirTravail() {
        enqueteAvecUneFiche(QStringLiteral("enquete.mdb"));
        ecrireFichier(QStringLiteral("Aide.chm"), "aide");
        ecrireFichier(QStringLiteral("Sauve.ser"), "\\Orvane\\Ledrac\r\nC:\\\r\n01/01/2020\r\n");
        ecrireFichier(QStringLiteral("BASE"), "enquete.mdb\r\n");
        ecrireFichier(QStringLiteral("notes.txt"), "à garder");
    }
    QString travail, sauvegarde;
    const QString date = QStringLiteral("12/12/2026");
};

} // namespace miravel::test
