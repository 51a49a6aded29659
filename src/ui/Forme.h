#pragma once
// A form: one window of the program, with its controls placed in twips as designed and kept in
// a stable order, so that the scaling of every window can remember and rescale them.

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace miravel {

class Database;
struct Plateforme;

inline constexpr int kTwipsParPixel = 15;

// Position and size of a control in twips, as the scaling reads and writes them (unrounded).
struct Twips {
    double left = 0, top = 0, width = 0, height = 0;
};

Twips lireTwips(const QWidget& controle);
// Keeps the exact twips on the control and moves it to the nearest pixels.
void ecrireTwips(QWidget& controle, const Twips& t);

// A stretched picture: it has a position and a size, but no font.
class Image : public QLabel {
    Q_OBJECT
public:
    explicit Image(QWidget* parent = nullptr);
    void setImage(const QPixmap& image);
};

// A line drawn between two points; it has end points instead of a position and a size.
class Ligne : public QWidget {
    Q_OBJECT
public:
    explicit Ligne(QWidget* parent = nullptr);
    double X1() const { return x1_; }
    double Y1() const { return y1_; }
    double X2() const { return x2_; }
    double Y2() const { return y2_; }
    void setPoints(double x1, double y1, double x2, double y2);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

class Forme : public QWidget {
    Q_OBJECT
public:
    Forme(Plateforme& plateforme, const QString& nom, QWidget* parent = nullptr);
    QString nom() const { return nom_; }
    // A working screen lives maximised inside the main frame; the others are top-level windows.
    virtual bool estEnfantDuCadre() const { return false; }
    virtual void Form_Load() {}
    // Runs when the form is unloaded, before the window goes: release files and databases here.
    virtual void Form_Unload() {}
    // Why the form may not go now, in French (a copy it is running lets window events in, and
    // must not lose its window under it); nothing when it may. A busy form is never unloaded:
    // the frame asks every form before it closes.
    virtual std::optional<QString> occupee() const { return std::nullopt; }
    // Asked while busy to let the program end once its work is done: true when the form takes
    // that on. It then says so on its own screen, since a box would hold its work up until
    // answered, and closes the main frame when done.
    virtual bool fermerALaFin() { return false; }
    const std::vector<QWidget*>& controles() const { return controles_; }

protected:
    // A busy form refuses to close, whatever asks it to.
    void closeEvent(QCloseEvent* e) override;
    // Registers a control in enumeration order and places it at its designed twips.
    template <class T>
    T* placer(T* controle, double left, double top, double width, double height) {
        ajouterControle(controle);
        ecrireTwips(*controle, {left, top, width, height});
        return controle;
    }
    void ajouterControle(QWidget* controle);
    void setFontControle(QWidget* controle, const QString& famille, double points, bool gras,
                         bool italique = false);
    void setCouleurDeFond(const QColor& couleur);
    // The window's own designed size, in twips.
    void dimensionner(double largeur, double hauteur);
    // Makes the survey "BASE" names the current one and opens it for work, the screen's one
    // opening of it; when there is none, or it cannot be worked on, says why, goes back to the
    // survey chooser and gives nothing.
    std::shared_ptr<Database> ouvrirEnqueteChoisie();
    // Says why this screen cannot work on the survey and goes back to the survey chooser.
    void allerAuChoix(const QString& raison);
    Plateforme& plateforme;

private:
    QString nom_;
    std::vector<QWidget*> controles_;
};

} // namespace miravel
