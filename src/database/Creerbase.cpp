#include "Creerbase.h"

#include "Aide.h"
#include "CreateDataNomX.h"
#include "Donnees.h"
#include "Enquete.h"
#include "EtiquetteDetouree.h"
#include "FichierBase.h"
#include "FormZoomed.h"
#include "ListeEnquetes.h"
#include "Plateforme.h"
#include "RegistreFormes.h"
#include "RepriseAccess.h"

#include <QKeyEvent>
#include <QTimer>
#include <QValidator>

namespace miravel {

namespace {

constexpr int kLongueurNom = 12;

// Survey names are typed in capitals, whatever the keyboard or a paste gives.
class Majuscules : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& texte, int&) const override {
        // An upper-case letter may take more room ("ß" gives "SS"): the box's limit holds still.
        texte = texte.toUpper().left(kLongueurNom);
        return Acceptable;
    }
};

// Why the name typed cannot be a survey's, in the words of this screen; nothing when it can.
// `nom` already ends as it will on disk.
std::optional<QString> refusNomBase(const QString& nom) {
    const auto refus = verifierNomEnquete(nom);
    if (!refus)
        return std::nullopt;
    if (refus->defaut == DefautNomEnquete::Vide)
        return QStringLiteral("Tapez le nom de la base avant d'appuyer sur Entrée.");
    return refus->message;
}

} // namespace

Creerbase::Creerbase(Plateforme& p) : Forme(p, QStringLiteral("Creerbase")) {
    setWindowTitle(QStringLiteral("Miravel"));
    setCouleurDeFond(QColor(0x00, 0x00, 0x80));
    dimensionner(11921, 8606);

    Creer = bouton(QStringLiteral("Creer Base"), 248);
    Command1 = bouton(QStringLiteral("Effacer une Base"), 2198);
    Charger = bouton(QStringLiteral("Charger Une Base"), 4148);
    Retour = bouton(QStringLiteral("Retour"), 4148);
    Site = bouton(QStringLiteral("Site Orvane"), 6098);
    Adresse = bouton(QStringLiteral("Lisez-Moi"), 8048);
    FIN = bouton(QStringLiteral("FIN"), 9998);

    Image1 = placer(new Image(this), 3983, 2033, 3945, 4545);
    Image1->setImage(QPixmap(QStringLiteral(":/creerbase/image.png")));
    File1 = placer(new QListWidget(this), 5063, 3043, 1785, 1937);
    File2 = placer(new QListWidget(this), 5041, 3013, 1785, 1937);
    // Transparent over the picture, whose light sheet would swallow plain yellow letters: they
    // are drawn outlined in the screen's navy.
    Label1 = placer(new EtiquetteDetouree(QColor(0xFF, 0xFF, 0x00), QColor(0x00, 0x00, 0x80), this),
                    5056, 5178, 1755, 315);
    Label1->setAlignment(Qt::AlignCenter);
    Text10 = placer(new QLineEdit(this), 5078, 5648, 1755, 315);
    Text10->setMaxLength(kLongueurNom);
    Text10->setValidator(new Majuscules(Text10));
    Text10->installEventFilter(this);
    // The lists and the name lie over the picture.
    for (QWidget* w : std::initializer_list<QWidget*>{File1, File2, Label1, Text10})
        w->raise();

    connect(Creer, &QPushButton::clicked, this, &Creerbase::Creer_Click);
    connect(Command1, &QPushButton::clicked, this, &Creerbase::Command1_Click);
    connect(Charger, &QPushButton::clicked, this, &Creerbase::Charger_Click);
    connect(Retour, &QPushButton::clicked, this, &Creerbase::Retour_Click);
    connect(Site, &QPushButton::clicked, this, &Creerbase::Site_Click);
    connect(Adresse, &QPushButton::clicked, this, &Creerbase::Adresse_Click);
    connect(FIN, &QPushButton::clicked, this, &Creerbase::FIN_Click);
    connect(File1, &QListWidget::itemClicked, this, [this] { File1_Click(); });
    connect(File2, &QListWidget::itemClicked, this, [this] { File2_Click(); });
}

QPushButton* Creerbase::bouton(const QString& texte, double left) {
    auto* b = placer(new QPushButton(texte, this), left, 270, 1665, 345);
    setFontControle(b, QStringLiteral("Arial"), 8.15, true);
    b->setStyleSheet(QStringLiteral("background-color: #C0C0FF;"));
    return b;
}

void Creerbase::Form_Load() {
    MemoControles(*this);
    ZoomControles(*this, plateforme.donnees);
    Initialiser();
    // With no survey in the folder nor on a server there is nothing to load or delete: the
    // screen opens ready to create one, "Retour" still leading to the three choices.
    if (aucuneEnqueteAChoisir()) {
        Creer_Click();
        // A shared survey left out is why nothing is offered: said once the screen is up (it
        // may open during the start-up, under the splash), the frame then back in front.
        QTimer::singleShot(0, this, [this] {
            relire(File1, true);
            if (QWidget* cadre = window()) {
                cadre->raise();
                cadre->activateWindow();
            }
            if (Text10->isVisible())
                Text10->setFocus();
        });
    }
}

void Creerbase::relire(QListWidget* liste, bool montree) {
    const auto avertissement = remplirListeEnquetes(*liste);
    if (!montree || !avertissement || serveursDits_)
        return;
    serveursDits_ = true;
    plateforme.dialogues.MsgBox(*avertissement);
}

void Creerbase::montrerChoix(bool visibles) {
    for (QWidget* w : std::initializer_list<QWidget*>{Creer, Command1, Charger})
        w->setVisible(visibles);
}

void Creerbase::Initialiser() {
    window()->setWindowTitle(QStringLiteral("Cree Une BASE"));
    show();
    montrerChoix(true);
    Retour->hide();
    Label1->hide();
    Text10->hide();
    relire(File1);
    File1->hide();
    relire(File2);
    File2->hide();
}

void Creerbase::Creer_Click() {
    montrerChoix(false);
    Retour->show();
    Label1->setText(QStringLiteral("NOM DE LA BASE"));
    Label1->show();
    Text10->show();
    Text10->setFocus();
}

void Creerbase::Command1_Click() {
    montrerChoix(false);
    Retour->show();
    File2->show();
    relire(File2, true);
}

void Creerbase::Charger_Click() {
    Retour->show();
    montrerChoix(false);
    if (aucuneEnqueteAChoisir()) {
        relire(File1, true);
        Creer_Click(); // nothing to load: the only way on is a new survey
        return;
    }
    File1->show();
    relire(File1, true);
}

void Creerbase::Retour_Click() {
    Initialiser();
}

void Creerbase::FIN_Click() {
    plateforme.formes.Unload(nom());
    plateforme.formes.Load(QStringLiteral("Menu"));
}

void Creerbase::Site_Click() {
    ouvrirSite(plateforme.systeme, plateforme.dialogues);
}

void Creerbase::Adresse_Click() {
    ouvrirAide(plateforme.systeme, window());
}

bool Creerbase::eventFilter(QObject* objet, QEvent* evenement) {
    if (objet == Text10 && evenement->type() == QEvent::KeyPress)
        return Text10_KeyPress(static_cast<const QKeyEvent&>(*evenement));
    return Forme::eventFilter(objet, evenement);
}

bool Creerbase::Text10_KeyPress(const QKeyEvent& touche) {
    if (touche.key() != Qt::Key_Return && touche.key() != Qt::Key_Enter)
        return false;
    creerBase();
    return true;
}

void Creerbase::creerBase() {
    const QString nomBase = completerNomEnquete(Text10->text().trimmed());
    // A name that cannot be a file is said while the box is still there to correct it.
    if (const auto refus = refusNomBase(nomBase)) {
        plateforme.dialogues.MsgBox(*refus);
        Text10->show();
        Text10->setFocus();
        return;
    }
    plateforme.donnees.CheminBase = nomBase;
    Text10->hide();
    Label1->clear();
    if (CreateDataNomX(nomBase, plateforme.dialogues))
        Initialiser();
}

void Creerbase::File2_Click() {
    const QListWidgetItem* choisi = File2->currentItem();
    if (!choisi)
        return;
    const QString fichier = enqueteDeLEntree(*choisi);
    // A shared survey holds the work of every station: it is made and removed on the server by
    // whoever runs it, with the command-line tool, never from one station's screen.
    if (estEnquetePartagee(fichier)) {
        plateforme.dialogues.MsgBox(
            QStringLiteral("« %1 » est une enquête partagée, sur un serveur : elle ne peut pas "
                           "être effacée depuis cet écran. Le responsable du serveur l'efface "
                           "avec la commande miravel-outil.")
                .arg(choisi->text()));
        return;
    }
    plateforme.donnees.CheminBase = fichier;
    QString question = QStringLiteral("Etes-vous sure de voulior détrure ") + fichier;
    const auto base = lireBase();
    if (base && fichierExistant(*base) == fichier)
        question += QStringLiteral("\nC'est la base en cours d'utilisation.");
    // A survey deleted is gone for good: Enter on this box must keep it.
    if (plateforme.dialogues.MsgBox(question, vbOuiNonInfoNon, QStringLiteral("DETRUIRE BASE")) ==
        vbYes)
        if (const auto refus = effacerEnquete(fichier))
            plateforme.dialogues.MsgBox(*refus);
    Initialiser();
}

void Creerbase::File1_Click() {
    const QListWidgetItem* choisi = File1->currentItem();
    if (!choisi)
        return;
    const QString fichier = enqueteDeLEntree(*choisi);
    plateforme.donnees.CheminBase = fichier;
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
    Charger->hide();
    Creer->hide();
    File1->hide();
    plateforme.formes.Load(QStringLiteral("Menu"));
    plateforme.formes.Unload(nom());
}

} // namespace miravel
