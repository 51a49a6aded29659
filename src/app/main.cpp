// Miravel: the program starts on its splash, in the working folder it was started in, or in
// its usual one when asked (--dossier-habituel, as the desktop's menu starts it).

#include "Configuration.h"
#include "Donnees.h"
#include "DossierDeDemarrage.h"
#include "FormesBase.h"
#include "FormesListes.h"
#include "FormesSaisie.h"
#include "FormesSauve.h"
#include "FormesShell.h"
#include "FormesStatis.h"
#include "LigneDeCommande.h"
#include "MotDePasse.h"
#include "Plateforme.h"
#include "Polices.h"
#include "RegistreFormes.h"
#include "Statistiques.h"
#include "Traductions.h"
#include "qt/ApplicationQt.h"
#include "qt/DialoguesQt.h"
#include "qt/HorlogeQt.h"
#include "qt/ImprimanteQt.h"
#include "qt/SystemeQt.h"

#include <QIcon>
#include <QTextStream>
#include <QtGlobal>
#include <cstdio>

using namespace miravel;

namespace {

QStringList argumentsDe(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // Help and version need no display: they are answered before the application object,
    // which would want one, is made.
    switch (lireLigneDeCommande(argumentsDe(argc, argv)).demande) {
    case LigneDeCommande::Demande::Aide:
        QTextStream(stdout) << aideDuProgramme();
        return 0;
    case LigneDeCommande::Demande::Version:
        QTextStream(stdout) << QStringLiteral("miravel %1\n").arg(QStringLiteral(MIRAVEL_VERSION));
        return 0;
    default:
        break;
    }
    ApplicationQt app(argc, argv);
    // Read again without the window system's own options, which the application took.
    const LigneDeCommande ligne = lireLigneDeCommande(QCoreApplication::arguments().mid(1));
    if (ligne.demande == LigneDeCommande::Demande::Refus) {
        QTextStream(stderr) << QStringLiteral("miravel : %1\n« miravel --help » décrit ses "
                                              "options.\n")
                                   .arg(ligne.refus);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Miravel"));
    QApplication::setApplicationVersion(QStringLiteral(MIRAVEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRAVEL_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/miravel.png")));
    // The program ends through its goodbye window, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    installerPolices();
    if (!installerTraductionsQt())
        qWarning("Traductions françaises de Qt introuvables (%s) : menus et boutons de Qt restent "
                 "en anglais.",
                 qUtf8Printable(fichierTraductionsQt()));

    DialoguesQt dialogues;
    HorlogeQt horloge;
    ImprimanteQt imprimante(dialogues, horloge);
    SystemeQt systeme(SystemeQt::cheminOutil(QStringLiteral(MIRAVEL_OUTIL_CONSTRUIT)));
    if (ligne.dossierHabituel && !entrerDansLeDossierHabituel(dialogues, systeme))
        return 1;
    Donnees donnees;
    RegistreFormes formes([] { QCoreApplication::exit(0); });
    Plateforme plateforme{dialogues, imprimante, systeme, horloge, donnees, formes};
    const DemandeDeMotDePasse demandeDeMotDePasse(dialogues);
    // A screen reads through three record sets: the first opening of a shared survey starts
    // the two other connections beside its own.
    moteur::definirConnexionsDAvance(2);
    demanderLesGroupesDesStatistiques();

    enregistrerFormesShell(formes, plateforme);
    enregistrerFormesSaisie(formes, plateforme);
    enregistrerFormesBase(formes, plateforme);
    enregistrerFormesListes(formes, plateforme);
    enregistrerFormesStatis(formes, plateforme);
    enregistrerFormesSauve(formes, plateforme);
    int code = 0;
    livrerSansFuite(
        [&] {
            formes.Load(QStringLiteral("Copyright"));
            code = app.exec();
            return true;
        },
        &ApplicationQt::signalerErreurImprevue);
    // The forms are unloaded while the services they use still exist.
    formes.toutDecharger();
    return code;
}
