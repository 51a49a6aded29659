// reprendre: a survey of the older program, kept in an Access file, brought over into a Miravel
// survey, or only read (--essai). With --suivi, a program following the work (the Miravel
// screen that runs this command) reads one line a step on stdout, each flushed at once.

#include "Commandes.h"
#include "Enquete.h"
#include "Reprise.h"

#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace miravel::outil {

namespace {

// The lines of --suivi: a word, then what it says. A text keeps to one line.
void suivre(const QString& mot, const QString& texte) {
    QString ligne = texte;
    ligne.replace(u'\n', u' ');
    QTextStream sortie(stdout);
    sortie << mot << u' ' << ligne << u'\n';
    sortie.flush();
    std::fflush(stdout);
}

QString bilanEnClair(const reprise::BilanReprise& b) {
    return QStringLiteral("%1, %2, %3 et %4")
        .arg(compte(b.fiches, QStringLiteral("fiche")),
             compte(b.questions, QStringLiteral("question")),
             compte(b.emplois, QStringLiteral("emploi")),
             compte(b.loisirs, QStringLiteral("loisir")));
}

void direLeBilan(const reprise::BilanReprise& b, const QString& original, bool essai, bool suivi) {
    if (suivi) {
        for (const QString& r : b.remarques)
            suivre(QStringLiteral("remarque"), r);
        if (b.originalDeCote)
            suivre(QStringLiteral("original"), *b.originalDeCote);
        suivre(QStringLiteral("bilan"), QStringLiteral("%1 %2 %3 %4")
                                            .arg(b.fiches)
                                            .arg(b.questions)
                                            .arg(b.emplois)
                                            .arg(b.loisirs));
        return;
    }
    QTextStream sortie(stdout);
    for (const QString& r : b.remarques)
        sortie << QStringLiteral("Remarque : ") << r << u'\n';
    if (essai) {
        sortie << QStringLiteral("Rien n'est écrit (--essai) ; « %1 » se reprendrait avec %2.\n")
                      .arg(QFileInfo(original).fileName(), bilanEnClair(b));
        return;
    }
    if (b.originalDeCote)
        sortie << QStringLiteral("L'original est rangé, inchangé, sous « %1 ».\n")
                      .arg(*b.originalDeCote);
    sortie << QStringLiteral("« %1 » est reprise dans « %2 » : %3.\n")
                  .arg(QFileInfo(original).fileName(), b.nouvelle, bilanEnClair(b));
}

// For the tests that stop a run at each step, in their builds only: MIRAVEL_ESSAI_ARRET_ETAPE=N
// names each step on stderr and ends the process just before the Nth, as a kill would, or as
// a request to stop (SIGTERM) does when MIRAVEL_ESSAI_ARRET_SIGNAL is set.
std::function<void(const QString&)> arretDEssai() {
#ifdef MIRAVEL_ARRETS_ESSAI
    bool nombreValide = false;
    const int arret = qEnvironmentVariableIntValue("MIRAVEL_ESSAI_ARRET_ETAPE", &nombreValide);
    if (!nombreValide)
        return {};
    return [arret, etapes = 0](const QString& etape) mutable {
        QTextStream(stderr) << QStringLiteral("étape %1 : %2\n").arg(++etapes).arg(etape);
        if (etapes != arret)
            return;
        if (qEnvironmentVariableIsSet("MIRAVEL_ESSAI_ARRET_SIGNAL"))
            ::raise(SIGTERM);
        ::_exit(99);
    };
#else
    return {};
#endif
}

} // namespace

int reprendre(const Arguments& args) {
    const QString& original = args.positionnels[0];
    const std::optional<QString> nouvelle =
        args.positionnels.size() > 1 ? std::optional(args.positionnels[1]) : std::nullopt;
    const bool essai = args.donnee(QStringLiteral("--essai"));
    const bool suivi = args.donnee(QStringLiteral("--suivi"));
    if (nouvelle) {
        if (const auto refus = verifierNomEnquete(*nouvelle))
            return erreur(refus->message);
    }
    try {
        reprise::BilanReprise bilan;
        {
            LigneDeProgression progression(QFileInfo(original).fileName(),
                                           Progression::Unite::Fiches);
            reprise::Avancement avancement = progression.avancement();
            if (suivi)
                avancement = [](long long fait, long long total) {
                    suivre(QStringLiteral("avancement"),
                           QStringLiteral("%1 %2").arg(fait).arg(total));
                };
            bilan = essai ? reprise::essayerReprise(original, avancement)
                          : reprise::reprendre(original, nouvelle, avancement, arretDEssai());
        }
        direLeBilan(bilan, original, essai, suivi);
        return 0;
    } catch (const reprise::ErreurLecture& e) {
        if (suivi)
            suivre(QStringLiteral("erreur"), e.message());
        return erreur(e.message());
    } catch (const ErreurMoteur& e) {
        if (suivi)
            suivre(QStringLiteral("erreur"), e.message());
        return erreur(e.message());
    }
}

} // namespace miravel::outil
