#pragma once
#include "Dialogues.h"

#include <QFileInfo>
#include <QIdentityProxyModel>

class QWidget;

namespace miravel {

// What a file box says of a file in its "Type" column: Qt's own words are English.
QString typeDeFichierEnFrancais(const QFileInfo& fichier);

// A file box's list with its sizes, types and dates in French whatever the system's language.
class ListeDeFichiersEnFrancais : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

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
