/*
 * Gives the program French message, input, password and save boxes, built on Qt's own widgets.
 * Each box opens over the active window, stays on top, and takes a font a little larger than the
 * program's. The save box uses two helpers. IconesSansLecture picks icons and French type names
 * from what a file is, and ListeDeFichiersEnFrancais rewrites the size and date columns of the
 * box's file list with French formatting.
 */
#include "DialoguesQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace miravel {

namespace {
QString titreOuProgramme(const QString& titre) {
    // An empty title falls back to the program's name.
    return titre.isEmpty() ? QString::fromUtf8(kTitreProgramme) : titre;
}

// Questions are read from a distance: a little larger than the screens' small print.
// How much larger than the program's font the boxes' font is (mettreLesFenetresALEchelle).
double echelleDe(const QWidget& boite) {
    // pointSizeF is -1 for a font set in pixels; the scale is then 1.0. Example: a program font of
    // 12 pt and a box font of 15 pt give 1.25.
    const double programme = QApplication::font().pointSizeF();
    return programme > 0 ? QApplication::font(&boite).pointSizeF() / programme : 1.0;
}

void policeLisible(QWidget& boite) {
    QFont f = QApplication::font(&boite);
    // At least 10 pt, then the box's own scale on top. Example: a 9 pt program font at scale 1.0
    // gives 10 pt. A 12 pt font at scale 1.25 gives 15 pt.
    f.setPointSizeF(std::max(QApplication::font().pointSizeF(), 10.0) * echelleDe(boite));
    boite.setFont(f);
}
} // namespace

QString typeDeFichierEnFrancais(const QFileInfo& fichier) {
    // Root is tested first because a drive root is also a directory. A link to a directory is also
    // reported as a folder, since isDir follows the link.
    if (fichier.isRoot())
        return QStringLiteral("Lecteur");
    if (fichier.isDir())
        return QStringLiteral("Dossier");
    if (fichier.isSymLink())
        return QStringLiteral("Lien");
    const QString suffixe = fichier.suffix();
    return suffixe.isEmpty() ? QStringLiteral("Fichier")
                             : QStringLiteral("Fichier %1").arg(suffixe.toUpper());
}

// Made here, in the interface's thread: the box's list asks for icons from a thread of its own.
IconesSansLecture::IconesSansLecture()
    : ordinateur_(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)),
      lecteur_(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)),
      dossier_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fichier_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

QIcon IconesSansLecture::icon(IconType genre) const {
    switch (genre) {
    case Computer:
        return ordinateur_;
    case Drive:
        return lecteur_;
    case Folder:
        return dossier_;
    // Network, trash and any other kind show the plain file icon.
    default:
        return fichier_;
    }
}

QIcon IconesSansLecture::icon(const QFileInfo& fichier) const {
    // Only the file's kind is looked at; its content is never opened.
    return icon(fichier.isRoot() ? Drive : fichier.isDir() ? Folder : File);
}

QString IconesSansLecture::type(const QFileInfo& fichier) const {
    return typeDeFichierEnFrancais(fichier);
}

QVariant ListeDeFichiersEnFrancais::data(const QModelIndex& index, int role) const {
    const auto* fichiers = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Only displayed text is changed, and only over a file system model. Icons, sorting values and
    // other roles pass through as they are.
    if (role != Qt::DisplayRole || !fichiers || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QFileInfo fichier = fichiers->fileInfo(source);
    const QLocale francais(QLocale::French, QLocale::France);
    switch (index.column()) {
    // The size column. Folders show nothing. Files are counted in units of 1024 with one decimal
    // and a French decimal comma: 1536 bytes comes out as 1,5 in the kilo unit.
    case 1:
        return fichier.isDir() ? QVariant(QString())
                               : QVariant(francais.formattedDataSize(
                                     fichier.size(), 1, QLocale::DataSizeTraditionalFormat));
    // The date column, in French short date and time.
    case 3:
        return francais.toString(fichiers->lastModified(source), QLocale::ShortFormat);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

int DialoguesQt::MsgBox(const QString& texte, int style, const QString& titre) {
    QMessageBox boite(QApplication::activeWindow());
    boite.setWindowTitle(titreOuProgramme(titre));
    boite.setText(texte);
    boite.setTextInteractionFlags(Qt::TextSelectableByMouse); // a path or an address to copy
    policeLisible(boite);
    // The program's windows stay on top of the desktop; its questions must come above them.
    boite.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The low three bits of style choose the buttons. Bit 256 makes "Non" the default button, and
    // bit 64 adds the information icon.
    if ((style & 7) == vbYesNo) {
        QPushButton* oui = boite.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
        QPushButton* non = boite.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
        boite.setDefaultButton((style & 256) ? non : oui);
        // Escape or closing the box counts as "Non".
        boite.setEscapeButton(non);
        if (style & 64)
            boite.setIcon(QMessageBox::Information);
        boite.exec();
        // Anything other than a click on "Oui" answers vbNo.
        return boite.clickedButton() == oui ? vbYes : vbNo;
    }
    // Every other button style shows a single OK, and the answer is always vbOK.
    QPushButton* ok = boite.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    boite.setDefaultButton(ok);
    boite.setEscapeButton(ok);
    boite.exec();
    return vbOK;
}

QString DialoguesQt::InputBox(const QString& invite, const QString& titre, const QString& defaut) {
    QInputDialog boite(QApplication::activeWindow());
    boite.setWindowFlag(Qt::WindowStaysOnTopHint);
    boite.setWindowTitle(titreOuProgramme(titre));
    boite.setLabelText(invite);
    boite.setTextValue(defaut);
    boite.setOkButtonText(QStringLiteral("OK"));
    policeLisible(boite);
    // Example: at scale 1.25 the box is at least 450 pixels wide.
    boite.setMinimumWidth(int(360 * echelleDe(boite))); // room for an answer of a full field
    boite.setCancelButtonText(QStringLiteral("Annuler"));
    // A cancel and an empty answer both return an empty string. MotDePasse uses an optional to
    // tell them apart.
    if (boite.exec() != QDialog::Accepted)
        return {};
    return boite.textValue();
}

std::optional<QString> DialoguesQt::MotDePasse(const QString& invite, const QString& titre) {
    QInputDialog boite(QApplication::activeWindow());
    boite.setWindowFlag(Qt::WindowStaysOnTopHint);
    boite.setWindowTitle(titreOuProgramme(titre));
    boite.setLabelText(invite);
    boite.setTextEchoMode(QLineEdit::Password);
    boite.setOkButtonText(QStringLiteral("OK"));
    boite.setCancelButtonText(QStringLiteral("Annuler"));
    policeLisible(boite);
    boite.setMinimumWidth(int(360 * echelleDe(boite)));
    if (boite.exec() != QDialog::Accepted)
        return std::nullopt;
    return boite.textValue();
}

QString DialoguesQt::FichierAEnregistrer(const QString& titre, const QString& propose,
                                         const QString& filtre) {
    // Qt's own box, in French throughout: a desktop's box would speak the desktop's language.
    IconesSansLecture icones; // outlives the box that uses it
    // icones is declared before the box, so it is destroyed after it.
    QFileDialog boite(QApplication::activeWindow(), titreOuProgramme(titre), propose, filtre);
    boite.setOption(QFileDialog::DontUseNativeDialog);
    boite.setAcceptMode(QFileDialog::AcceptSave);
    boite.setFileMode(QFileDialog::AnyFile);
    boite.setWindowFlag(Qt::WindowStaysOnTopHint);
    boite.selectFile(propose);
    boite.setIconProvider(&icones);
    // The proxy is parented to the box and is deleted with it.
    boite.setProxyModel(new ListeDeFichiersEnFrancais(&boite));
    policeLisible(boite);
    // Example: at scale 1.2 the box opens at 984 by 624 pixels.
    boite.resize(int(820 * echelleDe(boite)), int(520 * echelleDe(boite))); // dates shown whole
    boite.setLabelText(QFileDialog::Accept, QStringLiteral("Enregistrer"));
    boite.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
    // The box asks itself before an existing file is replaced.
    if (boite.exec() != QDialog::Accepted || boite.selectedFiles().isEmpty())
        return {};
    // In AnyFile mode a single name is expected; the first one is returned.
    return boite.selectedFiles().front();
}

} // namespace miravel
