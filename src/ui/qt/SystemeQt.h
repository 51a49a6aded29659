#pragma once
#include "Systeme.h"

namespace miravel {

class SystemeQt : public Systeme {
public:
    // `outil`: where miravel-outil is (cheminOutil()).
    explicit SystemeQt(QString outil);
    // miravel-outil beside this program, as installed; else `construit`, where the build put it
    // when the program runs from its build folder; else the one the PATH finds.
    static QString cheminOutil(const QString& construit);

    bool lancerProgramme(const QString& programme, const QStringList& arguments) override;
    bool ouvrirAdresse(const QString& adresse) override;
    bool programmeExiste(const QString& programme) const override;
    QSize ecranEnTwips() const override;
    TacheSuivie suivreOutil(const QString& titre, const QString& texte,
                            const QStringList& arguments) override;

private:
    QString outil_;
};

} // namespace miravel
