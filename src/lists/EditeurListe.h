#pragma once
// The list editor: one screen, written once, for the three lists of a survey (questions, jobs,
// leisures). A list is shown as it is in its table; a row is chosen, created or deleted, and a
// question created or deleted takes its field in the fiches with it.

#include "Forme.h"
#include "Moteur.h"
#include "NavigateurDonnees.h"
#include "Questions.h"

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

namespace miravel {

// What tells the three list screens apart; everything else they share.
struct ModeleListe {
    QString nomForme; // as the registry of forms knows it
    QString table;
    ListeEditee liste;
    QString titreForme;
    QString titreCadre; // the main window's caption while the list is shown
    QColor fond;        // of both frames
    QString lien;       // Label1
    double hautForme;
    double gaucheLabel2;
    Twips data1;
};
const ModeleListe& modeleQuestion();
const ModeleListe& modeleTravail();
const ModeleListe& modeleLoisirs();

class EditeurListe : public Forme {
    Q_OBJECT
public:
    EditeurListe(Plateforme& plateforme, const ModeleListe& modele);
    ~EditeurListe() override;
    bool estEnfantDuCadre() const override { return true; }
    void Form_Load() override;
    void Form_Unload() override;
    const ModeleListe& modele() const { return modele_; }
    // The 0-based row of the table that "Supprimer" deletes; -1 when none is chosen.
    int positionChoisie() const { return position_; }

    // Reads the list again from the survey and goes back to the idle state.
    void ChargerListe();
    void List1_Click();
    void Command1_Click(); // Créer
    void Command3_Click(); // Supprimer
    void Command4_Click(); // Annuler
    void Command5_Click(); // Sauver
    void Command6_Click(); // Fermer

    QGroupBox* Frame1;
    QListWidget* List1;
    QGroupBox* Frame2;
    QLabel *Label1, *Label2;
    QLineEdit* Text1;
    QPushButton *Command1, *Command3, *Command4, *Command5, *Command6;
    NavigateurDonnees* Data1Barre; // Data1's record navigator
    QLineEdit* Text3;              // Designation of Data1's current row
    QLineEdit* Text2;              // element 0 of an array never used
    Data Data1;

private:
    template <class F> bool tenter(F&& pas);
    QPushButton* bouton(const QString& texte, double top);
    void etatRepos();
    // Reads the rows again into the list, the mode kept; false, after going back to the
    // chooser, when the survey cannot be read.
    bool remplirListe();
    // The designations as the list shows them, in its order.
    QStringList designationsMontrees() const;
    void montrerAjoutee(const QString& designation);
    // False, after saying why, when the survey cannot be written.
    bool modifiable(const QString& action);
    bool estQuestions() const { return modele_.liste == ListeEditee::Questions; }
    // The question and title of "Supprimer" for that row; nothing when the survey could not
    // be read (said already).
    std::optional<std::pair<QString, QString>> questionSuppression(const QString& designation);

    const ModeleListe modele_;
    std::unique_ptr<ChampLie> lienText3_; // after Data1: goes first
    int position_ = -1;
};

} // namespace miravel
