#pragma once
// Test doubles of the platform services, and a bench that hands them to the screens.

#include "Dialogues.h"
#include "Donnees.h"
#include "Horloge.h"
#include "Imprimante.h"
#include "Plateforme.h"
#include "RegistreFormes.h"
#include "Systeme.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace miravel::test {

// Answers the boxes from a script; each box must be the one expected, in order. A box nobody
// scripted, or a scripted one never shown, fails the test.
class DialoguesScript : public Dialogues {
public:
    ~DialoguesScript() override;
    DialoguesScript& message(const QString& texte, int style = vbOKOnly, const QString& titre = {},
                             int reponse = vbOK);
    // A message whose exact words the test does not pin: it must contain `extrait`.
    DialoguesScript& messageContenant(const QString& extrait, int reponse = vbOK);
    DialoguesScript& saisie(const QString& invite, const QString& titre, const QString& defaut,
                            const QString& reponse);
    // A password box whose invite contains `extrait`; nullopt: the user cancels it.
    DialoguesScript& motDePasse(const QString& extrait, const std::optional<QString>& reponse);
    // A box asking for a file to write, whose title contains `extrait`; "" cancels it.
    DialoguesScript& fichier(const QString& extrait, const QString& reponse);
    int MsgBox(const QString& texte, int style, const QString& titre) override;
    QString InputBox(const QString& invite, const QString& titre, const QString& defaut) override;
    std::optional<QString> MotDePasse(const QString& invite, const QString& titre) override;
    QString FichierAEnregistrer(const QString& titre, const QString& propose,
                                const QString& filtre) override;
    bool termine() const { return attendus_.empty(); }
    // Fails the test for every scripted box not shown yet, and forgets them.
    void verifierTermine();
    // Lets a test look at the screen while a box is up.
    std::function<void()> avantChaqueBoite;

private:
    struct Attendu {
        bool estSaisie = false;
        bool extraitSeulement = false;
        QString texte, titre, defaut;
        int style = vbOKOnly;
        int reponse = vbOK;
        QString saisie;
        bool estMotDePasse = false;
        std::optional<QString> motDePasse;
        bool estFichier = false;
    };
    std::deque<Attendu> attendus_;
};

struct LigneImprimee {
    QString texte;
    int colonne = 0;
    QString police;
    double taille = 0;
    bool gras = false;
    bool operator==(const LigneImprimee&) const = default;
};
using PageImprimee = std::vector<LigneImprimee>;
using DocumentImprime = std::vector<PageImprimee>;

class ImprimanteEnregistree : public Imprimante {
public:
    void StartDoc(const QString& titre) override { titreEnCours_ = titre; }
    void commencerExemplaires() override { debutExemplaires_ = documents.size(); }
    void finirExemplaires() override {
        exemplaires.push_back(documents.size() - debutExemplaires_);
    }
    void setFontName(const QString& nom) override { police_ = nom; }
    void setFontSize(double points) override { taille_ = points; }
    void setFontBold(bool gras) override { gras_ = gras; }
    void imprimerLigne(const QString& texte, int colonne) override;
    void NewPage() override;
    void EndDoc() override;
    // A drawing is rendered on an A4 page at 96 dpi and kept in `dessins`; its page holds the
    // line "[dessin N]", N its index there.
    void imprimerDessin(const std::function<void(QPainter&, const QRectF&)>& dessiner) override;
    // Documents sent; the one being printed is not among them until EndDoc.
    std::vector<DocumentImprime> documents;
    std::vector<QImage> dessins;
    QStringList titres;              // one a document sent, empty when none was given
    std::vector<size_t> exemplaires; // documents in each set of copies ended

private:
    DocumentImprime enCours_;
    bool apresDessin_ = false;
    QString titreEnCours_;
    size_t debutExemplaires_ = 0;
    QString police_;
    double taille_ = 0;
    bool gras_ = false;
};

// Time stands still but for waits: every round of events moves the steady clock on 100 ms.
class HorlogeRapide : public Horloge {
public:
    QDate aujourdhui() const override { return date; }
    double secondesDepuisMinuit() const override { return secondes; }
    QDateTime maintenant() const override {
        return {date, QTime::fromMSecsSinceStartOfDay(int(secondes * 1000))};
    }
    std::chrono::milliseconds maintenantStable() const override { return stable; }
    void traiterEvenements() override;
    QDate date{2026, 12, 12};
    double secondes = 43200;
    std::chrono::milliseconds stable{1'000'000};
    int tours = 0;
    std::function<void()> aChaqueTour; // lets a test look around during a wait
};

class SystemeEnregistre : public Systeme {
public:
    bool lancerProgramme(const QString& programme, const QStringList& arguments) override;
    bool ouvrirAdresse(const QString& adresse) override;
    bool programmeExiste(const QString& programme) const override;
    QSize ecranEnTwips() const override { return ecran; }
    // Runs the real miravel-outil of the build, without a window, with `environnementOutil`
    // ("NOM=valeur") added to its environment; the user stops it once `arreterQuand` says so.
    TacheSuivie suivreOutil(const QString& titre, const QString& texte,
                            const QStringList& arguments) override;
    QStringList suivis; // "titre | texte | arg1 arg2"
    QStringList environnementOutil;
    std::function<bool()> arreterQuand;
    QStringList lances;     // "programme arg1 arg2"
    QStringList adresses;   // opened addresses or files
    bool navigateur = true; // whether an address opens
    QStringList programmesPresents;
    QSize ecran{15360, 11520}; // 1024 x 768
};

// Everything a screen needs, with doubles: build the forms on it and drive them.
struct Banc {
    Banc();
    ~Banc();
    DialoguesScript dialogues;
    ImprimanteEnregistree imprimante;
    SystemeEnregistre systeme;
    HorlogeRapide horloge;
    Donnees donnees;
    int fins = 0; // how many times the program was ended
    RegistreFormes formes{[this] {
        ++fins;
    }};
    Plateforme plateforme{dialogues, imprimante, systeme, horloge, donnees, formes};
    // Runs what the event loop owes: deferred deletions of unloaded forms.
    static void traiterEvenementsDifferes();
};

} // namespace miravel::test
