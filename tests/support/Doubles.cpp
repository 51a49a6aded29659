/*
 * Scripted and recording doubles: DialoguesScript consumes a queue of expected boxes front first,
 * checking each box shown against the entry it pops. ImprimanteEnregistree builds pages of lines
 * with their fonts and moves them into `documents` at EndDoc, rendering drawings to images on
 * pages of their own. HorlogeRapide moves time only when events are processed, and
 * SystemeEnregistre records what it is asked, except for the tool, which it really runs. Banc
 * unloads its forms while these doubles still exist.
 */
#include "Doubles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>
#include <utility>

namespace miravel::test {

// Any box still scripted when the double goes fails the test.
DialoguesScript::~DialoguesScript() {
    verifierTermine();
}

void DialoguesScript::verifierTermine() {
    for (const Attendu& a : attendus_)
        ADD_FAILURE() << "boîte attendue jamais montrée : " << a.texte.toStdString();
    attendus_.clear();
}

DialoguesScript& DialoguesScript::message(const QString& texte, int style, const QString& titre,
                                          int reponse) {
    // The values follow Attendu's field order; estFichier keeps its default false.
    attendus_.push_back({false, false, texte, titre, {}, style, reponse, {}, false, {}});
    return *this;
}

DialoguesScript& DialoguesScript::messageContenant(const QString& extrait, int reponse) {
    // Style and title are stored but not checked for an extract-only entry.
    attendus_.push_back({false, true, extrait, {}, {}, vbOKOnly, reponse, {}, false, {}});
    return *this;
}

DialoguesScript& DialoguesScript::saisie(const QString& invite, const QString& titre,
                                         const QString& defaut, const QString& reponse) {
    attendus_.push_back({true, false, invite, titre, defaut, vbOKOnly, vbOK, reponse, false, {}});
    return *this;
}

int DialoguesScript::MsgBox(const QString& texte, int style, const QString& titre) {
    if (avantChaqueBoite)
        avantChaqueBoite();
    // On a mismatch the front entry stays queued, and the box gets vbOK if it is OK-only, vbNo
    // otherwise.
    if (attendus_.empty() || attendus_.front().estSaisie || attendus_.front().estMotDePasse ||
        attendus_.front().estFichier) {
        ADD_FAILURE() << "message inattendu : " << texte.toStdString();
        return style == vbOKOnly ? vbOK : vbNo;
    }
    const Attendu a = attendus_.front();
    attendus_.pop_front();
    if (a.extraitSeulement) {
        EXPECT_TRUE(texte.contains(a.texte))
            << "message « " << texte.toStdString() << " » sans « " << a.texte.toStdString() << " »";
    } else {
        EXPECT_EQ(texte.toStdString(), a.texte.toStdString());
        EXPECT_EQ(style, a.style) << texte.toStdString();
        EXPECT_EQ(titre.toStdString(), a.titre.toStdString()) << texte.toStdString();
    }
    return a.reponse;
}

DialoguesScript& DialoguesScript::motDePasse(const QString& extrait,
                                             const std::optional<QString>& reponse) {
    Attendu a;
    a.estMotDePasse = true;
    a.texte = extrait;
    a.motDePasse = reponse;
    attendus_.push_back(a);
    return *this;
}

std::optional<QString> DialoguesScript::MotDePasse(const QString& invite, const QString& titre) {
    if (avantChaqueBoite)
        avantChaqueBoite();
    if (attendus_.empty() || !attendus_.front().estMotDePasse) {
        ADD_FAILURE() << "mot de passe demandé sans être attendu : " << invite.toStdString();
        return std::nullopt;
    }
    const Attendu a = attendus_.front();
    attendus_.pop_front();
    // Only the extract is checked in the invite; the title just must not be empty.
    EXPECT_TRUE(invite.contains(a.texte))
        << "invite « " << invite.toStdString() << " » sans « " << a.texte.toStdString() << " »";
    EXPECT_FALSE(titre.isEmpty()) << invite.toStdString();
    return a.motDePasse;
}

DialoguesScript& DialoguesScript::fichier(const QString& extrait, const QString& reponse) {
    Attendu a;
    a.estFichier = true;
    a.texte = extrait;
    a.saisie = reponse;
    attendus_.push_back(a);
    return *this;
}

QString DialoguesScript::FichierAEnregistrer(const QString& titre, const QString& propose,
                                             const QString& filtre) {
    if (avantChaqueBoite)
        avantChaqueBoite();
    if (attendus_.empty() || !attendus_.front().estFichier) {
        ADD_FAILURE() << "fichier demandé sans être attendu : " << titre.toStdString();
        return {};
    }
    const Attendu a = attendus_.front();
    attendus_.pop_front();
    EXPECT_TRUE(titre.contains(a.texte))
        << "titre « " << titre.toStdString() << " » sans « " << a.texte.toStdString() << " »";
    EXPECT_FALSE(propose.isEmpty()) << titre.toStdString();
    EXPECT_FALSE(filtre.isEmpty()) << titre.toStdString();
    // The scripted path, an empty one meaning the user cancelled.
    return a.saisie;
}

QString DialoguesScript::InputBox(const QString& invite, const QString& titre,
                                  const QString& defaut) {
    if (avantChaqueBoite)
        avantChaqueBoite();
    if (attendus_.empty() || !attendus_.front().estSaisie || attendus_.front().estFichier) {
        ADD_FAILURE() << "saisie inattendue : " << invite.toStdString();
        return {};
    }
    const Attendu a = attendus_.front();
    attendus_.pop_front();
    // Unlike messages, an input box is checked word for word: invite, title and default.
    EXPECT_EQ(invite.toStdString(), a.texte.toStdString());
    EXPECT_EQ(titre.toStdString(), a.titre.toStdString()) << invite.toStdString();
    EXPECT_EQ(defaut.toStdString(), a.defaut.toStdString()) << invite.toStdString();
    return a.saisie;
}

void ImprimanteEnregistree::imprimerLigne(const QString& texte, int colonne) {
    // A page is opened when none exists or right after a drawing, so a drawing keeps its page to
    // itself; each line takes the font, size and boldness set at that moment.
    if (enCours_.empty() || apresDessin_)
        enCours_.emplace_back();
    apresDessin_ = false;
    enCours_.back().push_back({texte, colonne, police_, taille_, gras_});
}

void ImprimanteEnregistree::NewPage() {
    apresDessin_ = false;
    // Before any line, the page being left is opened first: NewPage on an empty document gives two
    // empty pages.
    if (enCours_.empty())
        enCours_.emplace_back();
    enCours_.emplace_back();
}

void ImprimanteEnregistree::EndDoc() {
    apresDessin_ = false;
    documents.push_back(enCours_);
    // The title goes into titres and is reset, so a document with no StartDoc records an empty
    // title.
    titres << std::exchange(titreEnCours_, {});
    enCours_.clear();
}

void ImprimanteEnregistree::imprimerDessin(
    const std::function<void(QPainter&, const QRectF&)>& dessiner) {
    // 794 by 1123 pixels is A4 at 96 dpi.
    QImage page(794, 1123, QImage::Format_ARGB32);
    page.fill(Qt::white);
    {
        // The painter has to end, leaving its block, before the image is stored.
        QPainter peintre(&page);
        dessiner(peintre, QRectF(page.rect()));
    }
    // A drawing starts a fresh page unless the last page is still empty, as right after NewPage.
    if (enCours_.empty() || !enCours_.back().empty())
        enCours_.emplace_back();
    enCours_.back().push_back(
        {QStringLiteral("[dessin %1]").arg(dessins.size()), 0, police_, taille_, gras_});
    dessins.push_back(page);
    apresDessin_ = true; // what follows goes to the next page
}

void HorlogeRapide::traiterEvenements() {
    ++tours;
    // The hook runs before time moves; then the steady clock gains 100 ms and the time of day 0.1
    // s.
    if (aChaqueTour)
        aChaqueTour();
    stable += std::chrono::milliseconds(100);
    secondes += 0.1;
}

bool SystemeEnregistre::lancerProgramme(const QString& programme, const QStringList& arguments) {
    lances << (QStringList{programme} + arguments).join(u' ');
    return true;
}

bool SystemeEnregistre::ouvrirAdresse(const QString& adresse) {
    adresses << adresse;
    // `navigateur` decides whether the address counts as opened; it is recorded either way.
    return navigateur;
}

bool SystemeEnregistre::programmeExiste(const QString& programme) const {
    return programmesPresents.contains(programme);
}

TacheSuivie SystemeEnregistre::suivreOutil(const QString& titre, const QString& texte,
                                           const QStringList& arguments) {
    suivis << titre + QStringLiteral(" | ") + texte + QStringLiteral(" | ") + arguments.join(u' ');
    TacheSuivie tache;
    QProcess outil;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environnementOutil)
        environnement.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    outil.setProcessEnvironment(environnement);
    outil.start(QStringLiteral(MIRAVEL_OUTIL), arguments);
    if (!outil.waitForStarted())
        return tache;
    tache.lancee = true;
    QByteArray recu;
    // Polls 20 ms at a time until the tool has exited and its output is drained; each complete
    // line for which lireAvancement returns false goes into `lignes`, while a partial last line
    // waits in `recu` for its newline.
    while (outil.state() != QProcess::NotRunning || outil.bytesAvailable() > 0) {
        outil.waitForReadyRead(20);
        recu += outil.readAllStandardOutput();
        for (qsizetype fin = recu.indexOf('\n'); fin >= 0; fin = recu.indexOf('\n')) {
            const QString ligne = QString::fromUtf8(recu.left(fin));
            recu.remove(0, fin + 1);
            if (!lireAvancement(ligne))
                tache.lignes << ligne;
        }
        // Asked after every poll; terminate is sent only once.
        if (arreterQuand && !tache.arretee && arreterQuand()) {
            tache.arretee = true;
            outil.terminate();
        }
    }
    outil.waitForFinished(-1);
    tache.erreur = QString::fromUtf8(outil.readAllStandardError());
    // A crash or kill reports -1.
    tache.code = outil.exitStatus() == QProcess::NormalExit ? outil.exitCode() : -1;
    return tache;
}

Banc::Banc() = default;

Banc::~Banc() {
    // The forms go while the doubles they use are still there.
    formes.toutDecharger();
    traiterEvenementsDifferes();
}

// Delivers the DeferredDelete events posted for every object, as the event loop would, so forms
// scheduled for deletion are destroyed now.
void Banc::traiterEvenementsDifferes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace miravel::test
