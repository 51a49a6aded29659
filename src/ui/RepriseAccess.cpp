#include "RepriseAccess.h"

#include "FormatAccess.h"
#include "Moteur.h"
#include "Plateforme.h"

#include <QFileInfo>
#include <QLocale>

namespace miravel {

namespace {

// The text after `mot ` of the tool's last line that starts so.
std::optional<QString> ligneDite(const QStringList& lignes, const QString& mot) {
    // The space after the keyword keeps a line such as "bilanx 1" from being read as bilan.
    // Searching from the end makes the last matching line win.
    const QString debut = mot + u' ';
    for (auto l = lignes.crbegin(); l != lignes.crend(); ++l)
        if (l->startsWith(debut))
            return l->mid(debut.size());
    return std::nullopt;
}

QStringList lignesDites(const QStringList& lignes, const QString& mot) {
    QStringList textes;
    const QString debut = mot + u' ';
    for (const QString& l : lignes)
        if (l.startsWith(debut))
            textes << l.mid(debut.size());
    return textes;
}

// "1 fiche", "1 000 000 fiches": the figures as a French reader writes them.
QString nombreDe(const QString& nombre, const QString& singulier, const QString& pluriel) {
    // A text that is not a number reads as 0, which takes the singular. For example, "1000000"
    // gives 1 000 000 written with French digit grouping, followed by "fiches".
    const long long n = nombre.toLongLong();
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::French).toString(n),
                                       n < 2 ? singulier : pluriel);
}

} // namespace

CompteRendu compteRenduReprise(const QString& fichier, const TacheSuivie& tache) {
    const QString nom = QFileInfo(fichier).fileName();
    const QString rienNaChange = QStringLiteral("Rien n'a changé dans le dossier de travail.");
    // A tool that never started is reported first, then a stop by the user. Only after both are
    // ruled out are the exit code and the output read.
    if (!tache.lancee)
        return {false, QStringLiteral("« %1 » n'est pas reprise : le programme qui lit les "
                                      "fichiers Access (miravel-outil) n'a pas pu être lancé. "
                                      "Réinstallez Miravel. %2")
                           .arg(nom, rienNaChange)};
    if (tache.arretee)
        return {false,
                QStringLiteral("La reprise de « %1 » est arrêtée. %2").arg(nom, rienNaChange)};
    const auto bilan = ligneDite(tache.lignes, QStringLiteral("bilan"));
    // A missing bilan line cannot split into four fields, so the run counts as failed. For
    // example, "bilan 12 30 2 5" gives the counts 12, 30, 2 and 5.
    const QStringList n = bilan.value_or(QString()).split(u' ');
    // A nonzero exit code fails even with a full bilan line, and a zero code fails without one.
    if (tache.code != 0 || n.size() != 4) {
        QString raison = ligneDite(tache.lignes, QStringLiteral("erreur")).value_or(QString());
        // With no erreur line, the message says the tool stopped before the end.
        if (raison.isEmpty())
            raison = QStringLiteral("le programme qui lit les fichiers Access s'est arrêté "
                                    "avant la fin (le fichier est peut-être endommagé).");
        return {false,
                QStringLiteral("« %1 » n'est pas reprise : %2 %3").arg(nom, raison, rienNaChange)};
    }
    QString texte =
        QStringLiteral("« %1 » est reprise dans le format de Miravel : %2, %3, %4 et %5.")
            .arg(nom, nombreDe(n[0], QStringLiteral("fiche"), QStringLiteral("fiches")),
                 nombreDe(n[1], QStringLiteral("question"), QStringLiteral("questions")),
                 nombreDe(n[2], QStringLiteral("emploi"), QStringLiteral("emplois")),
                 nombreDe(n[3], QStringLiteral("loisir"), QStringLiteral("loisirs")));
    // The kept original is mentioned only when the tool reports where it put it.
    if (const auto original = ligneDite(tache.lignes, QStringLiteral("original")))
        texte +=
            QStringLiteral(" Le fichier d'origine est gardé tel quel sous « %1 ».").arg(*original);
    // Each remarque line is added on a line of its own, in the order the tool wrote them.
    for (const QString& remarque : lignesDites(tache.lignes, QStringLiteral("remarque")))
        texte += u'\n' + remarque;
    return {true, texte};
}

IssueReprise proposerReprise(Plateforme& plateforme, const QString& fichier) {
    // Anything estEnquetePartagee accepts is never probed as a file and comes back as PasAccess.
    const FormatAccess format =
        estEnquetePartagee(fichier) ? FormatAccess::Aucun : formatAccess(fichier);
    if (format == FormatAccess::Aucun)
        return IssueReprise::PasAccess;
    const QString nom = QFileInfo(fichier).fileName();
    // Any answer other than Yes abandons before the tool runs, so nothing in the folder changes.
    if (plateforme.dialogues.MsgBox(
            QStringLiteral("« %1 » est une enquête au format %2. La reprendre dans le format de "
                           "Miravel ? Le fichier d'origine sera gardé tel quel dans le dossier "
                           "« %3 ».")
                .arg(nom, nomFormatAccess(format), kDossierOriginauxAccess),
            vbYesNo) != vbYes)
        return IssueReprise::Abandon;
    const TacheSuivie tache = plateforme.systeme.suivreOutil(
        QStringLiteral("Reprise d'une enquête Access"),
        QStringLiteral("Reprise de « %1 » dans le format de Miravel…").arg(nom),
        {QStringLiteral("reprendre"), fichier, QStringLiteral("--suivi")});
    const CompteRendu compteRendu = compteRenduReprise(fichier, tache);
    plateforme.dialogues.MsgBox(compteRendu.texte);
    // The report is shown whether the conversion worked or not, and a failure returns Abandon.
    return compteRendu.reprise ? IssueReprise::Reprise : IssueReprise::Abandon;
}

} // namespace miravel
