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
#include "Questions.h"
#include "Sauvegarde.h"
#include "Schema.h"
#include "Statistiques.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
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

const char* const kUsage = "Usage :\n"
                           "  miravel-outil creer NOM.MDB [--remplacer]\n"
                           "  miravel-outil demo NOM.MDB --fiches N [--graine S] [--remplacer]\n"
                           "  miravel-outil verifier NOM.MDB\n"
                           "  miravel-outil question ajouter NOM.MDB LIBELLE\n"
                           "  miravel-outil question supprimer NOM.MDB LIBELLE\n"
                           "    (supprimer retire la dernière question qui porte ce libellé)\n"
                           "  miravel-outil exporter NOM.MDB [--vers FICHIER.csv] [--remplacer]\n"
                           "  miravel-outil importer NOM.MDB FICHIER.csv [--essai]\n"
                           "  miravel-outil stats NOM.MDB [--annee A] [--sexe S] [--taille T]\n"
                           "    [--marie R] [--vie-maritale R] [--divorce R] [--veuf R]\n"
                           "    [--enfants R] [--habitation H] [--voiture R] [--loisir L]\n"
                           "    [--emploi E] [--question \"LIBELLE=VALEUR\"]...\n"
                           "  miravel-outil sauvegarder DOSSIER\n"
                           "  miravel-outil restaurer DOSSIER\n";

int erreur(const QString& message) {
    QTextStream(stderr) << "miravel-outil : " << message << "\n";
    return kErreur;
}

QString avecUsage(const QString& message) {
    return message + QStringLiteral("\n") + QString::fromUtf8(kUsage);
}

struct Commande {
    QString verbe;
    QString fichier;
    bool remplacer = false;
    std::optional<quint64> fiches;
    quint64 graine = 1;
};

QStringList optionsDe(const QString& verbe) {
    if (verbe == QStringLiteral("verifier"))
        return {};
    if (verbe == QStringLiteral("creer"))
        return {QStringLiteral("--remplacer")};
    return {QStringLiteral("--remplacer"), QStringLiteral("--fiches"), QStringLiteral("--graine")};
}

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

// A name the chooser would list: not blank, not an option, ending in .mdb in any case.
std::optional<QString> refusNom(const QString& nom) {
    if (optionsDe(QStringLiteral("demo")).contains(nom))
        return QStringLiteral("le nom de l'enquête manque : « %1 » est une option.").arg(nom);
    if (nom.startsWith(u'-'))
        return QStringLiteral("un nom d'enquête ne peut pas commencer par « - » : « %1 ».")
            .arg(nom);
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

// Reads the options after the name, each given once at most.
std::optional<QString> lireOptions(const QStringList& args, Commande& c) {
    QSet<QString> vues;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!optionsDe(c.verbe).contains(a))
            return avecUsage(QStringLiteral("option inconnue « %1 ».").arg(a));
        if (vues.contains(a))
            return QStringLiteral("l'option %1 est donnée deux fois.").arg(a);
        vues.insert(a);
        if (a == QStringLiteral("--remplacer")) {
            c.remplacer = true;
            continue;
        }
        if (i + 1 >= args.size())
            return QStringLiteral("%1 attend un nombre.").arg(a);
        if (const auto refus = lireNombre(a, args[++i], c))
            return refus;
    }
    if (c.verbe == QStringLiteral("demo") && !c.fiches)
        return QStringLiteral("demo attend --fiches N.");
    return std::nullopt;
}

// Reads the arguments; the French reason when they make no command.
std::optional<QString> lire(const QStringList& args, Commande& c) {
    if (args.size() < 2)
        return avecUsage(QStringLiteral("commande incomplète."));
    c.verbe = args[0];
    c.fichier = args[1];
    if (!QStringList{"creer", "demo", "verifier"}.contains(c.verbe))
        return avecUsage(QStringLiteral("commande inconnue « %1 ».").arg(c.verbe));
    // A survey is created in the folder where the command runs, but one may be checked
    // wherever it lies: only its file name must be one the program would list.
    const QString nom =
        c.verbe == QStringLiteral("verifier") ? QFileInfo(c.fichier).fileName() : c.fichier;
    if (const auto refus = refusNom(nom))
        return refus;
    return lireOptions(args, c);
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
                ajouterFichesDemo(base, std::int64_t(*c.fiches), c.graine);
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
    if (args.size() != 4 ||
        !QStringList{QStringLiteral("ajouter"), QStringLiteral("supprimer")}.contains(args[1]))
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

int exporter(const QStringList& args) {
    if (args.size() < 2)
        return erreur(avecUsage(QStringLiteral("exporter attend le nom de l'enquête.")));
    const QString& enquete = args[1];
    QString vers;
    bool remplacer = false;
    QSet<QString> vues;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a != QStringLiteral("--vers") && a != QStringLiteral("--remplacer"))
            return erreur(avecUsage(QStringLiteral("option inconnue « %1 ».").arg(a)));
        if (vues.contains(a))
            return erreur(QStringLiteral("l'option %1 est donnée deux fois.").arg(a));
        vues.insert(a);
        if (a == QStringLiteral("--remplacer")) {
            remplacer = true;
        } else if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty()) {
            return erreur(QStringLiteral("--vers attend le nom du fichier à écrire."));
        } else {
            vers = args[++i];
        }
    }
    if (vers.isEmpty())
        vers = csvVoisin(enquete);
    if (const auto refus = refusEnquete(enquete))
        return erreur(*refus);
    if (const auto refus = refusCible(vers, enquete, remplacer))
        return erreur(*refus);
    try {
        auto base = Database::OpenDatabase(enquete);
        SortieCsv sortie(vers);
        const long long fiches =
            csv::exporter(*base, [&](const QByteArray& octets) { sortie.ecrire(octets); });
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
int importer(const QStringList& args) {
    if (args.size() < 3 || args.size() > 4 ||
        (args.size() == 4 && args[3] != QStringLiteral("--essai")))
        return erreur(avecUsage(QStringLiteral("importer attend le nom de l'enquête, celui du "
                                               "fichier à lire, et --essai s'il le faut.")));
    const QString& enquete = args[1];
    const QString& fichier = args[2];
    const bool essai = args.size() == 4;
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
        const csv::BilanImport bilan = csv::importer(*base, entree, essai);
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
int stats(const QStringList& args) {
    if (args.size() < 2 || args[1].startsWith(QStringLiteral("--")))
        return erreur(avecUsage(QStringLiteral("stats attend le nom de l'enquête.")));
    const QString& enquete = args[1];
    if (const auto refus = refusEnquete(enquete))
        return erreur(*refus);
    try {
        auto base = Database::OpenDatabase(enquete);
        const QStringList libelles = libellesStatistiques(libellesQuestions(*base));
        Donnees d;
        d.Critere.assign(size_t(libelles.size()) + 1, 0);
        QSet<QString> vues;
        for (int i = 2; i < args.size(); i += 2) {
            const QString& option = args[i];
            const auto trouvee =
                std::find_if(std::begin(kOptionsStats), std::end(kOptionsStats),
                             [&](const auto& o) { return option == QLatin1String(o.first); });
            if (trouvee == std::end(kOptionsStats))
                return erreur(avecUsage(QStringLiteral("option inconnue « %1 ».").arg(option)));
            if (i + 1 >= args.size())
                return erreur(QStringLiteral("%1 attend une valeur.").arg(option));
            if (trouvee->second != GenreLigneStat::Ajoutee && vues.contains(option))
                return erreur(QStringLiteral("l'option %1 est donnée deux fois.").arg(option));
            vues.insert(option);
            prendreCritere(*base, libelles, enquete, trouvee->second, args[i + 1], d);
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
    if (args.size() != 2)
        return erreur(avecUsage(QStringLiteral("%1 attend le dossier de la sauvegarde, et lui "
                                               "seul.")
                                    .arg(args[0])));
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
    suivi.avantCopie = [&](int position, const QString& source) {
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
    if (app.arguments().value(1) == QStringLiteral("question"))
        return question(app.arguments().mid(1));
    if (app.arguments().value(1) == QStringLiteral("exporter"))
        return exporter(app.arguments().mid(1));
    if (app.arguments().value(1) == QStringLiteral("importer"))
        return importer(app.arguments().mid(1));
    if (app.arguments().value(1) == QStringLiteral("stats"))
        return stats(app.arguments().mid(1));
    if (app.arguments().value(1) == QStringLiteral("sauvegarder") ||
        app.arguments().value(1) == QStringLiteral("restaurer"))
        return copier(app.arguments().mid(1));
    Commande c;
    if (const auto refus = lire(app.arguments().mid(1), c))
        return erreur(*refus);
    return c.verbe == QStringLiteral("verifier") ? verifier(c.fichier) : creer(c);
}
