#pragma once
// The backup screen: the data files of the working folder (surveys, help file, the log
// "Sauve.ser") copied to a folder of the user's choice, or a backup copied back into the
// working folder. The screen only shows and asks: the checks and the copies are core's.

#include "Forme.h"
#include "Sauvegarde.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <chrono>

class QAction;
class QKeyEvent;

namespace miravel {

class ListeDossiers;

class Sauve : public Forme {
    Q_OBJECT
public:
    // What the screen is doing; each mode shows and enables its own controls.
    enum class Mode { Repos, Sauvegarde, Restauration, CopieSauvegarde, CopieRestauration };

    explicit Sauve(Plateforme& plateforme);
    bool estEnfantDuCadre() const override { return true; }
    void Form_Load() override;
    // During a run the copy lets window events in between files: the screen must outlive it.
    std::optional<QString> occupee() const override;
    // A close asked during a run: the run goes on, and the program ends once it is over.
    bool fermerALaFin() override;

    // Back to rest: the log read, or created when there is none, and summed up.
    void Lire();
    void Toolbar1_ButtonClick(int index);
    void Sauver();      // backup mode
    void Restoration(); // restore mode
    void Drive1_Change();
    void Dir1_Change();
    // Enter starts the run of the mode (a restore in restore mode); true when the key was taken.
    bool text1_KeyPress(const QKeyEvent& touche);
    void Command1_Click(); // Ecrire la sauvegarde
    void Command2_Click(); // Lire la sauvegarde

    Mode mode() const { return mode_; }
    // Toolbar1's button at `index` (1, 3 or 5); buttons 2 and 4 are only spaces.
    QAction* bouton(int index) const;

    QToolBar* Toolbar1;
    QTextEdit* Text2;
    QComboBox* Drive1;
    ListeDossiers* Dir1;
    ListeDossiers* Dir2; // the working folder, never shown
    QLineEdit* Text1;
    QLabel* Label2;
    QGroupBox* Frame1;
    QProgressBar* ProgressBar1;
    QPushButton *Command1, *Command2;
    QListWidget* File1; // the files of a run, never shown
    Ligne *Line1, *Line2;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void appliquerMode(Mode mode);
    void commencerCopie(Mode mode, const QString& titre, const QString& dossier);
    SuiviCopie suivi(std::chrono::milliseconds debut);
    void lancerSauvegarde();
    void lancerRestauration();
    void montrerResume(const QString& texte);
    void montrerDossier(const QString& dossier);
    void choisirDisqueDe(const QString& dossier);
    bool fermerSiDemande(bool echec);

    QAction *bouton1_, *bouton3_, *bouton5_;
    Mode mode_ = Mode::Repos;
    bool enCours_ = false;
    bool fermerALaFin_ = false; // the program was closed during the run
    QString dossierEnCours_;    // the folder the run writes to or reads from
    // As last read from the log or set.
    QString dossierSauvegarde_, dossierTravail_, date_;
};

} // namespace miravel
