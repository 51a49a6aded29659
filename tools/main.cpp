// miravel-outil: the command-line companion of Miravel, for scripts and measurements.
//   miravel-outil creer NOM.MDB [--remplacer]
//   miravel-outil demo NOM.MDB --fiches N [--graine S] [--remplacer]
//   miravel-outil verifier NOM.MDB
//   miravel-outil question ajouter NOM.MDB LIBELLE
//   miravel-outil question supprimer NOM.MDB LIBELLE
//   miravel-outil exporter NOM.MDB [--vers FICHIER.csv] [--remplacer]
//   miravel-outil importer NOM.MDB FICHIER.csv [--essai]
//   miravel-outil stats NOM.MDB [--annee A] [--sexe S] ... [--question "LIBELLE=VALEUR"]...
//   miravel-outil sauvegarder DOSSIER
//   miravel-outil restaurer DOSSIER
// Errors go to stderr in French, with exit status 2; verifier's report goes to stdout.
// "question supprimer" deletes the last question bearing that label. sauvegarder and restaurer
// work on the folder where the command runs, as the backup screen does on the working folder;
// they tell each file copied on stderr and end with status 0 only when every file was copied.

#include "Csv.h"
#include "Demo.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "Feuilles.h"
#include "Moteur.h"
#include "Progression.h"
#include "Questions.h"
#include "Sauvegarde.h"
#include "Schema.h"
#include "Statistiques.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace miravel;

namespace {

constexpr int kErreur = 2;
// Enough to measure the program on surveys far beyond any real one.
constexpr quint64 kFichesMax = 10'000'000;

// One option of a command: its value's name in the usage (none for a switch), what it does,
// what is said when its value is missing, and whether it may be given more than once.
struct Option {
    const char* nom;
    const char* valeur;
    const char* aide;
    const char* sansValeur = nullptr;
    bool repetable = false;
};

// One command: what follows its name in the usage, what it does, how many arguments it takes
// besides its options, what is said when they are not that many, and its options.
struct DefinitionCommande {
    const char* verbe;
    const char* usage;
    const char* description;
    int positionnels;
    const char* nombreArguments;
    bool enqueteEnPremier;
    std::vector<Option> options;
};

const std::vector<DefinitionCommande>& commandes() {
    static const std::vector<DefinitionCommande> liste = {
        {"creer",
         "NOM.MDB [--remplacer]",
         "Crée une enquête vide NOM.MDB dans le dossier où la commande est lancée.",
         1,
         "creer attend le nom de l'enquête, et lui seul.",
         true,
         {{"--remplacer", nullptr, "remplace l'enquête de ce nom si elle existe"}}},
        {"demo",
         "NOM.MDB --fiches N [--graine S] [--remplacer]",
         "Crée une enquête de démonstration de N fiches ; la même graine donne les mêmes "
         "fiches.",
         1,
         "demo attend le nom de l'enquête, et lui seul.",
         true,
         {{"--fiches", "N", "le nombre de fiches, de 0 à 10 000 000", "--fiches attend un nombre."},
          {"--graine", "S", "la graine du tirage (1 sans elle)", "--graine attend un nombre."},
          {"--remplacer", nullptr, "remplace l'enquête de ce nom si elle existe"}}},
        {"verifier",
         "NOM.MDB",
         "Lit toute l'enquête et dit si elle est saine, avec ses nombres de fiches et de "
         "questions.",
         1,
         "verifier attend le nom de l'enquête, et lui seul.",
         true,
         {}},
        {"question",
         "ajouter|supprimer NOM.MDB LIBELLE",
         "Ajoute une question à l'enquête, ou retire la dernière question qui porte ce "
         "libellé.",
         3,
         "question attend ajouter ou supprimer, le nom de l'enquête et le libellé de la "
         "question.",
         false,
         {}},
        {"exporter",
         "NOM.MDB [--vers FICHIER.csv] [--remplacer]",
         "Écrit les fiches de l'enquête dans un fichier pour tableur (NOM.csv sans --vers).",
         1,
         "exporter attend le nom de l'enquête.",
         true,
         {{"--vers", "FICHIER.csv", "le fichier à écrire",
           "--vers attend le nom du fichier à écrire."},
          {"--remplacer", nullptr, "remplace ce fichier s'il existe"}}},
        {"importer",
         "NOM.MDB FICHIER.csv [--essai]",
         "Ajoute les lignes du fichier comme fiches de l'enquête, toutes ou aucune.",
         2,
         "importer attend le nom de l'enquête, celui du fichier à lire, et --essai s'il le "
         "faut.",
         true,
         {{"--essai", nullptr, "lit et contrôle le fichier sans rien ajouter"}}},
        {"stats",
         "NOM.MDB [--annee A] [--sexe S] ... [--question \"LIBELLE=VALEUR\"]...",
         "Affiche la statistique de l'écran Statistiques pour les critères donnés.",
         1,
         "stats attend le nom de l'enquête.",
         true,
         {{"--annee", "A", "année de naissance", "--annee attend une valeur."},
          {"--sexe", "S", "sexe", "--sexe attend une valeur."},
          {"--taille", "T", "taille", "--taille attend une valeur."},
          {"--marie", "R", "marié(e)", "--marie attend une valeur."},
          {"--vie-maritale", "R", "vie maritale", "--vie-maritale attend une valeur."},
          {"--divorce", "R", "divorcé(e)", "--divorce attend une valeur."},
          {"--veuf", "R", "veuf(ve)", "--veuf attend une valeur."},
          {"--enfants", "R", "enfant(s)", "--enfants attend une valeur."},
          {"--habitation", "H", "habitation", "--habitation attend une valeur."},
          {"--voiture", "R", "voiture", "--voiture attend une valeur."},
          {"--loisir", "L", "un loisir de la liste", "--loisir attend une valeur."},
          {"--emploi", "E", "un emploi de la liste", "--emploi attend une valeur."},
          {"--question", "\"LIBELLE=VALEUR\"",
           "une question ajoutée (autant de fois qu'il "
           "le faut)",
           "--question attend une valeur.", true}}},
        {"sauvegarder",
         "DOSSIER",
         "Sauvegarde le dossier où la commande est lancée dans DOSSIER.",
         1,
         "sauvegarder attend le dossier de la sauvegarde, et lui seul.",
         false,
         {}},
        {"restaurer",
         "DOSSIER",
         "Remet dans le dossier où la commande est lancée la sauvegarde de DOSSIER ; les "
         "fichiers remplacés sont gardés à part.",
         1,
         "restaurer attend le dossier de la sauvegarde, et lui seul.",
         false,
         {}},
    };
    return liste;
}

const DefinitionCommande* commande(const QString& verbe) {
    for (const DefinitionCommande& d : commandes())
        if (verbe == QLatin1String(d.verbe))
            return &d;
    return nullptr;
}

QString usageDe(const DefinitionCommande& d) {
    return QStringLiteral("  miravel-outil %1 %2\n")
        .arg(QLatin1String(d.verbe), QString::fromUtf8(d.usage));
}

QString usage() {
    QString texte = QStringLiteral("Usage :\n");
    for (const DefinitionCommande& d : commandes())
        texte += usageDe(d);
    return texte;
}

QString aideGenerale() {
    QString texte =
        QStringLiteral("miravel-outil : crée, remplit, vérifie, exporte et sauvegarde les "
                       "enquêtes de Miravel.\n\n") +
        usage() +
        QStringLiteral("\nOptions :\n  -h, --help     affiche cette aide\n"
                       "  --version      affiche la version\n\n"
                       "« miravel-outil COMMANDE --help » décrit une commande et ses options.\n"
                       "Les erreurs sont écrites en français sur la sortie d'erreur, avec le "
                       "code de sortie 2.\n");
    return texte;
}

QString aideCommande(const DefinitionCommande& d) {
    QString texte = QStringLiteral("Usage :\n") + usageDe(d) + QStringLiteral("\n") +
                    QString::fromUtf8(d.description) + QStringLiteral("\n\nOptions :\n");
    QStringList noms, aides;
    for (const Option& o : d.options) {
        noms << QString::fromUtf8(o.nom) +
                    (o.valeur ? QStringLiteral(" ") + QString::fromUtf8(o.valeur) : QString());
        aides << QString::fromUtf8(o.aide);
    }
    noms << QStringLiteral("-h, --help");
    aides << QStringLiteral("affiche cette aide");
    qsizetype largeur = 0;
    for (const QString& n : noms)
        largeur = std::max(largeur, n.size());
    for (qsizetype i = 0; i < noms.size(); ++i)
        texte += QStringLiteral("  %1  %2\n").arg(noms[i].leftJustified(largeur), aides[i]);
    return texte;
}

int erreur(const QString& message) {
    QTextStream(stderr) << "miravel-outil : " << message << "\n";
    return kErreur;
}

QString avecUsage(const QString& message) {
    return message + QStringLiteral("\n") + usage();
}

// A command's arguments once read: what it was given besides its options, and its options in
// the order given (a switch with an empty value).
struct Arguments {
    QString verbe;
    QStringList positionnels;
    std::vector<std::pair<QString, QString>> options;

    bool donnee(const QString& option) const {
        return std::any_of(options.begin(), options.end(),
                           [&](const auto& o) { return o.first == option; });
    }
    QString valeur(const QString& option) const {
        for (const auto& [nom, valeur] : options)
            if (nom == option)
                return valeur;
        return QString();
    }
};

// Whether `texte` is an option of any command, or help: as the first argument it stands where
// the survey's name should.
bool estUneOption(const QString& texte) {
    if (texte == QStringLiteral("--help") || texte == QStringLiteral("-h"))
        return true;
    for (const DefinitionCommande& d : commandes())
        for (const Option& o : d.options)
            if (texte == QLatin1String(o.nom))
                return true;
    return false;
}

// The raw argument QCommandLineParser read as the option `nom` (given without its dashes).
QString optionTelleQueDonnee(const QStringList& bruts, const QString& nom) {
    for (const QString& a : bruts) {
        if (a == QStringLiteral("--"))
            break;
        QString sansTirets = a;
        while (sansTirets.startsWith(u'-'))
            sansTirets.remove(0, 1);
        if (a.startsWith(u'-') && sansTirets.section(u'=', 0, 0) == nom)
            return a.section(u'=', 0, 0);
    }
    return QStringLiteral("--") + nom;
}

// Reads a command's arguments (those after its name) with Qt's parser; the French reason when
// they make no command, or nothing with `aide` set when help was asked for. The parser's own
// messages are English: they are never shown.
std::optional<QString> lireArguments(const DefinitionCommande& d, const QStringList& bruts,
                                     Arguments& a, bool& aide) {
    QCommandLineParser parseur;
    parseur.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption optionAide(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parseur.addOption(optionAide);
    for (const Option& o : d.options)
        parseur.addOption(o.valeur ? QCommandLineOption(QString::fromUtf8(o.nom).mid(2), QString(),
                                                        QString::fromUtf8(o.valeur))
                                   : QCommandLineOption(QString::fromUtf8(o.nom).mid(2)));
    const bool lu = parseur.parse(QStringList{QStringLiteral("miravel-outil")} + bruts);
    if (parseur.isSet(optionAide)) {
        aide = true;
        return std::nullopt;
    }
    a.verbe = QString::fromUtf8(d.verbe);
    // The survey comes first, as in the usage: an option in its place is no survey name.
    if (d.enqueteEnPremier && !bruts.isEmpty() && bruts[0].startsWith(u'-')) {
        if (estUneOption(bruts[0]))
            return QStringLiteral("le nom de l'enquête manque : « %1 » est une option.")
                .arg(bruts[0]);
        return QStringLiteral("un nom d'enquête ne peut pas commencer par « - » : « %1 ».")
            .arg(bruts[0]);
    }
    if (!lu) {
        const QStringList inconnues = parseur.unknownOptionNames();
        if (!inconnues.isEmpty())
            return avecUsage(QStringLiteral("option inconnue « %1 ».")
                                 .arg(optionTelleQueDonnee(bruts, inconnues.first())));
        // The only other failure: an option that takes a value ends the line.
        for (const Option& o : d.options)
            if (o.valeur && bruts.last() == QLatin1String(o.nom))
                return QString::fromUtf8(o.sansValeur);
        return avecUsage(QStringLiteral("arguments incompris."));
    }
    const QStringList noms = parseur.optionNames();
    QHash<QString, int> rang;
    for (const QString& nom : noms) {
        const auto o = std::find_if(d.options.begin(), d.options.end(), [&](const Option& o) {
            return QString::fromUtf8(o.nom).mid(2) == nom;
        });
        const QString option = QStringLiteral("--") + nom;
        const int n = rang[nom]++;
        if (n > 0 && !o->repetable)
            return QStringLiteral("l'option %1 est donnée deux fois.").arg(option);
        a.options.emplace_back(option, o->valeur ? parseur.values(nom).value(n) : QString());
    }
    a.positionnels = parseur.positionalArguments();
    if (a.positionnels.size() != d.positionnels)
        return avecUsage(QString::fromUtf8(d.nombreArguments));
    return std::nullopt;
}

// The progress line of a long command, shown only when stderr is a terminal: scripts and
// scheduled backups get nothing more than before. Ended, with its newline, when it goes out
// of scope, so that an error is written on a line of its own.
class LigneDeProgression {
public:
    LigneDeProgression(const QString& quoi, Progression::Unite unite) {
        if (::isatty(STDERR_FILENO))
            ligne_.emplace(
                quoi, unite,
                [] {
                    return std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
                },
                [](const QString& texte) { QTextStream(stderr) << texte; });
    }
    ~LigneDeProgression() {
        if (ligne_)
            ligne_->terminer();
    }
    LigneDeProgression(const LigneDeProgression&) = delete;
    LigneDeProgression& operator=(const LigneDeProgression&) = delete;

    bool active() const { return ligne_.has_value(); }
    // For a core function's callback: nothing at all when there is no terminal.
    std::function<void(long long, long long)> avancement() {
        if (!ligne_)
            return {};
        return [this](long long fait, long long total) {
            ligne_->avancer(fait, total);
        };
    }

private:
    std::optional<Progression> ligne_;
};

struct Commande {
    QString verbe;
    QString fichier;
    bool remplacer = false;
    std::optional<quint64> fiches;
    quint64 graine = 1;
};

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

// The command of creer, demo or verifier; the French reason when its arguments make none.
std::optional<QString> lire(const Arguments& a, Commande& c) {
    c.verbe = a.verbe;
    c.fichier = a.positionnels[0];
    // A survey is created in the folder where the command runs, but one may be checked
    // wherever it lies: only its file name must be one the program would list.
    const QString nom =
        c.verbe == QStringLiteral("verifier") ? QFileInfo(c.fichier).fileName() : c.fichier;
    if (const auto refus = refusNom(nom))
        return refus;
    for (const auto& [option, valeur] : a.options) {
        if (option == QStringLiteral("--remplacer"))
            c.remplacer = true;
        else if (const auto refus = lireNombre(option, valeur, c))
            return refus;
    }
    if (c.verbe == QStringLiteral("demo") && !c.fiches)
        return QStringLiteral("demo attend --fiches N.");
    return std::nullopt;
}

int creer(const Commande& c) {
    if (fichierExistant(c.fichier)) {
        if (!c.remplacer)
            return erreur(QStringLiteral("« %1 » existe déjà ; --remplacer pour le remplacer.")
                              .arg(c.fichier));
        if (const auto refus = refusRemplacement(c.fichier))
            return erreur(*refus);
        // A damaged survey is for its owner to look into, or to take back from a backup: what
        // can still be read of it is not thrown away unseen. A file that is no survey at all,
        // or no longer holds all of one, is replaced as asked.
        if (const BilanEnquete bilan = verifierEnquete(c.fichier); bilan.endommagee)
            return erreur(*bilan.refus + QStringLiteral(" Elle n'est pas remplacée : effacez-la "
                                                        "d'abord pour en créer une autre sous ce "
                                                        "nom."));
    }
    try {
        if (c.verbe == QStringLiteral("creer"))
            creerEnquete(c.fichier);
        else
            creerEnquete(c.fichier, [&](Database& base) {
                LigneDeProgression progression(c.fichier, Progression::Unite::Fiches);
                ajouterFichesDemo(base, std::int64_t(*c.fiches), c.graine,
                                  progression.avancement());
            });
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    }
    return 0;
}

// "1 fiche", "40 fiches", and "0 fiche" as French has it.
QString compte(long long n, const QString& mot) {
    return QStringLiteral("%1 %2%3").arg(n).arg(mot, n > 1 ? QStringLiteral("s") : QString());
}

int verifier(const QString& fichier) {
    const BilanEnquete bilan = verifierEnquete(fichier);
    if (bilan.refus)
        return erreur(*bilan.refus);
    QTextStream(stdout) << QStringLiteral("%1 : enquête saine, %2, %3.\n")
                               .arg(fichier, compte(bilan.fiches, QStringLiteral("fiche")),
                                    compte(bilan.questions, QStringLiteral("question")));
    return 0;
}

// Why a survey must not be written to (nor an import tried on it), as verifier tells it: a
// damaged page would take the new fiches or question with it, or fail halfway. Every page is
// read, which these rare commands can afford.
std::optional<QString> refusAvantEcriture(const QString& enquete) {
    return verifierEnquete(enquete).refus;
}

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

// Adds or deletes a question and its field, as the question list of the program does.
int question(const QStringList& args) {
    if (!QStringList{QStringLiteral("ajouter"), QStringLiteral("supprimer")}.contains(args[1]))
        return erreur(avecUsage(QStringLiteral("question attend ajouter ou supprimer, le nom de "
                                               "l'enquête et le libellé de la question.")));
    const QString& fichier = args[2];
    const QString libelle = normaliserDesignation(ListeEditee::Questions, args[3]);
    if (const auto refus = refusAvantEcriture(fichier))
        return erreur(*refus);
    try {
        auto base = Database::OpenDatabase(fichier);
        if (args[1] == QStringLiteral("ajouter")) {
            ajouterQuestion(*base, libelle);
        } else {
            const auto position = derniereQuestion(*base, libelle);
            if (!position)
                return erreur(QStringLiteral("L'enquête « %1 » n'a pas de question « %2 ».")
                                  .arg(fichier, libelle));
            supprimerQuestion(*base, *position);
        }
        base->Close();
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    }
    return 0;
}

// The spreadsheet file beside the survey: ENQUETE.MDB gives ENQUETE.csv.
QString csvVoisin(const QString& enquete) {
    const QFileInfo info(enquete);
    const QString nom = info.completeBaseName() + QStringLiteral(".csv");
    return info.path() == QStringLiteral(".") && !enquete.startsWith(QStringLiteral("./"))
               ? nom
               : QDir(info.path()).filePath(nom);
}

// Thrown when the spreadsheet file cannot be written; carries the French message.
struct EchecFichier {
    QString message;
};

EchecFichier echecEcriture(const QString& fichier, int erreurSysteme) {
    return {QStringLiteral("Impossible d'écrire « %1 » : %2")
                .arg(fichier, raisonSysteme(erreurSysteme, QFileInfo(fichier).absolutePath()))};
}

QByteArray chemin(const QString& nom) {
    return QFile::encodeName(nom);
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
    struct stat cible = {};
    if (::lstat(chemin(vers).constData(), &cible) != 0)
        return !remplacer && fichierExistant(vers)
                   ? std::optional(QStringLiteral("« %1 » existe déjà ; --remplacer pour le "
                                                  "remplacer.")
                                       .arg(vers))
                   : std::nullopt;
    struct stat pointee = {}, enqueteStat = {};
    if (::stat(chemin(vers).constData(), &pointee) == 0 &&
        ::stat(chemin(*fichierExistant(enquete)).constData(), &enqueteStat) == 0 &&
        pointee.st_dev == enqueteStat.st_dev && pointee.st_ino == enqueteStat.st_ino)
        return QStringLiteral("« %1 » est l'enquête « %2 » elle-même, sous un autre nom : "
                              "l'export ne la remplace pas.")
            .arg(vers, enquete);
    if (S_ISDIR(cible.st_mode))
        return QStringLiteral("« %1 » est un dossier.").arg(vers);
    if (!S_ISREG(cible.st_mode) && !S_ISLNK(cible.st_mode))
        return QStringLiteral("« %1 » n'est pas un fichier ordinaire (un périphérique, un tube "
                              "ou une prise) : l'export ne le remplace pas.")
            .arg(vers);
    if (!remplacer)
        return QStringLiteral("« %1 » existe déjà ; --remplacer pour le remplacer.").arg(vers);
    return std::nullopt;
}

// Writes all of `octets`, however the system splits the write.
bool toutEcrire(int fd, const QByteArray& octets) {
    qsizetype fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + fait, size_t(octets.size() - fait));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        fait += n;
    }
    return true;
}

// The spreadsheet file under a temporary name in the target's folder, put in place by one
// rename at the end: a failure halfway leaves no part of a file, and an old file of that name
// as it was. A link at the target is replaced by the file, never written through.
class SortieCsv {
public:
    explicit SortieCsv(const QString& vers) : vers_(vers), temporaire_(nomTemporaire(vers)) {
        errno = 0;
        fd_ = ::open(chemin(temporaire_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw echecEcriture(vers_, errno);
        // A file replaced keeps who may read it.
        struct stat ancien = {};
        if (::lstat(chemin(vers_).constData(), &ancien) == 0 && S_ISREG(ancien.st_mode))
            ::fchmod(fd_, ancien.st_mode & 07777);
    }
    ~SortieCsv() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!enPlace_)
            ::unlink(chemin(temporaire_).constData());
    }
    SortieCsv(const SortieCsv&) = delete;
    SortieCsv& operator=(const SortieCsv&) = delete;

    void ecrire(const QByteArray& octets) {
        if (!toutEcrire(fd_, octets))
            throw echecEcriture(vers_, errno);
    }

    // On the disk before the rename, and the rename on the disk before success is told.
    void mettreEnPlace() {
        const int fd = std::exchange(fd_, -1);
        if (::fsync(fd) != 0) {
            const int code = errno;
            ::close(fd);
            throw echecEcriture(vers_, code);
        }
        if (::close(fd) != 0 ||
            ::rename(chemin(temporaire_).constData(), chemin(vers_).constData()) != 0)
            throw echecEcriture(vers_, errno);
        enPlace_ = true;
        const QString dossier = QFileInfo(vers_).absolutePath();
        const int d = ::open(chemin(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // EINVAL: a file system that cannot sync a folder; there is nothing to wait for.
        if (d >= 0 && ::fsync(d) != 0 && errno != EINVAL) {
            const int code = errno;
            ::close(d);
            throw echecEcriture(vers_, code);
        }
        if (d >= 0)
            ::close(d);
    }

private:
    QString vers_, temporaire_;
    int fd_ = -1;
    bool enPlace_ = false;
};

int exporter(const Arguments& args) {
    const QString& enquete = args.positionnels[0];
    QString vers = args.valeur(QStringLiteral("--vers"));
    const bool remplacer = args.donnee(QStringLiteral("--remplacer"));
    if (args.donnee(QStringLiteral("--vers")) && vers.trimmed().isEmpty())
        return erreur(QStringLiteral("--vers attend le nom du fichier à écrire."));
    if (vers.isEmpty())
        vers = csvVoisin(enquete);
    if (const auto refus = refusEnquete(enquete))
        return erreur(*refus);
    if (const auto refus = refusCible(vers, enquete, remplacer))
        return erreur(*refus);
    try {
        auto base = Database::OpenDatabase(enquete);
        SortieCsv sortie(vers);
        long long fiches = 0;
        {
            LigneDeProgression progression(vers, Progression::Unite::Fiches);
            fiches = csv::exporter(
                *base, [&](const QByteArray& octets) { sortie.ecrire(octets); },
                progression.avancement());
        }
        base->Close();
        sortie.mettreEnPlace();
        QTextStream(stdout) << QStringLiteral("%1 exportée%2 vers %3\n")
                                   .arg(compte(fiches, QStringLiteral("fiche")),
                                        fiches > 1 ? QStringLiteral("s") : QString(), vers);
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    } catch (const EchecFichier& e) {
        return erreur(e.message);
    }
    return 0;
}

// Adds the lines of a spreadsheet file as fiches, all or none.
int importer(const Arguments& args) {
    const QString& enquete = args.positionnels[0];
    const QString& fichier = args.positionnels[1];
    const bool essai = args.donnee(QStringLiteral("--essai"));
    if (const auto refus = refusAvantEcriture(enquete))
        return erreur(*refus);
    QFile entree(fichier);
    errno = 0;
    if (!QFileInfo(fichier).isFile() || !entree.open(QIODevice::ReadOnly))
        return erreur(QStringLiteral("Impossible de lire « %1 » : %2")
                          .arg(fichier, QFileInfo::exists(fichier) && !QFileInfo(fichier).isDir()
                                            ? raisonSysteme(errno, fichier)
                                            : QStringLiteral("ce fichier n'existe pas.")));
    try {
        auto base = Database::OpenDatabase(enquete);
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
        QTextStream(stdout)
            << (essai ? QStringLiteral("%1 lue%2 sans problème ; rien n'est "
                                       "ajouté (--essai).\n")
                            .arg(fiches, s)
                      : QStringLiteral("%1 ajoutée%2 à %3.\n").arg(fiches, s, enquete));
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    }
    return 0;
}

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
            : QStringLiteral("L'enquête « %1 » n'a pas de question « %2 ».").arg(enquete, libelle)};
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
                    GenreLigneStat genre, const QString& valeur, Donnees& d) {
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
    critereDe(d, genre, ligne) = critere;
    d.Critere[size_t(ligne)] = ligne;
}

// The statistic of the screen without a window: its result lines as the sheet prints them.
int stats(const Arguments& args) {
    const QString& enquete = args.positionnels[0];
    if (const auto refus = refusEnquete(enquete))
        return erreur(*refus);
    try {
        auto base = Database::OpenDatabase(enquete);
        const QStringList libelles = libellesStatistiques(libellesQuestions(*base));
        Donnees d;
        d.Critere.assign(size_t(libelles.size()) + 1, 0);
        for (const auto& [option, valeur] : args.options) {
            const auto trouvee =
                std::find_if(std::begin(kOptionsStats), std::end(kOptionsStats),
                             [&](const auto& o) { return option == QLatin1String(o.first); });
            prendreCritere(*base, libelles, enquete, trouvee->second, valeur, d);
        }
        const ResultatStatistique r = calculerStatistique(*base, libelles, d);
        base->Close();
        // Column 2 as the screen shows it: a row the run leaves keeps its criterion.
        QStringList colonne2;
        for (int i = 1; i <= libelles.size(); ++i)
            colonne2.append(d.Critere[size_t(i)] > 0 ? r.textes[size_t(i)].value_or(critereDe(
                                                           d, genreLigne(i, libelles[i - 1]), i))
                                                     : QString());
        const QStringList feuille =
            feuilleStatistique(enquete, libelles, colonne2, d.Critere, QDate::currentDate());
        QTextStream sortie(stdout);
        // The sheet ends with an empty line and the date: the results are what comes before.
        for (qsizetype i = kPremiereLigneResultat; i < feuille.size() - 2; ++i)
            sortie << feuille[i] << "\n";
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    } catch (const CritereRefuse& e) {
        return erreur(e.message);
    }
    return 0;
}

// Backs the working folder up into DOSSIER, or restores DOSSIER's backup into it, with the
// screen's checks and log. The folder is noted in the log as a full path, so that the log
// still means something wherever it is read from.
int copier(const QStringList& args) {
    const bool sauvegarde = args[0] == QStringLiteral("sauvegarder");
    QString dossier = args[1];
    if (!dossier.trimmed().isEmpty() && !refusCheminEtranger(dossier))
        dossier =
            QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(dossier)));
    const QString travail = QDir::toNativeSeparators(QDir::currentPath());
    const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    qsizetype nombre = 0;
    SuiviCopie suivi;
    suivi.debut = [&](const QStringList& noms) {
        nombre = noms.size();
    };
    std::optional<LigneDeProgression> progression;
    progression.emplace(args[1], Progression::Unite::Fichiers);
    // On a terminal, the progress line; elsewhere, each file on a line of its own, for the log.
    if (progression->active())
        suivi.apresCopie = [&](int position) {
            progression->avancement()(position + 1, nombre);
        };
    else
        suivi.avantCopie =
            [&](int position, const QString& source) {
                QTextStream(stderr)
                    << QStringLiteral("%1/%2 %3\n").arg(position + 1).arg(nombre).arg(source);
            };
    // For the tests that kill a run at each step: MIRAVEL_ESSAI_ARRET_ETAPE=N names each step
    // on stderr and ends the process, as a kill would, just before the Nth.
    bool nombreValide = false;
    const int arret = qEnvironmentVariableIntValue("MIRAVEL_ESSAI_ARRET_ETAPE", &nombreValide);
    int etapes = 0;
    if (nombreValide)
        suivi.etape = [&](const QString& etape) {
            ++etapes;
            QTextStream(stderr) << QStringLiteral("étape %1 : %2\n").arg(etapes).arg(etape);
            if (etapes == arret)
                ::_exit(99);
        };
    const BilanCopie bilan =
        sauvegarde ? sauvegarder(dossier, travail, date, suivi)
                   : restaurer(dossier, travail, date, QDateTime::currentDateTime(), suivi);
    progression.reset();
    if (!bilan.complet())
        return erreur(sauvegarde ? messageSauvegarde(bilan, dossier)
                                 : messageRestauration(bilan, dossier));
    for (const QString& ignore : bilan.ignores)
        QTextStream(stderr) << QStringLiteral("laissé de côté : %1\n").arg(ignore);
    const QString fichiers = compte(bilan.copies, QStringLiteral("fichier"));
    QTextStream(stdout) << (sauvegarde ? QStringLiteral("%1 sauvegardé%2 dans %3\n")
                                       : QStringLiteral("%1 restauré%2 depuis %3\n"))
                               .arg(fichiers, bilan.copies > 1 ? QStringLiteral("s") : QString(),
                                    dossier);
    if (!bilan.dossierSecours.isEmpty())
        QTextStream(stdout) << QStringLiteral("Les fichiers remplacés sont gardés dans %1\n")
                                   .arg(QDir::toNativeSeparators(bilan.dossierSecours));
    return 0;
}

// Ctrl-C or a request to stop in the middle of a creation: its temporary files go, the old
// survey stays, and the status tells which signal ended it (130, 143), as a shell expects.
// Nothing here but calls that are safe in a signal handler.
void interrompre(int signal) {
    effacerCreationEnCours();
    ::_exit(128 + signal);
}

void installerInterruptions() {
    struct sigaction action = {};
    action.sa_handler = interrompre;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction avant = {};
        // A shell starts background jobs with Ctrl-C ignored: they must stay deaf to it.
        if (::sigaction(signal, nullptr, &avant) == 0 && avant.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    installerInterruptions();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRAVEL_VERSION));
    // The tool's own options, then the command: what follows the command is its own.
    QCommandLineParser parseur;
    parseur.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption aide(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parseur.addOption(aide);
    parseur.addOption(version);
    const bool lu = parseur.parse(app.arguments());
    if (parseur.isSet(aide)) {
        QTextStream(stdout) << aideGenerale();
        return 0;
    }
    if (!lu)
        return erreur(
            avecUsage(QStringLiteral("option inconnue « %1 ».")
                          .arg(optionTelleQueDonnee(app.arguments().mid(1),
                                                    parseur.unknownOptionNames().value(0)))));
    if (parseur.isSet(version)) {
        QTextStream(stdout)
            << QStringLiteral("miravel-outil %1\n").arg(QCoreApplication::applicationVersion());
        return 0;
    }
    const QStringList reste = parseur.positionalArguments();
    if (reste.isEmpty())
        return erreur(avecUsage(QStringLiteral("commande incomplète.")));
    const DefinitionCommande* definition = commande(reste[0]);
    if (!definition)
        return erreur(avecUsage(QStringLiteral("commande inconnue « %1 ».").arg(reste[0])));
    Arguments args;
    bool aideDemandee = false;
    if (const auto refus = lireArguments(*definition, reste.mid(1), args, aideDemandee))
        return erreur(*refus);
    if (aideDemandee) {
        QTextStream(stdout) << aideCommande(*definition);
        return 0;
    }
    const QString& verbe = args.verbe;
    if (verbe == QStringLiteral("question") || verbe == QStringLiteral("sauvegarder") ||
        verbe == QStringLiteral("restaurer")) {
        const QStringList mots = QStringList{verbe} + args.positionnels;
        return verbe == QStringLiteral("question") ? question(mots) : copier(mots);
    }
    if (verbe == QStringLiteral("exporter"))
        return exporter(args);
    if (verbe == QStringLiteral("importer"))
        return importer(args);
    if (verbe == QStringLiteral("stats"))
        return stats(args);
    Commande c;
    if (const auto refus = lire(args, c))
        return erreur(*refus);
    return c.verbe == QStringLiteral("verifier") ? verifier(c.fichier) : creer(c);
}
