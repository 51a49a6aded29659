/*
 * Opens the program's help in one of two ways. It tries the compiled help file in the working
 * folder through the first external viewer that exists and launches. Failing that, it shows an
 * HTML guide from the Qt resources in a single window that is reused while it lives. It also opens
 * the maker's site in the browser, and gives the user the address in a box when no browser takes
 * it.
 */
#include "Aide.h"

#include "Dialogues.h"
#include "Systeme.h"

#include <QFileInfo>
#include <QTextBrowser>

// Kept outside the namespace because Q_INIT_RESOURCE must be expanded at global scope. It runs
// before every use of the guide's qrc:/aide URL.
static void initialiserRessourcesAide() {
    Q_INIT_RESOURCE(aide);
}

namespace miravel {

namespace {
// Viewers of compiled help files, looked for in this order.
const char* const kVisionneuses[] = {"hh.exe", "xchm", "kchmviewer"};

void montrerGuide(QWidget* parent) {
    initialiserRessourcesAide();
    // One guide window per process. Closing it only hides it, since delete-on-close is off, so it
    // reopens on the page last shown. The destroyed connection below clears the pointer if the
    // parent deletes it.
    static QTextBrowser* guide = nullptr;
    if (!guide) {
        guide = new QTextBrowser(parent);
        guide->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        guide->setAttribute(Qt::WA_DeleteOnClose, false);
        guide->setWindowTitle(QStringLiteral("Miravel - Lisez-moi"));
        guide->setOpenExternalLinks(true);
        guide->setSource(QUrl(QStringLiteral("qrc:/aide/guide.html")));
        guide->resize(760, 640);
        QObject::connect(guide, &QObject::destroyed, [] { guide = nullptr; });
    }
    guide->show();
    guide->raise();
    guide->activateWindow();
}
} // namespace

void ouvrirAide(Systeme& systeme, QWidget* parent) {
    // Viewers are tried only when the help file exists. A viewer that exists but fails to launch
    // passes on to the next one. When none succeeds, the built-in guide is shown.
    if (QFileInfo::exists(QString::fromUtf8(kFichierAide)))
        for (const char* visionneuse : kVisionneuses)
            if (systeme.programmeExiste(QString::fromUtf8(visionneuse)) &&
                systeme.lancerProgramme(QString::fromUtf8(visionneuse),
                                        {QString::fromUtf8(kFichierAide)}))
                return;
    montrerGuide(parent);
}

QString adresseDuSite() {
    return QStringLiteral(MIRAVEL_SITE);
}

void ouvrirSite(Systeme& systeme, Dialogues& dialogues) {
    if (!systeme.ouvrirAdresse(adresseDuSite()))
        dialogues.MsgBox(QStringLiteral("Aucun navigateur n'a pu ouvrir le site d'Orvane sur ce "
                                        "poste. Son adresse est :\n%1")
                             .arg(adresseDuSite()));
}

} // namespace miravel
