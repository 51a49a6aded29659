// The registry of miravel-outil's commands, each with its usage, its arguments, its options
// and their help, and what runs it; the reading of a command's arguments and the call of the
// command, both from that registry.

#include "Commandes.h"
#include "Enquete.h"

#include <QCommandLineParser>
#include <QHash>
#include <QTextStream>

namespace miravel::outil {

namespace {

using G = GenreArgument;
// Short names for the opening modes in the registry; a command given std::nullopt there makes
// EnqueteVisee fall back to reading.
constexpr ModeOuverture kLecture = ModeOuverture::Lecture;
constexpr ModeOuverture kTravail = ModeOuverture::Travail;

} // namespace

// Built once, at the first call, as a function-local static; the reference, the pointers
// commande() hands out and Arguments::definition stay valid for the rest of the program.
const std::vector<DefinitionCommande>& commandes() {
    // The order of the entries is the order of the usage lines in every help text and of the verbs
    // in the generated bash completion; commande() returns the first entry whose verb matches.
    static const std::vector<DefinitionCommande> liste = {
        {"creer",
         "NOM.MDB|ADRESSE [--remplacer]",
         "Crée une enquête vide NOM.MDB dans le dossier où la commande est lancée, ou une "
         "enquête partagée dans la base vide d'un serveur que nomme ADRESSE.",
         {{G::Enquete}},
         "creer attend le nom de l'enquête, et lui seul.",
         std::nullopt,
         {{.nom = "--remplacer", .aide = "remplace l'enquête de ce nom si elle existe"}},
         creer},
        {"demo",
         "NOM.MDB|ADRESSE --fiches N [--graine S] [--remplacer]",
         "Crée une enquête de démonstration de N fiches ; la même graine donne les mêmes "
         "fiches.",
         {{G::Enquete}},
         "demo attend le nom de l'enquête, et lui seul.",
         std::nullopt,
         {{.nom = "--fiches",
           .valeur = "N",
           .aide = "le nombre de fiches, de 0 à 10 000 000",
           .sansValeur = "--fiches attend un nombre."},
          {.nom = "--graine",
           .valeur = "S",
           .aide = "la graine du tirage (1 sans elle)",
           .sansValeur = "--graine attend un nombre."},
          {.nom = "--remplacer", .aide = "remplace l'enquête de ce nom si elle existe"}},
         demo},
        // The check opens the survey itself, for a check: nothing is opened here.
        {"verifier",
         "NOM.MDB|ADRESSE",
         "Lit toute l'enquête et dit si elle est saine, avec ses nombres de fiches et de "
         "questions.",
         {{G::Enquete}},
         "verifier attend le nom de l'enquête, et lui seul.",
         std::nullopt,
         {},
         verifier},
        {"question",
         "ajouter|supprimer NOM.MDB|ADRESSE LIBELLE",
         "Ajoute une question à l'enquête, ou retire la dernière question qui porte ce "
         "libellé.",
         {{G::Choix, {"ajouter", "supprimer"}}, {G::Enquete}, {G::Libre}},
         "question attend ajouter ou supprimer, le nom de l'enquête et le libellé de la "
         "question.",
         kTravail,
         {},
         question},
        {"reprendre",
         "ANCIEN.MDB [NOUVEAU.MDB] [--essai] [--suivi]",
         "Reprend une enquête de l'ancien programme, gardée dans un fichier Access 2000 : "
         "toutes ses fiches, ses questions, ses emplois et ses loisirs, chaque valeur telle "
         "quelle. Sans NOUVEAU.MDB, l'enquête Miravel prend le nom de l'ancienne, et l'original "
         "est rangé, inchangé, dans le dossier « Fichiers Access d'origine » ; avec, l'original "
         "reste à sa place. Avec --suivi, l'avancement et le bilan s'écrivent sur la sortie, "
         "une ligne chacun : « avancement FAIT TOTAL », « remarque TEXTE », « original "
         "CHEMIN », « bilan FICHES QUESTIONS EMPLOIS LOISIRS », ou « erreur TEXTE ».",
         {{G::FichierEnquete}, {.genre = G::FichierEnquete, .facultatif = true}},
         "reprendre attend le fichier Access, puis, s'il le faut, le nom de la nouvelle "
         "enquête.",
         std::nullopt,
         {{.nom = "--essai",
           .aide = "lit tout le fichier et dit ce qui serait repris, sans rien "
                   "écrire"},
          {.nom = "--suivi", .aide = "écrit l'avancement et le bilan pour un programme"}},
         reprendre},
        {"exporter",
         "NOM.MDB|ADRESSE [--vers FICHIER.csv] [--remplacer]",
         "Écrit les fiches de l'enquête dans un fichier pour tableur (sans --vers : NOM.csv "
         "à côté de l'enquête, ou BASE.csv dans le dossier courant pour une enquête partagée de "
         "la base BASE).",
         {{G::Enquete}},
         "exporter attend le nom de l'enquête.",
         kLecture,
         {{.nom = "--vers",
           .valeur = "FICHIER.csv",
           .aide = "le fichier à écrire",
           .sansValeur = "--vers attend le nom du fichier à écrire.",
           .valeurAttendue = {G::Tableur}},
          {.nom = "--remplacer", .aide = "remplace ce fichier s'il existe"}},
         exporter},
        {"importer",
         "NOM.MDB|ADRESSE FICHIER.csv [--essai]",
         "Ajoute les lignes du fichier comme fiches de l'enquête, toutes ou aucune.",
         {{G::Enquete}, {G::Tableur}},
         "importer attend le nom de l'enquête, celui du fichier à lire, et --essai s'il le "
         "faut.",
         kTravail,
         {{.nom = "--essai", .aide = "lit et contrôle le fichier sans rien ajouter"}},
         importer},
        {"stats",
         "NOM.MDB|ADRESSE [--annee A] [--sexe S] ... [--question \"LIBELLE=VALEUR\"]... "
         "[--format texte|csv|json]",
         "Affiche la statistique de l'écran Statistiques pour les critères donnés : en texte, "
         "les lignes de la feuille imprimée ; en csv (séparateur « ; », UTF-8) ou en json, une "
         "ligne par résultat avec libelle, critere, compte et sur.",
         {{G::Enquete}},
         "stats attend le nom de l'enquête.",
         kLecture,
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
          {.nom = "--question",
           .valeur = "\"LIBELLE=VALEUR\"",
           .aide = "une question ajoutée (autant de fois qu'il le faut)",
           .sansValeur = "--question attend une valeur.",
           .repetable = true},
          {.nom = "--format",
           .valeur = "F",
           .aide = "texte (par défaut), csv ou json",
           .sansValeur = "--format attend texte, csv ou json.",
           .valeurAttendue = {G::Choix, {"texte", "csv", "json"}}}},
         stats},
        {"doublons",
         "NOM.MDB|ADRESSE",
         "Liste les fiches qui portent les mêmes nom, prénom et date de naissance, sans tenir "
         "compte des majuscules, des accents ni des blancs autour : une ligne par groupe, avec "
         "les numéros des fiches (ceux du compteur « Fiche N Sur M ») et leurs réponses.",
         {{G::Enquete}},
         "doublons attend le nom de l'enquête, et lui seul.",
         kLecture,
         {},
         doublons},
        {"publier",
         "SOURCE.MDB ADRESSE [--remplacer]",
         "Copie l'enquête SOURCE.MDB (fiches, questions, listes) dans la base du serveur que "
         "nomme ADRESSE, en une seule fois : elle devient une enquête partagée.",
         {{G::FichierEnquete}, {G::Adresse}},
         "publier attend le fichier de l'enquête puis l'adresse de la base.",
         std::nullopt,
         {{.nom = "--remplacer", .aide = "remplace l'enquête partagée que la base contient déjà"}},
         publier},
        {"rapatrier",
         "ADRESSE CIBLE.MDB [--remplacer]",
         "Copie l'enquête partagée, telle qu'elle est à un instant donné, dans le fichier "
         "d'enquête CIBLE.MDB.",
         {{G::Adresse}, {G::FichierEnquete}},
         "rapatrier attend l'adresse de la base puis le fichier d'enquête à écrire.",
         std::nullopt,
         {{.nom = "--remplacer", .aide = "remplace l'enquête de ce nom si elle existe"}},
         rapatrier},
        {"sauvegarder",
         "DOSSIER",
         "Sauvegarde le dossier où la commande est lancée dans DOSSIER, avec une copie de "
         "chaque enquête partagée que liste son fichier SERVEUR.",
         {{G::Dossier}},
         "sauvegarder attend le dossier de la sauvegarde, et lui seul.",
         std::nullopt,
         {},
         sauvegarderDossier},
        {"restaurer",
         "DOSSIER",
         "Remet dans le dossier où la commande est lancée la sauvegarde de DOSSIER ; les "
         "fichiers remplacés sont gardés à part.",
         {{G::Dossier}},
         "restaurer attend le dossier de la sauvegarde, et lui seul.",
         std::nullopt,
         {},
         restaurerDossier},
    };
    return liste;
}

// Only GenreArgument::Enquete counts: for question it gives 1, while for reprendre, publier and
// rapatrier, whose surveys are FichierEnquete or Adresse, it gives nothing.
std::optional<qsizetype> DefinitionCommande::positionEnquete() const {
    for (qsizetype i = 0; i < qsizetype(arguments.size()); ++i)
        if (arguments[size_t(i)].genre == GenreArgument::Enquete)
            return i;
    return std::nullopt;
}

// A linear, case-sensitive search by verb; nullptr for an unknown verb, which the caller must
// check.
const DefinitionCommande* commande(const QString& verbe) {
    for (const DefinitionCommande& d : commandes())
        if (verbe == QLatin1String(d.verbe))
            return &d;
    return nullptr;
}

// Shared by the argument reader and the completion generator, so that both know the same help
// names.
QCommandLineOption optionAide() {
    return QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
}

QCommandLineOption optionVersion() {
    return QCommandLineOption(QStringLiteral("version"));
}

namespace {

// Indented by two spaces for the per-command help; usage() trims that indent before adding its own
// prefix.
QString usageDe(const DefinitionCommande& d) {
    return QStringLiteral("  miravel-outil %1 %2\n")
        .arg(QLatin1String(d.verbe), QString::fromUtf8(d.usage));
}

// One command a line, "Usage :" before the first and "ou :" before the others, as GNU programs
// write it: help2man reads the synopsis of the manual page there.
QString usage() {
    QString texte;
    // "Usage : " and "   ou : " are both eight characters long, so every command starts in the
    // same column.
    for (const DefinitionCommande& d : commandes())
        texte += (texte.isEmpty() ? QStringLiteral("Usage : ") : QStringLiteral("   ou : ")) +
                 usageDe(d).trimmed() + u'\n';
    return texte;
}

} // namespace

QString aideGenerale() {
    // The usage lines come from the registry; only the surrounding text is fixed here.
    QString texte =
        QStringLiteral("miravel-outil : crée, remplit, vérifie, exporte et sauvegarde les "
                       "enquêtes de Miravel.\n\n") +
        usage() +
        QStringLiteral("\nOptions :\n  -h, --help     affiche cette aide\n"
                       "  --version      affiche la version\n\n"
                       "ADRESSE nomme une enquête partagée sur un serveur PostgreSQL :\n"
                       "  postgresql://utilisateur@serveur/enquete_2027\n"
                       "  postgres://utilisateur@serveur:5432/enquete_2027?sslmode=require\n"
                       "Elle ne contient jamais de mot de passe (il serait visible de tout "
                       "utilisateur de\nl'ordinateur) : mettez-le dans ~/.pgpass.\n\n"
                       "« miravel-outil COMMANDE --help » décrit une commande et ses options.\n"
                       "Les erreurs sont écrites en français sur la sortie d'erreur, avec le "
                       "code de sortie 2.\n");
    return texte;
}

// Options are listed in registry order, help always last, with names padded to the widest so their
// help texts line up.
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
    // E.g. for exporter, "--vers FICHIER.csv" (18 characters) beats "--remplacer" and "-h,
    // --help", so each help text starts at column 22.
    qsizetype largeur = 0;
    for (const QString& n : noms)
        largeur = std::max(largeur, n.size());
    for (qsizetype i = 0; i < noms.size(); ++i)
        texte += QStringLiteral("  %1  %2\n").arg(noms[i].leftJustified(largeur), aides[i]);
    return texte;
}

// Returns kErreur, so a command can end with `return erreur(...)` and exit with that code.
int erreur(const QString& message) {
    QTextStream(stderr) << "miravel-outil : " << message << "\n";
    return kErreur;
}

QString avecUsage(const QString& message) {
    // The whole usage of every command follows the message, not just this command's line.
    return message + QStringLiteral("\n") + usage();
}

// "1 fiche", "40 fiches", and "0 fiche" as French has it.
QString compte(long long n, const QString& mot) {
    // The s is added only above one: 0 and 1 stay singular, 2 gives "2 fiches".
    return QStringLiteral("%1 %2%3").arg(n).arg(mot, n > 1 ? QStringLiteral("s") : QString());
}

namespace {

// Whether `texte` is an option of any command, or help: as the first argument it stands where
// the survey's name should.
bool estUneOption(const QString& texte) {
    if (texte == QStringLiteral("--help") || texte == QStringLiteral("-h"))
        return true;
    // Every command's options count, not just the current one's, so "creer --fiches" reports a
    // missing name rather than a bad one. The match is exact, so "--vers=x" falls to the other
    // message.
    for (const DefinitionCommande& d : commandes())
        for (const Option& o : d.options)
            if (texte == QLatin1String(o.nom))
                return true;
    return false;
}

// True when the first argument names a survey file or an address; question, which starts with a
// choice word, and the folder commands are excluded.
bool enqueteEnPremier(const DefinitionCommande& d) {
    if (d.arguments.empty())
        return false;
    const GenreArgument premier = d.arguments.front().genre;
    return premier == GenreArgument::Enquete || premier == GenreArgument::FichierEnquete ||
           premier == GenreArgument::Adresse;
}

} // namespace

// The raw argument QCommandLineParser read as the option `nom` (given without its dashes).

QString optionTelleQueDonnee(const QStringList& bruts, const QString& nom) {
    // Each leading dash is stripped and the part before '=' is compared with `nom`; the raw text
    // up to '=' comes back with its dashes, e.g. "-foo=3" for "foo" gives "-foo". Nothing after
    // "--" is an option.
    for (const QString& a : bruts) {
        if (a == QStringLiteral("--"))
            break;
        QString sansTirets = a;
        while (sansTirets.startsWith(u'-'))
            sansTirets.remove(0, 1);
        if (a.startsWith(u'-') && sansTirets.section(u'=', 0, 0) == nom)
            return a.section(u'=', 0, 0);
    }
    // When no raw argument matches, the long form is assumed.
    return QStringLiteral("--") + nom;
}

// Reads a command's arguments (those after its name) with Qt's parser; the French reason when
// they make no command, or nothing with `aide` set when help was asked for. The parser's own
// messages are English: they are never shown.
std::optional<QString> lireArguments(const DefinitionCommande& d, const QStringList& bruts,
                                     Arguments& a, bool& aide) {
    QCommandLineParser parseur;
    // Read as long options, so that "-remplacer" is the option remplacer, not a cluster of
    // one-letter options.
    parseur.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption aideDeLaCommande = optionAide();
    parseur.addOption(aideDeLaCommande);
    // The registry writes names with their two dashes; the parser takes them bare, hence mid(2).
    for (const Option& o : d.options)
        parseur.addOption(o.valeur ? QCommandLineOption(QString::fromUtf8(o.nom).mid(2), QString(),
                                                        QString::fromUtf8(o.valeur))
                                   : QCommandLineOption(QString::fromUtf8(o.nom).mid(2)));
    // The parser skips its first element as the program name, so one is put in front.
    const bool lu = parseur.parse(QStringList{QStringLiteral("miravel-outil")} + bruts);
    // Help is checked first, before the definition is filled in and before any failure is
    // reported.
    if (parseur.isSet(aideDeLaCommande)) {
        aide = true;
        return std::nullopt;
    }
    a.definition = &d;
    a.verbe = QString::fromUtf8(d.verbe);
    // The survey comes first, as in the usage: an option in its place is no survey name.
    if (enqueteEnPremier(d) && !bruts.isEmpty() && bruts[0].startsWith(u'-')) {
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
    // optionNames lists each occurrence in order, so rang gives the occurrence's index n, and
    // values(nom).value(n) its own value. Help has already returned, so every name here is a
    // registry option and `o` is found.
    const QStringList noms = parseur.optionNames();
    QHash<QString, int> rang;
    for (const QString& nom : noms) {
        const auto o = std::find_if(d.options.begin(), d.options.end(), [&](const Option& o) {
            return QString::fromUtf8(o.nom).mid(2) == nom;
        });
        const QString option = QStringLiteral("--") + nom;
        const int n = rang[nom]++;
        // A second --question is accepted; a second --fiches is refused.
        if (n > 0 && !o->repetable)
            return QStringLiteral("l'option %1 est donnée deux fois.").arg(option);
        // Options are kept with their two dashes and in the order given; an option without a value
        // gets an empty string.
        a.options.emplace_back(option, o->valeur ? parseur.values(nom).value(n) : QString());
    }
    a.positionnels = parseur.positionalArguments();
    // Optional arguments widen the accepted range: reprendre takes one or two positionals, every
    // other command exactly its count.
    const auto obligatoires = std::count_if(d.arguments.begin(), d.arguments.end(),
                                            [](const Argument& x) { return !x.facultatif; });
    if (a.positionnels.size() < obligatoires ||
        a.positionnels.size() > qsizetype(d.arguments.size()))
        return avecUsage(QString::fromUtf8(d.nombreArguments));
    return std::nullopt;
}

namespace {

// Why an argument that takes one of a few words is not one of them: the command is not what
// its usage says.
std::optional<QString> refusChoix(const DefinitionCommande& d, const QStringList& positionnels) {
    // Compares the positional word at each Choix argument's own index with its allowed words.
    for (size_t i = 0; i < d.arguments.size(); ++i) {
        const Argument& argument = d.arguments[i];
        if (argument.genre == GenreArgument::Choix &&
            std::none_of(argument.choix.begin(), argument.choix.end(), [&](const char* mot) {
                return positionnels[qsizetype(i)] == QLatin1String(mot);
            }))
            return avecUsage(QString::fromUtf8(d.nombreArguments));
    }
    return std::nullopt;
}

} // namespace

// Order matters: addresses in every positional are refused before anything runs, then choice words
// are checked. Only ErreurMoteur and EchecCommande become error lines; any other exception leaves
// this function.
int executer(const Arguments& a) {
    // Before anything connects: a password on the command line is already in the process list.
    for (const QString& argument : a.positionnels)
        if (const auto refus = refusAdresse(argument))
            return erreur(*refus);
    if (const auto refus = refusChoix(*a.definition, a.positionnels))
        return erreur(*refus);
    try {
        return a.definition->executer(a);
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    } catch (const EchecCommande& e) {
        return erreur(e.message);
    }
}

// With no Enquete argument, the index -1 makes QStringList::value return an empty name; a command
// with no opening mode is treated as reading.
EnqueteVisee::EnqueteVisee(const Arguments& a)
    : nom_(a.positionnels.value(a.definition->positionEnquete().value_or(-1))),
      mode_(a.definition->ouverture.value_or(ModeOuverture::Lecture)) {}

// Reading checks only through refusEnquete; working mode runs verifierEnquete with
// ComptesFauxTrouves::Laisser and returns its refus.
std::optional<QString> EnqueteVisee::refus() const {
    if (mode_ == ModeOuverture::Lecture)
        return refusEnquete(nom_);
    return verifierEnquete(nom_, ComptesFauxTrouves::Laisser).refus;
}

// Opens with the same name and mode that refus() checked; the caller owns the returned database.
std::unique_ptr<Database> EnqueteVisee::ouvrir() const {
    return Database::OpenDatabase(nom_, mode_);
}

} // namespace miravel::outil
