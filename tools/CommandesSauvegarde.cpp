// The commands that back the working folder up and restore it: sauvegarder and restaurer.

#include "Commandes.h"
#include "Sauvegarde.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

namespace miravel::outil {

namespace {

// Backs the working folder up into `donne`, or restores its backup into it, with the screen's
// checks and log. The folder is noted in the log as a full path, so that the log still means
// something wherever it is read from.
int copier(const QString& donne, bool sauvegarde) {
    QString dossier = donne;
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
    progression.emplace(donne, Progression::Unite::Fichiers);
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
#ifdef MIRAVEL_ARRETS_ESSAI
    // For the tests that kill a run at each step, in their builds only: MIRAVEL_ESSAI_ARRET_ETAPE=N
    // names each step on stderr and ends the process, as a kill would, just before the Nth.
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
#endif
    const BilanCopie bilan =
        sauvegarde ? sauvegarder(dossier, travail, date, suivi)
                   : restaurer(dossier, travail, date, QDateTime::currentDateTime(), suivi);
    progression.reset();
    if (!bilan.complet())
        return erreur(sauvegarde ? messageSauvegarde(bilan, dossier)
                                 : messageRestauration(bilan, dossier));
    for (const QString& ignore : bilan.ignores)
        QTextStream(stderr) << QStringLiteral("laissé de côté : %1\n").arg(ignore);
    for (const QString& retiree : bilan.retirees)
        QTextStream(stderr) << QStringLiteral("copie retirée de la sauvegarde, l'enquête n'étant "
                                              "plus dans le dossier de travail : %1\n")
                                   .arg(retiree);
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

} // namespace

int sauvegarderDossier(const Arguments& args) {
    return copier(args.positionnels[0], true);
}

int restaurerDossier(const Arguments& args) {
    return copier(args.positionnels[0], false);
}

} // namespace miravel::outil
