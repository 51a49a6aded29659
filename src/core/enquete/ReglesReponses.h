#pragma once
// What a click on a row of the question grid does while a fiche is being entered: which input
// box is shown, and which answer is stored. Kept free of widgets so that every question can be
// checked with a scripted input box; the main screen only shows the boxes and copies the answers.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace miravel {

// One input box: prompt, title and the text it starts with.
struct Demande {
    QString invite;
    QString titre;
    QString defaut;
    bool operator==(const Demande&) const = default;
};

// Shows the input box and returns what was typed; "" on Cancel or when the box was cleared.
using Demander = std::function<QString(const Demande&)>;

// Where, besides the grid cell, the screen keeps an answer (the values written to the fiche).
enum class Emplacement {
    Aucun,
    RepSexe,
    RepMarie,
    RepVieMaritale,
    RepDivorce,
    RepVeuf,
    RepEnfants,
    RepHabitation,
    RepVoiture
};

struct Reponse {
    QString texte;
    Emplacement emplacement = Emplacement::Aucun;
    bool operator==(const Reponse&) const = default;
};

// A list the screen opens instead of an input box.
enum class Liste { Aucune, Loisirs, Emplois };

struct ResultatClic {
    // In the order produced. The screen stores each one in its slot and writes them to the row's
    // answer cell in turn, so the cell ends with the last one. Empty: nothing changes.
    std::vector<Reponse> reponses;
    Liste liste = Liste::Aucune;
    // Not empty: the answer typed is refused for this reason, and nothing changes.
    QString refus;
};

// A click on row `ligne` (1-based) whose label is `libelle` and whose answer is `reponseActuelle`.
// `demander` is called once per input box, in order. The rows after the built-in questions hold
// the yes/no questions added by the user; an unknown label above them shows nothing.
ResultatClic repondreQuestion(int ligne, const QString& libelle, const QString& reponseActuelle,
                              const QDate& aujourdhui, const Demander& demander);

// True when a click on this row asks for something (an input box or a list); a row that asks
// nothing needs no field of the fiche to answer into.
bool laLigneDemandeUneReponse(int ligne, const QString& libelle);

// A whole number of centimetres, blanks around it ignored; nothing for any other text
// ("1m70", "170.5", "-5", "abc").
std::optional<int> centimetresEntiers(const QString& texte);

// A height typed in centimetres, blanks around it ignored: its stored form ("182 cm"), or, when
// it is no whole number of centimetres a person can measure, the reason it is refused.
struct TailleSaisie {
    QString stockee;
    QString refus;
};
TailleSaisie normaliserTaille(const QString& texte);

// Upper-cases the text, then keeps only its first character upper-case: "OUI" -> "Oui".
QString capitaliser(const QString& texte);

// Family name: like capitaliser, but the word after the first space also starts upper-case
// ("LE GALL" -> "Le Gall"). Only that one space counts: "DE LA FONTAINE" -> "De La fontaine".
// The text is taken as typed, blanks included.
QString normaliserNom(const QString& texte);

// First name: as normaliserNom, on the first dash, or on the first space when there is no dash
// ("JEAN-PIERRE" -> "Jean-Pierre", "ANNE-MARIE LOUISE" -> "Anne-Marie louise").
QString normaliserPrenom(const QString& texte);

// True when the trimmed text is a number worth 0 ("0", "00", "-0", "0.0", "0,0"); false for empty
// or non-numeric text. A zero typed for a date or a height means "leave the answer alone".
bool estLeNombreZero(const QString& texte);

// The leisure activities chosen in the list, in list order, as stored in the fiche: "A/B/C".
QString joindreLoisirs(const QStringList& choisis);

// The one line of the temporary file "Index", which tells the list screens which row they answer:
// " 14 " for row 14 (the file writer adds the line end).
QString ligneIndex(int ligne);
// The row read back from that line; blanks and line ends around it are ignored. Anything but a
// row number (1 or more) gives nothing.
std::optional<int> lireLigneIndex(const QString& contenu);

} // namespace miravel
