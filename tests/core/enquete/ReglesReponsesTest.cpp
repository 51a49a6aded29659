/*
 * Tests how a click on a row of the entry grid becomes input boxes and answers, and the text
 * helpers behind those rules. Each CasClic in a table gives a row, a label and the current answer.
 * It also lists the boxes expected in order, what is typed in each, and the answers and list that
 * should result. One parameterised test replays every case through a scripted Demander. Separate
 * tests cover height refusal, today's date in the date box, which rows need a field, and the name,
 * capitalising, zero and index-file helpers.
 */
#include "ReglesReponses.h"

#include "ImpressionQt.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace miravel {

// Lets gtest show a Demande as its three texts in failure messages; as a free function in
// namespace miravel it is found by argument-dependent lookup.
void PrintTo(const Demande& d, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(d.invite) << ", " << ::testing::PrintToString(d.titre)
        << ", " << ::testing::PrintToString(d.defaut) << "}";
}

// The slot is printed as an int, since Emplacement is an enum with no printer of its own.
void PrintTo(const Reponse& r, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(r.texte) << ", slot " << static_cast<int>(r.emplacement)
        << "}";
}

namespace {

// Fixed so that the date box is predictable: boxDate shows this day as 05/03/2024, day before
// month.
const QDate aujourdhui(2024, 3, 5);

// One input box the click is expected to show, and what the user types in it.
struct Echange {
    // Compared whole, prompt, title and default, against each box repondreQuestion shows.
    Demande attendue;
    // Returned as the user's input; the cases use an empty text for Cancel.
    QString saisie;
};

// One click: ligne counts grid rows from 1, actuelle is the cell's content before the click, and
// liste defaults to no list being opened.
struct CasClic {
    std::string nom;
    int ligne;
    QString libelle;
    QString actuelle;
    std::vector<Echange> echanges;
    std::vector<Reponse> attendues;
    Liste liste = Liste::Aucune;
};

// The boxes, as each question shows them.
const Demande boxNom{"NOM DE FAMILLE", "NOM", "Martin"};
const Demande boxPrenom{"PRENOM", "NOM", "Paul"};
// Default and prompt both carry aujourdhui, so changing that date means changing this box.
const Demande boxDate{"IMPERATIF AU FORMAT 05/03/2024", "DATE DE NAISSANCE", "05/03/2024"};
// Unlike the name boxes, the yes/no style boxes keep a fixed default whatever the cell holds:
// "HOMME" even for an empty cell.
const Demande boxSexe{"HOMME ou FEMME", "SEXE", "HOMME"};
// Prompts and titles are compared character for character, so every case using a box fails if
// either side changes its text.
const Demande boxTaille{"EN CETIMETTRE", "TAILLE", "170"};
const Demande boxMarie{"OUI ou NON", "MARIE(E)", "OUI"};
const Demande boxVieMaritale{"OUI ou NON", "VIE MARITALLE", "OUI"};
const Demande boxDivorce{"OUI ou NON", "DIVORCE(E)", "OUI"};
const Demande boxVeuf{"OUI ou NON", "VEUF(VE)", "OUI"};
const Demande boxEnfants{"OUI ou NON", "ENFANT(S)", "OUI"};
// The count box shares the title of its yes/no box; it comes second in the same click.
const Demande boxNombreEnfants{"NOMBRE D'ENFANTS", "ENFANT(S)", "1"};
const Demande boxHabitation{"Propriétaire ou Locataire", "HABITATION", "Propriétaire"};
const Demande boxVoiture{"OUI ou NON", "VOITURE", "OUI"};
const Demande boxNombreVoitures{"NOMBRE DE VOITURE", "VOITURE", "1"};
// Added questions take the current answer, trimmed, as title: " Oui " gives "Oui", a new fiche
// gives an empty title.
Demande boxAjoutee(const QString& titre) {
    return {"OUI ou NON", titre, "OUI"};
}

using E = Emplacement;

// Each name becomes the test's suffix through the lambda in INSTANTIATE_TEST_SUITE_P, so names
// must stay unique and made of letters and digits.
const std::vector<CasClic> casClics = {
    // Names: the current answer, trimmed, is offered back; Cancel keeps it.
    {"NomNormalise", 1, "Nom", "  Martin ", {{boxNom, "le gall"}}, {{"Le Gall"}}},
    {"NomAnnule", 1, "Nom", "Martin", {{boxNom, ""}}, {}},
    {"PrenomNormalise", 2, "Prénom", " Paul", {{boxPrenom, "jean-pierre"}}, {{"Jean-Pierre"}}},
    {"PrenomAnnule", 2, "Prénom", "Paul", {{boxPrenom, ""}}, {}},
    // Birth date: upper-cased, otherwise as typed; zero or Cancel keeps the old one.
    {"DateTelleQuelle", 3, "Date de Naissance", "", {{boxDate, "12/03/1980"}}, {{"12/03/1980"}}},
    {"DateEnMajuscules", 3, "Date de Naissance", "", {{boxDate, "1 janvier"}}, {{"1 JANVIER"}}},
    {"DateZero", 3, "Date de Naissance", "01/01/1970", {{boxDate, "0"}}, {}},
    {"DateAnnulee", 3, "Date de Naissance", "01/01/1970", {{boxDate, ""}}, {}},
    // Sexe: Cancel means "Femme"; any other word is only capitalised.
    {"SexeHomme", 4, "Sexe", "", {{boxSexe, "HOMME"}}, {{"Homme", E::RepSexe}}},
    {"SexeAnnule", 4, "Sexe", "Homme", {{boxSexe, ""}}, {{"Femme", E::RepSexe}}},
    {"SexeInitiale", 4, "Sexe", "", {{boxSexe, "h"}}, {{"H", E::RepSexe}}},
    // Taille: " cm" appended; zero or Cancel keeps the old one.
    {"Taille", 5, "Taille", "", {{boxTaille, "182"}}, {{"182 cm"}}},
    {"TailleEntoureeDeBlancs", 5, "Taille", "", {{boxTaille, "  182 "}}, {{"182 cm"}}},
    {"TailleZero", 5, "Taille", "170 cm", {{boxTaille, "0"}}, {}},
    {"TailleAnnulee", 5, "Taille", "170 cm", {{boxTaille, ""}}, {}},
    // Yes/no questions: Cancel means "Non".
    {"MarieOui", 6, "Marié(e)", "", {{boxMarie, "oui"}}, {{"Oui", E::RepMarie}}},
    {"MarieInitiale", 6, "Marié(e)", "", {{boxMarie, "o"}}, {{"O", E::RepMarie}}},
    {"MarieAnnule", 6, "Marié(e)", "Oui", {{boxMarie, ""}}, {{"Non", E::RepMarie}}},
    {"VieMaritale", 7, "Vie Maritale", "", {{boxVieMaritale, "NON"}}, {{"Non", E::RepVieMaritale}}},
    {"VieMaritaleAnnulee",
     7,
     "Vie Maritale",
     "",
     {{boxVieMaritale, ""}},
     {{"Non", E::RepVieMaritale}}},
    {"Divorce", 8, "Divorcé(e)", "", {{boxDivorce, "OUI"}}, {{"Oui", E::RepDivorce}}},
    {"DivorceAnnule", 8, "Divorcé(e)", "", {{boxDivorce, ""}}, {{"Non", E::RepDivorce}}},
    {"Veuf", 9, "Veuf(ve)", "", {{boxVeuf, "oUI"}}, {{"Oui", E::RepVeuf}}},
    {"VeufAnnule", 9, "Veuf(ve)", "", {{boxVeuf, ""}}, {{"Non", E::RepVeuf}}},
    // Enfant(s) and Voiture: only an exact "Oui" asks for the count, kept as typed.
    {"EnfantsOuiDeux",
     10,
     "Enfant(s)",
     "",
     {{boxEnfants, "oui"}, {boxNombreEnfants, "2"}},
     {{"Oui   2", E::RepEnfants}}},
    {"EnfantsNombreTelQuel",
     10,
     "Enfant(s)",
     "",
     {{boxEnfants, "OUI"}, {boxNombreEnfants, " trois "}},
     {{"Oui    trois ", E::RepEnfants}}},
    {"EnfantsNombreAnnule",
     10,
     "Enfant(s)",
     "",
     {{boxEnfants, "oui"}, {boxNombreEnfants, ""}},
     {{"Oui   ", E::RepEnfants}}},
    {"EnfantsNon", 10, "Enfant(s)", "", {{boxEnfants, "non"}}, {{"Non", E::RepEnfants}}},
    {"EnfantsAnnule", 10, "Enfant(s)", "", {{boxEnfants, ""}}, {{"Non", E::RepEnfants}}},
    {"EnfantsInitiale", 10, "Enfant(s)", "", {{boxEnfants, "o"}}, {{"O", E::RepEnfants}}},
    {"Habitation",
     11,
     "Habitation",
     "",
     {{boxHabitation, "PROPRIÉTAIRE"}},
     {{"Propriétaire", E::RepHabitation}}},
    {"HabitationAnnulee",
     11,
     "Habitation",
     "Propriétaire",
     {{boxHabitation, ""}},
     {{"Locataire", E::RepHabitation}}},
    {"VoitureOuiDeux",
     12,
     "Voiture",
     "",
     {{boxVoiture, "oui"}, {boxNombreVoitures, "2"}},
     {{"Oui   2", E::RepVoiture}}},
    {"VoitureAnnulee", 12, "Voiture", "", {{boxVoiture, ""}}, {{"Non", E::RepVoiture}}},
    // Lists: no box at all.
    {"Loisirs", 13, "Loisirs", "Pêche", {}, {}, Liste::Loisirs},
    {"Emploi", 14, "Emploi", "", {}, {}, Liste::Emplois},
    // The label is trimmed, then compared exactly.
    {"LibelleEntoureDeBlancs", 4, "  Sexe ", "", {{boxSexe, "femme"}}, {{"Femme", E::RepSexe}}},
    {"LibelleEnMinuscules", 4, "sexe", "", {}, {}},
    {"LibelleInconnu", 5, "Fumeur", "", {}, {}},
    {"LibelleInconnuDerniereLigneStandard", 14, "Fumeur", "", {}, {}},
    // Added questions: yes/no, titled with the current answer.
    {"AjouteeNouvelleFiche", 15, "Fumeur", "", {{boxAjoutee(""), "non"}}, {{"Non"}}},
    {"AjouteeTitreReponseActuelle", 16, "Fumeur", " Oui ", {{boxAjoutee("Oui"), "o"}}, {{"O"}}},
    {"AjouteeAnnulee", 15, "Fumeur", "Oui", {{boxAjoutee("Oui"), ""}}, {{"Non"}}},
    // An added question with a built-in label runs both; the cell ends with the last answer.
    {"AjouteeLibelleSexe",
     15,
     "Sexe",
     "",
     {{boxSexe, "femme"}, {boxAjoutee(""), "oui"}},
     {{"Femme", E::RepSexe}, {"Oui"}}},
    {"AjouteeLibelleLoisirs",
     15,
     "Loisirs",
     "",
     {{boxAjoutee(""), "non"}},
     {{"Non"}},
     Liste::Loisirs},
    // ... but a built-in question left unchanged ends the click there.
    {"AjouteeLibelleNomAnnule", 15, "Nom", "", {{{"NOM DE FAMILLE", "NOM", ""}, ""}}, {}},
    {"AjouteeLibelleTailleZero", 15, "Taille", "", {{boxTaille, "0"}}, {}},
};

// Printing only the name keeps gtest's listing of parameters short.
void PrintTo(const CasClic& cas, std::ostream* os) {
    *os << cas.nom;
}

class ClicSurUneLigne : public ::testing::TestWithParam<CasClic> {};

TEST_P(ClicSurUneLigne, MontreLesBoitesAttenduesEtRetientLaReponse) {
    const CasClic& cas = GetParam();
    std::size_t posees = 0;
    // Stands in for the user: each box is checked against the next expected one and answered with
    // its saisie; a box beyond the list fails the test and gets an empty answer.
    const Demander demander = [&](const Demande& demande) -> QString {
        if (posees >= cas.echanges.size()) {
            ADD_FAILURE() << "unexpected extra box " << ::testing::PrintToString(demande);
            return {};
        }
        // The counter moves before the check, so the message numbers boxes from 1.
        const Echange& echange = cas.echanges[posees++];
        EXPECT_EQ(demande, echange.attendue) << "box #" << posees;
        return echange.saisie;
    };

    const ResultatClic resultat =
        repondreQuestion(cas.ligne, cas.libelle, cas.actuelle, aujourdhui, demander);

    // Catches expected boxes that were never shown; extra ones are caught inside demander.
    EXPECT_EQ(posees, cas.echanges.size()) << "boxes shown";
    EXPECT_EQ(resultat.reponses, cas.attendues);
    EXPECT_EQ(resultat.liste, cas.liste);
}

INSTANTIATE_TEST_SUITE_P(Questions, ClicSurUneLigne, ::testing::ValuesIn(casClics),
                         [](const auto& info) { return info.param.nom; });

// A height that is no whole number of centimetres a person can measure is refused with its
// reason, and the answer stays as it was; the statistics could not count it.
TEST(ClicSurUneLigne, UneTailleQuiNEstPasUnNombreDeCentimetresEstRefusee) {
    // Refused: 12, 281 and 1000, while 30 and 280 pass, so 280 is the top and the bottom lies
    // between 13 and 30; Arabic-Indic digits, signs, units and decimals are refused too.
    for (const char* saisie :
         {"abc", "-5", "1m82", "170.5", "17 0", "+170", "1000", "12", "281", "١٧٠"}) {
        // Starting from "170 cm", an empty reponses shows the cell keeps its old answer.
        const ResultatClic r = repondreQuestion(5, "Taille", "170 cm", aujourdhui,
                                                [&](const Demande&) { return QString(saisie); });
        EXPECT_TRUE(r.reponses.empty()) << saisie;
        // The reason quotes the typed text in French guillemets and names centimetres.
        EXPECT_TRUE(r.refus.contains(QStringLiteral("« %1 »").arg(saisie)) &&
                    r.refus.contains(QStringLiteral("centimètres")))
            << saisie << ": " << r.refus.toStdString();
    }
    // A leading blank and a leading zero are accepted: " 280" and "0175" give no refusal.
    for (const char* saisie : {"30", " 280", "0175"})
        EXPECT_TRUE(repondreQuestion(5, "Taille", "", aujourdhui,
                                     [&](const Demande&) { return QString(saisie); })
                        .refus.isEmpty())
            << saisie;
}

TEST(ClicSurUneLigne, DateDuJourAvecDeuxChiffresPourJourEtMois) {
    Demande recue;
    // The last day of a year checks two-digit day and month and a four-digit year, in both prompt
    // and default.
    repondreQuestion(3, "Date de Naissance", "", QDate(1999, 12, 31), [&](const Demande& d) {
        recue = d;
        return QString();
    });
    EXPECT_EQ(recue,
              (Demande{"IMPERATIF AU FORMAT 31/12/1999", "DATE DE NAISSANCE", "31/12/1999"}));
}

// Row 3 labelled "Fumeur" matches no built-in row and asks nothing; past row 14 any non-empty
// label asks; an empty label asks nothing.
TEST(ClicSurUneLigne, SeulesLesLignesQuiDemandentQuelqueChoseOntBesoinDUnChamp) {
    struct Cas {
        int ligne;
        const char* libelle;
        bool demande;
    };
    for (const Cas& c : {Cas{1, "Nom", true}, Cas{4, "Sexe", true}, Cas{13, "Loisirs", true},
                         Cas{14, "Emploi", true}, Cas{3, "Fumeur", false}, Cas{15, "Fumeur", true},
                         Cas{20, "Sexe", true}, Cas{2, "", false}})
        EXPECT_EQ(laLigneDemandeUneReponse(c.ligne, QString::fromUtf8(c.libelle)), c.demande)
            << c.ligne << " " << c.libelle;
}

TEST(Capitaliser, PremierCaractereSeulEnMajuscule) {
    // Only the first character is raised and the rest lowered, e.g. "hOMME" gives "Homme"; blanks
    // are not trimmed.
    const std::vector<std::pair<QString, QString>> cas = {
        {"OUI", "Oui"},
        {"o", "O"},
        {"hOMME", "Homme"},
        {"PROPRIÉTAIRE", "Propriétaire"},
        {"élodie", "Élodie"},
        {" oui", " oui"}, // not trimmed: the blank is the first character
        {"", ""},
    };
    for (const auto& [saisie, attendu] : cas)
        EXPECT_EQ(capitaliser(saisie), attendu) << saisie.toStdString();
}

TEST(NormaliserNom, UnSeulEspaceCompte) {
    // Only the first space splits the name: "DE LA FONTAINE" gives "De La fontaine", the part
    // after that space capitalised and the rest lowered.
    const std::vector<std::pair<QString, QString>> cas = {
        {"DUPONT", "Dupont"},
        {"dupont", "Dupont"},
        {"LE GALL", "Le Gall"},
        {"le gall", "Le Gall"},
        {"DE LA FONTAINE", "De La fontaine"},
        {"DUPONT-MARTIN", "Dupont-martin"}, // a dash does not separate a family name
        {"DUPONT ", "Dupont "},
        {" DUPONT", " Dupont"},
        {"éLODIE", "Élodie"},
        {"d", "D"},
        {"", ""},
    };
    for (const auto& [saisie, attendu] : cas)
        EXPECT_EQ(normaliserNom(saisie), attendu) << saisie.toStdString();
}

TEST(NormaliserPrenom, LeTiretAvantLEspace) {
    // A dash anywhere wins over a space: "JEAN PIERRE-PAUL" splits at the dash into "Jean pierre"
    // and "Paul".
    const std::vector<std::pair<QString, QString>> cas = {
        {"JEAN", "Jean"},
        {"JEAN-PIERRE", "Jean-Pierre"},
        {"jean-pierre", "Jean-Pierre"},
        {"ANNE-MARIE LOUISE", "Anne-Marie louise"},
        {"MARIE LOUISE", "Marie Louise"},
        {"JEAN PIERRE-PAUL", "Jean pierre-Paul"}, // the dash wins even when it comes later
        {"JEAN-", "Jean-"},
        {"-JEAN", "-Jean"},
        {"éLODIE", "Élodie"},
        {"j", "J"},
        {"", ""},
    };
    for (const auto& [saisie, attendu] : cas)
        EXPECT_EQ(normaliserPrenom(saisie), attendu) << saisie.toStdString();
}

TEST(EstLeNombreZero, ValeurNumeriqueNulleSeulement) {
    // Any spelling of the number zero counts, with a dot or a comma, a sign or blanks around it;
    // blank, the letter O and nonzero values do not.
    const std::vector<std::pair<QString, bool>> cas = {
        {"0", true},   {"00", true},   {"0.0", true},   {"0,0", true},  {"-0", true},
        {" 0 ", true}, {"", false},    {"   ", false},  {"abc", false}, {"0a", false},
        {"1", false},  {"0,5", false}, {"0.01", false}, {"O", false},
    };
    for (const auto& [saisie, attendu] : cas)
        EXPECT_EQ(estLeNombreZero(saisie), attendu) << '"' << saisie.toStdString() << '"';
}

TEST(JoindreLoisirs, DansLOrdreSeparesParUneBarre) {
    // Joined in the given order with "/"; an empty list gives an empty text.
    EXPECT_EQ(joindreLoisirs({"Pêche", "Lecture", "Vélo"}), "Pêche/Lecture/Vélo");
    EXPECT_EQ(joindreLoisirs({"Pêche"}), "Pêche");
    EXPECT_EQ(joindreLoisirs({}), "");
}

TEST(FichierIndex, LigneEntoureeDEspaces) {
    // ligneIndex puts one blank on each side of the row number; lireLigneIndex reads it back and
    // tolerates a trailing CRLF.
    EXPECT_EQ(ligneIndex(14), " 14 ");
    EXPECT_EQ(ligneIndex(1), " 1 ");
    for (const int ligne : {1, 9, 14, 15, 123})
        EXPECT_EQ(lireLigneIndex(ligneIndex(ligne)), ligne);
    EXPECT_EQ(lireLigneIndex(" 14 \r\n"), 14);
}

TEST(FichierIndex, ContenuInvalideIgnore) {
    // Zero, signs, inner spaces, decimals, a value too large for an int and non-ASCII digits all
    // read as no row.
    for (const char* contenu :
         {"", "   ", "abc", "1 4", "14a", "-3", "+3", "0", "1.5", "99999999999", "\u0661\u0664"})
        EXPECT_EQ(lireLigneIndex(QString::fromUtf8(contenu)), std::nullopt)
            << '"' << contenu << '"';
}

} // namespace
} // namespace miravel
