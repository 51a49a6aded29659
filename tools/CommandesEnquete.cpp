// The commands that create and check a survey or change its questions: creer, demo, verifier
// and question.

#include "Commandes.h"
#include "Demo.h"
#include "Enquete.h"
#include "Moteur.h"
#include "Questions.h"
#include "Schema.h"
#include "Serveurs.h"

#include <QFileInfo>
#include <QTextStream>
#include <limits>

namespace miravel::outil {

namespace {

// Enough to measure the program on surveys far beyond any real one.
constexpr quint64 kFichesMax = 10'000'000;

// Digits only: "1e3", "+5", " 5" or "-0" are refused rather than guessed at.
std::optional<quint64> entier(const QString& texte, quint64 maximum) {
    if (texte.isEmpty())
        return std::nullopt;
    for (const QChar c : texte)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const quint64 n = texte.toULongLong(&ok);
    if (!ok || n > maximum)
        return std::nullopt;
    return n;
}

// A name the chooser would list: not blank, ending in .mdb in any case.
std::optional<QString> refusNom(const QString& nom) {
    // The rule of the screens, the file name given as it is: nothing is added to it here.
    const auto refus = verifierNomEnquete(nom);
    if (!refus)
        return std::nullopt;
    switch (refus->defaut) {
    case DefautNomEnquete::Vide:
        return QStringLiteral("le nom de l'enquête est vide.");
    case DefautNomEnquete::SansExtension:
        return QStringLiteral("« %1 » n'a pas l'extension .mdb : Miravel ne la proposerait pas "
                              "parmi les enquêtes.")
            .arg(nom);
    case DefautNomEnquete::Interdit:
        break;
    }
    return refus->message;
}

// The survey creer or demo makes and how: its name or address, and their options.
struct Commande {
    QString fichier;
    bool remplacer = false;
    std::optional<quint64> fiches;
    quint64 graine = 1;
};

std::optional<QString> lireNombre(const QString& option, const QString& valeur, Commande& c) {
    if (option == QStringLiteral("--fiches")) {
        c.fiches = entier(valeur, kFichesMax);
        if (!c.fiches)
            return QStringLiteral("--fiches attend un nombre entier de 0 à 10 000 000, écrit en "
                                  "chiffres seulement, pas « %1 ».")
                .arg(valeur);
        return std::nullopt;
    }
    const auto graine = entier(valeur, std::numeric_limits<quint64>::max());
    if (!graine)
        return QStringLiteral("--graine attend un nombre entier positif, écrit en chiffres "
                              "seulement, pas « %1 ».")
            .arg(valeur);
    c.graine = *graine;
    return std::nullopt;
}

// The survey and the options of creer or demo; the French reason when they make none.
std::optional<QString> lire(const Arguments& a, Commande& c) {
    c.fichier = a.positionnels[0];
    if (!estEnquetePartagee(c.fichier))
        if (const auto refus = refusNom(c.fichier))
            return refus;
    for (const auto& [option, valeur] : a.options) {
        if (option == QStringLiteral("--remplacer"))
            c.remplacer = true;
        else if (const auto refus = lireNombre(option, valeur, c))
            return refus;
    }
    return std::nullopt;
}

// A database is not replaced as a file is: its tables would have to go first, which is
// publier's to do, all in one step.
std::optional<QString> refusRemplacementPartage(const Commande& c) {
    if (!estEnquetePartagee(c.fichier) || !c.remplacer)
        return std::nullopt;
    return QStringLiteral("--remplacer ne s'applique pas à une enquête partagée : une "
                          "enquête partagée ne se crée que dans une base vide. Pour remplacer "
                          "celle de cette base par une enquête, utilisez « miravel-outil "
                          "publier ENQUETE.MDB ADRESSE --remplacer », ou videz la base.");
}

// What fills a new survey before it is put in place, its progress line named by the second
// argument; nothing for an empty survey.
using Remplissage = std::function<void(Database&, const QString&)>;

std::function<void(Database&)> remplirSous(const Remplissage& remplir, const QString& quoi) {
    if (!remplir)
        return {};
    return [=](Database& base) {
        remplir(base, quoi);
    };
}

int creerAvec(const Commande& c, const Remplissage& remplir) {
    if (estEnquetePartagee(c.fichier)) {
        creerEnquetePartagee(c.fichier,
                             remplirSous(remplir, nomBasePartagee(c.fichier).value_or(QString())));
        return 0;
    }
    if (fichierExistant(c.fichier)) {
        if (!c.remplacer)
            return erreur(QStringLiteral("« %1 » existe déjà ; --remplacer pour le remplacer.")
                              .arg(c.fichier));
        if (const auto refus = refusRemplacement(c.fichier))
            return erreur(*refus);
        // A damaged survey is for its owner to look into, or to take back from a backup: what
        // can still be read of it is not thrown away unseen. A file that is no survey at all,
        // or no longer holds all of one, is replaced as asked.
        if (const BilanEnquete bilan = verifierEnquete(c.fichier, ComptesFauxTrouves::Laisser);
            bilan.endommagee)
            return erreur(*bilan.refus + QStringLiteral(" Elle n'est pas remplacée : effacez-la "
                                                        "d'abord pour en créer une autre sous ce "
                                                        "nom."));
    }
    creerEnquete(c.fichier, remplirSous(remplir, c.fichier));
    return 0;
}

} // namespace

int creer(const Arguments& args) {
    Commande c;
    if (const auto refus = lire(args, c))
        return erreur(*refus);
    if (const auto refus = refusRemplacementPartage(c))
        return erreur(*refus);
    return creerAvec(c, {});
}

int demo(const Arguments& args) {
    Commande c;
    if (const auto refus = lire(args, c))
        return erreur(*refus);
    if (!c.fiches)
        return erreur(QStringLiteral("demo attend --fiches N."));
    if (const auto refus = refusRemplacementPartage(c))
        return erreur(*refus);
    return creerAvec(c, [&](Database& base, const QString& quoi) {
        LigneDeProgression progression(quoi, Progression::Unite::Fiches);
        ajouterFichesDemo(base, std::int64_t(*c.fiches), c.graine, progression.avancement());
    });
}

int verifier(const Arguments& args) {
    const QString& fichier = args.positionnels[0];
    // A survey is created in the folder where the command runs, but one may be checked
    // wherever it lies: only its file name must be one the program would list.
    if (!estEnquetePartagee(fichier))
        if (const auto refus = refusNom(QFileInfo(fichier).fileName()))
            return erreur(*refus);
    // The check is one pass of the database engine that cannot tell how far it is: the line
    // says what it does, not how much is left.
    const BilanEnquete bilan = [&] {
        const LigneDEtape etape(
            QStringLiteral("%1 : ouverture, lecture de toutes les pages et comptage des "
                           "fiches…")
                .arg(nomEnqueteAffiche(fichier)));
        return verifierEnquete(fichier);
    }();
    if (bilan.refus)
        return erreur(*bilan.refus);
    if (bilan.avis)
        QTextStream(stdout) << *bilan.avis << u'\n';
    QTextStream(stdout) << QStringLiteral("%1 : enquête saine, %2, %3.\n")
                               .arg(nomEnqueteAffiche(fichier),
                                    compte(bilan.fiches, QStringLiteral("fiche")),
                                    compte(bilan.questions, QStringLiteral("question")));
    return 0;
}

namespace {

// The 0-based position of the last question of that label (blanks around it ignored).
std::optional<int> derniereQuestion(Database& base, const QString& libelle) {
    std::optional<int> trouvee;
    auto lignes = base.OpenRecordset(schema::kQuestion);
    if (lignes->estVide())
        return trouvee;
    int position = 0;
    for (lignes->MoveFirst(); lignes->aEnregistrementCourant(); lignes->MoveNext(), ++position)
        if (lignes->valeur(schema::kDesignation).trimmed() == libelle)
            trouvee = position;
    return trouvee;
}

} // namespace

// Adds or deletes a question and its field, as the question list of the program does.
int question(const Arguments& args) {
    const QString& action = args.positionnels[0];
    const EnqueteVisee enquete(args);
    const QString libelle = normaliserDesignation(ListeEditee::Questions, args.positionnels[2]);
    if (const auto refus = enquete.refus())
        return erreur(*refus);
    auto base = enquete.ouvrir();
    if (action == QStringLiteral("ajouter")) {
        ajouterQuestion(*base, libelle);
    } else {
        const auto position = derniereQuestion(*base, libelle);
        if (!position)
            return erreur(QStringLiteral("L'enquête « %1 » n'a pas de question « %2 ».")
                              .arg(nomEnqueteAffiche(enquete.nom()), libelle));
        supprimerQuestion(*base, *position);
    }
    base->Close();
    return 0;
}

} // namespace miravel::outil
