/*
 * Checks, lists and creates survey files. Names are checked for characters and length, and
 * existing files are looked up without regard to letter case through resoudreFichier. An existing
 * survey is accepted only when it opens and holds the four tables of the schema. creerEnquete
 * builds a new survey in a temporary file beside the target: tables and default rows are written
 * in one transaction, then the optional filler runs. The file is closed and renamed over the
 * target. On any failure the temporary file and its journal are removed, the exception goes on,
 * and an older survey of that name is left untouched.
 */
#include "Enquete.h"

#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace miravel {

// Only file names come back, sorted by name without regard to case, hidden files included; without
// QDir::CaseSensitive the filter also matches "*.MDB".
QStringList listerEnquetes(const QString& dossier) {
    QDir d(dossier);
    return d.entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden,
                       QDir::Name | QDir::IgnoreCase);
}

// The name is resolved even when its letter case differs from the file's; a folder of that name
// gives nothing.
std::optional<QString> fichierExistant(const QString& nom) {
    const auto trouve = resoudreFichier(nom);
    if (!trouve || !QFileInfo(*trouve).isFile())
        return std::nullopt;
    return trouve;
}

// Characters are checked before emptiness and length, so the message names the first forbidden
// one: "a/b" names "/". Control characters are those below 0x20 and DEL.
std::optional<QString> refusNomEnquete(const QString& nom) {
    const QString interdits = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : nom) {
        if (interdits.contains(c))
            return QStringLiteral("Le nom « %1 » contient le caractère « %2 », qu'un nom de "
                                  "fichier ne peut pas contenir.")
                .arg(nom, c);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("Le nom « %1 » contient un caractère de contrôle.").arg(nom);
    }
    if (nom.isEmpty() || nom == QStringLiteral(".") || nom == QStringLiteral(".."))
        return QStringLiteral("Ce nom ne peut pas servir de nom de fichier.");
    // The limit counts bytes in the local file-name encoding, not characters: 121 accented letters
    // of two UTF-8 bytes each make 242 bytes and are refused.
    if (QFile::encodeName(nom).size() > 240)
        return QStringLiteral("Le nom « %1 » est trop long pour un nom de fichier.").arg(nom);
    return std::nullopt;
}

// Any ErreurMoteur from opening becomes the returned reason; the tables are checked in the listed
// order, and the first one missing is named.
std::optional<QString> refusEnquete(const QString& nom) {
    const auto fichier = fichierExistant(nom);
    if (!fichier)
        return QStringLiteral("Le fichier « %1 » n'existe pas dans le dossier de travail.")
            .arg(nom);
    try {
        const auto base = Database::OpenDatabase(*fichier);
        for (const QString& table :
             {schema::kQuestionnaire, schema::kQuestion, schema::kEmploi, schema::kLoisirs})
            if (!base->tableExiste(table))
                return QStringLiteral("« %1 » n'est pas une enquête Miravel : la table %2 manque.")
                    .arg(nom, table);
        return std::nullopt;
    } catch (const ErreurMoteur& e) {
        return e.message();
    }
}

// A field of the built-in list counts as present when trouverChamp finds it among the table's
// fields.
QStringList champsIntegresManquants(Database& base) {
    const auto champs = base.Fields(schema::kQuestionnaire);
    QStringList manquants;
    for (const DefinitionChamp& integre : schema::champsQuestionnaire())
        if (!trouverChamp(champs, integre.nom))
            manquants << integre.nom;
    return manquants;
}

namespace {

// The candidate is built in the target's own folder, so the final rename stays within one file
// system. n goes up until neither the name nor its "-journal" exists, so a leftover of an earlier
// run is never reused.
QString nomTemporaire(const QString& nom) {
    const QFileInfo info(nom);
    QString candidat;
    for (int n = 0;; ++n) {
        candidat = info.dir().filePath(QStringLiteral("~%1.%2-%3.tmp")
                                           .arg(info.fileName())
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(n));
        if (!QFileInfo::exists(candidat) && !QFileInfo::exists(candidat + "-journal"))
            return candidat;
    }
}

// Each designation is its own new row, written by its own Update; the record set is closed at the
// end.
void ajouterLignes(Database& base, const QString& table, const QStringList& designations) {
    auto lignes = base.OpenRecordset(table);
    for (const QString& d : designations) {
        lignes->AddNew();
        lignes->ecrireValeur(schema::kDesignation, d);
        lignes->Update();
    }
    lignes->Close();
}

// Each table is created by name only; its columns come through appendField, and the three lists
// get a single 50-character text column before their default rows.
void construire(Database& base) {
    for (const QString& table :
         {schema::kLoisirs, schema::kQuestionnaire, schema::kEmploi, schema::kQuestion})
        base.Execute(QStringLiteral("CREATE TABLE %1 ").arg(table));
    for (const DefinitionChamp& champ : schema::champsQuestionnaire())
        base.appendField(schema::kQuestionnaire, champ);
    for (const QString& table : {schema::kLoisirs, schema::kQuestion, schema::kEmploi})
        base.appendField(table, {schema::kDesignation, TypeChamp::Texte, 50});
    ajouterLignes(base, schema::kQuestion, schema::questionsParDefaut());
    ajouterLignes(base, schema::kEmploi, schema::emploisParDefaut());
    ajouterLignes(base, schema::kLoisirs, schema::loisirsParDefaut());
}

void effacerTemporaire(const QString& temporaire) {
    QFile::remove(temporaire);
    QFile::remove(temporaire + QStringLiteral("-journal"));
}

// Puts the finished survey in place of `cible`. An old survey's journal must not survive
// beside the new file: SQLite would replay it into the new one.
void mettreEnPlace(const QString& temporaire, const QString& cible) {
    // The journal's removal fails harmlessly when there is none. The non-throwing std::filesystem
    // calls clear the error code on success, so only the rename's outcome is tested below.
    std::error_code erreur;
    std::filesystem::remove(QFile::encodeName(cible + QStringLiteral("-journal")).toStdString(),
                            erreur);
    std::filesystem::rename(QFile::encodeName(temporaire).toStdString(),
                            QFile::encodeName(cible).toStdString(), erreur);
    if (erreur)
        throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                           QStringLiteral("Impossible de mettre « %1 » en place : %2.")
                               .arg(cible, QString::fromLocal8Bit(erreur.message())));
}

} // namespace

// Only the file-name part is checked. The target is the existing file under its real letter case,
// or the name as given.
void creerEnquete(const QString& nom, const std::function<void(Database&)>& remplir) {
    if (const auto refus = refusNomEnquete(QFileInfo(nom).fileName()))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre, *refus);
    const QString cible = fichierExistant(nom).value_or(nom);
    const QString temporaire = nomTemporaire(cible);
    try {
        auto base = Database::CreateDatabase(temporaire, QFileInfo(cible).fileName());
        // Tables and default rows go in together; the filler runs afterwards, outside that
        // transaction.
        base->enTransaction([&] { construire(*base); });
        if (remplir)
            remplir(*base);
        // Closed before the rename, so the file put in place is complete.
        base->Close();
        mettreEnPlace(temporaire, cible);
    } catch (...) {
        effacerTemporaire(temporaire);
        throw;
    }
}

} // namespace miravel
