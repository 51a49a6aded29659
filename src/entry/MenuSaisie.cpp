// The main screen's entry: a row answered, the lists of leisures and jobs, and a fiche added or
// modified, then kept or undone.

#include "Donnees.h"
#include "Doublons.h"
#include "Enquete.h"
#include "FichiersTexte.h"
#include "Menu.h"
#include "MenuInterne.h"
#include "Plateforme.h"
#include "Schema.h"

namespace miravel {

namespace {
const char* const kFichierIndex = "Index";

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

// ---------------------------------------------------------------------------------------------
// Answers

void Menu::signaler(const ErreurMoteur& e) {
    plateforme.dialogues.MsgBox(e.message());
    // Another station changed the answer meanwhile: the grid shows what the server holds now,
    // which the message has just announced, never the answer that was refused.
    if (e.nature() == ErreurMoteur::Nature::ModifieeAilleurs) {
        try {
            AfficherFiche();
        } catch (const ErreurMoteur& relecture) {
            plateforme.dialogues.MsgBox(relecture.message());
        }
    }
}

std::optional<DefinitionChamp> Menu::champDeLaLigne(int ligne) {
    const auto champs = Data2.database().Fields(schema::kQuestionnaire);
    if (const DefinitionChamp* champ = trouverChamp(champs, libelle(ligne)))
        return *champ;
    plateforme.dialogues.MsgBox(
        QStringLiteral("La question « %1 » n'a pas de champ dans les fiches de l'enquête « %2 » : "
                       "sa réponse ne peut pas être enregistrée.")
            .arg(libelle(ligne), nomEnqueteAffiche(plateforme.donnees.CheminBase)));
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
                                   .arg(nomEnqueteAffiche(plateforme.donnees.CheminBase)));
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
    if (!resultat.refus.isEmpty()) {
        plateforme.dialogues.MsgBox(resultat.refus);
        return;
    }
    for (const Reponse& reponse : resultat.reponses) {
        if (!enregistrerReponse(r, reponse.texte))
            return;
        if (QString* slot = emplacement(d, reponse.emplacement))
            *slot = reponse.texte;
    }
    if (resultat.liste == Liste::Aucune) {
        // A cancelled answer leaves the fiche as it was, and the selection where it was.
        if (resultat.reponses.empty())
            choisirDansLaGrille(r);
        else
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
// Editing

bool Menu::modifiable(const QString& action) {
    if (!lectureSeule_)
        return true;
    plateforme.dialogues.MsgBox(
        refusEnLectureSeule(action, nomEnqueteAffiche(plateforme.donnees.CheminBase)));
    return false;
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

void Menu::Command3_Click() {
    if (!modifiable(QStringLiteral("d'ajouter une fiche")))
        return;
    try {
        rouvrirLesFiches();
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
        // The answers are compared, when written, with what the survey holds now: the grid must
        // show that, not what another station has changed since it was shown.
        const QStringList montrees = reponsesMontrees();
        AfficherFiche();
        if (reponsesMontrees() != montrees)
            plateforme.dialogues.MsgBox(
                QStringLiteral("Cette fiche a été changée sur un autre poste depuis qu'elle est "
                               "affichée : elle montre maintenant ce que l'enquête « %1 » "
                               "contient. Vérifiez-la avant de la modifier.")
                    .arg(nomEnqueteAffiche(plateforme.donnees.CheminBase)));
    } catch (const ErreurMoteur& e) {
        return signalerDeplacement(e);
    }
    edition_ = Edition::Modification;
    etatSaisie();
    plateforme.donnees.ModeSaisie = kVrai;
    plateforme.donnees.MarqueModif = 22;
}

bool Menu::garderMalgreUnDouble() {
    if (!Data2.estOuvert())
        return true;
    std::optional<long long> autre;
    // A check that cannot be made is said, and does not keep the fiche from being saved.
    tenter([&] {
        if (Data2.recordset().aEnregistrementCourant())
            autre = ficheEnDouble(Data2.recordset());
    });
    if (!autre)
        return true;
    return plateforme.dialogues.MsgBox(QStringLiteral("La fiche %1 porte déjà ces nom, prénom et "
                                                      "date de naissance. Garder cette fiche ?")
                                           .arg(*autre),
                                       vbOuiNonInfoNon, QStringLiteral("FICHE EN DOUBLE")) == vbYes;
}

void Menu::Command4_Click() {
    auto& d = plateforme.donnees;
    // "Non" leaves the fiche in entry, as it stands, for the clerk to correct or to undo.
    if (edition_ != Edition::Aucune && !garderMalgreUnDouble()) {
        MSFlexGrid1->setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool relues = tenter([&] {
        Data2.RecordSource = schema::kQuestionnaire;
        if (d.MarqueModif == 22)
            d.MarqueModif = 0;
        else
            Data2.Refresh();
    });
    d.ModeSaisie = kFaux;
    edition_ = Edition::Aucune;
    etatConsultation();
    // The fiches could not be read again (said already): the counter keeps what it showed,
    // and the next action opens them again.
    if (!relues)
        return;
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

} // namespace miravel
