#include "Disque.h"
#include "ErreursSysteme.h"
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <QFileInfo>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace miravel::moteur {

namespace {

// A copy's failure: a page of the survey that cannot be read is damage to the survey, anything
// else is the copy's own (its disk full, its folder protected).
ErreurMoteur echecDeCopie(int code, const Connexion& source, sqlite3* copie,
                          const QString& nomAffiche) {
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
        return source.erreur(code);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return erreurSqlite(code, source.nom(), 0);
    return erreurSqlite(code, nomAffiche, copie ? sqlite3_system_errno(copie) : 0);
}

void copierPages(SQLite::Database& source, SQLite::Database& copie) {
    copie.exec("PRAGMA journal_mode=DELETE");
    copie.exec("PRAGMA synchronous=FULL");
    SQLite::Backup sauvegarde(copie, source);
    // Another program writing to the survey holds it for a moment: the copy waits as any
    // other access would, then gives up.
    for (int attente = 0;; attente += 50) {
        const int etat = sauvegarde.executeStep(-1);
        if (etat == SQLITE_DONE)
            return;
        if (attente >= kAttenteOccupeeMs)
            throw SQLite::Exception("busy", etat);
        sqlite3_sleep(50);
    }
}

// Copies `source` into a new file `cible`, made here exclusively (the backup would write into
// whatever file already had that name), and reads the copy back as `relecture` says. `echec`
// gives a failure's error from SQLite's code and the copy's connection. On failure `cible` is
// gone.
template <typename Echec>
void copierDansNouveauFichier(SQLite::Database& source, const QString& cible,
                              const QString& nomAffiche, RelectureCopie relecture, Echec echec) {
    if (const int erreur = disque::creerExclusif(cible).code) {
        throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                           QStringLiteral("Impossible de créer %1 : %2.")
                               .arg(guillemets(nomAffiche),
                                    raisonSysteme(erreur, QFileInfo(cible).absolutePath())));
    }
    try {
        std::unique_ptr<SQLite::Database> copie;
        try {
            copie = ouvrirAvecReglages(cible, SQLite::OPEN_READWRITE);
            copierPages(source, *copie);
            if (relecture == RelectureCopie::Rapide &&
                copie->execAndGet("PRAGMA quick_check").getString() != "ok")
                throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                                   QStringLiteral("La copie %1 ne relit pas ce qui a été écrit : "
                                                  "le disque est peut-être abîmé.")
                                       .arg(guillemets(nomAffiche)));
        } catch (const SQLite::Exception& e) {
            throw echec(e.getErrorCode(), copie ? copie->getHandle() : nullptr);
        }
    } catch (...) {
        disque::supprimer(cible);
        disque::supprimer(cible + QStringLiteral("-journal"));
        throw;
    }
}

} // namespace

void BaseSqlite::copierVers(const QString& cible, const QString& nomAffiche,
                            RelectureCopie relecture) {
    Connexion& source = cx();
    source.refuserSiEndommagee();
    copierDansNouveauFichier(
        source.sqlite(), cible, nomAffiche, relecture,
        [&](int code, sqlite3* copie) { return echecDeCopie(code, source, copie, nomAffiche); });
}

void LectureTenue::copierVers(const QString& cible, const QString& nomAffiche) {
    // The held file is not yet known as a survey: a page it cannot give is its own failure.
    copierDansNouveauFichier(
        *connexion_, cible, nomAffiche, RelectureCopie::Rapide, [&](int code, sqlite3* copie) {
            const int primaire = code & 0xff;
            const bool source = primaire == SQLITE_CORRUPT || primaire == SQLITE_NOTADB ||
                                primaire == SQLITE_BUSY || primaire == SQLITE_LOCKED;
            return erreurSqlite(code, nomAffiche,
                                source || !copie ? 0 : sqlite3_system_errno(copie));
        });
}

} // namespace miravel::moteur
