#include "ControleDesPages.h"

#include "Moteur.h"

#include <QMetaObject>

namespace miravel {

ControleDesPages::ControleDesPages(const QString& fichier,
                                   std::function<void(const QString&)> siEndommagee)
    : siEndommagee_(std::move(siEndommagee)), fil_([this, fichier] { lire(fichier); }) {}

ControleDesPages::~ControleDesPages() {
    arret_ = true;
    fil_.join();
}

void ControleDesPages::lire(const QString& fichier) {
    if (estEnquetePartagee(fichier)) {
        termine_ = true;
        return;
    }
    std::optional<QString> refus;
    try {
        Database::OpenDatabase(fichier, ModeOuverture::Verification)->lireLesPages(arret_);
    } catch (const ErreurMoteur& e) {
        // Any other failure (the file busy, gone, refused) is met again, and said, by the
        // screen's own next read.
        if (e.nature() == ErreurMoteur::Nature::BaseEndommagee ||
            e.nature() == ErreurMoteur::Nature::PasUneBase)
            refus = e.message();
    } catch (const std::exception&) {
    }
    termine_ = true;
    if (refus && !arret_)
        // Queued to the creator's thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            &contexte_, [this, message = *refus] { siEndommagee_(message); }, Qt::QueuedConnection);
}

} // namespace miravel
