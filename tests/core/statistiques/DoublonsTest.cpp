/*
 * Checks the key that tells two fiches apart by surname, first name and birth date, and the
 * grouping of a survey's fiches by that key. A parameterised suite builds the key of two sets of
 * answers and expects them equal exactly when the case says they are the same person. A separate
 * test checks that all-blank answers give no key at all. The last test writes eight fiches into a
 * new survey and reads back which of them fall into the same group.
 */
#include "Doublons.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "Schema.h"

#include <gtest/gtest.h>
#include <string>

namespace miravel {

namespace {

struct Reponses {
    QString nom, prenom, naissance;
};

// One case: its name becomes the test's suffix, then the two sets of answers and whether their
// keys must match.
struct CasCle {
    std::string nom;
    Reponses a, b;
    bool memePersonne;
};

class CleDeDoublon : public ::testing::TestWithParam<CasCle> {};

TEST_P(CleDeDoublon, memePersonneOuNon) {
    const auto& [nom, a, b, memePersonne] = GetParam();
    const auto cleA = cleDeDoublon(a.nom, a.prenom, a.naissance);
    const auto cleB = cleDeDoublon(b.nom, b.prenom, b.naissance);
    // Every case has at least one non-blank answer, so both keys must exist; the assertion stops
    // the test before either is dereferenced.
    ASSERT_TRUE(cleA && cleB);
    EXPECT_EQ(*cleA == *cleB, memePersonne) << cleA->toStdString() << " / " << cleB->toStdString();
}

// Same letters as the precomposed "Hélène" in the accentsDecomposes case, which must give the same
// key.
const QString deCompose = QStringLiteral("He\u0301le\u0300ne"); // accents as combining marks

// The empty prefix and the lambda make each case's test name its nom field, so those names must be
// unique and valid test identifiers.
INSTANTIATE_TEST_SUITE_P(
    , CleDeDoublon,
    ::testing::Values(
        CasCle{"casse", {"DUPONT", "Jean", "12/03/1950"}, {"Dupont", "jean", "12/03/1950"}, true},
        CasCle{"accents",
               {"Lefèvre", "Hélène", "01/02/1960"},
               {"LEFEVRE", "HELENE", "01/02/1960"},
               true},
        CasCle{"accentsDecomposes",
               {"Martin", "Hélène", "01/02/1960"},
               {"Martin", deCompose, "01/02/1960"},
               true},
        CasCle{"majusculesAccentuees",
               {"ÉLOI", "Zoé", "01/02/1960"},
               {"eloi", "ZOE", "01/02/1960"},
               true},
        CasCle{"blancsAutour",
               {"  Dupont\t", " Jean ", "12/03/1950 "},
               {"Dupont", "Jean", "12/03/1950"},
               true},
        CasCle{
            "autreDate", {"Dupont", "Jean", "12/03/1950"}, {"Dupont", "Jean", "13/03/1950"}, false},
        CasCle{"autrePrenom", {"Dupont", "Jean", "12/03/1950"}, {"Dupont", "Jeanne", ""}, false},
        CasCle{"blancDedans", {"Le Gall", "Anne", ""}, {"Legall", "Anne", ""}, false},
        // The parts do not run into each other.
        CasCle{"frontieres", {"AB", "C", ""}, {"A", "BC", ""}, false},
        CasCle{"sansDate", {"Dupont", "Jean", ""}, {"DUPONT", "Jean", "  "}, true},
        CasCle{"prenomSeul", {"", "Jean", ""}, {"", "Jean", ""}, true}),
    [](const auto& info) { return info.param.nom; });

// Only blanks give no key; a birth date alone is enough for one.
TEST(CleDeDoublonVide, uneFicheSansNomNiPrenomNiDateNEstLeDoubleDePersonne) {
    EXPECT_FALSE(cleDeDoublon("", "", ""));
    EXPECT_FALSE(cleDeDoublon("  ", "\t", " "));
    EXPECT_TRUE(cleDeDoublon("", "", "12/03/1950"));
}

// Fiches 1 to 7: two groups (1, 4, 6 and 3, 7), a fiche of its own, an unnamed fiche twice.
TEST(GroupesEnDouble, chaqueGroupeAvecSesFichesDansLOrdre) {
    test::DossierTemporaire dossier;
    const QString nom = dossier.fichier(QStringLiteral("E.MDB"));
    // The generator fills v with the next row and returns false after the last; the mutable n
    // counts the rows already given.
    creerEnquete(nom, [](Database& base) {
        base.ajouterLignes(
            schema::kQuestionnaire, champsDIdentite(), [n = 0](QStringList& v) mutable {
                // Fiches 2 and 8 are blank and get no key, and fiche 5 differs from 1 only by its
                // date. So it stays alone, leaving groups {1, 4, 6} and {3, 7}.
                static const QList<QStringList> fiches = {
                    {"DUPONT", "Jean", "12/03/1950"}, {"", "", ""},
                    {"Lefèvre", "Hélène", ""},        {"Dupont ", "JEAN", "12/03/1950"},
                    {"Dupont", "Jean", "13/03/1950"}, {"dupont", "jean", "12/03/1950"},
                    {"LEFEVRE", "helene", ""},        {"", "", ""}};
                if (n >= fiches.size())
                    return false;
                v = fiches[n++];
                return true;
            });
    });
    auto base = Database::OpenDatabase(nom);
    const auto groupes = groupesEnDouble(*base);
    ASSERT_EQ(groupes.size(), 2u);
    EXPECT_EQ(groupes[0].fiches, (std::vector<long long>{1, 4, 6}));
    // The first group's answers are fiche 4's as written, trailing blank included, not those of
    // fiche 1.
    EXPECT_EQ(groupes[0].reponses, (QStringList{"Dupont ", "JEAN", "12/03/1950"}));
    EXPECT_EQ(groupes[1].fiches, (std::vector<long long>{3, 7}));
}

} // namespace

} // namespace miravel
