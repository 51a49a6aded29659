#pragma once
// The program's small text files ("BASE", "Sauve.ser", "Index"): lines ended by CR LF, in the
// system's 8-bit encoding (UTF-8 off Windows), always written whole or not at all.

#include "Disque.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace miravel {

// Replaces the file with these lines (none: an empty file). Returns the French reason of a
// failure (read-only folder, full disk...), in which case the old file is left as it was.
std::optional<QString> ecrireLignes(const QString& fichier, const QStringList& lignes);

// Replaces the file with these bytes, in the same way: the French reason of a failure, the old
// file then left as it was.
std::optional<QString> ecrireFichier(const QString& fichier, const QByteArray& octets);

// The file's lines without their ends; nothing when it is missing or unreadable.
std::optional<QStringList> lireLignes(const QString& fichier);

// A file written whole under a temporary name beside `cible`, then put in its place by one
// rename: until then the old file stays as it was, and a failure at any point leaves no part of
// the new one. A link at `cible` is replaced itself, never written through (QSaveFile would
// write to its target); a file replaced keeps its permissions.
class FichierRemplacant {
public:
    explicit FichierRemplacant(const QString& cible);
    ~FichierRemplacant();
    FichierRemplacant(const FichierRemplacant&) = delete;
    FichierRemplacant& operator=(const FichierRemplacant&) = delete;

    // Why the temporary file could not be made (an errno value); 0 when it was.
    int echecCreation() const { return echecCreation_; }
    // Gathered into large blocks, each written at once: a failure (an errno value) may show at
    // a later call or at mettreEnPlace(), never not at all.
    int ecrire(const QByteArray& octets);
    // Every byte on the disk (each write, the sync, the close and the size are checked: a full
    // disk may show at any of them), then the rename, then the folder synced.
    disque::MiseEnPlace mettreEnPlace();

private:
    int vider();

    QString cible_, temporaire_;
    disque::Fichier fichier_;
    QByteArray tampon_;
    int echecCreation_ = 0;
    qint64 ecrits_ = 0;
    bool enPlace_ = false;
};

// Deletes the file; true when it is gone afterwards.
bool supprimerFichier(const QString& fichier);

} // namespace miravel
