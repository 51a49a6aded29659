#pragma once
// Modal message and input boxes. Screens never build a dialog themselves: tests replace this
// service with a scripted double.

#include <QString>
#include <optional>

namespace miravel {

// Message box styles and answers, as the screens have always used them.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbYesNo = 4;
inline constexpr int vbOuiNonInfoNon = 324; // Yes/No, information icon, No by default
inline constexpr int vbOK = 1;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// The title shown when a box is given none.
inline const char* const kTitreProgramme = "Miravel";

class Dialogues {
public:
    virtual ~Dialogues() = default;
    // Returns vbOK, vbYes or vbNo.
    virtual int MsgBox(const QString& texte, int style = vbOKOnly, const QString& titre = {}) = 0;
    // Returns the text typed, or "" when cancelled.
    virtual QString InputBox(const QString& invite, const QString& titre = {},
                             const QString& defaut = {}) = 0;
    // A password typed in a masked box; nothing when cancelled.
    virtual std::optional<QString> MotDePasse(const QString& invite, const QString& titre) = 0;
    // The name of a file to write, chosen in the system's box, which asks before an existing
    // file is replaced; "" when cancelled. `filtre` as "Images PNG (*.png)".
    virtual QString FichierAEnregistrer(const QString& titre, const QString& propose,
                                        const QString& filtre) = 0;
};

} // namespace miravel
