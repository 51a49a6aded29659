// The main screen's moves between fiches: the counter, the first, previous, next and last
// fiche, and a fiche deleted.

#include "Donnees.h"
#include "Enquete.h"
#include "Menu.h"
#include "MenuInterne.h"
#include "Plateforme.h"
#include "QuestionsIntegrees.h"
#include "Schema.h"

#include <algorithm>

namespace miravel {

namespace {
const QString kPasDeFiche = QStringLiteral("PAS DE FICHE DE SAISIES");
} // namespace

void Menu::ecrireCompteur() {
    const auto& d = plateforme.donnees;
    Label2->setText(QStringLiteral("Fiche %1 Sur %2").arg(d.NumFiche).arg(d.NbFiches));
}

// ---------------------------------------------------------------------------------------------
// Moves

void Menu::pasDeFiche() {
    plateforme.dialogues.MsgBox(kPasDeFiche);
}

void Menu::signalerDeplacement(const ErreurMoteur& e) {
    if (e.nature() != ErreurMoteur::Nature::PasDEnregistrementCourant)
        return signaler(e);
    bool supprimeeAilleurs = false;
    tenter([&] { supprimeeAilleurs = ficheAfficheeSupprimeeAilleurs(); });
    if (supprimeeAilleurs)
        return montrerLaVoisineDeLaFicheSupprimee();
    pasDeFiche();
}

// The survey still has fiches, but not the one on screen: deleted meanwhile by another station
// (or another program, on a file).
bool Menu::ficheAfficheeSupprimeeAilleurs() {
    return aDesFiches() && !Data2.recordset().aEnregistrementCourant();
}

// The fiche that followed it takes its number; the last one deleted, the new last is shown.
// Moved here rather than through deplacer(), whose failures would come back to this.
void Menu::montrerLaVoisineDeLaFicheSupprimee() {
    auto& d = plateforme.donnees;
    const bool montree = tenter([&] {
        Recordset& fiches = Data2.recordset();
        d.NbFiches = std::int32_t(fiches.RecordCount());
        fiches.MoveNext();
        if (fiches.Eof()) {
            fiches.MoveLast();
            d.NumFiche = d.NbFiches;
        } else {
            d.NumFiche = std::min(d.NumFiche, d.NbFiches);
        }
        ecrireCompteur();
        AfficherFiche();
    });
    if (montree)
        plateforme.dialogues.MsgBox(
            QStringLiteral("La fiche affichée n'existe plus dans l'enquête « %1 » : un autre "
                           "poste l'a supprimée. L'écran montre maintenant la fiche %2 sur %3.")
                .arg(nomEnqueteAffiche(d.CheminBase), QString::number(d.NumFiche),
                     QString::number(d.NbFiches)));
}

bool Menu::aDesFiches() {
    rouvrirLesFiches();
    return Data2.estOuvert() && !Data2.recordset().estVide();
}

// A station whose fiches were being read again when the server went away would otherwise stay
// without them until the clerk leaves the screen, where one that only browsed just goes on.
void Menu::rouvrirLesFiches() {
    if (Data2.estOuvert() || Data2.DatabaseName.isEmpty())
        return;
    Data2.RecordSource = schema::kQuestionnaire;
    Data2.Refresh();
}

void Menu::recompter() {
    auto& d = plateforme.donnees;
    d.NbFiches = 0;
    if (Data2.estOuvert())
        tenter([&] { d.NbFiches = std::int32_t(Data2.recordset().RecordCount()); });
}

// The counter and the grid change only once the move has been made: a move that fails leaves
// both on the fiche they showed.
void Menu::deplacer(const std::function<std::int32_t(Recordset&)>& deplacement) {
    try {
        if (!aDesFiches())
            return pasDeFiche();
        // Other stations add and delete fiches of a shared survey: the total is read again at
        // every move rather than kept from the last count.
        plateforme.donnees.NbFiches = std::int32_t(Data2.recordset().RecordCount());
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
                          .arg(nomEnqueteAffiche(plateforme.donnees.CheminBase));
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
