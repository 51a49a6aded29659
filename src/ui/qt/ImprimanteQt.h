#pragma once
#include "Imprimante.h"

#include <QFont>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;

namespace miravel {

class Dialogues;
class Horloge;

// The default printer; with no printer installed, each document becomes a PDF in the working
// folder and the user is told where it is.
class ImprimanteQt : public Imprimante {
public:
    ImprimanteQt(Dialogues& dialogues, Horloge& horloge);
    ~ImprimanteQt() override;
    void setFontName(const QString& nom) override;
    void setFontSize(double points) override;
    void setFontBold(bool gras) override;
    void imprimerLigne(const QString& texte, int colonne) override;
    void NewPage() override;
    void EndDoc() override;
    void imprimerDessin(const std::function<void(QPainter&, const QRectF&)>& dessiner) override;

private:
    void commencerDocument();
    QString nomFichierPdf() const;

    Dialogues& dialogues_;
    Horloge& horloge_;
    QFont police_;
    std::unique_ptr<QPrinter> imprimante_;
    std::unique_ptr<QPainter> peintre_;
    QString fichierPdf_;
    double y_ = 0;
};

} // namespace miravel
