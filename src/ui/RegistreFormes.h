#pragma once
// The forms of the program, loaded and unloaded by name, so that screens open one another
// without depending on each other, and the main frame can unload them all in order.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QMdiArea;

namespace miravel {

class Forme;

class RegistreFormes {
public:
    using Fabrique = std::function<std::unique_ptr<Forme>()>;
    // Ends the program once the goodbye window is done (in tests: records it).
    using Terminaison = std::function<void()>;

    explicit RegistreFormes(Terminaison terminaison = {});
    ~RegistreFormes();
    RegistreFormes(const RegistreFormes&) = delete;
    RegistreFormes& operator=(const RegistreFormes&) = delete;

    void enregistrer(const QString& nom, Fabrique fabrique);
    bool estEnregistree(const QString& nom) const { return fabriques_.count(nom) > 0; }
    // Where working screens go: the main frame's document area.
    void setZoneDocuments(QMdiArea* zone) { zone_ = zone; }
    QMdiArea* zoneDocuments() const { return zone_; }

    // Loading a loaded form does nothing; after the end of the program nothing loads.
    Forme* Load(const QString& nom);
    // Unloading a form that is not loaded does nothing. The window goes at once; the object
    // itself is deleted from the event loop, so a handler may unload its own form. A busy form
    // stays loaded (false): the event loop its run lets in would delete it under the run.
    bool Unload(const QString& nom);
    // The reason the first busy loaded form gives; nothing when none is busy.
    std::optional<QString> occupation() const;
    // Asks the busy loaded forms to end the program once done (Forme::fermerALaFin()): true
    // when one took that on.
    bool fermerALaFin();
    bool estChargee(const QString& nom) const;
    // Unloads every form, the working screens before the frame and the other windows. Called
    // while the services the forms use still exist: at the end of main() and of a test bench.
    void toutDecharger();
    Forme* forme(const QString& nom) const;
    template <class T> T* forme(const QString& nom) const { return dynamic_cast<T*>(forme(nom)); }

    // Ends the program at once: no further form loads.
    void End();
    bool termine() const { return termine_; }

private:
    std::map<QString, Fabrique> fabriques_;
    std::map<QString, Forme*> chargees_;
    QMdiArea* zone_ = nullptr;
    std::vector<QPointer<QWidget>> enAttente_; // unloaded, waiting for the event loop
    Terminaison terminaison_;
    bool termine_ = false;
};

} // namespace miravel
