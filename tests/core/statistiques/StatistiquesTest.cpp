/*
 * Tests the statistics drawn from a survey's questions. A Statistique is built from the grid's
 * labels, a criterion per grid row and the fiches' field definitions. It is fed each fiche's
 * values in the order champsALire gives, then returns one text per row and one line of figures per
 * row with a criterion. Birth-year and sex criteria narrow the population that the other rows
 * count against. Further tests cover the prompts and typed criteria, two passes over a survey file
 * imported from CSV, the printed sheets, and the number of copies.
 */
#include "Statistiques.h"

#include "Csv.h"
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "Feuilles.h"
#include "Questions.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <map>

namespace miravel {
namespace {

// The rows of the statistics grid of a survey with one added question: rows 1 to 12 are the
// built-in questions from "Date de Naissance" on, row 13 is "Fumeur".
const QStringList kLignes{
    "Date de Naissance", "Sexe",     "Taille",    "Marié(e)",   "Vie Maritale",
    "Divorcé(e)",        "Veuf(ve)", "Enfant(s)", "Habitation", "Voiture",
    "Loisirs",           "Emploi",   "Fumeur"};

// Grid rows are numbered from 1, so a label that is not in kLignes gives 0, since indexOf returns
// -1.
int ligneDe(const QString& libelle) {
    return int(kLignes.indexOf(libelle)) + 1;
}

using Fiche = std::map<QString, QString>;

// Every field is declared as text of 50 characters. Only the presence of a field matters here,
// since a row whose label has no field is said to have none.
std::vector<DefinitionChamp> champsDe(const QStringList& libelles) {
    std::vector<DefinitionChamp> champs;
    for (const QString& l : libelles)
        champs.push_back({l, TypeChamp::Texte, 50});
    return champs;
}

// Criteria as the screen sets them: each pair is a row's label and its criterion.
CriteresStatistiques criteres(const std::vector<std::pair<QString, QString>>& parLigne) {
    // parLigne is keyed by grid row number, e.g. "Taille" goes to row 3.
    CriteresStatistiques c;
    for (const auto& [libelle, valeur] : parLigne)
        c.parLigne[ligneDe(libelle)] = valeur;
    return c;
}

// A fiche without a field the Statistique asks for gives an empty value. The champs argument lets
// a test drop a field from the definitions while the grid keeps its row.
ResultatStatistique compter(const CriteresStatistiques& c, const std::vector<Fiche>& fiches,
                            const QStringList& champs = kLignes) {
    Statistique s(kLignes, c, champsDe(champs));
    for (const Fiche& fiche : fiches) {
        QStringList valeurs;
        for (const QString& champ : s.champsALire())
            valeurs.append(fiche.count(champ) ? fiche.at(champ) : QString());
        s.compter(valeurs);
    }
    return s.resultat();
}

// One fiche per answer, each holding only the given field.
std::vector<Fiche> fiches(const QString& champ, const QStringList& reponses) {
    std::vector<Fiche> resultat;
    for (const QString& r : reponses)
        resultat.push_back({{champ, r}});
    return resultat;
}

// Each case sets one criterion and compares the text to the character. A count of zero puts two
// blanks before "sur", as in " Plus de 200 = 0  sur 1", and some rows change their leading blanks
// too.
TEST(Statistiques, ChaqueQuestionCompteSesFichesEtEcritSonTexteAuBlancPres) {
    const struct {
        QString libelle, critere;
        QStringList reponses;
        QString texte;
    } cas[] = {
        {"Taille", "155", {"150 cm", "155 cm", "170 cm"}, " Plus de 155 = 2 sur 3"},
        {"Taille", "200", {"150 cm"}, " Plus de 200 = 0  sur 1"},
        // Older versions stored the blanks typed around a height.
        {"Taille", "175", {"  182  cm", " 95 cm", "175 cm"}, " Plus de 175 = 2 sur 3"},
        {"Marié(e)",
         "OUI",
         {"Oui", "Oui", "Oui", "Non", "Non", "Non", "Non", "Non", "Non", ""},
         "  OUI = 3 sur 10"},
        {"Marié(e)", "NON", {"Oui", "Non"}, "  NON = 1 sur 2"},
        {"Vie Maritale", "OUI", {"Oui", "Non"}, " OUI = 1  sur 2"},
        {"Divorcé(e)", "OUI", {"Oui", "Non"}, "  OUI = 1 sur 2"},
        {"Veuf(ve)", "NON", {"Oui", "Non"}, " NON = 1  sur 2"},
        {"Veuf(ve)", "PEUT-ETRE", {"Oui", "Non"}, " PEUT-ETRE = 0  sur 2"},
        // Children are counted, not fiches.
        {"Enfant(s)", "OUI", {"Oui   2", "Oui   3", "Non"}, " OUI = 5 Enfants sur 3 Dossiers"},
        {"Enfant(s)", "OUI", {"Oui", "Oui   0"}, " OUI = 0  sur 2"},
        {"Enfant(s)",
         "NON",
         {"Non", "Non", "Non", "Non", "Oui   1"},
         " Pas d'Enfant = 4 Dossier(s) sur 5 Dossiers"},
        {"Habitation", "LOCATAIRE", {"Propriétaire", "Propriétaire"}, " LOCATAIRE = 0  sur 2"},
        {"Habitation", "LOCATAIRE", {"Locataire", "Propriétaire"}, " Locataire = 1 sur 2"},
        {"Habitation", "PROPRIETAIRE", {"Locataire", "Propriétaire"}, " Propriétaire = 1 sur 2"},
        // Cars are summed over the fiches that have one.
        {"Voiture", "OUI", {"Oui   1", "Oui   2", "Non"}, " 3 Voiture OUI = 2 sur 3"},
        {"Voiture", "NON", {"Oui   1", "Non"}, " Pas de voiture = 1 sur 2"},
        {"Loisirs", "Sport", {"Musique/Sport/Lecture", "Lecture"}, " Sport = 1 sur 2"},
        {"Emploi", "Agriculteur", {"Agriculteur", "Artisan"}, "  Agriculteur = 1 sur 2"},
        {"Fumeur", "NON", {"Non", "Non", "Oui"}, "  NON = 2 sur 3"},
        {"Fumeur", "OUI", {"Non"}, " OUI = 0  sur 1"},
    };
    // Children are summed over the fiches that have them, e.g. "Oui   2" and "Oui   3" give 5
    // Enfants over 3 Dossiers. Cars are summed the same way, 1 + 2 = 3, while the count is of
    // fiches with a car, 2 of 3.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.libelle.toStdString() + " " + c.critere.toStdString());
        const auto r = compter(criteres({{c.libelle, c.critere}}), fiches(c.libelle, c.reponses));
        // textes is indexed by grid row. With no year or sex criterion, Effectif is every fiche
        // fed, the empty answer in the Marié(e) case included.
        EXPECT_EQ(r.textes[size_t(ligneDe(c.libelle))], c.texte);
        EXPECT_EQ(r.Effectif, c.reponses.size());
    }
}

// Ten fiches: three born in 1980 (two women), four men in all.
std::vector<Fiche> dixFiches() {
    const struct {
        const char* naissance;
        const char* sexe;
        const char* marie;
    } lignes[] = {
        {"12/03/1980", "Femme", "Oui"}, {"01/01/1980", "Femme", "Non"},
        {"30/06/1980", "Homme", "Oui"}, {"12/03/1975", "Homme", "Oui"},
        {"12/03/1975", "Homme", "Non"}, {"02/02/1990", "Homme", "Oui"},
        {"02/02/1990", "Femme", "Oui"}, {"02/02/1991", "Femme", "Non"},
        {"02/02/1992", "Femme", "Non"}, {"02/02/1993", "Femme", "Non"},
    };
    std::vector<Fiche> resultat;
    for (const auto& l : lignes)
        resultat.push_back(
            {{"Date de Naissance", l.naissance}, {"Sexe", l.sexe}, {"Marié(e)", l.marie}});
    return resultat;
}

// The population is what the year and sex criteria let through, and NbFiches always stays 10. Born
// in 1980 gives 3 fiches, of whom 2 are married. Men number 4, of whom 3 are married (1980, one of
// 1975, 1990). Women of 1980 number 2 of those 3, and 1 of them is married.
TEST(Statistiques, LAnneeEtLeSexeChoisissentLaPopulationQueComptentLesAutresQuestions) {
    const std::optional<QString> rien;
    const struct {
        std::vector<std::pair<QString, QString>> criteres;
        std::optional<QString> ligne1, ligne2, marie;
        std::int32_t effectif;
    } cas[] = {
        {{}, rien, rien, rien, 10},
        {{{"Marié(e)", "OUI"}}, rien, rien, "  OUI = 5 sur 10", 10},
        {{{"Date de Naissance", "1980"}, {"Marié(e)", "OUI"}},
         " Pour 1980 = 3 sur 10",
         rien,
         "  OUI = 2 sur 3",
         3},
        {{{"Sexe", "HOMME"}, {"Marié(e)", "OUI"}}, rien, "HOMME = 4 sur 10", "  OUI = 3 sur 4", 4},
        // Both: the men or women of that year, counted against themselves.
        {{{"Date de Naissance", "1980"}, {"Sexe", "FEMME"}, {"Marié(e)", "OUI"}},
         " Pour 1980 = 3 sur 10",
         "FEMME = 2 sur 3",
         "  OUI = 1 sur 2",
         2},
        {{{"Date de Naissance", "1900"}, {"Marié(e)", "OUI"}},
         " Pour 1900 = 0 sur 10",
         rien,
         " OUI = 0  sur 0",
         0},
        // A sex other than HOMME or FEMME lets no fiche through, and is said as no woman.
        {{{"Sexe", "HOM"}, {"Marié(e)", "OUI"}}, rien, "FEMME = 0 sur 10", " OUI = 0  sur 0", 0},
        {{{"Date de Naissance", "1900"}, {"Sexe", "X"}}, " Pour 1900 = 0 sur 10", rien, rien, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::PrintToString(c.ligne1) + testing::PrintToString(c.ligne2));
        const auto r = compter(criteres(c.criteres), dixFiches());
        EXPECT_EQ(r.NbFiches, 10);
        // A row with no criterion has no text (an empty optional), so these checks also prove that
        // no other row was written.
        EXPECT_EQ(r.textes[1], c.ligne1);
        EXPECT_EQ(r.textes[2], c.ligne2);
        EXPECT_EQ(r.textes[4], c.marie);
        EXPECT_EQ(r.Effectif, c.effectif);
    }

    // With no man among the fiches, the Voiture row counts against an empty population: 0 sur 0.
    const auto aucunHomme = compter(criteres({{"Sexe", "HOMME"}, {"Voiture", "OUI"}}),
                                    fiches("Sexe", {"Femme", "Femme"}));
    EXPECT_EQ(aucunHomme.textes[2], "HOMME = 0 sur 2");
    EXPECT_EQ(aucunHomme.textes[10], " OUI = 0  sur 0");
}

TEST(Statistiques, SansFicheOuSansChampChaqueQuestionDitPourquoiElleNeCompteRien) {
    // With no fiche at all, each criterion row still gets its zero text.
    const auto vide = compter(criteres({{"Voiture", "OUI"}, {"Taille", "160"}}), {});
    EXPECT_EQ(vide.textes[10], " OUI = 0  sur 0");
    EXPECT_EQ(vide.textes[3], " Plus de 160 = 0  sur 0");

    QStringList sansFumeur = kLignes;
    sansFumeur.removeAll("Fumeur");
    // Fumeur keeps its grid row 13 but has no field, so its text says why it counts nothing, while
    // Voiture is still counted.
    const auto r = compter(criteres({{"Fumeur", "OUI"}, {"Voiture", "NON"}}),
                           fiches("Voiture", {"Non"}), sansFumeur);
    EXPECT_EQ(r.textes[13],
              " Aucune réponse enregistrée : cette question n'a pas de champ dans les fiches");
    EXPECT_EQ(r.textes[10], " Pas de voiture = 1 sur 1");
}

// The figures behind the texts, for a program or a chart: one line per row with a criterion,
// in the grid's order, each counted against the fiches its text names.
TEST(Statistiques, ChaqueLigneDeResultatDonneSesChiffresDansLOrdreDeLaGrille) {
    QStringList sansFumeur = kLignes;
    sansFumeur.removeAll("Fumeur");
    std::vector<Fiche> lesFiches = dixFiches();
    // Only fiches 0 and 1 are women born in 1980, so the children row counts 4 over 2 fiches. The
    // compte is allowed to exceed the sur.
    lesFiches[0]["Enfant(s)"] = "Oui   4"; // more children than women counted: 4 out of 2
    // The criteria are given out of order; the lines come back in ascending grid order 1, 2, 4, 8,
    // 13.
    const auto r = compter(criteres({{"Fumeur", "OUI"},
                                     {"Marié(e)", "OUI"},
                                     {"Sexe", "FEMME"},
                                     {"Enfant(s)", "OUI"},
                                     {"Date de Naissance", "1980"}}),
                           lesFiches, sansFumeur);
    const struct {
        int ligne;
        const char* libelle;
        const char* critere;
        std::int64_t compte, sur;
        bool sansChamp;
    } attendues[] = {
        {1, "Date de Naissance", "1980", 3, 10, false},
        {2, "Sexe", "FEMME", 2, 3, false},
        {4, "Marié(e)", "OUI", 1, 2, false},
        {8, "Enfant(s)", "OUI", 4, 2, false},
        {13, "Fumeur", "OUI", 0, 2, true},
    };
    ASSERT_EQ(r.lignes.size(), std::size(attendues));
    for (size_t i = 0; i < r.lignes.size(); ++i) {
        const LigneResultat& l = r.lignes[i];
        const auto& a = attendues[i];
        SCOPED_TRACE(a.libelle);
        EXPECT_EQ(l.ligne, a.ligne);
        EXPECT_EQ(l.genre, genreLigne(a.ligne, a.libelle));
        EXPECT_EQ(l.libelle, QString::fromUtf8(a.libelle));
        EXPECT_EQ(l.critere, QString::fromUtf8(a.critere));
        EXPECT_EQ(l.compte, a.compte);
        EXPECT_EQ(l.sur, a.sur);
        EXPECT_EQ(l.sansChamp, a.sansChamp);
    }
    // The texts say the same figures.
    EXPECT_EQ(r.textes[2], "FEMME = 2 sur 3");
    EXPECT_EQ(r.textes[8], " OUI = 4 Enfants sur 2 Dossiers");
    // No criterion gives no line at all.
    EXPECT_TRUE(compter(criteres({}), dixFiches()).lignes.empty());
}

// An empty reply takes the prompt's default: the current year, FEMME, 155, LOCATAIRE, NON. Other
// replies are trimmed and upper-cased, accents kept ("peut-être" gives "PEUT-ÊTRE"). A height must
// be a whole number, and a refused reply leaves the value empty.
TEST(Statistiques, LesInvitesDonnentLeurValeurParDefautEtRefusentUneTailleQuiNEstPasUnEntier) {
    const QDate aujourdhui(2026, 12, 13);
    const struct {
        QString libelle;
        int ligne;
        QString reponse, valeur, refus;
    } cas[] = {
        {"Date de Naissance", 1, "", "2026", ""},
        {"Date de Naissance", 1, "1980", "1980", ""},
        {"Sexe", 2, "", "FEMME", ""},
        {"Sexe", 2, "homme", "HOMME", ""},
        {"Taille", 3, "", "155", ""},
        {"Taille", 3, " 170 ", "170", ""},
        {"Taille", 3, "1m70", "", "« 1m70 » n'en est pas un"},
        {"Taille", 3, "170.5", "", "nombre entier"},
        {"Marié(e)", 4, "oui", "OUI", ""},
        {"Habitation", 9, "", "LOCATAIRE", ""},
        {"Fumeur", 13, "", "NON", ""},
        {"Fumeur", 13, "peut-être", "PEUT-ÊTRE", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.libelle.toStdString() + " « " + c.reponse.toStdString() + " »");
        const GenreLigneStat genre = genreLigne(c.ligne, c.libelle);
        const auto invite = inviteCritere(genre, c.libelle, aujourdhui);
        ASSERT_TRUE(invite);
        const CritereSaisi saisi = critereSaisi(genre, *invite, c.reponse);
        EXPECT_EQ(saisi.valeur, c.valeur);
        if (c.refus.isEmpty())
            EXPECT_TRUE(saisi.refus.isEmpty()) << saisi.refus.toStdString();
        else
            EXPECT_TRUE(saisi.refus.contains(c.refus)) << saisi.refus.toStdString();
    }
    // An added question's title is its label trimmed of blanks.
    const auto fumeur = inviteCritere(GenreLigneStat::Ajoutee, " Fumeur ", aujourdhui);
    EXPECT_EQ(fumeur->invite, "REPONSE OUI NON");
    EXPECT_EQ(fumeur->titre, "Fumeur");
    EXPECT_EQ(inviteCritere(GenreLigneStat::VieMaritale, "Vie Maritale", aujourdhui)->titre,
              "Vie Maritalle");
    // Loisirs gets no prompt: an empty optional.
    EXPECT_FALSE(inviteCritere(GenreLigneStat::Loisirs, "Loisirs", aujourdhui));
    // Row 12 is Emploi in this grid, so the genre depends on the label as well as on the row
    // number.
    EXPECT_EQ(genreLigne(12, "Autre"), GenreLigneStat::Aucun);
}

using StatistiquesEnquete = test::TestDansDossier;

TEST_F(StatistiquesEnquete, UneEnqueteSeLitEnUnPassageEtDeuxCalculsDonnentLesMemesTextes) {
    creerEnquete("ENQUETE.MDB", [](Database& base) {
        ajouterQuestion(base, "Fumeur");
        QBuffer csv;
        csv.setData("Nom;Prénom;Date de Naissance;Sexe;Taille;Marié(e);Vie Maritale;Divorcé(e);"
                    "Veuf(ve);Enfant(s);Habitation;Voiture;Loisirs;Emploi;Fumeur\n"
                    "A;a;12/03/1980;Homme;170 cm;Oui;Non;Non;Non;Oui   2;Locataire;Oui   2;"
                    "Sport/Lecture;Artisan;Non\n"
                    "B;b;01/01/1980;Femme;160 cm;Non;Non;Non;Non;Non;Propriétaire;Oui   1;"
                    "Lecture;Artisan;Oui\n"
                    "C;c;05/05/1975;Homme;180 cm;Oui;Non;Non;Non;Oui   1;Locataire;Non;Sport;"
                    "Agriculteur;Non\n");
        csv.open(QIODevice::ReadOnly);
        ASSERT_EQ(csv::importer(base, csv, false).nombreProblemes, 0);
    });
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    // The first two questions, Nom and Prénom, are not rows of the statistics grid.
    const QStringList libelles = libellesQuestions(*base).mid(2);
    ASSERT_EQ(libelles, kLignes);
    const CriteresStatistiques d = criteres({{"Date de Naissance", "1980"},
                                             {"Voiture", "OUI"},
                                             {"Enfant(s)", "OUI"},
                                             {"Loisirs", "Lecture"},
                                             {"Fumeur", "NON"}});
    // Two passes over the same file must give the same texts, so reading the survey leaves nothing
    // behind that changes a second count.
    const auto premier = calculerStatistique(*base, libelles, d);
    const auto second = calculerStatistique(*base, libelles, d);
    EXPECT_EQ(premier.textes, second.textes);
    // Fiches A and B are born in 1980. Between them they have 2 + 1 = 3 cars and 2 children, both
    // read "Lecture", and only A does not smoke, giving 1 sur 2.
    EXPECT_EQ(premier.textes[1], " Pour 1980 = 2 sur 3");
    EXPECT_EQ(premier.textes[10], " 3 Voiture OUI = 2 sur 2");
    EXPECT_EQ(premier.textes[8], " OUI = 2 Enfants sur 2 Dossiers");
    EXPECT_EQ(premier.textes[11], " Lecture = 2 sur 2");
    EXPECT_EQ(premier.textes[13], "  NON = 1 sur 2");

    // One text per label, empty where the row has no criterion. The sheet skips those and keeps
    // grid order, which is why Enfant(s) comes before Voiture.
    QStringList colonne2(libelles.size());
    for (int i = 1; i <= libelles.size(); ++i)
        colonne2[i - 1] = premier.textes[size_t(i)].value_or(QString());
    EXPECT_EQ(feuilleStatistique("ENQUETE.MDB", libelles, colonne2, d, QDate(2026, 12, 13)),
              (QStringList{"Statistique sur de Base  ENQUETE.MDB", "",
                           "Date de Naissance  Pour 1980 = 2 sur 3",
                           "Enfant(s)  OUI = 2 Enfants sur 2 Dossiers",
                           "Voiture  3 Voiture OUI = 2 sur 2", "Loisirs  Lecture = 2 sur 2",
                           "Fumeur  NON = 1 sur 2", "", "Imprimer Le 13/12/2026"}));
}

// Each non-empty label, trimmed, is padded with dashes to 91 characters, e.g. "Nom " plus 87
// dashes, or the 50-letter label plus a blank and 40 dashes. An empty label gives no line.
TEST(Feuilles, LeFormulaireDonneAChaqueQuestionSaLigneDeTirets) {
    const QString cinquante(50, u'Q');
    const QStringList f =
        feuilleFormulaire("ENQUETE.MDB", {"Nom", "", cinquante, " Taille "}, QDate(2026, 12, 13));
    EXPECT_EQ(f, (QStringList{"Base ENQUETE.MDB", "", "Nom " + QString(87, u'-'), "",
                              cinquante + " " + QString(40, u'-'), "",
                              "Taille " + QString(84, u'-'), "", "", "Imprimer Le 13/12/2026"}));
    // With no criterion, the statistics sheet has only its heading, a blank line, another blank
    // line and the print date.
    EXPECT_EQ(feuilleStatistique("X.MDB", {"Sexe"}, {""}, {}, QDate(2026, 1, 2)),
              (QStringList{"Statistique sur de Base  X.MDB", "", "", "Imprimer Le 02/01/2026"}));
}

// An empty reply gives 0 without refusal, while "0" gives one copy. Anything over 100, negative or
// not a whole number is refused with 0.
TEST(Feuilles, LeNombreDExemplairesEstUnEntierPositifEtZeroEnDonneUn) {
    const struct {
        QString reponse;
        int nombre;
        QString refus;
    } cas[] = {
        {"", 0, ""},
        {"1", 1, ""},
        {" 3 ", 3, ""},
        {"0", 1, ""},
        {"100", 100, ""},
        {"101", 0, "Pas plus de 100"},
        {"-2", 0, "négatif"},
        {"deux", 0, "« deux » n'est pas un nombre"},
        {"2.5", 0, "n'est pas un nombre"},
    };
    for (const auto& c : cas) {
        const Exemplaires e = nombreDExemplaires(c.reponse);
        EXPECT_EQ(e.nombre, c.nombre) << c.reponse.toStdString();
        EXPECT_EQ(e.refus.isEmpty(), c.refus.isEmpty()) << c.reponse.toStdString();
        // An empty expected refusal is contained in any string, so for accepted replies only the
        // emptiness check above does the work.
        EXPECT_TRUE(e.refus.contains(c.refus)) << e.refus.toStdString();
    }
}

} // namespace
} // namespace miravel
