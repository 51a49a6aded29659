#include "Menu.h"

#include "Aide.h"
#include "Donnees.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "FichiersTexte.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "RegistreFormes.h"
#include "Schema.h"

#include <QHeaderView>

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

// Runs one step of a sequence whose failures are passed over, as the screen's opening wants.
template <class F> void sansErreur(F&& pas) {
    try {
        pas();
    } catch (const ErreurMoteur&) {
    }
}
} // namespace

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
}

Menu::~Menu() = default;

QPushButton* Menu::bouton(const QString& texte, double left, double top, double width, bool petit) {
    auto* b = placer(new QPushButton(texte, this), left, top, width, 375);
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
        {Command5, "Question"},   {Command6, "Loisirs"},   {Command14, "Travail"},
        {Command8, "Statis"},     {Command7, "Creerbase"}, {Command18, "Sauve"},
        {Command17, "Formulaire"}};
    for (const auto& [b, ecran] : ecrans)
        b->setEnabled(plateforme.formes.estEnregistree(QString::fromUtf8(ecran)));

    MSFlexGrid1->setRows(1);
    MSFlexGrid1->Clear();
    MSFlexGrid1->setCols(3);
    // The answers take what the grid leaves after the number and the label.
    MSFlexGrid1->setColWidth(0, aLEchelle(500, d.FacteurLargeur));
    MSFlexGrid1->setColWidth(1, aLEchelle(4000, d.FacteurLargeur));
    MSFlexGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int c : {1, 2}) {
        MSFlexGrid1->setRow(0);
        MSFlexGrid1->setCol(c);
        MSFlexGrid1->setText(c == 1 ? QStringLiteral("Intitulé") : QStringLiteral("Designation"));
        MSFlexGrid1->setCellAlignment(Qt::AlignHCenter);
    }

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

    sansErreur([&] {
        Data1.DatabaseName = d.CheminBase;
        Data1.RecordSource = schema::kQuestion;
        Data1.Refresh();
    });
    sansErreur([&] {
        Data2.DatabaseName = d.CheminBase;
        Data2.RecordSource = schema::kQuestionnaire;
        Data2.Refresh();
    });
    sansErreur([&] { Data2.recordset().MoveLast(); });
    sansErreur([&] { d.NbFiches = std::int32_t(Data2.recordset().RecordCount()); });
    sansErreur([&] { Data2.recordset().MoveFirst(); });
    sansErreur([&] {
        Data3.DatabaseName = d.CheminBase;
        Data3.RecordSource = schema::kLoisirs;
        Data3.Refresh();
    });

    Text2 = std::make_unique<ChampLie>(Data1);
    Text2->setDataField(schema::kDesignation);
    Text3 = std::make_unique<ChampLie>(Data3);
    Text3->setDataField(schema::kDesignation);
    Text1.clear();
    Text1.push_back(std::make_unique<ChampLie>(Data2));
    sansErreur([&] {
        for (int i = 1; Data1.estOuvert() && Data1.recordset().aEnregistrementCourant(); ++i) {
            Text1.push_back(std::make_unique<ChampLie>(Data2));
            MSFlexGrid1->setRows(i + 1);
            MSFlexGrid1->ecrire(i, 0, QString::number(i));
            MSFlexGrid1->ecrire(i, 1, Text2->text().trimmed());
            Data1.recordset().MoveNext();
        }
    });
    AfficherFiche();
    d.NumFiche = d.NbFiches == 0 ? 0 : 1;
    ecrireCompteur();
    Command2->show();
    if (d.NumFiche == 0) {
        Command9->hide();
        Command10->hide();
    }
    d.ModeSaisie = kFaux;
}

void Menu::Form_Unload() {
    // The fiche being shown is written back and the survey released before the next screen.
    sansErreur([&] { Data2.fermerBase(); });
    Text1.clear();
    Text2.reset();
    Text3.reset();
    sansErreur([&] { Data1.fermerBase(); });
    sansErreur([&] { Data3.fermerBase(); });
}

void Menu::allerAuChoix(const QString& raison) {
    plateforme.dialogues.MsgBox(raison);
    plateforme.formes.Load(QStringLiteral("ChoixBase"));
    plateforme.formes.Unload(nom());
}

QString Menu::libelle(int ligne) const {
    return MSFlexGrid1->texte(ligne, 1).trimmed();
}

void Menu::AfficherFiche() {
    for (int i = 1; i < MSFlexGrid1->Rows() && i < int(Text1.size()); ++i) {
        Text1[i]->setDataField(libelle(i));
        MSFlexGrid1->ecrire(i, 2, Text1[i]->text().trimmed());
    }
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

bool Menu::enregistrerReponse(int ligne, const QString& reponse) {
    if (ligne < 1 || ligne >= int(Text1.size()))
        return false;
    const QString champ = libelle(ligne);
    // The field refuses what would not fit (a date that is none, a text too long): the user
    // is told now, and the previous answer stays, rather than losing the fiche later.
    try {
        if (Data2.estOuvert()) {
            for (const DefinitionChamp& f : Data2.database().Fields(schema::kQuestionnaire)) {
                if (f.nom.compare(champ, Qt::CaseInsensitive) != 0)
                    continue;
                if (const auto refus =
                        Data2.database().refusValeur(schema::kQuestionnaire, champ, reponse)) {
                    QString message = *refus;
                    if (f.type == TypeChamp::Date)
                        message += QStringLiteral("\nIMPERATIF AU FORMAT ") +
                                   dateDuJour(plateforme.horloge);
                    plateforme.dialogues.MsgBox(message);
                    return false;
                }
            }
        }
        Text1[ligne]->setText(reponse);
        MSFlexGrid1->ecrire(ligne, 2, reponse);
        // In the file before the next click: a fiche survives a crash answer by answer.
        if (Data2.estOuvert())
            Data2.ecrireChampsLies();
    } catch (const ErreurMoteur& e) {
        signaler(e);
    }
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
    if (resultat.liste == Liste::Aucune)
        return;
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
    } else {
        ouvrirListe(schema::kEmploi, EcrireEmp);
        d.RepEmploi = QStringLiteral("OUI");
        EcrireEmp->show();
        EcrireEmp->raise();
        Command11->hide();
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
}

void Menu::EcrireEmp_Click() {
    auto& d = plateforme.donnees;
    EcrireEmp->hide();
    const auto r = lireIndex();
    QListWidgetItem* choisi = EcrireEmp->currentItem();
    if (d.RepEmploi == QStringLiteral("OUI") && r && choisi &&
        enregistrerReponse(*r, choisi->text()))
        d.RepEmploi = choisi->text();
}

// ---------------------------------------------------------------------------------------------
// Moves and editing

void Menu::pasDeFiche() {
    plateforme.dialogues.MsgBox(kPasDeFiche);
}

bool Menu::aDesFiches() {
    try {
        return Data2.estOuvert() && !Data2.recordset().estVide();
    } catch (const ErreurMoteur&) {
        return false;
    }
}

void Menu::etatSaisie() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             Command3, Command12, Command16, Command5, Command6, Command14, Command8, Command7,
             Command17, Command2, Command15, Command9, Command10})
        w->hide();
    Command4->show();
    Command13->show();
}

void Menu::etatConsultation() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             Command3, Command12, Command16, Command5, Command6, Command14, Command8, Command7,
             Command17, Command2, Command15, Command9, Command10})
        w->show();
    for (QWidget* w :
         std::initializer_list<QWidget*>{Command4, Command13, Command11, EcrireLoi, EcrireEmp})
        w->hide();
}

void Menu::Command2_Click() {
    plateforme.donnees.NumFiche = 1;
    try {
        Data2.recordset().MoveFirst();
        ecrireCompteur();
        AfficherFiche();
    } catch (const ErreurMoteur& e) {
        if (e.nature() == ErreurMoteur::Nature::PasDEnregistrementCourant || !Data2.estOuvert())
            pasDeFiche();
        else
            signaler(e);
    }
}

void Menu::Command9_Click() {
    if (!aDesFiches())
        return pasDeFiche();
    auto& d = plateforme.donnees;
    try {
        if (--d.NumFiche > 0) {
            Data2.recordset().MovePrevious();
            if (Data2.recordset().Bof())
                Data2.recordset().MoveFirst();
        } else {
            d.NumFiche = 1;
            Data2.recordset().MoveFirst();
        }
        ecrireCompteur();
        AfficherFiche();
    } catch (const ErreurMoteur& e) {
        signaler(e);
    }
}

void Menu::Command10_Click() {
    if (!aDesFiches())
        return pasDeFiche();
    auto& d = plateforme.donnees;
    try {
        ++d.NumFiche;
        ecrireCompteur();
        if (d.NumFiche < d.NbFiches) {
            Data2.recordset().MoveNext();
            if (Data2.recordset().Eof())
                Data2.recordset().MoveLast();
        } else {
            d.NumFiche = d.NbFiches;
            Data2.recordset().MoveLast();
            ecrireCompteur();
        }
        AfficherFiche();
    } catch (const ErreurMoteur& e) {
        signaler(e);
    }
}

void Menu::Command15_Click() {
    auto& d = plateforme.donnees;
    d.NumFiche = d.NbFiches;
    try {
        Data2.recordset().MoveLast();
        ecrireCompteur();
        AfficherFiche();
    } catch (const ErreurMoteur&) {
        pasDeFiche();
    }
}

void Menu::Command3_Click() {
    try {
        auto& fiches = Data2.recordset();
        etatSaisie();
        fiches.AddNew();
        fiches.Update();
        fiches.MoveLast();
    } catch (const ErreurMoteur& e) {
        signaler(e);
        etatConsultation();
        return;
    }
    for (int i = 1; i < MSFlexGrid1->Rows() && i < int(Text1.size()); ++i) {
        Text1[i]->setDataField(libelle(i));
        MSFlexGrid1->ecrire(i, 2, QString());
    }
    plateforme.donnees.ModeSaisie = kVrai;
}

void Menu::Command12_Click() {
    if (!aDesFiches())
        return pasDeFiche();
    etatSaisie();
    plateforme.donnees.ModeSaisie = kVrai;
    plateforme.donnees.MarqueModif = 22;
}

void Menu::Command4_Click() {
    auto& d = plateforme.donnees;
    sansErreur([&] {
        Data2.RecordSource = schema::kQuestionnaire;
        if (d.MarqueModif == 22)
            d.MarqueModif = 0;
        else
            Data2.Refresh();
    });
    d.ModeSaisie = kFaux;
    sansErreur([&] { Data2.recordset().MoveFirst(); });
    etatConsultation();
    sansErreur([&] { Data2.recordset().MoveLast(); });
    sansErreur([&] { d.NbFiches = std::int32_t(Data2.recordset().RecordCount()); });
    sansErreur([&] { Data2.recordset().MoveFirst(); });
    d.NumFiche = d.NbFiches == 0 ? 0 : 1;
    Command2_Click();
    ecrireCompteur();
}

void Menu::Command13_Click() {
    sansErreur([&] { Data2.recordset().MoveFirst(); });
    plateforme.donnees.ModeSaisie = kFaux;
    etatConsultation();
    Command2_Click();
}

void Menu::Command16_Click() {
    if (!aDesFiches())
        return pasDeFiche();
    if (plateforme.dialogues.MsgBox(QString(), vbYesNo, QStringLiteral("SUPPRIMER FICHE")) != vbYes)
        return;
    auto& d = plateforme.donnees;
    try {
        Data2.recordset().Delete();
        Data2.Refresh();
    } catch (const ErreurMoteur& e) {
        signaler(e);
    }
    sansErreur([&] { Data2.recordset().MoveLast(); });
    d.NbFiches = 0;
    sansErreur([&] { d.NbFiches = std::int32_t(Data2.recordset().RecordCount()); });
    Command2_Click();
}

} // namespace miravel
