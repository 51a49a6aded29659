#include "Serveurs.h"

#include "Adresse.h"
#include "Doublons.h"
#include "Enquete.h"
#include "FichiersTexte.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace miravel {

namespace {

// What the owner's account does once the fiches are on the server, and the clerks' could not:
// the index of the search for fiches in double, and the planner's knowledge of the new rows.
// The survey is published by then: a failure here (a connection lost) must not pass for the
// publication's. The index is made at the first search anyway, the knowledge by the server.
void terminerLaPublication(const QString& adresse) {
    try {
        const auto publiee = Database::OpenDatabase(adresse);
        preparerLaRechercheDesDoublons(*publiee);
        publiee->analyser();
    } catch (const ErreurMoteur&) {
    }
}

} // namespace

QString ligneServeurMontrable(const QString& ligne) {
    // user:password@ as libpq reads an address (the user part ends at the first ':', the
    // credentials at the first '@' before any '/'), and a password=... setting, in the query
    // of an address or among key=value settings, quoted or not.
    static const QRegularExpression enClair(QStringLiteral("(://[^:@/]*:)[^@/]*@"));
    static const QRegularExpression reglage(
        QStringLiteral("(\\bpassword\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|[^&\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString montree = ligne;
    montree.replace(enClair, QStringLiteral("\\1*****@"));
    montree.replace(reglage, QStringLiteral("\\1*****"));
    // A password libpq finds where the patterns did not (a key written in %-codes...): the
    // line is not shown at all.
    if (moteur::laisseVoirLeMotDePasse(ligne, montree))
        return QStringLiteral("(non recopiée : elle contient un mot de passe)");
    return montree;
}

ServeursProposes lireServeurs(const QString& dossierTravail) {
    ServeursProposes lus;
    const auto fichier =
        fichierExistant(QDir(dossierTravail).filePath(QString::fromLatin1(kFichierServeurs)));
    if (!fichier)
        return lus;
    const auto lignes = lireLignes(*fichier);
    if (!lignes) {
        lus.refus << QStringLiteral("Le fichier %1 ne peut pas être lu.")
                         .arg(guillemets(
                             QDir::toNativeSeparators(QFileInfo(*fichier).absoluteFilePath())));
        return lus;
    }
    const QString nomFichier = QFileInfo(*fichier).fileName();
    for (qsizetype i = 0; i < lignes->size(); ++i) {
        const QString ligne = lignes->at(i).trimmed();
        if (ligne.isEmpty() || ligne.startsWith(u'#'))
            continue;
        std::optional<QString> raison;
        if (!estEnquetePartagee(ligne))
            raison = QStringLiteral("Ce n'est pas une adresse postgresql:// ou postgres://.");
        else if (const auto motDePasse = moteur::refusAdresseAvecMotDePasse(ligne))
            raison = *motDePasse;
        if (!raison) {
            lus.adresses.push_back(ligne);
            continue;
        }
        lus.refus << QStringLiteral("Ligne %1 du fichier %2 laissée de côté, %3 : %4")
                         .arg(i + 1)
                         .arg(nomFichier, guillemets(ligneServeurMontrable(ligne)), *raison);
    }
    return lus;
}

std::optional<QString> avertissementServeurs(const QString& dossierTravail,
                                             const QStringList& refus) {
    if (refus.isEmpty())
        return std::nullopt;
    const QString fichier = QDir::toNativeSeparators(
        QDir(dossierTravail).absoluteFilePath(QString::fromLatin1(kFichierServeurs)));
    return QStringLiteral("Des enquêtes partagées que nomme le fichier %1 ne sont pas dans la "
                          "liste :\n\n%2")
        .arg(guillemets(fichier), refus.join(QStringLiteral("\n\n")));
}

std::optional<QString> nomBasePartagee(const QString& adresse) {
    const auto lue = moteur::lireAdresse(adresse);
    if (!lue || lue->base.isEmpty())
        return std::nullopt;
    return lue->base;
}

QString nomDeFichierDepuisBase(const QString& base) {
    if (base.trimmed().isEmpty())
        return QStringLiteral("enquete");
    QString nom;
    for (const QChar c : base)
        nom += c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\:*?\"<>|").contains(c)
                   ? u'_'
                   : c;
    // A leading dot hides the file, or names the folder above ("..").
    for (qsizetype i = 0; i < nom.size() && nom[i] == u'.'; ++i)
        nom[i] = u'_';
    return nom;
}

void creerEnquetePartagee(const QString& adresse, const std::function<void(Database&)>& remplir) {
    creerSurServeur(adresse, [&](Database& base) {
        construireEnquete(base);
        if (remplir)
            remplir(base);
    });
}

void publierEnquete(const QString& source, const QString& adresse, bool remplacer) {
    if (const BilanEnquete bilan = verifierEnquete(source, ComptesFauxTrouves::Laisser);
        bilan.refus)
        throw ErreurMoteur(ErreurMoteur::Nature::PasUneBase,
                           *bilan.refus + QStringLiteral(" Rien n'est publié."));
    const auto origine = Database::OpenDatabase(source);
    try {
        // Into an empty database, the mark and the copy go in one transaction: a failure
        // leaves the database empty, for the next publication or creer.
        creerSurServeur(adresse, [&](Database& neuve) { copierTables(*origine, neuve); });
        origine->Close();
        terminerLaPublication(adresse);
        return;
    } catch (const ErreurMoteur& e) {
        if (e.nature() == ErreurMoteur::Nature::EnregistrementIncertain)
            throw;
        // Sending it again cannot help a date the server refuses.
        if (e.nature() == ErreurMoteur::Nature::DateInvalide)
            throw ErreurMoteur(e.nature(), e.message() + QStringLiteral(" Rien n'est publié."));
        if (e.nature() != ErreurMoteur::Nature::DejaExistante)
            throw ErreurMoteur(e.nature(),
                               e.message() + QStringLiteral(" Rien n'est publié : relancez la "
                                                            "publication."));
    }
    // The database holds tables: a Miravel survey may be replaced, nothing else is touched.
    const auto existante = Database::OpenDatabase(adresse);
    if (!remplacer && !existante->tables().isEmpty())
        throw ErreurMoteur(ErreurMoteur::Nature::DejaExistante,
                           QStringLiteral("La base %1 contient déjà une enquête Miravel : "
                                          "--remplacer pour la remplacer par %2.")
                               .arg(guillemets(nomBasePartagee(adresse).value_or(adresse)),
                                    guillemets(QFileInfo(source).fileName())));
    existante->Close();
    remplacerSurServeur(adresse, *origine);
    origine->Close();
    terminerLaPublication(adresse);
}

void rapatrierEnquete(const QString& adresse, const QString& cible) {
    const auto base = Database::OpenDatabase(adresse);
    ecrireEnqueteSous(cible, [&](const QString& temporaire, const QString& nomAffiche) {
        base->copierVers(temporaire, nomAffiche);
    });
    base->Close();
}

} // namespace miravel
