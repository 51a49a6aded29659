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

void copierPages(Connexion& source, SQLite::Database& copie) {
    copie.exec("PRAGMA journal_mode=DELETE");
    copie.exec("PRAGMA synchronous=FULL");
    SQLite::Backup sauvegarde(copie, source.sqlite());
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

} // namespace

void BaseSqlite::copierVers(const QString& cible, const QString& nomAffiche) {
    Connexion& source = cx();
    source.refuserSiEndommagee();
    // Made here, exclusively: the backup would write into whatever file already had that name.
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
            if (copie->execAndGet("PRAGMA quick_check").getString() != "ok")
                throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                                   QStringLiteral("La copie %1 ne relit pas ce qui a été écrit : "
                                                  "le disque est peut-être abîmé.")
                                       .arg(guillemets(nomAffiche)));
        } catch (const SQLite::Exception& e) {
            throw echecDeCopie(e.getErrorCode(), source, copie ? copie->getHandle() : nullptr,
                               nomAffiche);
        }
    } catch (...) {
        disque::supprimer(cible);
        disque::supprimer(cible + QStringLiteral("-journal"));
        throw;
    }
}

} // namespace miravel::moteur
