#pragma once
#include "Dialogues.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QIdentityProxyModel>

class QWidget;

namespace miravel {

// What a file box says of a file in its "Type" column: Qt's own words are English.
QString typeDeFichierEnFrancais(const QFileInfo& fichier);

// A file box's icons and types from the file's name and kind alone, the types in French. Qt's
// own provider reads the first bytes of every file it lists to guess its type: in /proc, as
// root, that read never ends (/proc/kmsg) and the program hung on a path typed in the box.
class IconesSansLecture : public QAbstractFileIconProvider {
public:
    IconesSansLecture();
    QIcon icon(IconType genre) const override;
    QIcon icon(const QFileInfo& fichier) const override;
    QString type(const QFileInfo& fichier) const override;

private:
    QIcon ordinateur_, lecteur_, dossier_, fichier_;
};

// A file box's list with its sizes and dates in French whatever the system's language.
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
