#pragma once
// The main screen: the question grid of the current survey showing one fiche at a time, its
// counter, and the column of buttons that lead everywhere else. Fiches are browsed, added,
// modified and deleted here, and answered one grid row at a time.
// A paper form is entered without the mouse as well: the buttons of the moves and of editing have
// keys, the grid is walked with the arrows and a row answered with Enter, and the lists of
// leisures and jobs are chosen from with the arrows, Space and Enter.

#include "ControleDesPages.h"
#include "Forme.h"
#include "GrilleFlex.h"
#include "Moteur.h"
#include "ReglesReponses.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

namespace miravel {

class Menu : public Forme {
    Q_OBJECT
public:
    explicit Menu(Plateforme& plateforme);
    ~Menu() override;
    bool estEnfantDuCadre() const override { return true; }
    void Form_Load() override;
    void Form_Unload() override;

    // Shows the current fiche of Data2 in the grid's answer column.
    void AfficherFiche();
    // The answers the grid shows, row by row.
    QStringList reponsesMontrees() const;
    // Binds each row's hidden answer box to the field named like its label.
    void lierReponses();
    // The counter: "Fiche " + NumFiche + " Sur " + NbFiches.
    void ecrireCompteur();

    // Screen changes and outside programs.
    void Command1_Click();  // FIN
    void Command5_Click();  // Fichier Question
    void Command6_Click();  // Fichier Loisir
    void Command14_Click(); // Fichier Emploi
    void Command7_Click();  // Charger de Base
    void Command8_Click();  // Statistique
    void Command18_Click(); // Sauvegarde
    void LisezMoi_Click();
    void Orvane_Click();

    // Answers.
    void MSFlexGrid1_Click();
    void Command11_Click(); // Enregitrer: the leisures chosen
    void EcrireEmp_Click();

    // Moves and editing.
    void Command2_Click();  // Remise à zero
    void Command9_Click();  // << Precedant
    void Command10_Click(); // >> Suivante
    void Command15_Click(); // Fin de Fichier
    void Command3_Click();  // Ajouter Fiche
    void Command12_Click(); // Modif Fiche
    void Command4_Click();  // Enregistré
    void Command13_Click(); // Annulé
    void Command16_Click(); // Supprimer Fiche
    void Command17_Click(); // Formulaire

    QPushButton *Command3, *Command5, *Command6, *Command14, *Command8, *Command7, *Command17,
        *Command12, *Command4, *Command16, *Command13, *Orvane, *LisezMoi, *Command18, *Command1,
        *Command2, *Command9, *Command11, *Command10, *Command15;
    QLabel* Label2;
    GrilleFlex* MSFlexGrid1;
    QListWidget* Ecrire;
    QListWidget* EcrireLoi;
    QListWidget* EcrireEmp;
    Data Data1, Data2, Data3;
    std::vector<std::unique_ptr<ChampLie>> Text1; // element 0 is never used
    std::unique_ptr<ChampLie> Text2, Text3;

protected:
    bool eventFilter(QObject* objet, QEvent* e) override;

private:
    // What "Annulé" undoes: the fiche added, or the answers the fiche had when editing began.
    enum class Edition { Aucune, Ajout, Modification };

    QPushButton* bouton(const QString& texte, double left, double top, double width = 1425,
                        bool petit = false);
    // The key of a button, shown in its tooltip; it acts only while the button is shown and
    // enabled, as a click would.
    void raccourci(QPushButton* b, const QKeySequence& touches, const QString& nomDesTouches);
    // The keyboard comes back to the grid, on the row after the one just answered.
    // The keyboard goes on from the row after the one answered.
    void reprendreLaGrille(int ligneRepondue);
    void choisirDansLaGrille(int ligne);
    bool toucheDeListe(QListWidget* liste, QKeyEvent* e);
    void etatConsultation();
    void etatSaisie();
    void changerDEcran(const QString& ecran);
    void signaler(const ErreurMoteur& e);
    // A failed move: an empty table is "PAS DE FICHE DE SAISIES", a fiche shown that another
    // station has deleted is said and replaced by its neighbour, any other failure says itself.
    void signalerDeplacement(const ErreurMoteur& e);
    bool ficheAfficheeSupprimeeAilleurs();
    void montrerLaVoisineDeLaFicheSupprimee();
    // Runs one step; an engine failure is shown and the step reports false.
    template <class F> bool tenter(F&& pas);
    bool ouvrirEnquete();
    void remplirQuestions();
    void signalerEtatDeLEnquete();
    // Starts reading the survey's pages behind the screen; unreadable ones send the user back
    // to the chooser, once no answer or dialog is under way.
    void controlerLesPages();
    void refuserEnqueteEndommagee(const QString& raison);
    bool aDesFiches(); // throws what keeps it from knowing
    // Opens the fiches again when they could not be read last time (a shared survey's server
    // out of reach then); throws what keeps them closed.
    void rouvrirLesFiches();
    // "Supprimer la fiche 12 (DUPONT Jean) ?", naming the survey; throws as the engine does.
    QString questionSuppression();
    void pasDeFiche();
    // False, after saying why, when the survey cannot be written.
    bool modifiable(const QString& action);
    void recompter();
    void deplacer(const std::function<std::int32_t(Recordset&)>& deplacement);
    bool annulerEdition();
    // Asks whether to keep the fiche being saved when another fiche bears its name, first name
    // and date of birth; true when there is none, or on "Oui".
    bool garderMalgreUnDouble();
    std::optional<DefinitionChamp> champDeLaLigne(int ligne);
    // Stores an answer of row r in the fiche and in the grid, once the field accepts it.
    bool enregistrerReponse(int ligne, const QString& reponse);
    QString libelle(int ligne) const;
    void ouvrirListe(const QString& table, QListWidget* liste);
    std::optional<int> lireIndex() const;

    Edition edition_ = Edition::Aucune;
    std::vector<std::pair<QString, QString>> ficheAvantModification_;
    bool lectureSeule_ = false;
    std::unique_ptr<ControleDesPages> controle_;
};

} // namespace miravel
