/*
 * Makes each test's QTemporaryDir the current directory and restores the previous one in the
 * destructor, which runs before the member folder is removed; the helpers read, write and list
 * files relative to wherever the test stands.
 */
#include "DossierTemporaire.h"

#include <QFile>

namespace miravel::test {

DossierTemporaire::DossierTemporaire() : ancien_(QDir::currentPath()) {
    if (!dossier_.isValid() || !QDir::setCurrent(dossier_.path()))
        ADD_FAILURE() << "dossier temporaire impossible";
}

DossierTemporaire::~DossierTemporaire() {
    QDir::setCurrent(ancien_);
}

QByteArray contenuFichier(const QString& chemin) {
    QFile f(chemin);
    // An unreadable or missing file gives an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void ecrireFichier(const QString& chemin, const QByteArray& octets) {
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(octets), octets.size());
}

QStringList fichiersDuDossier() {
    return QDir().entryList(QDir::Files | QDir::Hidden);
}

} // namespace miravel::test

void PrintTo(const QString& texte, std::ostream* os) {
    *os << '"' << texte.toStdString() << '"';
}
