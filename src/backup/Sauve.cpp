#include "Sauve.h"

#include "CurseurOccupe.h"
#include "FormZoomed.h"
#include "Horloge.h"
#include "ListeDossiers.h"
#include "Plateforme.h"
#include "RegistreFormes.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <optional>
#include <utility>

namespace miravel {

namespace {

using namespace std::chrono_literals;

// The screen's own words beside the folder list.
const QString kChoisirDansLaListe = QStringLiteral(" Choisissez le dossier dans la liste.");

// A folder box left blank, or holding a path of another system, is said in the screen's
// words before core judges the folder itself.
std::optional<QString> refusDuChoix(const QString& dossier, const QString& quoi) {
    if (dossier.trimmed().isEmpty())
        return QStringLiteral("Tapez ou choisissez le dossier %1.").arg(quoi);
    if (const auto etranger = refusCheminEtranger(dossier))
        return *etranger + kChoisirDansLaListe;
    return std::nullopt;
}

// The pause before the copies, so that the user sees the run begin.
constexpr auto kPause = 500ms;

QString couleurs(const QString& fond, const QString& texte = {}) {
    QString style = QStringLiteral("background-color: %1;").arg(fond);
    if (!texte.isEmpty())
        style += QStringLiteral(" color: %1;").arg(texte);
    return style;
}

} // namespace

Sauve::Sauve(Plateforme& p) : Forme(p, QStringLiteral("Sauve")) {
    setCouleurDeFond(QColor(128, 128, 255));
    dimensionner(11869, 8879);
    setFontControle(this, QStringLiteral("Arial"), 8.15, true, true);

    Toolbar1 = placer(new QToolBar(this), 0, 0, 11869, 390);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bouton1_ = Toolbar1->addAction(QStringLiteral("Sauvegarde"), this,
                                   [this] { Toolbar1_ButtonClick(1); });
    Toolbar1->addSeparator();
    bouton3_ =
        Toolbar1->addAction(QStringLiteral("Restaurer"), this, [this] { Toolbar1_ButtonClick(3); });
    Toolbar1->addSeparator();
    bouton5_ =
        Toolbar1->addAction(QStringLiteral("Quitter"), this, [this] { Toolbar1_ButtonClick(5); });

    Text2 = placer(new QTextEdit(this), 2760, 840, 6315, 1305);
    Text2->setReadOnly(true);
    Text2->setFrameShape(QFrame::NoFrame);
    Text2->setStyleSheet(couleurs(QStringLiteral("#80FFFF"), QStringLiteral("#FF0000")));
    setFontControle(Text2, QStringLiteral("Arial"), 14.27, true, true);

    Drive1 = placer(new QComboBox(this), 6113, 3031, 1455, 315);
    Drive1->setStyleSheet(couleurs(QStringLiteral("#00FFFF")));
    Drive1->addItems(racinesDisponibles());
    Dir1 = placer(new ListeDossiers(this), 4313, 2693, 1785, 990);
    Dir1->setStyleSheet(couleurs(QStringLiteral("#00FFFF")));
    Dir2 = placer(new ListeDossiers(this), 4313, 2693, 1785, 990);
    Dir2->setStyleSheet(couleurs(QStringLiteral("#00FFFF")));
    Dir1->setPath(QDir::currentPath());
    Dir2->setPath(QDir::currentPath());

    Text1 = placer(new QLineEdit(this), 3533, 4208, 4815, 405);
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setStyleSheet(couleurs(QStringLiteral("#00FFFF"), QStringLiteral("#0000FF")));
    setFontControle(Text1, QStringLiteral("Comic Sans MS"), 9.51, true);
    Text1->installEventFilter(this);
    Label2 = placer(new QLabel(this), 4538, 4215, 2805, 390);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFrameShape(QFrame::Box);
    Label2->setStyleSheet(couleurs(QStringLiteral("#80FFFF"), QStringLiteral("#0000FF")));
    setFontControle(Label2, QStringLiteral("Comic Sans MS"), 12.23, true);

    Frame1 = placer(new QGroupBox(this), 2715, 5150, 6450, 840);
    Frame1->setStyleSheet(QStringLiteral("QGroupBox { background-color: #008080; color: #00FFFF; }"
                                         " QGroupBox::title { color: #00FFFF; }"));
    setFontControle(Frame1, QStringLiteral("Arial"), 8.15, true);
    ProgressBar1 = placer(new QProgressBar(Frame1), 120, 360, 6255, 375);

    Command1 = placer(new QPushButton(this), 4358, 6349, 3165, 465);
    Command2 = placer(new QPushButton(this), 4358, 6349, 3165, 465);
    File1 = placer(new QListWidget(this), 4155, 7013, 3570, 819);
    setFontControle(File1, QStringLiteral("Comic Sans MS"), 9.51, true, true);
    File1->hide();
    Dir2->hide();

    const QColor lilas(192, 192, 255);
    Line1 = new Ligne(this);
    ajouterControle(Line1);
    Line1->setPoints(10026, 1223, 10026, 7684);
    Line2 = new Ligne(this);
    ajouterControle(Line2);
    Line2->setPoints(9816, 1913, 9816, 7009);
    for (Ligne* l : {Line1, Line2}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, lilas);
        l->setPalette(pal);
    }
    Label2->raise(); // over the middle of the folder box

    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    connect(Dir1, &ListeDossiers::change, this, &Sauve::Dir1_Change);
    connect(Command1, &QPushButton::clicked, this, &Sauve::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Sauve::Command2_Click);
}

QAction* Sauve::bouton(int index) const {
    switch (index) {
    case 1:
        return bouton1_;
    case 3:
        return bouton3_;
    case 5:
        return bouton5_;
    default:
        return nullptr;
    }
}

void Sauve::Form_Load() {
    MemoControles(*this);
    ZoomControles(*this, plateforme.donnees);
    window()->setWindowTitle(QStringLiteral("Sauvegarde"));
    Lire();
}

std::optional<QString> Sauve::occupee() const {
    if (!enCours_)
        return std::nullopt;
    const QString texte =
        mode_ == Mode::CopieRestauration
            ? QStringLiteral("Une restauration depuis « %1 » est en cours : Miravel pourra être "
                             "fermé quand elle sera terminée.")
            : QStringLiteral("Une sauvegarde vers « %1 » est en cours : Miravel pourra être "
                             "fermé quand elle sera terminée.");
    return texte.arg(QDir::toNativeSeparators(dossierEnCours_));
}

bool Sauve::fermerALaFin() {
    if (!enCours_)
        return false;
    fermerALaFin_ = true;
    const QString texte =
        mode_ == Mode::CopieRestauration
            ? QStringLiteral("Miravel se fermera de lui-même à la fin de la restauration depuis "
                             "« %1 ».")
            : QStringLiteral("Miravel se fermera de lui-même à la fin de la sauvegarde vers "
                             "« %1 ».");
    montrerResume(texte.arg(QDir::toNativeSeparators(dossierEnCours_)));
    return true;
}

// Once a run is over, a close asked during it is carried out; after a failure the program
// stays open, its message read, so that the user may try again. True when the program ends.
bool Sauve::fermerSiDemande(bool echec) {
    if (!std::exchange(fermerALaFin_, false) || echec)
        return false;
    QWidget* cadre = plateforme.formes.forme(QStringLiteral("MDIForm1"));
    return cadre && cadre->close();
}

void Sauve::appliquerMode(Mode mode) {
    mode_ = mode;
    const bool repos = mode == Mode::Repos;
    bouton1_->setEnabled(repos);
    bouton3_->setEnabled(repos);
    // "Quitter" stays a way out of restore mode too: otherwise a user who chose it by mistake
    // could only leave by overwriting the working folder with the backup.
    bouton5_->setEnabled(repos || mode == Mode::Sauvegarde || mode == Mode::Restauration);
    const bool choix = mode == Mode::Sauvegarde || mode == Mode::Restauration;
    for (QWidget* w : std::initializer_list<QWidget*>{Drive1, Dir1, Command1, Command2, Text1})
        w->setEnabled(true);
    Drive1->setVisible(choix);
    Dir1->setVisible(choix);
    Command1->setVisible(mode == Mode::Sauvegarde);
    Command2->setVisible(mode == Mode::Restauration);
    Frame1->hide();
    Label2->hide();
}

// During a copy nothing may start another run or leave the screen: the toolbar, the buttons
// and the folder box are disabled until it ends.
void Sauve::commencerCopie(Mode mode, const QString& titre, const QString& dossier) {
    mode_ = mode;
    enCours_ = true;
    dossierEnCours_ = dossier;
    for (QAction* b : {bouton1_, bouton3_, bouton5_})
        b->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Drive1, Dir1, Command1, Command2, Text1})
        w->setEnabled(false);
    if (mode == Mode::CopieRestauration)
        for (QWidget* w : std::initializer_list<QWidget*>{Dir1, Drive1, Command2})
            w->hide();
    Frame1->setTitle(QString());
    ProgressBar1->reset(); // empty, not where the last run left it
    // Busy until the files are counted: the checks before the first copy take seconds on
    // large surveys.
    ProgressBar1->setRange(0, 0);
    Frame1->show();
    ProgressBar1->show();
    Label2->setText(titre);
    Label2->show();
    // The question that led here goes and the bar shows before the work starts.
    plateforme.horloge.traiterEvenements();
}

void Sauve::montrerResume(const QString& texte) {
    // The text box shows lines, not line ends: CR LF is one line break.
    Text2->setPlainText(QString(texte).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QTextCursor tout(Text2->document());
    tout.select(QTextCursor::Document);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignCenter);
    tout.mergeBlockFormat(centre);
}

void Sauve::Lire() {
    bouton1_->setText(QStringLiteral("Sauvegarde"));
    bouton3_->setText(QStringLiteral("Restaurer"));
    bouton5_->setText(QStringLiteral("Quitter"));
    Command1->setText(QStringLiteral("Ecrire la sauvegarde"));
    Command2->setText(QStringLiteral("Lire la sauvegarde"));
    show();
    appliquerMode(Mode::Repos);
    Dir2->hide();
    Text2->show();
    const QString fichier = fichierJournal(QDir::currentPath());
    if (const auto journal = lireJournalSauvegarde(fichier)) {
        dossierSauvegarde_ = journal->dossierSauvegarde;
        dossierTravail_ = journal->dossierTravail;
        date_ = journal->date;
        Text1->setText(dossierSauvegarde_);
        montrerResume(resumeDerniereSauvegarde(*journal));
    } else {
        // The working folder is the one the program runs in (the folder list of the backup may
        // have moved elsewhere). A log that cannot be written here is no loss: the next backup
        // says so.
        date_ = dateDuJour(plateforme.horloge);
        dossierTravail_ = Dir2->path();
        dossierSauvegarde_ = dossierSauvegardeParDefaut();
        ecrireJournalSauvegarde(fichier, {dossierSauvegarde_, dossierTravail_, date_});
        montrerResume(resumePremiereSauvegarde(date_, dossierSauvegarde_));
    }
    Text1->setFocus();
}

void Sauve::Toolbar1_ButtonClick(int index) {
    if (enCours_)
        return;
    switch (index) {
    case 1:
        Sauver();
        break;
    case 3:
        Restoration();
        break;
    case 5:
        plateforme.formes.Load(QStringLiteral("Menu"));
        plateforme.formes.Unload(nom());
        break;
    default:
        break;
    }
}

void Sauve::choisirDisqueDe(const QString& dossier) {
    const QStorageInfo volume(dossier);
    if (!volume.isValid())
        return;
    const int i = Drive1->findText(QDir::toNativeSeparators(volume.rootPath()));
    if (i >= 0)
        Drive1->setCurrentIndex(i);
}

// Points the folder list at `dossier` when it is a folder of this computer; the folder box,
// through Dir1_Change, then shows it as the list gives it.
void Sauve::montrerDossier(const QString& dossier) {
    if (refusCheminEtranger(dossier) || !QFileInfo(dossier).isDir())
        return;
    choisirDisqueDe(dossier);
    Dir1->setPath(dossier);
}

void Sauve::Sauver() {
    appliquerMode(Mode::Sauvegarde);
    Text1->setText(dossierSauvegarde_);
    montrerDossier(dossierSauvegarde_);
    Text1->setFocus();
}

void Sauve::Restoration() {
    appliquerMode(Mode::Restauration);
    if (const auto journal = lireJournalSauvegarde(fichierJournal(QDir::currentPath()))) {
        dossierSauvegarde_ = journal->dossierSauvegarde;
        dossierTravail_ = journal->dossierTravail;
    }
    QStringList messages;
    // A log from another computer or an older install may name a working folder that is not
    // here: the files then come back where the program runs.
    if (refusCheminEtranger(dossierTravail_) || !QFileInfo(dossierTravail_).isDir()) {
        messages << QStringLiteral("Le dossier de travail « %1 » noté dans « %2 » n'existe pas "
                                   "sur cet ordinateur : la restauration se fera dans le dossier "
                                   "de travail actuel, « %3 ».")
                        .arg(dossierTravail_, QString::fromLatin1(kJournalSauvegarde),
                             Dir2->path());
        dossierTravail_ = Dir2->path();
    }
    Dir2->setPath(dossierTravail_);
    dossierTravail_ = avecSeparateurFinal(dossierTravail_);
    const auto etranger = refusCheminEtranger(dossierSauvegarde_);
    if (!etranger) // a Windows path is shown as written, for the user to recognise it
        dossierSauvegarde_ = avecSeparateurFinal(dossierSauvegarde_);
    Text1->setText(dossierSauvegarde_);
    if (etranger)
        messages << *etranger + kChoisirDansLaListe;
    else if (!QFileInfo(dossierSauvegarde_).isDir())
        messages << QStringLiteral("Le dossier de sauvegarde « %1 » n'existe pas : choisissez "
                                   "dans la liste le dossier d'une sauvegarde.")
                        .arg(dossierSauvegarde_);
    else
        montrerDossier(dossierSauvegarde_);
    for (const QString& m : messages)
        plateforme.dialogues.MsgBox(m);
    Text1->setFocus();
}

void Sauve::Drive1_Change() {
    const QString racine = Drive1->currentText();
    if (Dir1->setPath(racine))
        return;
    plateforme.dialogues.MsgBox(QStringLiteral("Le disque « %1 » n'est pas accessible : vérifiez "
                                               "qu'il est branché et qu'un support y est inséré.")
                                    .arg(racine));
    choisirDisqueDe(Dir1->path());
}

void Sauve::Dir1_Change() {
    Text1->setText(avecSeparateurFinal(Dir1->path()));
}

bool Sauve::eventFilter(QObject* objet, QEvent* evenement) {
    if (objet == Text1 && evenement->type() == QEvent::KeyPress)
        return text1_KeyPress(static_cast<const QKeyEvent&>(*evenement));
    return Forme::eventFilter(objet, evenement);
}

bool Sauve::text1_KeyPress(const QKeyEvent& touche) {
    if (touche.key() != Qt::Key_Return && touche.key() != Qt::Key_Enter)
        return false;
    // In restore mode the box names the backup to read back: emptying it by a backup would
    // lose the very files the user came for.
    if (mode_ == Mode::Restauration)
        lancerRestauration();
    else
        lancerSauvegarde();
    return true;
}

void Sauve::Command1_Click() {
    if (enCours_)
        return;
    Dir1->hide();
    Drive1->hide();
    Command1->hide();
    lancerSauvegarde();
}

void Sauve::Command2_Click() {
    lancerRestauration();
}

SuiviCopie Sauve::suivi(std::chrono::milliseconds debut) {
    Horloge& horloge = plateforme.horloge;
    SuiviCopie s;
    s.pret = [&horloge, debut] {
        while (horloge.maintenantStable() < debut + kPause)
            horloge.traiterEvenements();
    };
    s.debut = [this, &horloge](const QStringList& noms) {
        File1->clear();
        File1->addItems(noms);
        // A single file gives a maximum of 0, which would leave the bar busy: it takes the
        // bar's usual range instead.
        const int maximum = maximumProgression(int(noms.size()));
        ProgressBar1->setRange(0, maximum > 0 ? maximum : 100);
        horloge.traiterEvenements();
    };
    s.avantCopie = [this, &horloge](int, const QString& source) {
        Frame1->setTitle(QDir::toNativeSeparators(source));
        horloge.traiterEvenements();
    };
    s.apresCopie = [this](int position) {
        ProgressBar1->setValue(position);
    };
    return s;
}

void Sauve::lancerSauvegarde() {
    if (enCours_)
        return;
    const QString dossier = Text1->text();
    const QString travail = Dir2->path();
    auto refus = refusDuChoix(dossier, QStringLiteral("où ranger la sauvegarde"));
    if (!refus)
        refus = refusDossierSauvegarde(dossier, travail);
    if (refus) {
        plateforme.dialogues.MsgBox(*refus);
        appliquerMode(mode_);
        Text1->setFocus();
        return;
    }
    const Mode avant = mode_;
    std::optional<CurseurOccupe> occupe(std::in_place);
    commencerCopie(Mode::CopieSauvegarde, QStringLiteral("JE SAUVEGARDE"), dossier);
    const BilanCopie bilan = sauvegarder(dossier, travail, dateDuJour(plateforme.horloge),
                                         suivi(plateforme.horloge.maintenantStable()));
    occupe.reset();
    enCours_ = false;
    if (bilan.refus) { // the folder could not be made: the user may choose another
        fermerSiDemande(true);
        plateforme.dialogues.MsgBox(*bilan.refus);
        appliquerMode(avant);
        Text1->setFocus();
        return;
    }
    // Entries left aside (a link, a FIFO) and the copies that went with their surveys are said
    // even when every data file was saved.
    if (!bilan.complet() || !bilan.ignores.isEmpty() || !bilan.retirees.isEmpty())
        plateforme.dialogues.MsgBox(messageSauvegarde(bilan, dossier));
    if (fermerSiDemande(!bilan.complet()))
        return;
    Lire();
}

void Sauve::lancerRestauration() {
    if (enCours_)
        return;
    const QString dossier = Text1->text();
    if (const auto refus = refusDuChoix(dossier, QStringLiteral("de la sauvegarde à restaurer"))) {
        plateforme.dialogues.MsgBox(*refus);
        Text1->setFocus();
        return;
    }
    // The working surveys are replaced: the user sees what goes and what comes, and where the
    // old files will be kept, before anything is touched.
    std::optional<CurseurOccupe> occupe(std::in_place); // every survey is checked first
    const PlanRestauration plan = planifierRestauration(dossier, dossierTravail_);
    occupe.reset();
    if (plan.refus) {
        plateforme.dialogues.MsgBox(*plan.refus);
        Text1->setFocus();
        return;
    }
    const QDateTime moment = plateforme.horloge.maintenant();
    if (plateforme.dialogues.MsgBox(
            questionRestauration(plan, dossierAvantRestauration(dossierTravail_, moment)),
            vbOuiNonInfoNon, QStringLiteral("RESTAURATION")) != vbYes) {
        Text1->setFocus();
        return;
    }
    occupe.emplace();
    commencerCopie(Mode::CopieRestauration, QStringLiteral("JE RESTAURE"), dossier);
    const BilanCopie bilan = restaurer(dossier, dossierTravail_, dateDuJour(plateforme.horloge),
                                       moment, suivi(plateforme.horloge.maintenantStable()));
    occupe.reset();
    enCours_ = false;
    if (bilan.refus) {
        fermerSiDemande(true);
        plateforme.dialogues.MsgBox(*bilan.refus);
        appliquerMode(Mode::Restauration);
        Text1->setFocus();
        return;
    }
    QDir::setCurrent(dossierTravail_);
    // A user who closed the program and left has the restore whole, and the safety folder
    // the README tells of.
    if (fermerSiDemande(!bilan.complet()))
        return;
    // Always said: even a complete restore tells where the files it replaced are kept.
    plateforme.dialogues.MsgBox(messageRestauration(bilan, dossier));
    plateforme.formes.Load(QStringLiteral("Creerbase"));
    plateforme.formes.Unload(nom());
}

} // namespace miravel
