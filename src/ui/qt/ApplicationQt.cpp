/*
 * Puts a catch-all around every event the application delivers. notify hands each event to
 * QApplication's own delivery through livrerSansFuite. That function returns the delivery's
 * result, or turns an engine error, a standard exception or any other escaping throw into a French
 * message. The message ends with advice to check the survey and is shown by
 * signalerErreurImprevue.
 */
#include "ApplicationQt.h"

#include "Dialogues.h"
#include "Moteur.h"

#include <QMessageBox>
#include <exception>

namespace miravel {

bool livrerSansFuite(const std::function<bool()>& livraison,
                     const std::function<void(const QString&)>& signaler) {
    const QString conseil =
        QStringLiteral("\nMiravel continue. Si cela se reproduit, quittez le programme et vérifiez "
                       "l'enquête avec la commande « miravel-outil verifier ».");
    try {
        // The normal path: the event's own handled or not handled answer.
        return livraison();
    } catch (const ErreurMoteur& e) {
        signaler(e.message() + conseil);
    } catch (const std::exception& e) {
        // what() is read as text in the local 8-bit encoding.
        signaler(QStringLiteral("Une erreur inattendue est survenue (détail technique : %1).")
                     .arg(QString::fromLocal8Bit(e.what())) +
                 conseil);
    } catch (...) {
        signaler(QStringLiteral("Une erreur inattendue est survenue.") + conseil);
    }
    // Reached only after one of the catches: the event counts as not handled.
    return false;
}

ApplicationQt::ApplicationQt(int& argc, char** argv) : QApplication(argc, argv) {}

bool ApplicationQt::notify(QObject* destinataire, QEvent* evenement) {
    return livrerSansFuite([&] { return QApplication::notify(destinataire, evenement); },
                           &ApplicationQt::signalerErreurImprevue);
}

void ApplicationQt::signalerErreurImprevue(const QString& message) {
    // The box has no parent window and is titled with the program's name.
    QMessageBox::critical(nullptr, QString::fromUtf8(kTitreProgramme), message);
}

} // namespace miravel
