// The commands on a survey's fiches: exporter and importer for a spreadsheet, stats, and
// doublons.

#include "Commandes.h"
#include "Csv.h"
#include "Disque.h"
#include "Doublons.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "Feuilles.h"
#include "FichiersTemporaires.h"
#include "FichiersTexte.h"
#include "Moteur.h"
#include "Questions.h"
#include "Schema.h"
#include "Serveurs.h"
#include "Statistiques.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cerrno>

namespace miravel::outil {

namespace {

// The spreadsheet file beside the survey: ENQUETE.MDB gives ENQUETE.csv. A shared survey has
// no folder here: its database's name gives the file, in the current folder.
QString csvVoisin(const QString& enquete) {
    if (estEnquetePartagee(enquete))
        return nomDeFichierDepuisBase(nomBasePartagee(enquete).value_or(QString())) +
               QStringLiteral(".csv");
    const QFileInfo info(enquete);
    const QString nom = info.completeBaseName() + QStringLiteral(".csv");
    return info.path() == QStringLiteral(".") && !enquete.startsWith(QStringLiteral("./"))
               ? nom
               : QDir(info.path()).filePath(nom);
}

// Thrown when the spreadsheet file cannot be written.
EchecCommande echecEcriture(const QString& fichier, int erreurSysteme) {
    return {QStringLiteral("Impossible d'écrire « %1 » : %2")
                .arg(fichier, raisonSysteme(erreurSysteme, QFileInfo(fichier).absolutePath()))};
}

// Why the spreadsheet file may not go to `vers`, in French; nothing when it may. Nothing is
// opened here: a FIFO would block whoever opened it. A survey is never the target, whatever
// the name or link it is reached through; a link is replaced itself, not what it points to.
std::optional<QString> refusCible(const QString& vers, const QString& enquete, bool remplacer) {
    for (const char* extension : {".mdb", ".mdb-journal"})
        if (vers.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return QStringLiteral("« %1 » porte un nom d'enquête : l'export ne remplace jamais "
                                  "une enquête. Donnez un nom en .csv à --vers.")
                .arg(vers);
    using disque::Genre;
    const Genre genre = disque::genre(vers);
    if (genre == Genre::Absent)
        return !remplacer && fichierExistant(vers)
                   ? std::optional(QStringLiteral("« %1 » existe déjà ; --remplacer pour le "
                                                  "remplacer.")
                                       .arg(vers))
                   : std::nullopt;
    const auto pointee = disque::identite(vers, disque::Liens::Suivre);
    if (pointee && !estEnquetePartagee(enquete) &&
        pointee == disque::identite(*fichierExistant(enquete), disque::Liens::Suivre))
        return QStringLiteral("« %1 » est l'enquête « %2 » elle-même, sous un autre nom : "
                              "l'export ne la remplace pas.")
            .arg(vers, enquete);
    if (genre == Genre::Dossier)
        return QStringLiteral("« %1 » est un dossier.").arg(vers);
    if (genre != Genre::Fichier && genre != Genre::Lien)
        return QStringLiteral("« %1 » n'est pas un fichier ordinaire (un périphérique, un tube "
                              "ou une prise) : l'export ne le remplace pas.")
            .arg(vers);
    if (!remplacer)
        return QStringLiteral("« %1 » existe déjà ; --remplacer pour le remplacer.").arg(vers);
    return std::nullopt;
}

} // namespace

int exporter(const Arguments& args) {
    const EnqueteVisee visee(args);
    const QString& enquete = visee.nom();
    QString vers = args.valeur(QStringLiteral("--vers"));
    const bool remplacer = args.donnee(QStringLiteral("--remplacer"));
    if (args.donnee(QStringLiteral("--vers")) && vers.trimmed().isEmpty())
        return erreur(QStringLiteral("--vers attend le nom du fichier à écrire."));
    if (vers.isEmpty())
        vers = csvVoisin(enquete);
    if (const auto refus = visee.refus())
        return erreur(*refus);
    if (const auto refus = refusCible(vers, enquete, remplacer))
        return erreur(*refus);
    auto base = visee.ouvrir();
    // What an export killed halfway left there holds personal data: gone once its process is.
    effacerRestesDeCreations(QFileInfo(vers).absolutePath());
    // Written whole beside its place, then renamed: a failure halfway leaves no part of a
    // file, and an old file of that name as it was.
    FichierRemplacant sortie(vers);
    if (const int code = sortie.echecCreation())
        throw echecEcriture(vers, code);
    long long fiches = 0;
    {
        LigneDeProgression progression(vers, Progression::Unite::Fiches);
        fiches = csv::exporter(
            *base,
            [&](const QByteArray& octets) {
                if (const int code = sortie.ecrire(octets))
                    throw echecEcriture(vers, code);
            },
            progression.avancement());
    }
    base->Close();
    // On the disk before the rename, and the rename on the disk before success is told.
    if (const int code = sortie.mettreEnPlace().code)
        throw echecEcriture(vers, code);
    QTextStream(stdout) << QStringLiteral("%1 exportée%2 vers %3\n")
                               .arg(compte(fiches, QStringLiteral("fiche")),
                                    fiches > 1 ? QStringLiteral("s") : QString(), vers);
    return 0;
}

namespace {

// Why `fichier` is not read as a spreadsheet file, in French; nothing when it may be. Only a
// regular file is read: a link, a device (/dev/null) or a pipe is named and left alone.
std::optional<QString> refusLecture(const QString& fichier) {
    const QFileInfo info(fichier);
    if (info.isSymLink())
        return QStringLiteral("c'est un lien symbolique ; donnez le fichier lui-même.");
    if (!info.exists())
        return QStringLiteral("ce fichier n'existe pas.");
    if (info.isDir())
        return QStringLiteral("c'est un dossier, pas un fichier.");
    if (!info.isFile())
        return QStringLiteral("ce n'est pas un fichier ordinaire (un périphérique ou un tube) ; "
                              "seul un fichier est lu.");
    return std::nullopt;
}

} // namespace

// Adds the lines of a spreadsheet file as fiches, all or none.
int importer(const Arguments& args) {
    const EnqueteVisee visee(args);
    const QString& enquete = visee.nom();
    const QString& fichier = args.positionnels[1];
    const bool essai = args.donnee(QStringLiteral("--essai"));
    if (const auto refus = visee.refus())
        return erreur(*refus);
    if (const auto refus = refusLecture(fichier))
        return erreur(QStringLiteral("Impossible de lire « %1 » : %2").arg(fichier, *refus));
    QFile entree(fichier);
    errno = 0;
    if (!entree.open(QIODevice::ReadOnly))
        return erreur(QStringLiteral("Impossible de lire « %1 » : %2.")
                          .arg(fichier, raisonSysteme(errno ? errno : EACCES, fichier)));
    try {
        auto base = visee.ouvrir();
        csv::BilanImport bilan;
        {
            LigneDeProgression progression(fichier, Progression::Unite::Octets);
            bilan = csv::importer(*base, entree, essai, progression.avancement());
        }
        base->Close();
        if (bilan.nombreProblemes > 0) {
            QTextStream err(stderr);
            err << QStringLiteral("miravel-outil : « %1 » n'est pas importé, l'enquête reste "
                                  "telle qu'elle était (%2) :\n")
                       .arg(fichier, compte(bilan.nombreProblemes, QStringLiteral("problème")));
            for (const QString& p : bilan.problemes)
                err << QStringLiteral("  ") << p << "\n";
            if (bilan.nombreProblemes > bilan.problemes.size())
                err << QStringLiteral("  …\n");
            return kErreur;
        }
        const QString fiches = compte(bilan.fiches, QStringLiteral("fiche"));
        const QString s = bilan.fiches > 1 ? QStringLiteral("s") : QString();
        QTextStream(stdout) << (essai ? QStringLiteral("%1 lue%2 sans problème ; rien n'est "
                                                       "ajouté (--essai).\n")
                                            .arg(fiches, s)
                                      : QStringLiteral("%1 ajoutée%2 à %3.\n")
                                            .arg(fiches, s, nomEnqueteAffiche(enquete)));
    } catch (const ErreurMoteur& e) {
        // Importing again fiches that did go in would double every one of them.
        if (e.nature() != ErreurMoteur::Nature::EnregistrementIncertain)
            throw;
        return erreur(e.message() +
                      QStringLiteral(" « miravel-outil verifier » dit combien de fiches "
                                     "l'enquête compte maintenant : si celles de « %1 » y "
                                     "sont, ne l'importez pas de nouveau.")
                          .arg(fichier));
    }
    return 0;
}

namespace {

// The statistic's options, each the row it gives a criterion to.
const std::pair<const char*, GenreLigneStat> kOptionsStats[] = {
    {"--annee", GenreLigneStat::Naissance},
    {"--sexe", GenreLigneStat::Sexe},
    {"--taille", GenreLigneStat::Taille},
    {"--marie", GenreLigneStat::Marie},
    {"--vie-maritale", GenreLigneStat::VieMaritale},
    {"--divorce", GenreLigneStat::Divorce},
    {"--veuf", GenreLigneStat::Veuf},
    {"--enfants", GenreLigneStat::Enfants},
    {"--habitation", GenreLigneStat::Habitation},
    {"--voiture", GenreLigneStat::Voiture},
    {"--loisir", GenreLigneStat::Loisirs},
    {"--emploi", GenreLigneStat::Emploi},
    {"--question", GenreLigneStat::Ajoutee},
};

enum class FormatStats { Texte, Csv, Json };

std::optional<FormatStats> formatStats(const QString& nom) {
    if (nom == QStringLiteral("texte"))
        return FormatStats::Texte;
    if (nom == QStringLiteral("csv"))
        return FormatStats::Csv;
    if (nom == QStringLiteral("json"))
        return FormatStats::Json;
    return std::nullopt;
}

// The results for a program: one line or object a row with a criterion, its figures as figures.
QByteArray resultatsLisibles(const std::vector<LigneResultat>& lignes, FormatStats format) {
    if (format == FormatStats::Json) {
        QJsonArray tableau;
        for (const LigneResultat& l : lignes)
            tableau.append(QJsonObject{{QStringLiteral("libelle"), l.libelle},
                                       {QStringLiteral("critere"), l.critere},
                                       {QStringLiteral("compte"), qint64(l.compte)},
                                       {QStringLiteral("sur"), qint64(l.sur)}});
        return QJsonDocument(tableau).toJson(QJsonDocument::Indented);
    }
    QByteArray csv = csv::ligne({QStringLiteral("libelle"), QStringLiteral("critere"),
                                 QStringLiteral("compte"), QStringLiteral("sur")});
    for (const LigneResultat& l : lignes)
        // Protected as every file of ours a spreadsheet may open: a label starting with '='
        // is not run as a formula.
        csv +=
            csv::ligne({l.libelle, l.critere, QString::number(l.compte), QString::number(l.sur)});
    return csv;
}

// Thrown for a criterion the statistics screen would not take; carries the French reason.
struct CritereRefuse {
    QString message;
};

// The grid row (from 1) a criterion goes to: the built-in question of that kind, or the added
// question of that label.
int ligneDuCritere(const QStringList& libelles, GenreLigneStat genre, const QString& libelle,
                   const QString& enquete) {
    for (int i = 1; i <= libelles.size(); ++i)
        if (genreLigne(i, libelles[i - 1]) == genre &&
            (genre != GenreLigneStat::Ajoutee || libelles[i - 1] == libelle))
            return i;
    throw CritereRefuse{
        genre == GenreLigneStat::Ajoutee && estQuestionIntegree(libelle)
            ? QStringLiteral("« %1 » n'est pas une question ajoutée : elle a son option.")
                  .arg(libelle)
            : QStringLiteral("L'enquête « %1 » n'a pas de question « %2 ».")
                  .arg(nomEnqueteAffiche(enquete), libelle)};
}

// A leisure or a job is picked from its list: anything else is refused, as the list offers.
QString choixDansLaListe(Database& base, const QString& table, const QString& valeur) {
    QStringList liste;
    base.parcourir(table, {schema::kDesignation},
                   [&](const QStringList& v) { liste.append(v[0]); });
    if (liste.contains(valeur))
        return valeur;
    const QString quoi =
        table == schema::kLoisirs ? QStringLiteral("loisirs") : QStringLiteral("emplois");
    throw CritereRefuse{
        liste.isEmpty()
            ? QStringLiteral("La liste des %1 est vide : il n'y a rien à choisir.").arg(quoi)
            : QStringLiteral("« %1 » n'est pas dans la liste des %2 (%3…).")
                  .arg(valeur, quoi, liste.mid(0, 5).join(QStringLiteral(", ")))};
}

// Sets the criterion of one option as the screen's prompt or list would take its value.
void prendreCritere(Database& base, const QStringList& libelles, const QString& enquete,
                    GenreLigneStat genre, const QString& valeur, CriteresStatistiques& criteres) {
    QString libelle, reponse = valeur;
    if (genre == GenreLigneStat::Ajoutee) {
        const qsizetype egal = valeur.lastIndexOf(u'=');
        if (egal < 0)
            throw CritereRefuse{
                QStringLiteral("--question attend \"LIBELLE=VALEUR\", pas « %1 ».").arg(valeur)};
        libelle = valeur.left(egal).trimmed();
        reponse = valeur.mid(egal + 1);
    }
    const int ligne = ligneDuCritere(libelles, genre, libelle, enquete);
    if (libelle.isEmpty())
        libelle = libelles[ligne - 1];
    QString critere;
    if (genre == GenreLigneStat::Loisirs || genre == GenreLigneStat::Emploi) {
        critere = choixDansLaListe(
            base, genre == GenreLigneStat::Loisirs ? schema::kLoisirs : schema::kEmploi, reponse);
    } else {
        const auto invite = inviteCritere(genre, libelle, QDate::currentDate());
        const CritereSaisi saisi = critereSaisi(genre, *invite, reponse);
        if (!saisi.refus.isEmpty())
            throw CritereRefuse{saisi.refus};
        critere = saisi.valeur;
    }
    criteres.parLigne[ligne] = critere;
}

} // namespace

// The statistic of the screen without a window: its result lines as the sheet prints them,
// or their figures in csv or json for a program.
int stats(const Arguments& args) {
    const QString& enquete = args.positionnels[0];
    const QString nomFormat = args.donnee(QStringLiteral("--format"))
                                  ? args.valeur(QStringLiteral("--format"))
                                  : QStringLiteral("texte");
    const std::optional<FormatStats> format = formatStats(nomFormat);
    if (!format)
        return erreur(QStringLiteral("format inconnu « %1 » : --format attend texte, csv ou json.")
                          .arg(nomFormat));
    const EnqueteVisee visee(args);
    if (const auto refus = visee.refus())
        return erreur(*refus);
    try {
        auto base = visee.ouvrir();
        const QStringList libelles = libellesStatistiques(libellesQuestions(*base));
        CriteresStatistiques criteres;
        for (const auto& [option, valeur] : args.options) {
            if (option == QStringLiteral("--format"))
                continue;
            const auto trouvee =
                std::find_if(std::begin(kOptionsStats), std::end(kOptionsStats),
                             [&](const auto& o) { return option == QLatin1String(o.first); });
            prendreCritere(*base, libelles, enquete, trouvee->second, valeur, criteres);
        }
        const ResultatStatistique r = calculerStatistique(*base, libelles, criteres);
        base->Close();
        if (*format != FormatStats::Texte) {
            QFile sortie;
            if (!sortie.open(stdout, QIODevice::WriteOnly) ||
                sortie.write(resultatsLisibles(r.lignes, *format)) < 0 || !sortie.flush())
                return erreur(QStringLiteral("les résultats n'ont pas pu être écrits sur la "
                                             "sortie standard."));
            return 0;
        }
        // Column 2 as the screen shows it: a row the run leaves keeps its criterion.
        QStringList colonne2;
        for (int i = 1; i <= libelles.size(); ++i) {
            const auto critere = criteres.parLigne.find(i);
            colonne2.append(critere == criteres.parLigne.end()
                                ? QString()
                                : r.textes[size_t(i)].value_or(critere->second));
        }
        const QStringList feuille =
            feuilleStatistique(enquete, libelles, colonne2, criteres, QDate::currentDate());
        QTextStream sortie(stdout);
        // The sheet ends with an empty line and the date: the results are what comes before.
        for (qsizetype i = kPremiereLigneResultat; i < feuille.size() - 2; ++i)
            sortie << feuille[i] << "\n";
    } catch (const CritereRefuse& e) {
        return erreur(e.message);
    }
    return 0;
}

// One line a group, its fiches' numbers and the answers that make them one person, then how
// many groups there are. The survey is read once, whatever its size.
int doublons(const Arguments& args) {
    const EnqueteVisee visee(args);
    const QString& enquete = visee.nom();
    if (const auto refus = visee.refus())
        return erreur(*refus);
    auto base = visee.ouvrir();
    std::vector<GroupeEnDouble> groupes;
    {
        LigneDEtape etape(QStringLiteral("Recherche des fiches en double dans %1…")
                              .arg(nomEnqueteAffiche(enquete)));
        groupes = groupesEnDouble(*base);
    }
    base->Close();
    QTextStream sortie(stdout);
    for (const GroupeEnDouble& g : groupes) {
        QStringList numeros, reponses;
        for (const long long n : g.fiches)
            numeros << QString::number(n);
        for (const QString& r : g.reponses)
            if (!r.trimmed().isEmpty())
                reponses << r.trimmed();
        sortie << QStringLiteral("Fiches %1 : %2\n")
                      .arg(numeros.join(QStringLiteral(", ")), reponses.join(u' '));
    }
    const auto n = qsizetype(groupes.size());
    sortie << (n == 0 ? QStringLiteral("Aucune fiche en double.\n")
                      : QStringLiteral("%1 groupe%2 de fiches en double.\n")
                            .arg(n)
                            .arg(n > 1 ? QStringLiteral("s") : QString()));
    return 0;
}

} // namespace miravel::outil
