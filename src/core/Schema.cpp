/*
 * Holds the questionnaire's built-in field table and the default lists of jobs and hobbies. The
 * field table is built once and handed out by reference. questionsParDefaut takes its names from
 * that table, so both keep the same order. The job and hobby lists are new copies on each call.
 */
#include "Schema.h"

namespace miravel::schema {

const std::vector<DefinitionChamp>& champsQuestionnaire() {
    // Built on the first call only, through thread-safe local static initialisation; the reference
    // stays valid for the whole program, so callers may keep it.
    static const std::vector<DefinitionChamp> champs = {
        {QStringLiteral("Nom"), TypeChamp::Texte, 50},
        {QStringLiteral("Prénom"), TypeChamp::Texte, 50},
        {QStringLiteral("Date de Naissance"), TypeChamp::Date, 0},
        {QStringLiteral("Sexe"), TypeChamp::Texte, 20},
        {QStringLiteral("Taille"), TypeChamp::Texte, 10},
        {QStringLiteral("Marié(e)"), TypeChamp::Texte, 5},
        {QStringLiteral("Vie Maritale"), TypeChamp::Texte, 10},
        {QStringLiteral("Divorcé(e)"), TypeChamp::Texte, 10},
        {QStringLiteral("Veuf(ve)"), TypeChamp::Texte, 10},
        {QStringLiteral("Enfant(s)"), TypeChamp::Texte, 10},
        {QStringLiteral("Habitation"), TypeChamp::Texte, 15},
        {QStringLiteral("Voiture"), TypeChamp::Texte, 10},
        {QStringLiteral("Loisirs"), TypeChamp::Texte, 50},
        {QStringLiteral("Emploi"), TypeChamp::Texte, 50},
    };
    return champs;
}

QStringList questionsParDefaut() {
    // Names keep the table's order, from "Nom" first to "Emploi" fourteenth; a row added to the
    // table shows up here with no other change.
    QStringList noms;
    for (const auto& c : champsQuestionnaire())
        noms << c.nom;
    return noms;
}

// Returned by value, so a caller can edit its list without changing what later calls return.
QStringList emploisParDefaut() {
    return {QStringLiteral("Ouvrier agricol"),
            QStringLiteral("Agriculteur"),
            QStringLiteral("Fonctionnaire d'état"),
            QStringLiteral("Fonctionnaire territorial"),
            QStringLiteral("Entreprise Privée"),
            QStringLiteral("Cadre fonction publique"),
            QStringLiteral("Cadre fonction territorial"),
            QStringLiteral("Cadre entreprise privée"),
            QStringLiteral("Stagiaire fonction public"),
            QStringLiteral("Stagiaire Entreprise Privée"),
            QStringLiteral("Etudiant"),
            QStringLiteral("Chômeur"),
            QStringLiteral("Cadre chômeur"),
            QStringLiteral("Retraité fonction publique"),
            QStringLiteral("Retraité fonction territorial"),
            QStringLiteral("Retraité entreprise privée"),
            QStringLiteral("Cadre retraité fonction publique"),
            QStringLiteral("Cadre retraité fonction territorial"),
            QStringLiteral("Cadre retraité entreprise privée")};
}

// Six entries, built anew on each call like the job list.
QStringList loisirsParDefaut() {
    return {QStringLiteral("Sport"),   QStringLiteral("Musique"),   QStringLiteral("Cinéma"),
            QStringLiteral("Lecture"), QStringLiteral("Bricolage"), QStringLiteral("Jardinage")};
}

} // namespace miravel::schema
