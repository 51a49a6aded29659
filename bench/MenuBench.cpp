// How long the main screen and the statistics screen take on a large survey: opening, moving,
// adding a fiche, counting.
// Usage: bench_menu  (builds a survey of MIRAVEL_BENCH_FICHES fiches, 1 000 000 by default,
// in a temporary folder, once), or MIRAVEL_BENCH_ENQUETE=/path/to/FILE.MDB bench_menu, or
// MIRAVEL_BENCH_ENQUETE=postgresql://… for a shared survey on a server.
#include "Configuration.h"
#include "Demo.h"
#include "Doubles.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "FormesSaisie.h"
#include "FormesStatis.h"
#include "Menu.h"
#include "Questions.h"
#include "Schema.h"
#include "Statis.h"
#include "Statistiques.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace miravel;

namespace {

QString enquete() {
    static QTemporaryDir dossier;
    static QString chemin;
    if (chemin.isEmpty()) {
        chemin = qEnvironmentVariable("MIRAVEL_BENCH_ENQUETE");
        if (chemin.isEmpty()) {
            const qint64 fiches = qEnvironmentVariableIntValue("MIRAVEL_BENCH_FICHES") > 0
                                      ? qEnvironmentVariableIntValue("MIRAVEL_BENCH_FICHES")
                                      : 1'000'000;
            chemin = dossier.filePath(QStringLiteral("BENCH.MDB"));
            creerEnquete(chemin, [&](Database& base) { ajouterFichesDemo(base, fiches, 1); });
        }
    }
    return chemin;
}

// The same fiches with 200 questions added after the fourteen built-in ones.
QString enqueteA200Questions() {
    static QTemporaryDir dossier;
    static QString chemin;
    if (chemin.isEmpty()) {
        chemin = dossier.filePath(QStringLiteral("BENCH200.MDB"));
        QFile::copy(enquete(), chemin);
        auto base = Database::OpenDatabase(chemin);
        base->enTransaction([&] {
            for (int i = 1; i <= 200; ++i)
                ajouterQuestion(*base, QStringLiteral("Question %1").arg(i));
        });
    }
    return chemin;
}

// The bench works in the survey's folder, as the program does; for a shared survey, in a
// folder of its own whose "BASE" names the address.
struct Poste {
    explicit Poste(const QString& fichier = enquete()) : ancien(QDir::currentPath()) {
        moteur::definirConnexionsDAvance(2); // as the program does
        demanderLesGroupesDesStatistiques();
        static QTemporaryDir dossierDuPoste;
        if (estEnquetePartagee(fichier)) {
            QDir::setCurrent(dossierDuPoste.path());
            ecrireBase(fichier);
        } else {
            const QFileInfo info(fichier);
            QDir::setCurrent(info.absolutePath());
            ecrireBase(info.fileName());
        }
        enregistrerFormesSaisie(banc.formes, banc.plateforme);
        enregistrerFormesStatis(banc.formes, banc.plateforme);
    }
    ~Poste() { QDir::setCurrent(ancien); }
    Menu* ouvrir() { return static_cast<Menu*>(banc.formes.Load(QStringLiteral("Menu"))); }
    Statis* ouvrirStatis() {
        return static_cast<Statis*>(banc.formes.Load(QStringLiteral("Statis")));
    }
    void fermer(const QString& forme = QStringLiteral("Menu")) {
        banc.formes.Unload(forme);
        test::Banc::traiterEvenementsDifferes();
    }
    QString ancien;
    test::Banc banc;
};

void OuvrirLeMenu(benchmark::State& etat) {
    Poste poste;
    for (auto _ : etat) {
        Menu* m = poste.ouvrir();
        benchmark::DoNotOptimize(m);
        poste.fermer();
    }
}
BENCHMARK(OuvrirLeMenu)->Unit(benchmark::kMillisecond);

// The first opening of a program on a shared survey: no connection is at rest yet, each is
// started for it. An address of its own each time, as connections at rest are kept by address;
// few times, as each keeps its connections open on the server until the bench ends.
void OuvrirLeMenuSansConnexionAuRepos(benchmark::State& etat) {
    if (!estEnquetePartagee(enquete())) {
        etat.SkipWithError("une enquête locale n'ouvre pas de connexion : rien à mesurer ici");
        return;
    }
    Poste poste;
    int fois = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        ecrireBase(enquete() + QStringLiteral("&application_name=banc%1").arg(++fois));
        etat.ResumeTiming();
        Menu* m = poste.ouvrir();
        benchmark::DoNotOptimize(m);
        poste.fermer();
    }
}
BENCHMARK(OuvrirLeMenuSansConnexionAuRepos)->Unit(benchmark::kMillisecond)->Iterations(10);

void ParcourirJusquALaFinEtRevenir(benchmark::State& etat) {
    Poste poste;
    Menu* m = poste.ouvrir();
    for (auto _ : etat) {
        m->Command10_Click();
        m->Command15_Click();
        m->Command9_Click();
        m->Command2_Click();
    }
    poste.fermer();
}
BENCHMARK(ParcourirJusquALaFinEtRevenir)->Unit(benchmark::kMillisecond);

void ParcourirAvec200Questions(benchmark::State& etat) {
    if (estEnquetePartagee(enquete())) {
        etat.SkipWithError("une enquête partagée ne se copie pas : rien à mesurer ici");
        return;
    }
    Poste poste(enqueteA200Questions());
    Menu* m = poste.ouvrir();
    for (auto _ : etat) {
        m->Command10_Click();
        m->Command15_Click();
        m->Command9_Click();
        m->Command2_Click();
    }
    poste.fermer();
}
BENCHMARK(ParcourirAvec200Questions)->Unit(benchmark::kMillisecond);

void AjouterPuisEnregistrer(benchmark::State& etat) {
    Poste poste;
    Menu* m = poste.ouvrir();
    for (auto _ : etat) {
        m->Command3_Click();
        m->Command4_Click();
    }
    poste.fermer();
}
BENCHMARK(AjouterPuisEnregistrer)->Unit(benchmark::kMillisecond);

// "Annulé" takes the added fiche out again and recounts: the survey keeps its size.
void AjouterPuisAnnuler(benchmark::State& etat) {
    Poste poste;
    Menu* m = poste.ouvrir();
    for (auto _ : etat) {
        m->Command3_Click();
        m->Command13_Click();
    }
    poste.fermer();
}
BENCHMARK(AjouterPuisAnnuler)->Unit(benchmark::kMillisecond);

void OuvrirLesStatistiques(benchmark::State& etat) {
    Poste poste;
    for (auto _ : etat) {
        Statis* s = poste.ouvrirStatis();
        benchmark::DoNotOptimize(s);
        poste.fermer(QStringLiteral("Statis"));
    }
}
BENCHMARK(OuvrirLesStatistiques)->Unit(benchmark::kMillisecond);

// "Statistique" with a year, a sex and six other criteria, as bench/stats.sh asks them.
void CompterSurHuitCriteres(benchmark::State& etat) {
    Poste poste;
    Statis* s = poste.ouvrirStatis();
    const std::pair<int, QString> criteres[] = {{1, "1980"}, {2, "HOMME"}, {3, "170"},
                                                {4, "OUI"},  {8, "OUI"},   {9, "LOCATAIRE"},
                                                {10, "OUI"}, {11, "Sport"}};
    for (auto _ : etat) {
        for (const auto& [ligne, valeur] : criteres)
            s->prendreCritere(ligne, valeur);
        s->Command2_Click();
        s->Command3_Click();
    }
    poste.fermer(QStringLiteral("Statis"));
}
BENCHMARK(CompterSurHuitCriteres)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    enquete();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
