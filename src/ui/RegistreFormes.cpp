#include "RegistreFormes.h"

#include "Forme.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <stdexcept>

namespace miravel {

RegistreFormes::RegistreFormes(Terminaison terminaison) : terminaison_(std::move(terminaison)) {}

RegistreFormes::~RegistreFormes() {
    // Forms still loaded when the registry goes (end of program, end of a test) are closed
    // properly, so their databases are written back and released; the working screens go
    // before the frame that holds them.
    for (auto& [nom, f] : chargees_)
        f->Form_Unload();
    for (bool enfants : {true, false})
        for (auto& [nom, f] : chargees_)
            if (f && f->estEnfantDuCadre() == enfants) {
                delete f;
                f = nullptr;
            }
    for (auto& fenetre : enAttente_)
        delete fenetre.data();
}

void RegistreFormes::enregistrer(const QString& nom, Fabrique fabrique) {
    fabriques_[nom] = std::move(fabrique);
}

Forme* RegistreFormes::Load(const QString& nom) {
    if (termine_)
        return nullptr;
    if (auto* f = forme(nom))
        return f;
    auto it = fabriques_.find(nom);
    if (it == fabriques_.end())
        throw std::logic_error("forme inconnue : " + nom.toStdString());
    Forme* f = it->second().release();
    chargees_[nom] = f;
    if (f->estEnfantDuCadre() && zone_) {
        QMdiSubWindow* sous = zone_->addSubWindow(f, Qt::FramelessWindowHint);
        sous->setAttribute(Qt::WA_DeleteOnClose, false);
        sous->showMaximized();
    }
    f->Form_Load();
    return forme(nom);
}

bool RegistreFormes::Unload(const QString& nom) {
    auto it = chargees_.find(nom);
    if (it == chargees_.end())
        return true;
    Forme* f = it->second;
    if (f->occupee())
        return false;
    chargees_.erase(it);
    f->Form_Unload();
    QWidget* fenetre = f;
    if (auto* sous = qobject_cast<QMdiSubWindow*>(f->parentWidget()))
        fenetre = sous;
    fenetre->hide();
    if (zone_ && fenetre != f) {
        zone_->removeSubWindow(fenetre);
        // When a maximised screen goes, the document area restores the others to a size they
        // never had (nothing): a screen that stays, as the chooser a refused survey returns
        // to, must stay maximised.
        for (QMdiSubWindow* reste : zone_->subWindowList())
            reste->showMaximized();
    }
    fenetre->deleteLater();
    enAttente_.emplace_back(fenetre);
    return true;
}

std::optional<QString> RegistreFormes::occupation() const {
    for (const auto& [nom, f] : chargees_)
        if (auto raison = f->occupee())
            return raison;
    return std::nullopt;
}

bool RegistreFormes::fermerALaFin() {
    for (const auto& [nom, f] : chargees_)
        if (f->occupee() && f->fermerALaFin())
            return true;
    return false;
}

void RegistreFormes::toutDecharger() {
    for (bool enfants : {true, false}) {
        QStringList noms;
        for (const auto& [nom, f] : chargees_)
            if (f->estEnfantDuCadre() == enfants)
                noms << nom;
        for (const QString& nom : noms)
            Unload(nom);
    }
}

bool RegistreFormes::estChargee(const QString& nom) const {
    return chargees_.count(nom) > 0;
}

Forme* RegistreFormes::forme(const QString& nom) const {
    auto it = chargees_.find(nom);
    return it == chargees_.end() ? nullptr : it->second;
}

void RegistreFormes::End() {
    termine_ = true;
    if (terminaison_)
        terminaison_();
}

} // namespace miravel
