// Miravel: the program starts on its splash, in the working folder it was started in.

#include "Configuration.h"
#include "Donnees.h"
#include "FormesBase.h"
#include "FormesListes.h"
#include "FormesSaisie.h"
#include "FormesSauve.h"
#include "FormesShell.h"
#include "FormesStatis.h"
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
#include <QtGlobal>

using namespace miravel;

int main(int argc, char** argv) {
    ApplicationQt app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Miravel"));
    QApplication::setApplicationVersion(QStringLiteral(MIRAVEL_VERSION));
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
