#pragma once
// The program's application object: the last guard against an error that escaped every handler.
// Qt cannot carry an exception through its event loop; one that got that far is said in French
// and the program goes on, rather than ending without a word.

#include <QApplication>
#include <QString>
#include <functional>

namespace miravel {

// Delivers one event; an exception escaping it is turned into a French message for `signaler`.
bool livrerSansFuite(const std::function<bool()>& livraison,
                     const std::function<void(const QString&)>& signaler);

class ApplicationQt : public QApplication {
public:
    ApplicationQt(int& argc, char** argv);
    bool notify(QObject* destinataire, QEvent* evenement) override;
    // Shows the message of an error nobody caught.
    static void signalerErreurImprevue(const QString& message);
};

} // namespace miravel
