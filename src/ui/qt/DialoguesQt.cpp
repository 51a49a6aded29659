#include "DialoguesQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace miravel {

namespace {
QString titreOuProgramme(const QString& titre) {
    return titre.isEmpty() ? QString::fromUtf8(kTitreProgramme) : titre;
}

// Questions are read from a distance: a little larger than the screens' small print.
void policeLisible(QWidget& boite) {
    QFont f = boite.font();
    f.setPointSizeF(std::max(f.pointSizeF(), 10.0));
    boite.setFont(f);
}
} // namespace

int DialoguesQt::MsgBox(const QString& texte, int style, const QString& titre) {
    QMessageBox boite(QApplication::activeWindow());
    boite.setWindowTitle(titreOuProgramme(titre));
    boite.setText(texte);
    policeLisible(boite);
    // The program's windows stay on top of the desktop; its questions must come above them.
    boite.setWindowFlag(Qt::WindowStaysOnTopHint);
    if ((style & 7) == vbYesNo) {
        QPushButton* oui = boite.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
        QPushButton* non = boite.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
        boite.setDefaultButton((style & 256) ? non : oui);
        boite.setEscapeButton(non);
        if (style & 64)
            boite.setIcon(QMessageBox::Information);
        boite.exec();
        return boite.clickedButton() == oui ? vbYes : vbNo;
    }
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
    boite.setMinimumWidth(360); // room for an answer of a full field
    policeLisible(boite);
    boite.setCancelButtonText(QStringLiteral("Annuler"));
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
    boite.setMinimumWidth(360);
    policeLisible(boite);
    if (boite.exec() != QDialog::Accepted)
        return std::nullopt;
    return boite.textValue();
}

QString DialoguesQt::FichierAEnregistrer(const QString& titre, const QString& propose,
                                         const QString& filtre) {
    // The box asks itself before an existing file is replaced.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), titreOuProgramme(titre),
                                        propose, filtre);
}

} // namespace miravel
