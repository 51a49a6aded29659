#include "Menu.h"

#include "Aide.h"
#include "Donnees.h"
#include "Enquete.h"
#include "FeuilleImprimee.h"
#include "Feuilles.h"
#include "FichierBase.h"
#include "FichiersTexte.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "QuestionsIntegrees.h"
#include "RegistreFormes.h"
#include "Schema.h"
#include "Tentative.h"

#include <QKeyEvent>
#include <QShortcut>
#include <algorithm>

namespace miravel {

namespace {
const char* const kFichierIndex = "Index";
const QString kPasDeFiche = QStringLiteral("PAS DE FICHE DE SAISIES");

QString* emplacement(Donnees& d, Emplacement e) {
    switch (e) {
    case Emplacement::RepSexe:
        return &d.RepSexe;
    case Emplacement::RepMarie:
        return &d.RepMarie;
    case Emplacement::RepVieMaritale:
        return &d.RepVieMaritale;
    case Emplacement::RepDivorce:
        return &d.RepDivorce;
    case Emplacement::RepVeuf:
        return &d.RepVeuf;
    case Emplacement::RepEnfants:
        return &d.RepEnfants;
    case Emplacement::RepHabitation:
        return &d.RepHabitation;
    case Emplacement::RepVoiture:
        return &d.RepVoiture;
    case Emplacement::Aucun:
        break;
    }
    return nullptr;
}

} // namespace

template <class F> bool Menu::tenter(F&& pas) {
    return miravel::tenter(plateforme.dialogues, std::forward<F>(pas));
}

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
    if (plateforme.donnees.ModeSaisie != kVrai)
        return;
    MSFlexGrid1->choisirLigne(ligneRepondue + 1);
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

    const auto base = lireBase();
    if (!base) {
        allerAuChoix(QStringLiteral("Aucune enquête n'est choisie : choisissez-en une."));
        return;
    }
    d.CheminBase = *base;
    if (const auto refus = refusEnquete(d.CheminBase)) {
        allerAuChoix(*refus);
        return;
    }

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
}

// One grid row per question, in the order of the list, each with its hidden answer box.
void Menu::remplirQuestions() {
    Text2 = std::make_unique<ChampLie>(Data1);
    Text3 = std::make_unique<ChampLie>(Data3);
    tenter([&] {
        Text2->setDataField(schema::kDesignation);
        Text3->setDataField(schema::kDesignation);
    });
    Text1.clear();
    Text1.push_back(std::make_unique<ChampLie>(Data2));
    tenter([&] {
        for (int i = 1; Data1.estOuvert() && Data1.recordset().aEnregistrementCourant(); ++i) {
            Text1.push_back(std::make_unique<ChampLie>(Data2));
            MSFlexGrid1->setRows(i + 1);
            MSFlexGrid1->ecrire(i, 0, QString::number(i));
            MSFlexGrid1->ecrire(i, 1, Text2->text().trimmed());
            Data1.recordset().MoveNext();
        }
    });
}

bool Menu::ouvrirEnquete() {
    auto& d = plateforme.donnees;
    try {
        Data1.DatabaseName = d.CheminBase;
        Data1.RecordSource = schema::kQuestion;
        Data1.Refresh();
        Data2.DatabaseName = d.CheminBase;
        Data2.RecordSource = schema::kQuestionnaire;
        Data2.Refresh();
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
    const QString& nomEnquete = plateforme.donnees.CheminBase;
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
    // The fiche being shown is written back and the survey released before the next screen; a
    // write-back that fails is said, never swallowed.
    tenter([&] { Data2.fermerBase(); });
    Text1.clear();
    Text2.reset();
    Text3.reset();
    tenter([&] { Data1.fermerBase(); });
    tenter([&] { Data3.fermerBase(); });
}

void Menu::allerAuChoix(const QString& raison) {
    plateforme.dialogues.MsgBox(raison);
    plateforme.formes.Load(QStringLiteral("ChoixBase"));
    plateforme.formes.Unload(nom());
}

QString Menu::libelle(int ligne) const {
    return MSFlexGrid1->texte(ligne, 1).trimmed();
}

void Menu::lierReponses() {
    std::vector<std::pair<ChampLie*, QString>> liens;
    for (int i = 1; i < MSFlexGrid1->Rows() && i < int(Text1.size()); ++i)
        liens.emplace_back(Text1[i].get(), libelle(i));
    Data2.lierChamps(liens);
}

void Menu::AfficherFiche() {
    lierReponses();
    for (int i = 1; i < MSFlexGrid1->Rows() && i < int(Text1.size()); ++i)
        MSFlexGrid1->ecrire(i, 2, Text1[i]->text().trimmed());
}

void Menu::ecrireCompteur() {
    const auto& d = plateforme.donnees;
    Label2->setText(QStringLiteral("Fiche %1 Sur %2").arg(d.NumFiche).arg(d.NbFiches));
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

// The blank form is shown in place of the grid, then printed as many times as asked, each copy
// a document of its own.
void Menu::Command17_Click() {
    QStringList libelles;
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        libelles.append(libelle(i));
    const QStringList feuille =
        feuilleFormulaire(plateforme.donnees.CheminBase, libelles, plateforme.horloge.aujourdhui());
    MSFlexGrid1->hide();
    Ecrire->clear();
    Ecrire->addItems(feuille);
    Ecrire->show();
    if (plateforme.dialogues.MsgBox(QStringLiteral("Voulez-vous imprimer ces questions"), vbYesNo,
                                    QStringLiteral("Oui /NON")) == vbYes) {
        const Exemplaires exemplaires = nombreDExemplaires(
            plateforme.dialogues.InputBox(QStringLiteral("Nombre d'exemplaire ?"),
                                          QStringLiteral("FORMULAIRE"), QStringLiteral("1")));
        if (!exemplaires.refus.isEmpty())
            plateforme.dialogues.MsgBox(exemplaires.refus);
        for (int copie = 0; copie < exemplaires.nombre; ++copie)
            imprimerFeuille(plateforme.imprimante, feuille);
    }
    tenter([&] {
        if (Data1.estOuvert() && !Data1.recordset().estVide())
            Data1.recordset().MoveFirst();
    });
    Ecrire->hide();
    MSFlexGrid1->show();
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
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
    ouvrirSite(plateforme.systeme);
}

// ---------------------------------------------------------------------------------------------
// Answers

void Menu::signaler(const ErreurMoteur& e) {
    plateforme.dialogues.MsgBox(e.message());
}

std::optional<DefinitionChamp> Menu::champDeLaLigne(int ligne) {
    const auto champs = Data2.database().Fields(schema::kQuestionnaire);
    if (const DefinitionChamp* champ = trouverChamp(champs, libelle(ligne)))
        return *champ;
    plateforme.dialogues.MsgBox(
        QStringLiteral("La question « %1 » n'a pas de champ dans les fiches de l'enquête « %2 » : "
                       "sa réponse ne peut pas être enregistrée.")
            .arg(libelle(ligne), plateforme.donnees.CheminBase));
    return std::nullopt;
}

bool Menu::enregistrerReponse(int ligne, const QString& reponse) {
    if (ligne < 1 || ligne >= int(Text1.size()))
        return false;
    const QString champ = libelle(ligne);
    try {
        const auto definition = champDeLaLigne(ligne);
        if (!definition)
            return false;
        // The field refuses what would not fit (a date that is none, a text too long): the user
        // is told now, and the previous answer stays.
        if (const auto refus =
                Data2.database().refusValeur(schema::kQuestionnaire, definition->nom, reponse)) {
            QString message = *refus;
            if (definition->type == TypeChamp::Date)
                message +=
                    QStringLiteral("\nIMPERATIF AU FORMAT ") + dateDuJour(plateforme.horloge);
            plateforme.dialogues.MsgBox(message);
            return false;
        }
        // In the file before the grid shows it: a fiche survives a crash answer by answer, and
        // an answer the file refused is never shown as given.
        Text1[ligne]->setText(reponse);
        Data2.ecrireChampsLies();
        if (Text1[ligne]->modifie())
            throw ErreurMoteur(ErreurMoteur::Nature::PasDEnregistrementCourant,
                               QStringLiteral("La réponse n'a pas été enregistrée : la fiche n'est "
                                              "plus dans l'enquête « %1 ».")
                                   .arg(plateforme.donnees.CheminBase));
    } catch (const ErreurMoteur& e) {
        // The box goes back to what the file holds, so no later write-back retries the answer.
        try {
            Text1[ligne]->setDataField(champ);
        } catch (const ErreurMoteur&) {
        }
        signaler(e);
        return false;
    }
    MSFlexGrid1->ecrire(ligne, 2, reponse);
    return true;
}

void Menu::MSFlexGrid1_Click() {
    auto& d = plateforme.donnees;
    if (d.ModeSaisie == kFaux)
        return;
    const int r = MSFlexGrid1->texte(MSFlexGrid1->Row(), 0).toInt();
    if (r < 1)
        return;
    d.NumLigne = r;
    // A question with no field to answer into says so before anything is typed.
    if (laLigneDemandeUneReponse(r, libelle(r))) {
        std::optional<DefinitionChamp> champ;
        if (!tenter([&] { champ = champDeLaLigne(r); }) || !champ)
            return;
    }
    const ResultatClic resultat =
        repondreQuestion(r, libelle(r), MSFlexGrid1->texte(r, 2), plateforme.horloge.aujourdhui(),
                         [this](const Demande& q) {
                             return plateforme.dialogues.InputBox(q.invite, q.titre, q.defaut);
                         });
    for (const Reponse& reponse : resultat.reponses) {
        if (!enregistrerReponse(r, reponse.texte))
            return;
        if (QString* slot = emplacement(d, reponse.emplacement))
            *slot = reponse.texte;
    }
    if (resultat.liste == Liste::Aucune) {
        reprendreLaGrille(r);
        return;
    }
    if (const auto refus = ecrireLignes(QString::fromUtf8(kFichierIndex), {ligneIndex(r)})) {
        plateforme.dialogues.MsgBox(*refus);
        return;
    }
    Command9->hide();
    Command10->hide();
    if (resultat.liste == Liste::Loisirs) {
        ouvrirListe(schema::kLoisirs, EcrireLoi);
        EcrireLoi->show();
        EcrireLoi->raise();
        Command11->show();
        d.RepLoisirs = QStringLiteral("OUI");
        // On the first leisure, none chosen yet.
        EcrireLoi->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        EcrireLoi->setFocus(Qt::OtherFocusReason);
    } else {
        ouvrirListe(schema::kEmploi, EcrireEmp);
        d.RepEmploi = QStringLiteral("OUI");
        EcrireEmp->show();
        EcrireEmp->raise();
        Command11->hide();
        EcrireEmp->setCurrentRow(0);
        EcrireEmp->setFocus(Qt::OtherFocusReason);
    }
}

void Menu::ouvrirListe(const QString& table, QListWidget* liste) {
    liste->clear();
    try {
        Data3.RecordSource = table;
        Data3.Refresh();
        for (; Data3.recordset().aEnregistrementCourant(); Data3.recordset().MoveNext())
            liste->addItem(Text3->text());
    } catch (const ErreurMoteur& e) {
        signaler(e);
    }
}

std::optional<int> Menu::lireIndex() const {
    const auto lignes = lireLignes(QString::fromUtf8(kFichierIndex));
    if (!lignes || lignes->isEmpty())
        return std::nullopt;
    return lireLigneIndex(lignes->first());
}

void Menu::Command11_Click() {
    auto& d = plateforme.donnees;
    EcrireLoi->hide();
    const auto r = lireIndex();
    Command11->hide();
    if (d.RepLoisirs == QStringLiteral("OUI") && r) {
        QStringList choisis;
        for (int i = 0; i < EcrireLoi->count(); ++i)
            if (EcrireLoi->item(i)->isSelected())
                choisis << EcrireLoi->item(i)->text();
        const QString loisirs = joindreLoisirs(choisis);
        if (enregistrerReponse(*r, loisirs))
            d.RepLoisirs = loisirs;
    }
    supprimerFichier(QString::fromUtf8(kFichierIndex));
    if (r)
        reprendreLaGrille(*r);
}

void Menu::EcrireEmp_Click() {
    auto& d = plateforme.donnees;
    EcrireEmp->hide();
    const auto r = lireIndex();
    QListWidgetItem* choisi = EcrireEmp->currentItem();
    if (d.RepEmploi == QStringLiteral("OUI") && r && choisi &&
        enregistrerReponse(*r, choisi->text()))
        d.RepEmploi = choisi->text();
    if (r)
        reprendreLaGrille(*r);
}

// ---------------------------------------------------------------------------------------------
// Moves and editing

void Menu::pasDeFiche() {
    plateforme.dialogues.MsgBox(kPasDeFiche);
}

void Menu::signalerDeplacement(const ErreurMoteur& e) {
    if (e.nature() == ErreurMoteur::Nature::PasDEnregistrementCourant)
        pasDeFiche();
    else
        signaler(e);
}

bool Menu::aDesFiches() {
    return Data2.estOuvert() && !Data2.recordset().estVide();
}

bool Menu::modifiable(const QString& action) {
    if (!lectureSeule_)
        return true;
    plateforme.dialogues.MsgBox(refusEnLectureSeule(action, plateforme.donnees.CheminBase));
    return false;
}

void Menu::recompter() {
    auto& d = plateforme.donnees;
    d.NbFiches = 0;
    if (Data2.estOuvert())
        tenter([&] { d.NbFiches = std::int32_t(Data2.recordset().RecordCount()); });
}

void Menu::etatSaisie() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             Command3, Command12, Command16, Command5, Command6, Command14, Command8, Command7,
             Command17, Command2, Command15, Command9, Command10})
        w->hide();
    Command4->show();
    Command13->show();
    MSFlexGrid1->choisirLigne(1);
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

void Menu::etatConsultation() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             Command3, Command12, Command16, Command5, Command6, Command14, Command8, Command7,
             Command17, Command2, Command15, Command9, Command10})
        w->show();
    for (QWidget* w :
         std::initializer_list<QWidget*>{Command4, Command13, Command11, EcrireLoi, EcrireEmp})
        w->hide();
    MSFlexGrid1->choisirLigne(0);
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

// The counter and the grid change only once the move has been made: a move that fails leaves
// both on the fiche they showed.
void Menu::deplacer(const std::function<std::int32_t(Recordset&)>& deplacement) {
    try {
        if (!aDesFiches())
            return pasDeFiche();
        const std::int32_t numero = deplacement(Data2.recordset());
        plateforme.donnees.NumFiche = numero;
        ecrireCompteur();
        AfficherFiche();
    } catch (const ErreurMoteur& e) {
        signalerDeplacement(e);
    }
}

void Menu::Command2_Click() {
    deplacer([](Recordset& fiches) {
        fiches.MoveFirst();
        return 1;
    });
}

void Menu::Command9_Click() {
    deplacer([&d = plateforme.donnees](Recordset& fiches) {
        if (d.NumFiche - 1 <= 0) {
            fiches.MoveFirst();
            return 1;
        }
        fiches.MovePrevious();
        if (fiches.Bof())
            fiches.MoveFirst();
        return d.NumFiche - 1;
    });
}

void Menu::Command10_Click() {
    deplacer([&d = plateforme.donnees](Recordset& fiches) {
        if (d.NumFiche + 1 >= d.NbFiches) {
            fiches.MoveLast();
            return d.NbFiches;
        }
        fiches.MoveNext();
        if (fiches.Eof())
            fiches.MoveLast();
        return d.NumFiche + 1;
    });
}

void Menu::Command15_Click() {
    deplacer([&d = plateforme.donnees](Recordset& fiches) {
        fiches.MoveLast();
        return d.NbFiches;
    });
}

void Menu::Command3_Click() {
    if (!modifiable(QStringLiteral("d'ajouter une fiche")))
        return;
    try {
        auto& fiches = Data2.recordset();
        fiches.AddNew();
        fiches.Update();
        fiches.MoveLast();
        edition_ = Edition::Ajout;
        lierReponses();
    } catch (const ErreurMoteur& e) {
        signaler(e);
        if (edition_ == Edition::Ajout)
            annulerEdition();
        recompter();
        return;
    }
    etatSaisie();
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        MSFlexGrid1->ecrire(i, 2, QString());
    plateforme.donnees.ModeSaisie = kVrai;
}

void Menu::Command12_Click() {
    if (!modifiable(QStringLiteral("de modifier une fiche")))
        return;
    try {
        if (!aDesFiches())
            return pasDeFiche();
        ficheAvantModification_ = Data2.recordset().lireLigne();
    } catch (const ErreurMoteur& e) {
        return signalerDeplacement(e);
    }
    edition_ = Edition::Modification;
    etatSaisie();
    plateforme.donnees.ModeSaisie = kVrai;
    plateforme.donnees.MarqueModif = 22;
}

void Menu::Command4_Click() {
    auto& d = plateforme.donnees;
    tenter([&] {
        Data2.RecordSource = schema::kQuestionnaire;
        if (d.MarqueModif == 22)
            d.MarqueModif = 0;
        else
            Data2.Refresh();
    });
    d.ModeSaisie = kFaux;
    edition_ = Edition::Aucune;
    etatConsultation();
    recompter();
    d.NumFiche = d.NbFiches == 0 ? 0 : 1;
    Command2_Click();
    ecrireCompteur();
}

bool Menu::annulerEdition() {
    try {
        auto& fiches = Data2.recordset();
        if (edition_ == Edition::Ajout) {
            fiches.Delete();
        } else if (edition_ == Edition::Modification) {
            // Only what changed is put back, in one write: all of it or none.
            const auto actuelle = fiches.lireLigne();
            std::vector<std::pair<QString, QString>> aRemettre;
            for (const auto& [champ, texte] : ficheAvantModification_) {
                const auto* maintenant =
                    trouverParNom(actuelle, champ, [](const auto& c) { return c.first; });
                if (maintenant && maintenant->second != texte)
                    aRemettre.emplace_back(maintenant->first, texte);
            }
            if (!aRemettre.empty())
                fiches.ecrireLigne(aRemettre);
            AfficherFiche(); // the boxes hold the restored answers: no move writes the old ones
        }
    } catch (const ErreurMoteur& e) {
        signaler(e);
        return false;
    }
    edition_ = Edition::Aucune;
    ficheAvantModification_.clear();
    return true;
}

void Menu::Command13_Click() {
    auto& d = plateforme.donnees;
    if (!annulerEdition())
        return; // what could not be undone is said; the fiche stays in entry
    d.ModeSaisie = kFaux;
    etatConsultation();
    recompter();
    if (d.NbFiches > 0)
        return Command2_Click();
    // The survey is empty again, as it was before the fiche was added.
    d.NumFiche = 0;
    tenter([&] { AfficherFiche(); });
    ecrireCompteur();
    Command9->hide();
    Command10->hide();
}

QString Menu::questionSuppression() {
    const auto fiche = Data2.recordset().lireLigne();
    QStringList noms;
    for (const Integree question : {Integree::Nom, Integree::Prenom}) {
        const auto* valeur = trouverParNom(fiche, integree(question).nomChamp(),
                                           [](const auto& c) { return c.first; });
        if (valeur && !valeur->second.trimmed().isEmpty())
            noms << valeur->second.trimmed();
    }
    QString question = QStringLiteral("Supprimer la fiche %1").arg(plateforme.donnees.NumFiche);
    if (!noms.isEmpty())
        question += QStringLiteral(" (%1)").arg(noms.join(u' '));
    return question + QStringLiteral(" ?\nElle sera effacée de l'enquête « %1 ».")
                          .arg(plateforme.donnees.CheminBase);
}

// The fiche shown goes only on a clear "Oui": the question names it, and Suppr then Enter
// answers "Non".
void Menu::Command16_Click() {
    if (!modifiable(QStringLiteral("de supprimer une fiche")))
        return;
    QString question;
    try {
        if (!aDesFiches())
            return pasDeFiche();
        question = questionSuppression();
    } catch (const ErreurMoteur& e) {
        return signalerDeplacement(e);
    }
    if (plateforme.dialogues.MsgBox(question, vbOuiNonInfoNon, QStringLiteral("SUPPRIMER FICHE")) !=
        vbYes)
        return;
    tenter([&] {
        Data2.recordset().Delete();
        Data2.Refresh();
    });
    recompter();
    Command2_Click();
}

} // namespace miravel
