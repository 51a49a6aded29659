/*
 * Prepares and alters survey files for tests through SQLite connections opened beside the
 * program's engine: counting fiches, adding one, stripping the kept group counts or some fields,
 * and corrupting pages. Each helper opens and closes its own connection, so none leaves the file
 * held open, and retirerChamps runs sansGroupesTenus before dropping anything.
 */
#include "EnquetesEssai.h"

#include "Enquete.h"
#include "MoteurSqlite.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace miravel::test {

SQLite::Database& connexionSqlite(Database& base) {
    // dynamic_cast on a reference throws std::bad_cast when the database is not a
    // moteur::BaseSqlite.
    return dynamic_cast<moteur::BaseSqlite&>(base).sqlite();
}

int fichesDuFichier(const QString& enquete) {
    SQLite::Database db(QFile::encodeName(enquete).toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt();
}

void enqueteAvecUneFiche(const QString& nom) {
    creerEnquete(nom);
    SQLite::Database db(nom.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Dupont')");
}

void creerEnquetePartagee(const QString& adresse, const std::function<void(Database&)>& remplir) {
    // Built as a file outside the working folder, whose surveys some tests count.
    QTemporaryDir ailleurs;
    const QString modele = ailleurs.filePath(QStringLiteral("MODELE.MDB"));
    creerEnquete(modele, remplir);
    // ailleurs is declared first, so the temporary folder and its model are removed only after
    // source and cible are destroyed at the end of the function.
    const auto source = Database::OpenDatabase(modele);
    const auto cible = Database::CreateDatabase(adresse);
    copierTables(*source, *cible);
}

void sansGroupesTenus(const QString& fichier) {
    SQLite::Database db(fichier.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement declencheurs(db, "SELECT name FROM sqlite_schema WHERE type = 'trigger' "
                                       "AND name LIKE '\\_\\_groupes\\_%' ESCAPE '\\'");
    QStringList noms;
    while (declencheurs.executeStep())
        noms << QString::fromStdString(declencheurs.getColumn(0).getString());
    // The names are gathered and the read reset before any DROP, so the schema is not changed
    // under a statement still stepping over it. The ESCAPE makes each underscore literal, so only
    // names starting with __groupes_ match.
    declencheurs.reset();
    for (const QString& nom : noms)
        db.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(nom).toStdString());
    db.exec("DROP TABLE IF EXISTS __groupes; DROP TABLE IF EXISTS __groupes_tenus");
}

void retirerChamps(const QString& fichier, const QStringList& champs) {
    sansGroupesTenus(fichier);
    SQLite::Database db(fichier.toStdString(), SQLite::OPEN_READWRITE);
    for (const QString& champ : champs)
        db.exec(QStringLiteral("ALTER TABLE QUESTIONNAIRE DROP COLUMN \"%1\"")
                    .arg(champ)
                    .toStdString());
}

void endommagerLesFichesDuMilieu(const QString& fichier) {
    QList<qint64> feuilles;
    qint64 taillePage = 0;
    {
        SQLite::Database lecture(fichier.toStdString(), SQLite::OPEN_READONLY);
        taillePage = lecture.execAndGet("PRAGMA page_size").getInt64();
        SQLite::Statement q(lecture, "SELECT pageno FROM dbstat WHERE name = 'QUESTIONNAIRE' "
                                     "AND pagetype = 'leaf' ORDER BY path");
        while (q.executeStep())
            feuilles << q.getColumn(0).getInt64();
    }
    ASSERT_GT(feuilles.size(), 4) << "trop peu de fiches pour en abîmer une partie";
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    for (int i = 1; i + 1 < feuilles.size(); ++i) {
        // Page numbers start at 1: with a page size of 4096, page 3 begins at byte 8192. With six
        // leaves, indices 1 to 4 are overwritten and the first and last are kept.
        f.seek((feuilles[i] - 1) * taillePage);
        f.write(QByteArray(taillePage, '\xA5'));
    }
}

} // namespace miravel::test
