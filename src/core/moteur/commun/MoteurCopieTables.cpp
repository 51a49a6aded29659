#include "Moteur.h"

namespace miravel {

namespace {

// Through ajouterLignes(), a batch of rows at a time: one COPY a batch on a server, one
// prepared statement in a file, each field looked up once a batch.
void copierLignes(Database& source, Database& cible, const QString& table,
                  const std::vector<DefinitionChamp>& champs) {
    QStringList noms;
    for (const DefinitionChamp& c : champs)
        noms << c.nom;
    std::vector<QStringList> lot;
    constexpr std::size_t kLignesParLot = 16384;
    const auto ecrireLot = [&] {
        if (lot.empty())
            return;
        std::size_t suivante = 0;
        cible.ajouterLignes(table, noms, [&](QStringList& valeurs) {
            if (suivante == lot.size())
                return false;
            valeurs = std::move(lot[suivante++]);
            return true;
        });
        lot.clear();
    };
    source.parcourir(table, noms, [&](const QStringList& valeurs) {
        lot.push_back(valeurs);
        if (lot.size() == kLignesParLot)
            ecrireLot();
    });
    ecrireLot();
}

} // namespace

void copierTables(Database& source, Database& cible) {
    cible.enTransaction([&] {
        for (const QString& table : source.tables()) {
            const auto champs = source.Fields(table);
            cible.Execute(QStringLiteral("CREATE TABLE ") + table);
            for (const DefinitionChamp& c : champs)
                cible.appendField(table, c);
            copierLignes(source, cible, table, champs);
        }
    });
}

} // namespace miravel
