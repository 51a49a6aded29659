// The real message and input boxes: French buttons, default buttons and returned values.
#include "FormZoomed.h"
#include "qt/DialoguesQt.h"

#include <QAbstractFileIconProvider>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

// Runs `action` on the modal box as soon as it is shown.
void quandLaBoiteParait(std::function<void(QWidget*)> action) {
    // The box is opened by a blocking call, so the action has to run from the event loop that call
    // starts; the timer polls every 10 ms until a modal box appears. It has no parent and deletes
    // itself through deleteLater once it has found one.
    auto* minuterie = new QTimer;
    minuterie->setInterval(10);
    QObject::connect(minuterie, &QTimer::timeout, [minuterie, action] {
        // activeModalWidget is null until the box is shown, so earlier ticks do nothing.
        if (QWidget* boite = QApplication::activeModalWidget()) {
            // Stopping before the action keeps a later tick from running it again while its click
            // or keypress is being handled.
            minuterie->stop();
            minuterie->deleteLater();
            action(boite);
        }
    });
    minuterie->start();
}

// Only visible buttons count, since a box may hold hidden ones; sorting makes the result
// independent of layout order, so Oui and Non always compare as {"Non", "Oui"}.
QStringList textesDesBoutons(QWidget* boite) {
    QStringList textes;
    for (auto* b : boite->findChildren<QPushButton*>())
        if (b->isVisible())
            textes << b->text();
    textes.sort();
    return textes;
}

// Style 324 must give Oui and Non, an information icon, the third argument as window title and Non
// as the default; clicking the default returns vbNo.
TEST(DialoguesQt, style324ProposeOuiNonAvecNonParDefaut) {
    DialoguesQt dq;
    // Calls go through the Dialogues base so the test uses the same virtual entry points as the
    // program.
    Dialogues& d = dq;
    QStringList boutons;
    QString titre, defaut;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    quandLaBoiteParait([&](QWidget* w) {
        auto* boite = qobject_cast<QMessageBox*>(w);
        boutons = textesDesBoutons(boite);
        titre = boite->windowTitle();
        icone = boite->icon();
        defaut = boite->defaultButton()->text();
        boite->defaultButton()->click();
    });
    EXPECT_EQ(d.MsgBox(QStringLiteral("NomBase A.MDB Existe"), 324,
                       QStringLiteral("Voulez-vous la détruire")),
              vbNo);
    EXPECT_EQ(boutons, (QStringList{"Non", "Oui"}));
    EXPECT_EQ(titre, QStringLiteral("Voulez-vous la détruire"));
    EXPECT_EQ(icone, QMessageBox::Information);
    EXPECT_EQ(defaut, QStringLiteral("Non"));
}

// Enter goes where the keyboard's focus is: on the default button, so that with style 324 a
// key pressed once too often (Suppr then Enter) answers "Non".
TEST(DialoguesQt, entreeRepondLeBoutonParDefaut) {
    DialoguesQt dq;
    Dialogues& d = dq;
    // Each pair gives a style and the answer Enter must yield: vbOuiNonInfoNon answers vbNo, plain
    // vbYesNo answers vbYes.
    for (const auto& [style, attendu] :
         {std::pair{vbOuiNonInfoNon, vbNo}, std::pair{vbYesNo, vbYes}}) {
        QString focus;
        quandLaBoiteParait([&](QWidget* boite) {
            // The box's own focus child: the window may not be active yet when the test
            // sees it, but this is the button the keyboard reaches once it is.
            QWidget* cible = boite->focusWidget();
            if (auto* b = qobject_cast<QPushButton*>(cible))
                focus = b->text();
            // If the box has no focus child, the key goes to the box itself.
            QTest::keyClick(cible ? cible : boite, Qt::Key_Return);
        });
        EXPECT_EQ(d.MsgBox(QStringLiteral("Supprimer la fiche 1 ?"), style,
                           QStringLiteral("SUPPRIMER FICHE")),
                  attendu)
            << style;
        // The focused button's text must match the returned answer, showing the keyboard starts on
        // the default button.
        EXPECT_EQ(focus, attendu == vbNo ? QStringLiteral("Non") : QStringLiteral("Oui")) << style;
    }
}

TEST(DialoguesQt, style4RendOuiEtSansTitreMontreCeluiDuProgramme) {
    DialoguesQt dq;
    Dialogues& d = dq;
    QString titre;
    quandLaBoiteParait([&](QWidget* w) {
        titre = w->windowTitle();
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Oui"))
                b->click();
    });
    // With an empty title the window shows the program's name instead.
    EXPECT_EQ(d.MsgBox(QString(), vbYesNo, QString()), vbYes);
    EXPECT_EQ(titre, QStringLiteral("Miravel"));

    QStringList boutons;
    quandLaBoiteParait([&](QWidget* w) {
        boutons = textesDesBoutons(w);
        qobject_cast<QMessageBox*>(w)->defaultButton()->click();
    });
    // With only a prompt, the box shows a single OK button and returns vbOK.
    EXPECT_EQ(d.MsgBox(QStringLiteral("PAS DE FICHE DE SAISIES")), vbOK);
    EXPECT_EQ(boutons, QStringList{"OK"});
}

// Accepting after changing the text returns the new text, not the default 170; rejecting returns
// an empty string, not the default.
TEST(DialoguesQt, laSaisieRendLeTexteOuRienSurAnnuler) {
    DialoguesQt dq;
    Dialogues& d = dq;
    QStringList boutons;
    quandLaBoiteParait([&](QWidget* w) {
        boutons = textesDesBoutons(w);
        auto* boite = qobject_cast<QInputDialog*>(w);
        EXPECT_EQ(boite->textValue(), QStringLiteral("170"));
        boite->setTextValue(QStringLiteral("182"));
        static_cast<QDialog*>(boite)->accept();
    });
    EXPECT_EQ(d.InputBox(QStringLiteral("EN CETIMETTRE"), QStringLiteral("TAILLE"),
                         QStringLiteral("170")),
              QStringLiteral("182"));
    EXPECT_EQ(boutons, (QStringList{"Annuler", "OK"}));

    quandLaBoiteParait([](QWidget* w) { qobject_cast<QInputDialog*>(w)->reject(); });
    EXPECT_EQ(d.InputBox(QStringLiteral("NOM DE FAMILLE"), QStringLiteral("NOM"),
                         QStringLiteral("Dupont")),
              QString());
}

// The password box hides what is typed, returns it, and returns nothing when cancelled.
TEST(DialoguesQt, leMotDePasseEstMasqueEtRienSurAnnuler) {
    DialoguesQt dq;
    Dialogues& d = dq;
    QLineEdit::EchoMode affichage = QLineEdit::Normal;
    quandLaBoiteParait([&](QWidget* w) {
        auto* boite = qobject_cast<QInputDialog*>(w);
        affichage = boite->textEchoMode();
        EXPECT_EQ(boite->windowTitle(), QStringLiteral("MOT DE PASSE"));
        boite->setTextValue(QStringLiteral("Sésame-42"));
        static_cast<QDialog*>(boite)->accept();
    });
    // A cancelled password gives std::nullopt rather than an empty string, so an empty password
    // and a cancellation can be told apart.
    EXPECT_EQ(d.MotDePasse(QStringLiteral("Mot de passe ?"), QStringLiteral("MOT DE PASSE")),
              std::optional(QStringLiteral("Sésame-42")));
    EXPECT_EQ(affichage, QLineEdit::Password);

    quandLaBoiteParait([](QWidget* w) { qobject_cast<QInputDialog*>(w)->reject(); });
    EXPECT_EQ(d.MotDePasse(QStringLiteral("Mot de passe ?"), QStringLiteral("MOT DE PASSE")),
              std::nullopt);
}

// On a large screen the boxes grow with the screens.
TEST(DialoguesQt, lesBoitesSuiventLEchelleDesFenetres) {
    DialoguesQt dq;
    double petite = 0, grande = 0;
    for (double* taille : {&petite, &grande}) {
        // The window scale is set to 1, then to 2, before each box; the label's point size must
        // double, e.g. 10 pt at scale 1 gives 20 pt at scale 2.
        mettreLesFenetresALEchelle(taille == &petite ? 1 : 2);
        quandLaBoiteParait([taille](QWidget* boite) {
            *taille = boite->findChild<QLabel*>()->font().pointSizeF();
            qobject_cast<QMessageBox*>(boite)->defaultButton()->click();
        });
        dq.MsgBox(QStringLiteral("Voulez-vous imprimer cette Stat"), vbOKOnly, {});
    }
    // The scale is put back to 1 so later tests see normal-sized boxes.
    mettreLesFenetresALEchelle(1);
    // The lower bound keeps a zero or missing size from passing the doubling check.
    EXPECT_GE(petite, 10);
    EXPECT_DOUBLE_EQ(grande, 2 * petite);
}

// The file box speaks French whatever the system's language: its list's types and dates too.
TEST(DialoguesQt, laBoiteDeFichiersEstEnFrancais) {
    // The system locale is saved and the default set to C, so any French in the box cannot come
    // from the machine's language; it is restored once the box has closed.
    const QLocale systeme;
    QLocale::setDefault(QLocale::c());
    QTemporaryDir dossier;
    ASSERT_TRUE(QDir(dossier.path()).mkdir(QStringLiteral("Archives")));
    DialoguesQt dq;
    QStringList boutons;
    QString type, date, deguise;
    QFile image(QDir(dossier.path()).filePath(QStringLiteral("image.xyz")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    // The file's contents are written so that a type guessed from them would differ from the one
    // its .xyz name gives.
    image.write("\x89PNG\r\n\x1a\n");
    image.close();
    quandLaBoiteParait([&](QWidget* w) {
        auto* boite = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(boite, nullptr);
        boutons = textesDesBoutons(boite);
        // The list shows a proxy over a QFileSystemModel, so the Archives index is mapped from the
        // source model before its columns are read.
        QAbstractItemModel* liste = boite->proxyModel();
        ASSERT_NE(liste, nullptr);
        const auto* fichiers = qobject_cast<QFileSystemModel*>(
            qobject_cast<QAbstractProxyModel*>(liste)->sourceModel());
        const QModelIndex archives = qobject_cast<QAbstractProxyModel*>(liste)->mapFromSource(
            fichiers->index(QDir(dossier.path()).filePath(QStringLiteral("Archives"))));
        // Column 2 of the list holds the type; column 3, read below, holds the modification date.
        type = liste->index(archives.row(), 2, archives.parent()).data().toString();
        // Told by its name, never by reading it: Qt's guess reads every file it lists, and in
        // /proc a read may never end.
        deguise = boite->iconProvider()->type(
            QFileInfo(QDir(dossier.path()).filePath(QStringLiteral("image.xyz"))));
        date = liste->index(archives.row(), 3, archives.parent()).data().toString();
        static_cast<QDialog*>(boite)->accept();
    });
    const QString propose = QDir(dossier.path()).filePath(QStringLiteral("Statistique.png"));
    // Accepting without any change returns the proposed path as given.
    EXPECT_EQ(dq.FichierAEnregistrer(QStringLiteral("Enregistrer le graphique"), propose,
                                     QStringLiteral("Images PNG (*.png)")),
              propose);
    QLocale::setDefault(systeme);
    EXPECT_TRUE(boutons.contains(QStringLiteral("Enregistrer"))) << boutons.join(',').toStdString();
    EXPECT_TRUE(boutons.contains(QStringLiteral("Annuler")));
    EXPECT_EQ(type, QStringLiteral("Dossier"));
    EXPECT_EQ(deguise, QStringLiteral("Fichier XYZ"));
    // The date must be in French short format even though the default locale was C while the box
    // was open.
    EXPECT_EQ(
        date,
        QLocale(QLocale::French, QLocale::France)
            .toString(
                QFileInfo(QDir(dossier.path()).filePath(QStringLiteral("Archives"))).lastModified(),
                QLocale::ShortFormat));
}

// A file is named by its extension in capitals, a file without one as Fichier, a folder as Dossier
// and the root as Lecteur.
TEST(TypeDeFichier, enFrancais) {
    QTemporaryDir dossier;
    const QDir d(dossier.path());
    // Each temporary QFile opens for writing and closes at the end of the statement, only to
    // create an empty file.
    QFile(d.filePath(QStringLiteral("a.png"))).open(QIODevice::WriteOnly);
    QFile(d.filePath(QStringLiteral("BASE"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(typeDeFichierEnFrancais(QFileInfo(d.filePath(QStringLiteral("a.png")))),
              QStringLiteral("Fichier PNG"));
    EXPECT_EQ(typeDeFichierEnFrancais(QFileInfo(d.filePath(QStringLiteral("BASE")))),
              QStringLiteral("Fichier"));
    EXPECT_EQ(typeDeFichierEnFrancais(QFileInfo(dossier.path())), QStringLiteral("Dossier"));
    EXPECT_EQ(typeDeFichierEnFrancais(QFileInfo(QStringLiteral("/"))), QStringLiteral("Lecteur"));
}

} // namespace
