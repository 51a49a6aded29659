#pragma once
#include "EnvoiCups.h"
#include "Imprimante.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

class QPainter;
class QPrinter;

namespace miravel {

class Dialogues;
class Horloge;

// The default printer, each document a job named after its title; a job the print system does
// not take, or that waits in a stopped queue, is reported. With no printer installed, each
// document becomes a PDF in the working folder, named after its title and never over an
// existing file, and the user is told where it is.
class ImprimanteQt : public Imprimante {
public:
    ImprimanteQt(Dialogues& dialogues, Horloge& horloge);
    ~ImprimanteQt() override;
    void StartDoc(const QString& titre) override;
    void commencerExemplaires() override;
    void finirExemplaires() override;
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
    void annoncer(const QStringList& fichiers);
    // A document sent to a printer that did not print at once: told now, or for a set of
    // copies once at its end.
    struct EnvoiManque {
        EnvoiDocument envoi;
        QString imprimante, titre;
        int exemplaires = 0; // how many documents met it
    };
    void noterEnvoi(const EnvoiDocument& envoi);
    void signaler(const EnvoiManque& manque, int documents);

    Dialogues& dialogues_;
    Horloge& horloge_;
    QFont police_;
    std::unique_ptr<QPrinter> imprimante_;
    std::unique_ptr<QPainter> peintre_;
    QString fichierPdf_;
    QString titre_; // of the next or current document; empty: a dated "Impression"
    bool exemplaires_ = false;
    QStringList pdfExemplaires_;          // the copies written so far, to be announced together
    int documentsDeLaSerie_ = 0;          // documents ended in the current set of copies
    EnvoiManque nonImprimes_, enAttente_; // in the current set of copies
    QString nomImprimante_;               // the queue of the current document
    QString nomDocument_;                 // the job's name of the current document
    double y_ = 0;
};

} // namespace miravel
