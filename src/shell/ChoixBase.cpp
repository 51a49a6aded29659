#include "ChoixBase.h"

#include "Donnees.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "FormZoomed.h"
#include "ListeEnquetes.h"
#include "Plateforme.h"
#include "RegistreFormes.h"
#include "RepriseAccess.h"

#include <QKeyEvent>
#include <QTimer>

namespace miravel {

ChoixBase::ChoixBase(Plateforme& p) : Forme(p, QStringLiteral("ChoixBase")) {
    setCouleurDeFond(QColor(0x80, 0xFF, 0xFF));
    dimensionner(11869, 8879);
    File1 = placer(new QListWidget(this), 4418, 3225, 3045, 2275);
    Label1 = placer(new QLabel(QStringLiteral("CHOIX DE LA BASE"), this), 4298, 150, 3285, 435);
    setFontControle(Label1, QStringLiteral("Arial"), 12.23, true);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameShape(QFrame::Box);
    Label1->setStyleSheet(QStringLiteral("color: #0000FF; background: transparent;"));
    connect(File1, &QListWidget::itemClicked, this, [this] { File1_Click(); });
    // Enter is read here rather than through the list's activation, which some styles also
    // give to a single click: a click would then open the survey twice.
    File1->installEventFilter(this);
}

bool ChoixBase::eventFilter(QObject* objet, QEvent* e) {
    if (objet == File1 && e->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent*>(e)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            File1_Click();
            return true;
        }
    }
    return Forme::eventFilter(objet, e);
}

void ChoixBase::Form_Load() {
    MemoControles(*this);
    ZoomControles(*this, plateforme.donnees);
    if (QWidget* cadre = window())
        cadre->setWindowTitle(QStringLiteral("Choix de Base"));
    // With no survey to choose, the only way on is a new one: the database screen opens, ready
    // to create it, instead of a list the user could not leave.
    if (aucuneEnqueteAChoisir() && plateforme.formes.estEnregistree(QStringLiteral("Creerbase"))) {
        plateforme.formes.Load(QStringLiteral("Creerbase"));
        plateforme.formes.Unload(nom());
        return;
    }
    show();
    const auto avertissement = remplirListeEnquetes(*File1);
    if (File1->count() > 0)
        File1->setCurrentRow(0);
    File1->setFocus(Qt::OtherFocusReason);
    centrer(window() ? window()->width() : width());
    // A shared survey the user expects and does not find is explained once, as the list opens:
    // once the start-up is over and the chooser on screen, not over the splash, whose
    // background would then stay in front of the frame.
    if (avertissement)
        QTimer::singleShot(0, this, [this, texte = *avertissement] {
            plateforme.dialogues.MsgBox(texte);
            // The box may have had no window to sit on: the frame comes back in front of the
            // start-up background, the focus in the list.
            if (QWidget* cadre = window()) {
                cadre->raise();
                cadre->activateWindow();
            }
            File1->setFocus(Qt::OtherFocusReason);
        });
}

void ChoixBase::centrer(int largeurPixels) {
    for (QWidget* c : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(File1)}) {
        Twips t = lireTwips(*c);
        t.left = (largeurPixels * kTwipsParPixel - t.width) / 2;
        ecrireTwips(*c, t);
    }
}

void ChoixBase::resizeEvent(QResizeEvent* e) {
    Forme::resizeEvent(e);
    centrer(width()); // the frame may be maximised only after the chooser has loaded
}

void ChoixBase::File1_Click() {
    QListWidgetItem* choisi = File1->currentItem();
    if (!choisi)
        return;
    const QString fichier = enqueteDeLEntree(*choisi);
    // A file the program could not have made ("A:B.mdb" copied from elsewhere) is not chosen:
    // "BASE", backups and the other screens could not all name it.
    if (const auto refus =
            estEnquetePartagee(fichier) ? std::nullopt : verifierNomEnquete(fichier)) {
        plateforme.dialogues.MsgBox(refus->message +
                                    QStringLiteral("\nRenommez le fichier pour l'ouvrir."));
        return;
    }
    if (proposerReprise(plateforme, fichier) == IssueReprise::Abandon)
        return;
    if (const auto refus = choisirEnquete(fichier)) {
        plateforme.dialogues.MsgBox(*refus);
        return;
    }
    plateforme.donnees.CheminBase = fichier;
    plateforme.formes.Load(QStringLiteral("Menu"));
    // The main screen may have sent the user back here (the survey vanished meanwhile).
    if (plateforme.formes.estChargee(QStringLiteral("Menu")))
        plateforme.formes.Unload(nom());
}

} // namespace miravel
