/*
 * Copies every table of one database into another: each table's structure, then its rows. All of
 * it happens in one transaction of the target, so a failure leaves none of the copy there.
 */
#include "Moteur.h"

namespace miravel {

namespace {

void copierLignes(Database& source, Database& cible, const QString& table,
                  const std::vector<DefinitionChamp>& champs) {
    QStringList noms;
    for (const DefinitionChamp& c : champs)
        noms << c.nom;
    auto lignes = cible.OpenRecordset(table);
    source.parcourir(table, noms, [&](const QStringList& valeurs) {
        lignes->AddNew();
        for (qsizetype i = 0; i < noms.size(); ++i)
            if (!valeurs[i].isEmpty())
                lignes->ecrireValeur(noms[i], valeurs[i]);
        lignes->Update();
    });
    lignes->Close();
}

} // namespace

void copierTables(Database& source, Database& cible) {
    // The source's tables are created anew in the target: a table already there of that name makes
    // Execute fail and undoes the whole copy.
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
