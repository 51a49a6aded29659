#pragma once
#include "Systeme.h"

namespace miravel {

class SystemeQt : public Systeme {
public:
    bool lancerProgramme(const QString& programme, const QStringList& arguments) override;
    bool ouvrirAdresse(const QString& adresse) override;
    bool programmeExiste(const QString& programme) const override;
    QSize ecranEnTwips() const override;
};

} // namespace miravel
