#pragma once
// The statistics screen: a criterion taken on each question the user clicks, a count over every
// fiche of the survey, the results read beside the questions, and the sheet printed.

#include "Forme.h"
#include "GraphiqueStatis.h"
#include "GrilleFlex.h"
#include "Moteur.h"
#include "Statistiques.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

namespace miravel {

class Statis : public Forme {
    Q_OBJECT
public:
    explicit Statis(Plateforme& plateforme);
    ~Statis() override;
    bool estEnfantDuCadre() const override { return true; }
    void Form_Load() override;
    void Form_Unload() override;

    void MSFlexGrid1_Click(); // takes the criterion of the row clicked
    void Ecrire_Click();      // takes the leisure or job picked
    void Command1_Click();    // Retour
    void Command2_Click();    // Statistique
    void Command3_Click();    // Autre Stats
    void Command4_Click();    // Imprimer
    void Command5_Click();    // Graphique

    GrilleFlex* MSFlexGrid1;
    QListWidget* Ecrire; // the list of leisures or jobs to pick from, and the print buffer
    QPushButton *Command1, *Command2, *Command3, *Command4;
    QPushButton* Command5; // Graphique: greyed until a run has results
    // The chart's window of the last click on "Graphique", while it is open.
    QPointer<FenetreGraphique> Graphique1;
    // The criteria taken so far for the next run. prendreCritere() gives a row the criterion
    // its box or list took, and shows it in column 2.
    const CriteresStatistiques& criteres() const { return criteres_; }
    void prendreCritere(int ligne, const QString& valeur);

protected:
    bool eventFilter(QObject* objet, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The row a picker is open on: it takes its criterion once a choice is made.
    struct ChoixOuvert {
        int ligne;
    };
    QPushButton* bouton(const QString& texte, double top);
    void centrerGrille();
    QString libelle(int ligne) const;
    QStringList libelles() const;
    void ouvrirChoix(GenreLigneStat genre, int ligne);
    // Closes a picker left open without a choice: its row keeps the criterion it had.
    void fermerChoix();
    // Criteria entry again: no row marked, no result shown.
    void autreStatistique();

    std::shared_ptr<Database> base_;
    std::optional<ChoixOuvert> choix_;
    CriteresStatistiques criteres_;
    std::vector<LigneResultat> resultats_; // of the run shown, for the chart
};

} // namespace miravel
