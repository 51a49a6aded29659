// The main screen's grid: one row per question, the answers of the fiche shown, and the blank
// form printed from its questions.

#include "Donnees.h"
#include "Enquete.h"
#include "FeuilleImprimee.h"
#include "Feuilles.h"
#include "Menu.h"
#include "MenuInterne.h"
#include "Plateforme.h"
#include "Schema.h"

namespace miravel {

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

QString Menu::libelle(int ligne) const {
    return MSFlexGrid1->texte(ligne, 1).trimmed();
}

void Menu::lierReponses() {
    std::vector<std::pair<ChampLie*, QString>> liens;
    for (int i = 1; i < MSFlexGrid1->Rows() && i < int(Text1.size()); ++i)
        liens.emplace_back(Text1[i].get(), libelle(i));
    Data2.lierChamps(liens);
}

QStringList Menu::reponsesMontrees() const {
    QStringList reponses;
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        reponses << MSFlexGrid1->texte(i, 2);
    return reponses;
}

void Menu::AfficherFiche() {
    lierReponses();
    for (int i = 1; i < MSFlexGrid1->Rows() && i < int(Text1.size()); ++i)
        MSFlexGrid1->ecrire(i, 2, Text1[i]->text().trimmed());
}

// The blank form is shown in place of the grid, then printed as many times as asked, each copy
// a document of its own, all of them one set of copies.
void Menu::Command17_Click() {
    QStringList libelles;
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        libelles.append(libelle(i));
    const QStringList feuille = feuilleFormulaire(nomEnqueteAffiche(plateforme.donnees.CheminBase),
                                                  libelles, plateforme.horloge.aujourdhui());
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
        imprimerExemplaires(plateforme.imprimante, feuille,
                            titreImpression(QStringLiteral("Formulaire"),
                                            plateforme.donnees.CheminBase,
                                            plateforme.horloge.aujourdhui()),
                            exemplaires.nombre);
    }
    tenter([&] {
        if (Data1.estOuvert() && !Data1.recordset().estVide())
            Data1.recordset().MoveFirst();
    });
    Ecrire->hide();
    MSFlexGrid1->show();
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

} // namespace miravel
