// Statistics on a shared survey are counted by the server in groups; on a survey file, fiche by
// fiche. The same fiches must give the same texts and counts either way, whatever the criteria.
#include "Demo.h"
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "Moteur.h"
#include "Questions.h"
#include "Schema.h"
#include "ServeurPostgres.h"
#include "Statistiques.h"

#include <gtest/gtest.h>

namespace miravel {

namespace {

// Criteria as the screen sets them: a row's label and its criterion.
Donnees criteres(const QStringList& libelles,
                 const std::vector<std::pair<QString, QString>>& parLigne) {
    Donnees d;
    d.Critere.assign(size_t(libelles.size()) + 1, 0);
    for (const auto& [libelle, valeur] : parLigne) {
        const int ligne = int(libelles.indexOf(libelle)) + 1;
        EXPECT_GT(ligne, 0) << libelle.toStdString();
        critereDe(d, genreLigne(ligne, libelle), ligne) = valeur;
        d.Critere[size_t(ligne)] = ligne;
    }
    return d;
}

// A few hundred demo fiches, an added question, and fiches a clerk may leave odd: blank
// answers, a "Oui" without its number, a date of another century.
void remplir(Database& base) {
    ajouterFichesDemo(base, 600, 11);
    ajouterQuestion(base, "Fumeur");
    auto fiches = base.OpenRecordset(schema::kQuestionnaire);
    const std::vector<std::vector<std::pair<QString, QString>>> bizarres = {
        {{"Nom", "Vide"}},
        {{"Date de Naissance", "01/02/1899"}, {"Sexe", "Homme"}, {"Enfant(s)", "Oui"}},
        {{"Sexe", "Femme"}, {"Voiture", "Oui   1.5"}, {"Fumeur", "Oui"}, {"Taille", " 99 cm"}},
        {{"Date de Naissance", "31/12/1980"}, {"Loisirs", " Sport/Lecture "}, {"Fumeur", "Non"}},
    };
    for (const auto& fiche : bizarres) {
        fiches->AddNew();
        for (const auto& [champ, valeur] : fiche)
            fiches->ecrireValeur(champ, valeur);
        fiches->Update();
    }
}

TEST(StatistiquesPartagees, leServeurDonneLesMemesTextesQuUneLectureFicheParFiche) {
    EXIGER_POSTGRES();
    test::DossierTemporaire dossier;
    creerEnquete("ENQUETE.MDB", remplir);
    auto fichier = Database::OpenDatabase("ENQUETE.MDB");
    auto serveur = Database::CreateDatabase(test::serveurPostgres()->nouvelleBase());
    copierTables(*fichier, *serveur);

    const QStringList libelles = libellesStatistiques(libellesQuestions(*fichier));
    ASSERT_EQ(libellesStatistiques(libellesQuestions(*serveur)), libelles);
    const std::vector<std::vector<std::pair<QString, QString>>> cas = {
        {},
        {{"Date de Naissance", "1980"}},
        {{"Sexe", "HOMME"}},
        {{"Sexe", "FEMME"}, {"Taille", "165"}, {"Voiture", "OUI"}},
        {{"Date de Naissance", "1899"}, {"Sexe", "HOMME"}, {"Enfant(s)", "OUI"}},
        {{"Date de Naissance", "1980"},
         {"Sexe", "HOMME"},
         {"Taille", "170"},
         {"Marié(e)", "OUI"},
         {"Enfant(s)", "OUI"},
         {"Habitation", "LOCATAIRE"},
         {"Voiture", "OUI"},
         {"Loisirs", "Sport"}},
        {{"Vie Maritale", "NON"},
         {"Divorcé(e)", "OUI"},
         {"Veuf(ve)", "NON"},
         {"Enfant(s)", "NON"},
         {"Habitation", "PROPRIETAIRE"},
         {"Voiture", "NON"},
         {"Emploi", "Artisan"},
         {"Fumeur", "OUI"}},
        {{"Date de Naissance", "2100"}, {"Fumeur", "NON"}},
    };
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "cas " << i);
        const Donnees d = criteres(libelles, cas[i]);
        const ResultatStatistique lue = calculerStatistique(*fichier, libelles, d);
        const ResultatStatistique comptee = calculerStatistique(*serveur, libelles, d);
        EXPECT_EQ(comptee.textes, lue.textes);
        EXPECT_EQ(comptee.Compteur, lue.Compteur);
        EXPECT_EQ(comptee.NbFiches, lue.NbFiches);
        EXPECT_EQ(comptee.NbAnnee, lue.NbAnnee);
        EXPECT_EQ(comptee.NbSexe, lue.NbSexe);
        EXPECT_EQ(comptee.Effectif, lue.Effectif);
        EXPECT_DOUBLE_EQ(comptee.TotalVoitures, lue.TotalVoitures);
    }
}

} // namespace

} // namespace miravel
