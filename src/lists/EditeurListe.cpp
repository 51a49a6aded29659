/*
 * Builds the one list-editing screen shared by the question, job and leisure lists, each shaped by
 * a ModeleListe from one of three function-local statics. ChargerListe puts the screen in its idle
 * state, opens the chosen survey on Data1 and fills List1 from the model's table, reading each
 * row's designation through the ChampLie bound to Data1. A clicked row can be deleted with
 * Supprimer, and Créer unlocks Text1 so that Sauver adds what was typed. Both writes first check
 * that the survey is writable, close Data1's recordset, pass the designations shown and then
 * reload. position_ carries the chosen row from List1_Click to Command3_Click and goes back to -1
 * in etatRepos.
 */
#include "EditeurListe.h"

#include "Donnees.h"
#include "Enquete.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "RegistreFormes.h"
#include "Schema.h"
#include "Tentative.h"

#include <QSignalBlocker>
#include <cmath>

namespace miravel {

namespace {
// Each row of the list is shown a little off its frame's edge.
const QString kRetrait = QStringLiteral("    ");
} // namespace

// Built once on the first call and kept for the program's life, so a pointer to it stays valid;
// the braces fill ModeleListe's fields in declaration order, ending with Data1's navigator box in
// twips.
const ModeleListe& modeleQuestion() {
    static const ModeleListe m{QStringLiteral("Question"),
                               schema::kQuestion,
                               ListeEditee::Questions,
                               QStringLiteral("  Question"),
                               QStringLiteral("Questions"),
                               QColor(192, 255, 192),
                               QStringLiteral("Lien Question"),
                               351,
                               150,
                               {1590, 6191, 1185, 300}};
    return m;
}

// The job list reads schema::kEmploi, and its form title is only two spaces.
const ModeleListe& modeleTravail() {
    static const ModeleListe m{QStringLiteral("Travail"),
                               schema::kEmploi,
                               ListeEditee::Emplois,
                               QStringLiteral("  "),
                               QStringLiteral("Emploi"),
                               QColor(255, 255, 192),
                               QStringLiteral("Lien Emploi"),
                               364,
                               120,
                               {1260, 8160, 1185, 345}};
    return m;
}

const ModeleListe& modeleLoisirs() {
    static const ModeleListe m{QStringLiteral("Loisirs"),
                               schema::kLoisirs,
                               ListeEditee::Loisirs,
                               QStringLiteral("  Loisirs"),
                               QStringLiteral("Loisirs"),
                               QColor(192, 255, 255),
                               QStringLiteral("Lien Loisirs"),
                               351,
                               120,
                               {1200, 7890, 1185, 345}};
    return m;
}

// True when the step ran through, as every caller reads it; a failure goes to the platform's
// dialogues instead of out of the method.
template <class F> bool EditeurListe::tenter(F&& pas) {
    return miravel::tenter(plateforme.dialogues, std::forward<F>(pas));
}

EditeurListe::EditeurListe(Plateforme& p, const ModeleListe& modele)
    : Forme(p, modele.nomForme), modele_(modele) {
    // The working screens share the main screen's background.
    setCouleurDeFond(QColor(0x40, 0x40, 0x40));
    setWindowTitle(modele_.titreForme);
    // Twips are divided by kTwipsParPixel and rounded to whole pixels; only the top differs
    // between the three lists.
    move(int(std::lround(39.0 / kTwipsParPixel)),
         int(std::lround(modele_.hautForme / kTwipsParPixel)));
    dimensionner(11921, 8606);

    // Each frame fills its own background so that the model's colour replaces the form's dark grey
    // inside it.
    auto cadre = [&](const QString& titre, double left, double top, double width, double height) {
        auto* f = placer(new QGroupBox(titre, this), left, top, width, height);
        f->setAutoFillBackground(true);
        QPalette couleurs = f->palette();
        couleurs.setColor(QPalette::Window, modele_.fond);
        f->setPalette(couleurs);
        return f;
    };
    Frame1 = cadre(QStringLiteral("Liste"), 1433, 2119, 3495, 3435);
    List1 = placer(new QListWidget(Frame1), 150, 240, 3165, 2925);
    List1->setSortingEnabled(false);
    Frame2 = cadre(QStringLiteral("Fiche"), 5153, 2464, 5325, 2745);
    Label1 = placer(new QLabel(modele_.lien, Frame2), 480, 240, 3525, 315);
    Label2 = placer(new QLabel(QStringLiteral("Désignation"), Frame2), modele_.gaucheLabel2, 870,
                    1245, 315);
    // Over the frame, as designed: the box and the buttons come after it.
    Text1 = placer(new QLineEdit(this), 6180, 3341, 3135, 315);
    // All buttons share left 9390 and height 375, and their tops step by 375 (2921, 3296, 3671…),
    // so they stack with no gap.
    Command1 = bouton(QStringLiteral("Créer"), 2921);
    Command3 = bouton(QStringLiteral("Supprimer"), 3296);
    Command4 = bouton(QStringLiteral("Annuler"), 3671);
    Command5 = bouton(QStringLiteral("Sauver"), 4046);
    Command6 = bouton(QStringLiteral("Fermer"), 4421);
    Data1Barre = placer(new NavigateurDonnees(QStringLiteral("Data1"), this), modele_.data1.left,
                        modele_.data1.top, modele_.data1.width, modele_.data1.height);
    Text3 = placer(new QLineEdit(this), 2910, 6131, 2985, 285);
    Text3->setReadOnly(true);
    Text2 = placer(new QLineEdit(this), 6210, 6131, 825, 285);

    // Its text follows Data1's current record, so the same link fills the list row by row and then
    // Text3.
    lienText3_ = std::make_unique<ChampLie>(Data1);
    lienText3_->setDataField(schema::kDesignation);

    // Text3 is refreshed even when the move failed, so it shows whichever record Data1 is still
    // on.
    connect(Data1Barre, &NavigateurDonnees::deplacement, this, [this](Deplacement vers) {
        tenter([&] { deplacer(Data1, vers); });
        Text3->setText(lienText3_->text());
    });
    // A lambda, because List1_Click takes no item and reads the current row itself.
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(Command1, &QPushButton::clicked, this, &EditeurListe::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &EditeurListe::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &EditeurListe::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &EditeurListe::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &EditeurListe::Command6_Click);
}

EditeurListe::~EditeurListe() = default;

QPushButton* EditeurListe::bouton(const QString& texte, double top) {
    return placer(new QPushButton(texte, this), 9390, top, 945, 375);
}

void EditeurListe::Form_Load() {
    MemoControles(*this);
    ZoomControles(*this, plateforme.donnees);
    // The screen is a child of the frame, so the caption set is the enclosing window's.
    window()->setWindowTitle(modele_.titreCadre);
    ChargerListe();
}

void EditeurListe::Form_Unload() {
    // The survey is released before the next screen opens it; a failure is said, never
    // swallowed.
    tenter([&] { Data1.fermerBase(); });
}

// Idle: only Créer works, and no row is chosen. Text1 is hidden but keeps its text.
void EditeurListe::etatRepos() {
    Label2->hide();
    Command1->setEnabled(true);
    Command1->show();
    for (QPushButton* b : {Command3, Command4, Command5})
        b->setEnabled(false);
    Text1->hide();
    position_ = -1;
}

void EditeurListe::ChargerListe() {
    show();
    etatRepos();
    // With no survey to open, the screen stays idle and the list is not read.
    auto base = ouvrirEnqueteChoisie();
    if (!base)
        return;
    // The opened base is moved into Data1, which keeps it until fermerBase.
    Data1.ouvrirSur(std::move(base), plateforme.donnees.CheminBase);
    remplirListe();
}

// DatabaseName and RecordSource are set again before Refresh, so that this also works after a
// write has closed the recordset.
bool EditeurListe::remplirListe() {
    auto& d = plateforme.donnees;
    List1->clear();
    try {
        Data1.DatabaseName = d.CheminBase;
        Data1.RecordSource = modele_.table;
        Data1.Refresh();
        // Each row gets kRetrait in front: "Age" shows as "    Age", and designationsMontrees
        // trims it back to "Age".
        for (auto& lignes = Data1.recordset(); lignes.aEnregistrementCourant(); lignes.MoveNext())
            List1->addItem(kRetrait + lienText3_->text());
        // Back to the first row, which Text3 shows.
        deplacer(Data1, Deplacement::Premier);
    } catch (const ErreurMoteur& e) {
        // On a read error the user goes back to the chooser with the engine's message, and Text3
        // is left as it was.
        allerAuChoix(e.message());
        return false;
    }
    Text3->setText(lienText3_->text());
    return true;
}

// Trimmed, in the list's order, which is the table's; the writes get this list as the state the
// user saw.
QStringList EditeurListe::designationsMontrees() const {
    QStringList designations;
    for (int ligne = 0; ligne < List1->count(); ++ligne)
        designations << List1->item(ligne)->text().trimmed();
    return designations;
}

void EditeurListe::List1_Click() {
    const int ligne = List1->currentRow();
    if (ligne < 0)
        return;
    const QString designation = List1->item(ligne)->text().trimmed();
    // Built-in questions cannot be chosen, so they can never reach Supprimer.
    if (estQuestions() && estQuestionIntegree(designation)) {
        plateforme.dialogues.MsgBox(QStringLiteral("MODIFICATION NON AUTORISE"), vbOKOnly,
                                    QStringLiteral("QUESTION"));
        // The list shows again the row that stays chosen.
        const QSignalBlocker silence(List1);
        // With position_ at -1, no row is current, and the selection left by the click is cleared
        // too.
        List1->setCurrentRow(position_);
        if (position_ < 0)
            List1->clearSelection();
        return;
    }
    // Chosen state: Créer disappears, Text1 shows the designation read-only, and Sauver stays off
    // so the shown row is not added again.
    Command1->hide();
    position_ = ligne;
    Text1->setText(designation);
    Text1->setReadOnly(true);
    Text1->show();
    Command3->setEnabled(true);
    Command4->setEnabled(true);
    Command5->setEnabled(false);
}

// Créer is only visible when idle, so position_ is already -1 here; Text1 keeps any earlier text
// for editing.
void EditeurListe::Command1_Click() {
    Label2->show();
    Text1->setReadOnly(false);
    Text1->show();
    Text1->setFocus();
    Command1->setEnabled(false);
    Command3->setEnabled(false);
    Command4->setEnabled(true);
    Command5->setEnabled(true);
}

void EditeurListe::Command4_Click() {
    etatRepos(); // the box keeps its text, ready for "Créer"
}

// Returns false as well when the read-only flag itself could not be read, which tenter has already
// reported.
bool EditeurListe::modifiable(const QString& action) {
    bool lectureSeule = false;
    if (!tenter([&] { lectureSeule = Data1.database().lectureSeule(); }))
        return false;
    if (!lectureSeule)
        return true;
    plateforme.dialogues.MsgBox(
        refusEnLectureSeule(action, nomEnqueteAffiche(plateforme.donnees.CheminBase)));
    return false;
}

void EditeurListe::Command5_Click() {
    // Normalised according to the list kind; text that normalises to empty is refused before the
    // survey is touched.
    const QString designation = normaliserDesignation(modele_.liste, Text1->text());
    if (designation.isEmpty()) {
        plateforme.dialogues.MsgBox(
            QStringLiteral("La désignation est vide : tapez-la avant de sauver."));
        return;
    }
    if (!modifiable(QStringLiteral("d'ajouter « %1 »").arg(designation)))
        return;
    // Checked against the list shown: an entry another station has just added is not added
    // twice.
    const QStringList montree = designationsMontrees();
    const bool fait = tenter([&] {
        // The recordset is closed before the list is written; the reload that follows reopens it
        // through Refresh.
        Data1.fermerRecordset();
        ajouterALaListe(Data1.database(), modele_.liste, montree, designation);
    });
    if (fait) {
        // Success resets the screen to idle and reloads, then the new row is shown.
        ChargerListe();
        return montrerAjoutee(designation);
    }
    // Refused: the typed text stays to be corrected, and the list shows what the survey holds
    // now, which may have changed elsewhere.
    remplirListe();
}

// A new row goes at the end of the list, often below what the list shows: it is brought into
// view and selected, so the user sees it was saved.
void EditeurListe::montrerAjoutee(const QString& designation) {
    // Searched from the end, where a new row goes; with duplicates, the lowest match is picked.
    // Selecting it here leaves position_ at -1, so Supprimer stays off.
    for (int ligne = List1->count() - 1; ligne >= 0; --ligne) {
        QListWidgetItem* item = List1->item(ligne);
        if (item->text().trimmed() != designation)
            continue;
        const QSignalBlocker silence(List1);
        List1->setCurrentItem(item);
        List1->scrollToItem(item);
        return;
    }
}

// Only questions read the survey, to count the fiches that answered: 0, 1 and more get their own
// sentence, so 3 gives "3 fiches … y ont répondu". Jobs and leisures need no read.
std::optional<std::pair<QString, QString>>
EditeurListe::questionSuppression(const QString& designation) {
    const QString enquete = nomEnqueteAffiche(plateforme.donnees.CheminBase);
    switch (modele_.liste) {
    case ListeEditee::Questions: {
        long long fiches = 0;
        if (!tenter([&] { fiches = fichesAyantRepondu(Data1.database(), designation); }))
            return std::nullopt;
        QString suite;
        if (fiches == 0)
            suite = QStringLiteral("Aucune fiche de l'enquête « %1 » n'y a répondu.").arg(enquete);
        else if (fiches == 1)
            suite = QStringLiteral("1 fiche de l'enquête « %1 » y a répondu : sa réponse sera "
                                   "effacée avec la question.")
                        .arg(enquete);
        else
            suite = QStringLiteral("%1 fiches de l'enquête « %2 » y ont répondu : leurs réponses "
                                   "seront effacées avec la question.")
                        .arg(fiches)
                        .arg(enquete);
        return std::pair{QStringLiteral("Supprimer la question « %1 » ?\n").arg(designation) +
                             suite,
                         QStringLiteral("SUPPRIMER QUESTION")};
    }
    case ListeEditee::Emplois:
        return std::pair{QStringLiteral("Supprimer l'emploi « %1 » de la liste de l'enquête "
                                        "« %2 » ?\nLes fiches qui l'ont choisi le gardent.")
                             .arg(designation, enquete),
                         QStringLiteral("SUPPRIMER EMPLOI")};
    case ListeEditee::Loisirs:
        // Leisures, and any other value, fall through to the message after the switch.
        break;
    }
    return std::pair{QStringLiteral("Supprimer le loisir « %1 » de la liste de l'enquête « %2 » ?"
                                    "\nLes fiches qui l'ont choisi le gardent.")
                         .arg(designation, enquete),
                     QStringLiteral("SUPPRIMER LOISIR")};
}

// A row the user typed, and for a question every fiche's answer to it, goes only on a clear
// "Oui": "Non" is the default.
void EditeurListe::Command3_Click() {
    // Supprimer is only enabled after a row was chosen, but the guard also covers a direct call.
    if (position_ < 0)
        return;
    const QString attendue = List1->item(position_)->text().trimmed();
    if (!modifiable(QStringLiteral("de supprimer « %1 »").arg(attendue)))
        return;
    const auto question = questionSuppression(attendue);
    // Nothing is deleted unless the answer is Oui; Non is the default button, and a failed count
    // also stops here.
    if (!question ||
        plateforme.dialogues.MsgBox(question->first, vbOuiNonInfoNon, question->second) != vbYes)
        return;
    // The row the user chose, found again in the survey as it is now: what other stations
    // changed meanwhile is said, never undone.
    const QStringList montree = designationsMontrees();
    tenter([&] {
        Data1.fermerRecordset();
        // The row number and the shown list go together, so the callee can check the row against
        // the survey as it is now.
        supprimerDeLaListe(Data1.database(), modele_.liste, montree, position_);
    });
    // Reloaded whatever the outcome, which returns the screen to idle with no row chosen.
    ChargerListe();
}

void EditeurListe::Command6_Click() {
    // The survey is released first, then Menu is loaded before this screen unloads itself by name.
    Form_Unload();
    plateforme.formes.Load(QStringLiteral("Menu"));
    plateforme.formes.Unload(nom());
}

} // namespace miravel
