/*
 * Turns SQLite result codes into ErreurMoteur values that carry a Nature and a French message for
 * the user. erreurSqlite picks the case from the primary code (the low byte) and hands file-access
 * failures to accesEchoue, read-only refusals to ecritureRefusee, and unreadable pages to
 * endommagee or pasUneBase. erreurAvantOuverture sends corrupt or non-database codes to pasUneBase
 * rather than endommagee. endommagee and comptesEndommages both suggest the same check command,
 * with the file name quoted only when it holds whitespace.
 */
#include "ErreursSysteme.h"
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"
#include "Textes.h"

#include <algorithm>
#include <sqlite3.h>

namespace miravel::moteur {

namespace {

// How the survey is named in a command line: in quotes when a space would split it.
QString argumentDeCommande(const QString& nom) {
    // A name with no whitespace is returned as is; "mon enquete.db" comes back wrapped in double
    // quotes so a shell keeps it as one argument.
    if (std::none_of(nom.begin(), nom.end(), [](QChar c) { return c.isSpace(); }))
        return nom;
    return QLatin1Char('"') + nom + QLatin1Char('"');
}

// A file operation that failed: the system's cause when SQLite met one.
ErreurMoteur accesEchoue(int code, const QString& fichier, int erreurSysteme) {
    // When SQLite reported an operating-system error number, its text wins over any wording
    // derived from the code.
    QString cause;
    if (erreurSysteme != 0)
        cause = raisonSysteme(erreurSysteme, fichier);
    else if ((code & 0xff) == SQLITE_CANTOPEN)
        cause = QStringLiteral("le fichier ou son journal ne peut pas être ouvert");
    else if ((code & 0xff) == SQLITE_PERM)
        cause = QStringLiteral("l'accès est refusé");
    else
        cause = QStringLiteral("erreur de lecture ou d'écriture sur le disque");
    // Three-part message: heading, cause, and an empty third part (no advice is given).
    return ErreurMoteur(
        ErreurMoteur::Nature::EcritureImpossible,
        {QStringLiteral("L'accès à %1 a échoué").arg(guillemets(fichier)), cause, {}});
}

ErreurMoteur ecritureRefusee(int code, const QString& fichier) {
    // Compares the full extended code, so only SQLITE_READONLY_ROLLBACK is reported as missing
    // write rights; every other read-only variant falls through to EcritureImpossible.
    if (code == SQLITE_READONLY_ROLLBACK)
        return ErreurMoteur(ErreurMoteur::Nature::SansDroitDEcriture,
                            QStringLiteral("L'enquête %1 doit être remise en état après un arrêt "
                                           "brutal, mais elle est en lecture seule : ouvrez-la "
                                           "depuis un compte qui peut la modifier.")
                                .arg(guillemets(fichier)));
    return ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                        QStringLiteral("Impossible d'écrire dans %1 : la base n'est ouverte "
                                       "qu'en lecture.")
                            .arg(guillemets(fichier)));
}

} // namespace

ErreurMoteur pasUneBase(const QString& fichier) {
    return ErreurMoteur(ErreurMoteur::Nature::PasUneBase,
                        QStringLiteral("%1 n'est pas une base d'enquête Miravel lisible.")
                            .arg(guillemets(fichier)));
}

ErreurMoteur endommagee(const QString& fichier) {
    // The whole command line, program and argument together, is quoted once more for the message.
    const QString commande =
        guillemets(QStringLiteral("miravel-outil verifier ") + argumentDeCommande(fichier));
    return ErreurMoteur(ErreurMoteur::Nature::BaseEndommagee,
                        {QStringLiteral("L'enquête %1 est endommagée").arg(guillemets(fichier)),
                         QStringLiteral("certaines de ses pages sont illisibles"),
                         QStringLiteral("Rien n'y sera plus écrit pendant cette séance. "
                                        "Vérifiez-la avec la commande %1 et travaillez sur une "
                                        "sauvegarde.")
                             .arg(commande)});
}

ErreurMoteur comptesEndommages(const QString& fichier) {
    const QString commande =
        guillemets(QStringLiteral("miravel-outil verifier ") + argumentDeCommande(fichier));
    // Same shape and Nature as endommagee; only the cause and the advice differ, telling that the
    // fiches and lists are intact and the command rebuilds the counts from them.
    return ErreurMoteur(ErreurMoteur::Nature::BaseEndommagee,
                        {QStringLiteral("L'enquête %1 est endommagée").arg(guillemets(fichier)),
                         QStringLiteral("des pages des comptes qu'elle garde pour aller plus vite "
                                        "sont illisibles, mais ses fiches et ses listes sont "
                                        "intactes"),
                         QStringLiteral("Rien n'y sera plus écrit pendant cette séance. La "
                                        "commande %1 la refait à partir d'elles.")
                             .arg(commande)});
}

ErreurMoteur enLectureSeule(const QString& fichier) {
    return ErreurMoteur(ErreurMoteur::Nature::SansDroitDEcriture,
                        {QStringLiteral("L'enquête %1 est en lecture seule (fichier ou dossier "
                                        "protégé)")
                             .arg(guillemets(fichier)),
                         QStringLiteral("elle peut être consultée, pas modifiée"),
                         {}});
}

// Until a file is known to be one of our surveys, unreadable pages mean it is none.
ErreurMoteur erreurAvantOuverture(int code, const QString& fichier, int erreurSysteme) {
    // The low-byte test also catches extended codes such as SQLITE_CORRUPT_VTAB.
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
        return pasUneBase(fichier);
    return erreurSqlite(code, fichier, erreurSysteme);
}

ErreurMoteur erreurSqlite(int code, const QString& fichier, int erreurSysteme) {
    using N = ErreurMoteur::Nature;
    const QString nom = guillemets(fichier);
    // Masking keeps the primary code, so extended codes land in their family: SQLITE_IOERR_READ
    // (266) gives 266 & 0xff = 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return ErreurMoteur(
            N::EcritureImpossible,
            QStringLiteral("Le disque est plein : impossible d'enregistrer dans %1.").arg(nom));
    // The unmasked code is passed on so ecritureRefusee can tell the rollback case apart.
    case SQLITE_READONLY:
        return ecritureRefusee(code, fichier);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
        // The system error number only adds a cause here; other cases ignore it.
        return accesEchoue(code, fichier, erreurSysteme);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErreurMoteur(N::BaseOccupee, QStringLiteral("La base %1 est occupée par un autre "
                                                           "programme ; réessayez dans un instant.")
                                                .arg(nom));
    // Unlike erreurAvantOuverture, SQLITE_CORRUPT below is reported as damage to a known survey,
    // not as a non-database.
    case SQLITE_NOTADB:
        return pasUneBase(fichier);
    case SQLITE_CORRUPT:
        return endommagee(fichier);
    case SQLITE_NOMEM:
        return ErreurMoteur(N::Autre,
                            QStringLiteral("La mémoire manque pour travailler sur %1.").arg(nom));
    case SQLITE_TOOBIG:
        return ErreurMoteur(N::Autre,
                            QStringLiteral("Une valeur est trop grande pour %1.").arg(nom));
    // The default message shows the full code, extended bits included, e.g. 1034 rather than 10.
    default:
        // SQLite's own text is English: its number is enough to find the cause.
        return ErreurMoteur(N::Autre, QStringLiteral("Erreur inattendue dans la base %1 (code "
                                                     "SQLite %2).")
                                          .arg(nom, QString::number(code)));
    }
}

} // namespace miravel::moteur
