// The main screen: its buttons and keys, the survey opened and released, and the screens it
// leads to. The grid, the answers and the moves between fiches are in MenuGrille.cpp,
// MenuSaisie.cpp and MenuNavigation.cpp.

#include "Menu.h"

#include "Aide.h"
#include "Donnees.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "FormZoomed.h"
#include "MenuInterne.h"
#include "Plateforme.h"
#include "RegistreFormes.h"
#include "Schema.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace miravel {

Menu::Menu(Plateforme& p) : Forme(p, QStringLiteral("Menu")) {
    setCouleurDeFond(QColor(0x40, 0x40, 0x40));
    dimensionner(11921, 8606);

    Command3 = bouton(QStringLiteral("Ajouter Fiche"), 510, 1110);
    Command5 = bouton(QStringLiteral("Fichier Question"), 510, 1607);
    Command6 = bouton(QStringLiteral("Fichier Loisir"), 510, 2104);
    Command14 = bouton(QStringLiteral("Fichier Emploi"), 510, 2601);
    Command8 = bouton(QStringLiteral("Statistique"), 510, 3098);
    Command7 = bouton(QStringLiteral("Charger de Base"), 510, 3595);
    Command17 = bouton(QStringLiteral("Formulaire"), 510, 4092);
    Command12 = bouton(QStringLiteral("Modif Fiche"), 510, 4589);
    Command4 = bouton(QStringLiteral("Enregistré"), 510, 4575);
    Command16 = bouton(QStringLiteral("Supprimer Fiche"), 510, 5086);
    Command13 = bouton(QStringLiteral("Annulé"), 510, 5086);
    Orvane = bouton(QStringLiteral("Orvane"), 510, 5583);
    LisezMoi = bouton(QStringLiteral("Lisez Moi"), 510, 6080);
    Command18 = bouton(QStringLiteral("Sauvegarde"), 510, 6577);
    Command1 = bouton(QStringLiteral("FIN"), 510, 7080);
    Command2 = bouton(QStringLiteral("Remise à zero"), 2235, 7995, 1065, true);
    Command9 = bouton(QStringLiteral("<< Precedant"), 3540, 7995, 1065, true);
    Label2 = placer(new QLabel(this), 4845, 7995, 2235, 375);
    setFontControle(Label2, QStringLiteral("MS Sans Serif"), 7.47, true);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet(QStringLiteral("color: #FFFF00; background: transparent;"));
    Command11 = bouton(QStringLiteral("Enregitrer"), 5445, 7995, 1035, true);
    Command10 = bouton(QStringLiteral(">> Suivante"), 7305, 7995, 1065, true);
    Command15 = bouton(QStringLiteral("Fin de Fichier"), 8610, 7995, 1065, true);

    MSFlexGrid1 = placer(new GrilleFlex(this), 2100, 1500, 9525, 5550);
    setFontControle(MSFlexGrid1, QStringLiteral("MS Sans Serif"), 8.25, false);
    Ecrire = placer(new QListWidget(this), 3398, 863, 5115, 6812);
    EcrireLoi = placer(new QListWidget(this), 4673, 3203, 2565, 2080);
    EcrireLoi->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EcrireEmp = placer(new QListWidget(this), 4673, 3203, 2565, 2080);
    EcrireEmp->setSelectionMode(QAbstractItemView::SingleSelection);
    Label2->raise();
    Command11->raise();

    connect(Command1, &QPushButton::clicked, this, &Menu::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Menu::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Menu::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Menu::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Menu::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Menu::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &Menu::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &Menu::Command8_Click);
    connect(Command17, &QPushButton::clicked, this, &Menu::Command17_Click);
    connect(Command9, &QPushButton::clicked, this, &Menu::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &Menu::Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &Menu::Command11_Click);
    connect(Command12, &QPushButton::clicked, this, &Menu::Command12_Click);
    connect(Command13, &QPushButton::clicked, this, &Menu::Command13_Click);
    connect(Command14, &QPushButton::clicked, this, &Menu::Command14_Click);
    connect(Command15, &QPushButton::clicked, this, &Menu::Command15_Click);
    connect(Command16, &QPushButton::clicked, this, &Menu::Command16_Click);
    connect(Command18, &QPushButton::clicked, this, &Menu::Command18_Click);
    connect(LisezMoi, &QPushButton::clicked, this, &Menu::LisezMoi_Click);
    connect(Orvane, &QPushButton::clicked, this, &Menu::Orvane_Click);
    connect(MSFlexGrid1, &GrilleFlex::Click, this, &Menu::MSFlexGrid1_Click);
    connect(EcrireEmp, &QListWidget::itemClicked, this, [this] { EcrireEmp_Click(); });

    raccourci(Command3, QKeySequence(Qt::CTRL | Qt::Key_N), QStringLiteral("Ctrl+N"));
    raccourci(Command12, QKeySequence(Qt::Key_F2), QStringLiteral("F2"));
    raccourci(Command10, QKeySequence(Qt::Key_PageDown), QStringLiteral("Page suivante"));
    raccourci(Command9, QKeySequence(Qt::Key_PageUp), QStringLiteral("Page précédente"));
    raccourci(Command2, QKeySequence(Qt::CTRL | Qt::Key_Home), QStringLiteral("Ctrl+Début"));
    raccourci(Command15, QKeySequence(Qt::CTRL | Qt::Key_End), QStringLiteral("Ctrl+Fin"));
    raccourci(Command16, QKeySequence(Qt::Key_Delete), QStringLiteral("Suppr"));
    raccourci(Command4, QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("Ctrl+S"));
    raccourci(Command17, QKeySequence(Qt::CTRL | Qt::Key_P), QStringLiteral("Ctrl+P"));
    // Enter belongs to the grid as long as the leisures are not shown: it is read by the list.
    Command11->setToolTip(Command11->text() + QStringLiteral(" (Entrée)"));
    EcrireLoi->installEventFilter(this);
    EcrireEmp->installEventFilter(this);

    // The grid comes first; "Annulé" last, so that Tab from the grid meets "Enregistré" before
    // anything that leaves the fiche.
    QWidget* ordre[] = {MSFlexGrid1, EcrireLoi, EcrireEmp, Command11, Command4,  Command3,
                        Command12,   Command16, Command5,  Command6,  Command14, Command8,
                        Command7,    Command17, Command2,  Command9,  Command10, Command15,
                        Orvane,      LisezMoi,  Command18, Command1,  Command13};
    for (std::size_t i = 1; i < std::size(ordre); ++i)
        setTabOrder(ordre[i - 1], ordre[i]);
}

Menu::~Menu() = default;

void Menu::raccourci(QPushButton* b, const QKeySequence& touches, const QString& nomDesTouches) {
    b->setToolTip(b->text() + QStringLiteral(" (") + nomDesTouches + QStringLiteral(")"));
    // Owned by the button, the shortcut is matched only while the button is shown and enabled
    // and the focus is in this screen; the click checks it again, in plain sight.
    auto* s = new QShortcut(touches, b);
    s->setContext(Qt::WindowShortcut);
    s->setAutoRepeat(false);
    connect(s, &QShortcut::activated, b, [b] {
        if (b->isVisible() && b->isEnabled())
            b->click();
    });
}

void Menu::reprendreLaGrille(int ligneRepondue) {
    choisirDansLaGrille(ligneRepondue + 1);
}

void Menu::choisirDansLaGrille(int ligne) {
    if (plateforme.donnees.ModeSaisie != kVrai)
        return;
    MSFlexGrid1->choisirLigne(ligne);
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

bool Menu::toucheDeListe(QListWidget* liste, QKeyEvent* e) {
    const bool entree = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (liste == EcrireEmp) {
        if (!entree || !EcrireEmp->currentItem())
            return false;
        EcrireEmp_Click();
        return true;
    }
    // Leisures: several may be chosen, so moving never changes the choice; Space does. The
    // list's own moves and its search by letter would replace the choice with one item.
    QListWidgetItem* courant = EcrireLoi->currentItem();
    const int page =
        std::max(1, EcrireLoi->viewport()->height() / std::max(1, EcrireLoi->sizeHintForRow(0)));
    int pas = 0;
    switch (e->key()) {
    case Qt::Key_Space:
        if (courant)
            courant->setSelected(!courant->isSelected());
        return true;
    case Qt::Key_Up:
        pas = -1;
        break;
    case Qt::Key_Down:
        pas = 1;
        break;
    case Qt::Key_PageUp:
        pas = -page;
        break;
    case Qt::Key_PageDown:
        pas = page;
        break;
    case Qt::Key_Home:
        pas = -EcrireLoi->count();
        break;
    case Qt::Key_End:
        pas = EcrireLoi->count();
        break;
    default:
        if (entree) {
            if (Command11->isVisible() && Command11->isEnabled())
                Command11->click();
            return true;
        }
        return !e->text().isEmpty() && e->text().at(0).isPrint();
    }
    if (EcrireLoi->count() > 0)
        EcrireLoi->setCurrentRow(
            std::clamp(EcrireLoi->currentRow() + pas, 0, EcrireLoi->count() - 1),
            QItemSelectionModel::NoUpdate);
    return true;
}

bool Menu::eventFilter(QObject* objet, QEvent* e) {
    if (e->type() == QEvent::KeyPress && (objet == EcrireLoi || objet == EcrireEmp))
        return toucheDeListe(static_cast<QListWidget*>(objet), static_cast<QKeyEvent*>(e));
    return Forme::eventFilter(objet, e);
}

QPushButton* Menu::bouton(const QString& texte, double left, double top, double width, bool petit) {
    auto* b = placer(new QPushButton(texte, this), left, top, width, 375);
    // Enter answers the grid's row: a button that has the focus never takes it for itself.
    b->setAutoDefault(false);
    b->setDefault(false);
    if (petit)
        setFontControle(b, QStringLiteral("MS Sans Serif"), 7.47, true);
    return b;
}

void Menu::Form_Load() {
    auto& d = plateforme.donnees;
    MemoControles(*this);
    ZoomControles(*this, d);
    window()->setWindowTitle(QStringLiteral("Menu"));
    show();
    for (QWidget* w : std::initializer_list<QWidget*>{Ecrire, EcrireLoi, EcrireEmp, Command4,
                                                      Command11, Command13})
        w->hide();
    // The screens behind these buttons come one by one; until then the buttons stay greyed.
    const std::pair<QPushButton*, const char*> ecrans[] = {
        {Command5, "Question"}, {Command6, "Loisirs"},   {Command14, "Travail"},
        {Command8, "Statis"},   {Command7, "Creerbase"}, {Command18, "Sauve"}};
    for (const auto& [b, ecran] : ecrans)
        b->setEnabled(plateforme.formes.estEnregistree(QString::fromUtf8(ecran)));

    MSFlexGrid1->viderEnGrilleDeQuestions(d.FacteurLargeur);

    if (!ouvrirEnquete())
        return;

    remplirQuestions();
    tenter([&] { AfficherFiche(); });
    d.NumFiche = d.NbFiches == 0 ? 0 : 1;
    ecrireCompteur();
    Command2->show();
    if (d.NumFiche == 0) {
        Command9->hide();
        Command10->hide();
    }
    d.ModeSaisie = kFaux;
    edition_ = Edition::Aucune;
    // The focus in this screen is what lets its keys act.
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
    signalerEtatDeLEnquete();
    controlerLesPages();
}

void Menu::controlerLesPages() {
    controle_ = std::make_unique<ControleDesPages>(
        plateforme.donnees.CheminBase,
        [this](const QString& raison) { refuserEnqueteEndommagee(raison); });
}

void Menu::refuserEnqueteEndommagee(const QString& raison) {
    // Leaving the screen from inside a dialog, or in the middle of a fiche, would pull the
    // screen from under the code that shows them: the news waits until the user is done.
    // Nothing can be written meanwhile: the engine refuses every write to a damaged file.
    if (edition_ != Edition::Aucune || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(200, this, [this, raison] { refuserEnqueteEndommagee(raison); });
        return;
    }
    Form_Unload();
    allerAuChoix(raison);
}

bool Menu::ouvrirEnquete() {
    auto& d = plateforme.donnees;
    auto base = ouvrirEnqueteChoisie();
    if (!base)
        return false;
    try {
        // One opening of the survey for the screen, the one that checked it: the questions and
        // the lists read through the fiches' database.
        Data2.ouvrirSur(std::move(base), d.CheminBase);
        Data2.RecordSource = schema::kQuestionnaire;
        Data2.Refresh();
        Data1.partagerLaBaseDe(Data2);
        Data3.partagerLaBaseDe(Data2);
        Data1.DatabaseName = d.CheminBase;
        Data1.RecordSource = schema::kQuestion;
        Data1.Refresh();
        // A count that cannot be read is said now: the screen never shows a fiche over
        // "Fiche 0 Sur 0".
        d.NbFiches = std::int32_t(Data2.recordset().RecordCount());
        Data3.DatabaseName = d.CheminBase;
        Data3.RecordSource = schema::kLoisirs;
        Data3.Refresh();
        lectureSeule_ = Data2.database().lectureSeule();
        return true;
    } catch (const ErreurMoteur& e) {
        allerAuChoix(e.message());
        return false;
    }
}

// What the user must know before working on this survey, said once, when it opens.
void Menu::signalerEtatDeLEnquete() {
    const QString nomEnquete = nomEnqueteAffiche(plateforme.donnees.CheminBase);
    if (lectureSeule_)
        plateforme.dialogues.MsgBox(
            QStringLiteral("L'enquête « %1 » ne peut pas être modifiée : le fichier ou son "
                           "dossier est protégé en écriture. Elle s'ouvre en lecture seule : vous "
                           "pouvez consulter les fiches, pas en ajouter, en modifier ni en "
                           "supprimer.")
                .arg(nomEnquete));
    tenter([&] {
        const QStringList manquants = champsIntegresManquants(Data2.database());
        if (!manquants.isEmpty())
            plateforme.dialogues.MsgBox(
                QStringLiteral("L'enquête « %1 » n'est pas complète : il manque aux fiches %2 "
                               "%3. Les réponses à %4 ne pourront pas être enregistrées.")
                    .arg(nomEnquete,
                         manquants.size() > 1 ? QStringLiteral("les champs")
                                              : QStringLiteral("le champ"),
                         QStringLiteral("« ") + manquants.join(QStringLiteral(" », « ")) +
                             QStringLiteral(" »"),
                         manquants.size() > 1 ? QStringLiteral("ces questions")
                                              : QStringLiteral("cette question")));
    });
}

void Menu::Form_Unload() {
    controle_.reset();
    // The fiche being shown is written back and the survey released before the next screen; a
    // write-back that fails is said, never swallowed.
    tenter([&] { Data2.fermerBase(); });
    Text1.clear();
    Text2.reset();
    Text3.reset();
    tenter([&] { Data1.fermerBase(); });
    tenter([&] { Data3.fermerBase(); });
}

// ---------------------------------------------------------------------------------------------
// Screen changes and outside programs

void Menu::changerDEcran(const QString& ecran) {
    if (!plateforme.formes.estEnregistree(ecran))
        return;
    Form_Unload();
    plateforme.formes.Load(ecran);
    plateforme.formes.Unload(nom());
}

void Menu::Command5_Click() {
    changerDEcran(QStringLiteral("Question"));
}
void Menu::Command6_Click() {
    changerDEcran(QStringLiteral("Loisirs"));
}
void Menu::Command14_Click() {
    changerDEcran(QStringLiteral("Travail"));
}
void Menu::Command7_Click() {
    changerDEcran(QStringLiteral("Creerbase"));
}
void Menu::Command8_Click() {
    changerDEcran(QStringLiteral("Statis"));
}
void Menu::Command18_Click() {
    changerDEcran(QStringLiteral("Sauve"));
}

void Menu::Command1_Click() {
    viderBase();
    plateforme.formes.Unload(nom());
    plateforme.formes.Load(QStringLiteral("AuRevoir"));
}

void Menu::LisezMoi_Click() {
    ouvrirAide(plateforme.systeme, window());
}
void Menu::Orvane_Click() {
    ouvrirSite(plateforme.systeme, plateforme.dialogues);
}

} // namespace miravel
