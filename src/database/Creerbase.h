#pragma once
// The database screen: creating a new survey under a name typed in capitals, deleting a survey
// file of the working folder, or loading one, or a shared survey of "SERVEUR", to work on it.
// Shared surveys are created and deleted on their server with the command-line tool.

#include "Forme.h"
#include "Moteur.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

class QKeyEvent;

namespace miravel {

class Creerbase : public Forme {
    Q_OBJECT
public:
    explicit Creerbase(Plateforme& plateforme);
    bool estEnfantDuCadre() const override { return true; }
    void Form_Load() override;

    // Back to the three choices, the lists read again from the folder.
    void Initialiser();

    void Creer_Click();
    void Command1_Click(); // Effacer une Base
    void Charger_Click();
    void Retour_Click();
    void Site_Click();
    void Adresse_Click(); // Lisez-Moi
    void FIN_Click();
    void File1_Click(); // a survey to load
    void File2_Click(); // a survey to delete
    // Enter creates the survey named in the box; true when the key was taken.
    bool Text10_KeyPress(const QKeyEvent& touche);

    QPushButton *Creer, *Command1, *Charger, *Retour, *Site, *Adresse, *FIN;
    Image* Image1;
    QListWidget* File1;
    QListWidget* File2;
    QLabel* Label1;
    QLineEdit* Text10;
    Data Data1; // never opened: the screen works on files, not on the survey's rows

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QPushButton* bouton(const QString& texte, double left);
    // Fills the list; `montree` when the user is about to see it: the lines of "SERVEUR" left
    // out are then said, once while the screen is open.
    void relire(QListWidget* liste, bool montree = false);
    void montrerChoix(bool visibles);
    void creerBase();

    bool serveursDits_ = false;
};

} // namespace miravel
