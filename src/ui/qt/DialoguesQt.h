#pragma once
#include "Dialogues.h"

class QWidget;

namespace miravel {

// Message and input boxes with French buttons ("OK", "Oui", "Non", "Annuler").
class DialoguesQt : public Dialogues {
public:
    int MsgBox(const QString& texte, int style, const QString& titre) override;
    QString InputBox(const QString& invite, const QString& titre, const QString& defaut) override;
    std::optional<QString> MotDePasse(const QString& invite, const QString& titre) override;
    QString FichierAEnregistrer(const QString& titre, const QString& propose,
                                const QString& filtre) override;
};

} // namespace miravel
