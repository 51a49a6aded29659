#include "MoteurPostgres.h"

#include "Disque.h"
#include "MoteurPostgresInterne.h"
#include "Textes.h"

#include <QStringEncoder>
#include <algorithm>
#include <libpq-fe.h>

namespace miravel::moteur {

std::vector<DefinitionChamp> champsDeTablePg(ConnexionPg& cx, const QString& table) {
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                       "JOIN pg_class c ON c.oid = a.attrelid WHERE c.relname = $1 AND "
                       "c.relnamespace = current_schema()::regnamespace AND a.attnum > 0 AND NOT "
                       "a.attisdropped ORDER BY a.attnum"),
        {table});
    std::vector<DefinitionChamp> champs;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        if (!estCleCachee(textePg(r.get(), i, 0)))
            champs.push_back(definitionPg(textePg(r.get(), i, 0), textePg(r.get(), i, 1)));
    return champs;
}

namespace {

bool tableMarqueExiste(ConnexionPg& cx) {
    return PQntuples(cx.executer(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = $1 AND "
                                                "relnamespace = current_schema()::regnamespace"),
                                 {kTableMarque})
                         .get()) > 0;
}

ErreurMoteur pasUneEnquetePartagee(const QString& nom, const QString& raison) {
    return ErreurMoteur(ErreurMoteur::Nature::PasUneBase,
                        QStringLiteral("La base %1 n'est pas une enquête Miravel : %2.")
                            .arg(guillemets(nom), raison));
}

} // namespace

// The marker: one row, the program and the version of the tables.
void verifierMarque(ConnexionPg& cx) {
    if (!tableMarqueExiste(cx))
        throw pasUneEnquetePartagee(cx.nom(), QStringLiteral("elle ne porte pas la marque de "
                                                             "Miravel"));
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT application, version FROM %1").arg(cx.citer(kTableMarque)));
    if (PQntuples(r.get()) != 1 || textePg(r.get(), 0, 0) != QLatin1String("Miravel"))
        throw pasUneEnquetePartagee(cx.nom(), QStringLiteral("sa marque est celle d'un autre "
                                                             "programme"));
    if (textePg(r.get(), 0, 1).toInt() > kVersionSchema)
        throw pasUneEnquetePartagee(cx.nom(), QStringLiteral("elle a été faite par une version "
                                                             "plus récente de Miravel"));
}

BasePostgres::BasePostgres(std::shared_ptr<ConnexionPg> cx) : cx_(std::move(cx)) {}

BasePostgres::~BasePostgres() {
    cx_->fermerTous();
    cx_->fermer();
}

std::unique_ptr<BasePostgres> BasePostgres::ouvrir(const QString& adresse,
                                                   ModeOuverture ouverture) {
    auto cx = std::make_shared<ConnexionPg>(adresse);
    verifierMarque(*cx);
    std::unique_ptr<BasePostgres> base(new BasePostgres(std::move(cx)));
    if (ouverture == ModeOuverture::Travail) {
        // Only a survey made by an older version, or written round them, lacks them; only its
        // owner's account adds them. Without them the fiches are counted one by one: a survey
        // busy elsewhere, or rights narrower than the owner's, are no reason to refuse it.
        try {
            tenirLesComptesPg(base->cx());
        } catch (const ErreurMoteur& e) {
            if (e.nature() != ErreurMoteur::Nature::BaseOccupee &&
                e.nature() != ErreurMoteur::Nature::SansDroitDEcriture)
                throw;
        }
    }
    return base;
}

namespace {

// Inside the caller's unit: a database holding any table is refused, an empty one marked.
void marquerBaseVide(ConnexionPg& cx) {
    const ResultatPg tables = cx.executer(
        QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = "
                       "current_schema()::regnamespace AND relkind IN ('r', 'p', 'v', 'm', 'f')"));
    if (textePg(tables.get(), 0, 0).toLongLong() > 0)
        throw ErreurMoteur(ErreurMoteur::Nature::DejaExistante,
                           QStringLiteral("La base %1 contient déjà des tables : une enquête ne "
                                          "se crée que dans une base vide.")
                               .arg(guillemets(cx.nom())));
    cx.executer(QStringLiteral("CREATE TABLE %1 (application text NOT NULL, version integer NOT "
                               "NULL)")
                    .arg(cx.citer(kTableMarque)));
    cx.executer(QStringLiteral("INSERT INTO %1 VALUES ('Miravel', $1)").arg(cx.citer(kTableMarque)),
                {QString::number(kVersionSchema)});
}

} // namespace

std::unique_ptr<BasePostgres> BasePostgres::creer(const QString& adresse) {
    auto cx = std::make_shared<ConnexionPg>(adresse);
    EcriturePg ecriture(*cx);
    marquerBaseVide(*cx);
    ecriture.valider();
    return std::unique_ptr<BasePostgres>(new BasePostgres(std::move(cx)));
}

void BasePostgres::creerAvec(const QString& adresse,
                             const std::function<void(Database& base)>& remplir) {
    std::unique_ptr<BasePostgres> base(new BasePostgres(std::make_shared<ConnexionPg>(adresse)));
    {
        EcriturePg ecriture(base->cx());
        marquerBaseVide(base->cx());
        remplir(*base);
        // Counted with the fiches, in their transaction: the first statistics run reads them.
        tenirLesGroupesDemandes(*base);
        ecriture.valider();
    }
    base->Close();
}

ConnexionPg& BasePostgres::cx() const {
    cx_->verifierOuverte();
    return *cx_;
}

QString BasePostgres::emplacement() const {
    return cx_->adresse();
}

std::optional<QString> BasePostgres::nomExact(const QString& table) const {
    // The exact name first, then the same name in another letter case, as a file's tables.
    const ResultatPg r = cx().executer(
        QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = "
                       "current_schema()::regnamespace AND relkind IN ('r', 'p') AND relname <> "
                       "ALL ($2::text[]) AND lower(relname) = lower($1) ORDER BY relname <> $1 "
                       "LIMIT 1"),
        {table, tablesCacheesPg()});
    if (PQntuples(r.get()) == 0)
        return std::nullopt;
    return textePg(r.get(), 0, 0);
}

QString BasePostgres::tableExacte(const QString& table) const {
    auto nom = nomExact(table);
    if (!nom)
        throw tableInconnue(table);
    return *nom;
}

void BasePostgres::Execute(const QString& sql) {
    const QString nom = tableACreer(sql);
    if (nomExact(nom))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 existe déjà.").arg(guillemets(nom)));
    if (nom.toUtf8().size() > kOctetsIdentifiantMax)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le nom de table %1 est trop long pour le serveur.")
                               .arg(guillemets(nom)));
    EcriturePg ecriture(cx());
    cx().executer(QStringLiteral("CREATE TABLE %1 (%2 bigint GENERATED ALWAYS AS IDENTITY PRIMARY "
                                 "KEY)")
                      .arg(cx().citer(nom), cx().citer(kCleCachee)));
    tenirLeComptePg(cx(), nom);
    ecriture.valider();
}

QStringList BasePostgres::tables() const {
    const ResultatPg r =
        cx().executer(QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = "
                                     "current_schema()::regnamespace AND relkind IN ('r', 'p') "
                                     "AND relname <> ALL ($1::text[]) ORDER BY lower(relname)"),
                      {tablesCacheesPg()});
    QStringList noms;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        noms << textePg(r.get(), i, 0);
    return noms;
}

bool BasePostgres::tableExiste(const QString& table) const {
    return nomExact(table).has_value();
}

std::vector<DefinitionChamp> BasePostgres::Fields(const QString& table) const {
    return champsDeTablePg(cx(), tableExacte(table));
}

void BasePostgres::appendField(const QString& table, const DefinitionChamp& champ) {
    const QString exacte = tableExacte(table);
    verifierNouveauChamp(exacte, champ, Fields(exacte));
    // Every table on the server has these columns of its own, in lower case: a question so
    // named would be refused as one that exists already.
    static const QStringList colonnesDuServeur = {"tableoid", "xmin", "cmin",
                                                  "xmax",     "cmax", "ctid"};
    if (colonnesDuServeur.contains(champ.nom))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le nom %1 est réservé par le serveur à ses propres "
                                          "colonnes : une enquête partagée ne peut pas avoir de "
                                          "question ainsi nommée. Choisissez-en un autre.")
                               .arg(guillemets(champ.nom)));
    if (champ.nom.toUtf8().size() > kOctetsIdentifiantMax)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le nom %1 est trop long pour une enquête partagée : le "
                                          "serveur n'en garde que %2 octets (environ %2 lettres "
                                          "sans accent). Raccourcissez-le.")
                               .arg(guillemets(champ.nom), QString::number(kOctetsIdentifiantMax)));
    const QString type = champ.type == TypeChamp::Date
                             ? QStringLiteral("date")
                             : QStringLiteral("varchar(%1)").arg(champ.taille);
    changerStructure(QStringLiteral("d'ajouter la question %1").arg(guillemets(champ.nom)),
                     QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                         .arg(cx().citer(exacte), cx().citer(champ.nom), type));
}

// Questions are columns of the fiches: only the survey's owner account may change them, the
// clerks' accounts read and write rows. A refusal says so rather than a bare "no right".
void BasePostgres::changerStructure(const QString& action, const QString& sql) {
    ++cx().versionDesChamps;
    try {
        cx().executer(sql);
    } catch (const ErreurMoteur& e) {
        if (e.nature() != ErreurMoteur::Nature::SansDroitDEcriture)
            throw;
        throw ErreurMoteur(ErreurMoteur::Nature::SansDroitDEcriture,
                           QStringLiteral("Le serveur refuse %1 dans %2 : ajouter ou supprimer "
                                          "une question change les fiches de l'enquête, ce que "
                                          "seul le compte de son responsable peut faire. Votre "
                                          "compte peut saisir les fiches et les listes ; "
                                          "demandez cette question au responsable de l'enquête.")
                               .arg(action, guillemets(cx().nom())));
    }
}

void BasePostgres::deleteField(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = &champExistant(exacte, champs, champ);
    changerStructure(QStringLiteral("de supprimer la question %1").arg(guillemets(trouve->nom)),
                     QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                         .arg(cx().citer(exacte), cx().citer(trouve->nom)));
}

std::optional<QString> BasePostgres::refusValeur(const QString& table, const QString& champ,
                                                 const QString& valeur) const {
    const QString exacte = tableExacte(table);
    return refusDeValeur(exacte, Fields(exacte), champ, valeur);
}

std::unique_ptr<Recordset> BasePostgres::OpenRecordset(const QString& table) {
    const QString exacte = tableExacte(table);
    return std::make_unique<RecordsetMoteur>(cx_, accesTablePg(cx_, exacte), exacte);
}

void BasePostgres::parcourir(const QString& table, const QStringList& champs,
                             const std::function<void(const QStringList& valeurs)>& ligne) {
    const QString exacte = tableExacte(table);
    const std::vector<DefinitionChamp> definitions = Fields(exacte);
    QStringList colonnes;
    std::vector<bool> dates;
    for (const QString& nom : champs) {
        const DefinitionChamp* trouve = &champExistant(exacte, definitions, nom);
        colonnes.append(cx().citer(trouve->nom));
        dates.push_back(trouve->type == TypeChamp::Date);
    }
    // Without a field asked for, each row is still one (empty) line: the count of rows matters.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                            .arg(colonnes.isEmpty() ? QStringLiteral("NULL") : colonnes.join(u','),
                                 cx().citer(exacte), cx().citer(kCleCachee));
    QStringList valeurs;
    cx().parcourir(sql, [&](pg_result* r) {
        valeurs.clear();
        for (int i = 0; i < colonnes.size(); ++i) {
            QString v = PQgetisnull(r, 0, i) ? QString() : textePg(r, 0, i);
            if (dates[size_t(i)] && !v.isEmpty())
                v = isoVersDate(v);
            valeurs << v;
        }
        ligne(valeurs);
    });
}

// Without groups kept for these fields (or rights to read them): one query on one snapshot,
// over the fiches that may belong to the population, the
// population fields' groups and, within each, one grouping set per counted field. The fiches
// that cannot (their first population field lacks the text asked for) are not read one by
// one: they come as one group of empty keys, their number taken from the kept count, so the
// total stays whole. The server groups the stored values as they are (a NULL and an empty
// text both show empty); each group's texts are then shown here as a row read by itself shows
// them, so that no rule is written twice. It sends a few thousand lines, never the fiches.
bool BasePostgres::compterParGroupes(
    const QString& table, const std::vector<ChampDePopulation>& population,
    const QStringList& criteres,
    const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                             long long nombre)>& groupe) {
    const QString exacte = tableExacte(table);
    if (lireLesGroupesGardes(exacte, population, criteres, groupe))
        return true;
    const auto definitions = Fields(exacte);
    std::vector<DefinitionChamp> lus; // population fields, then counted fields
    const auto colonne = [&](const QString& nom, const QString& alias) {
        const DefinitionChamp* champ = &champExistant(exacte, definitions, nom);
        lus.push_back(*champ);
        return QStringLiteral("%1 AS %2").arg(cx().citer(champ->nom), alias);
    };
    // The shown text of value `i` of a line, from its stored text.
    const auto montre = [&](pg_result* r, int ligne, int colonneResultat, std::size_t champ) {
        const QString stocke =
            PQgetisnull(r, ligne, colonneResultat) ? QString() : textePg(r, ligne, colonneResultat);
        const QString texte =
            lus[champ].type == TypeChamp::Date && !stocke.isEmpty() ? isoVersDate(stocke) : stocke;
        return champ < population.size() && population[champ].derniersCaracteres > 0
                   ? texte.right(population[champ].derniersCaracteres)
                   : texte;
    };
    QStringList colonnes, cles, champs, marques, ensembles;
    for (std::size_t i = 0; i < population.size(); ++i) {
        colonnes << colonne(population[i].nom, QStringLiteral("p%1").arg(i));
        cles << QStringLiteral("p%1").arg(i);
    }
    ensembles << QStringLiteral("(%1)").arg(cles.join(u','));
    for (qsizetype k = 0; k < criteres.size(); ++k) {
        colonnes << colonne(criteres[k], QStringLiteral("c%1").arg(k));
        champs << QStringLiteral("c%1").arg(k);
        marques << QStringLiteral("GROUPING(c%1)").arg(k);
        ensembles << QStringLiteral("(%1)").arg((cles + QStringList{champs.back()}).join(u','));
    }
    // What the reduced text contains, the stored text contains too; a date is stored
    // yyyy-mm-dd, so only up to its last four shown characters (of its year). The first field
    // only: a fiche of the right year counts for the year whatever its sex.
    const auto filtrable = [&](std::size_t champ) {
        const int n = population[champ].derniersCaracteres;
        return lus[champ].type != TypeChamp::Date || (n > 0 && n <= 4);
    };
    std::vector<std::optional<QString>> valeursFiltre;
    QString filtre;
    if (!population.empty() && population[0].contient && !population[0].contient->isEmpty() &&
        filtrable(0)) {
        valeursFiltre.push_back(*population[0].contient);
        filtre = QStringLiteral(" WHERE strpos(p0::text, $1) > 0");
    }
    const QString sql =
        QStringLiteral("SELECT %1 FROM (SELECT %2 FROM %3) AS f%4 GROUP BY GROUPING SETS (%5)")
            .arg((cles + champs + marques + QStringList{QStringLiteral("count(*)")}).join(u','),
                 colonnes.isEmpty() ? QStringLiteral("1 AS un") : colonnes.join(u','),
                 cx().citer(exacte), filtre, ensembles.join(u','));
    const int nbCles = int(cles.size());
    const int nbCriteres = int(criteres.size());
    EcriturePg lecture(cx(), EcriturePg::Genre::Lecture); // nothing folds the counts in it
    // The planner cannot tell how few fiches a year keeps and guesses a third of them, a
    // cost that turns JIT compilation on: about 100 ms spent at 1,000,000 fiches to speed up
    // a single scan by nothing.
    if (lecture.externe())
        cx().executer(QStringLiteral("SET LOCAL jit = off"));
    long long dansLesGroupes = 0;
    const ResultatPg r = cx().executer(sql, valeursFiltre);
    for (int ligne = 0; ligne < PQntuples(r.get()); ++ligne) {
        QStringList valeursCles;
        for (int i = 0; i < nbCles; ++i)
            valeursCles << montre(r.get(), ligne, i, std::size_t(i));
        // The population's own set is the one every counted field is left out of.
        int critere = 0;
        while (critere < nbCriteres &&
               textePg(r.get(), ligne, nbCles + nbCriteres + critere) != QLatin1String("0"))
            ++critere;
        const long long nombre = textePg(r.get(), ligne, nbCles + 2 * nbCriteres).toLongLong();
        if (critere == nbCriteres) {
            dansLesGroupes += nombre;
            groupe(valeursCles, -1, QString(), nombre);
        } else {
            groupe(
                valeursCles, critere,
                montre(r.get(), ligne, nbCles + critere, population.size() + std::size_t(critere)),
                nombre);
        }
    }
    if (!filtre.isEmpty()) {
        const auto garde = compteGardePg(cx(), exacte);
        const long long toutes =
            garde
                ? *garde
                : textePg(cx().executer(
                                  QStringLiteral("SELECT count(*) FROM %1").arg(cx().citer(exacte)))
                              .get(),
                          0, 0)
                      .toLongLong();
        if (toutes > dansLesGroupes)
            groupe(QStringList(cles.size(), QString()), -1, QString(), toutes - dansLesGroupes);
    }
    lecture.valider();
    return true;
}

long long BasePostgres::compterRenseignes(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = &champExistant(exacte, champs, champ);
    // The blanks QString::trimmed() takes away: an answer of blanks shows as none.
    const ResultatPg r = cx().executer(
        QStringLiteral("SELECT count(*) FROM %1 WHERE btrim(%2::text, E' \\t\\n\\x0B\\f\\r') <> ''")
            .arg(cx().citer(exacte), cx().citer(trouve->nom)));
    return textePg(r.get(), 0, 0).toLongLong();
}

namespace {

// A value in COPY's text format, in UTF-8 at the end of `bloc`: the separators and the
// backslash escaped, \N for NULL. Encoded in place, without a text made for each value: a
// million fiches hold some fifteen million.
void ajouterValeurCopie(QByteArray& bloc, QStringEncoder& utf8,
                        const std::optional<QString>& valeur) {
    if (!valeur) {
        bloc += "\\N";
        return;
    }
    const auto special = [](QChar c) {
        return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r';
    };
    QString echappee;
    QStringView texte = *valeur;
    if (std::any_of(texte.cbegin(), texte.cend(), special)) {
        for (const QChar c : texte) {
            if (special(c))
                echappee += u'\\';
            echappee += c == u'\t' ? u't' : c == u'\n' ? u'n' : c == u'\r' ? u'r' : c;
        }
        texte = echappee;
    }
    const qsizetype avant = bloc.size();
    bloc.resize(avant + utf8.requiredSpace(texte.size()));
    char* fin = utf8.appendToBuffer(bloc.data() + avant, texte);
    bloc.truncate(fin - bloc.constData());
}

} // namespace

// One COPY: the server takes the lines as one statement, which its triggers see once, instead
// of a statement a line.
void BasePostgres::ajouterLignes(const QString& table, const QStringList& champs,
                                 const std::function<bool(QStringList& valeurs)>& suivante,
                                 Vides vides) {
    if (champs.isEmpty())
        return Database::ajouterLignes(table, champs, suivante, vides);
    const QString exacte = tableExacte(table);
    const std::vector<DefinitionChamp> definitions = Fields(exacte);
    std::vector<const DefinitionChamp*> cibles;
    QStringList colonnes;
    for (const QString& nom : champs) {
        cibles.push_back(&champExistant(exacte, definitions, nom));
        colonnes << cx().citer(cibles.back()->nom);
    }
    constexpr qsizetype kTailleBloc = 256 * 1024;
    EcriturePg ecriture(cx());
    QStringList valeurs;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    cx().copierVersServeur(
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(cx().citer(exacte), colonnes.join(u',')),
        [&](QByteArray& bloc) {
            bloc.reserve(kTailleBloc + 4096);
            while (bloc.size() < kTailleBloc) {
                if (!suivante(valeurs))
                    return false;
                for (std::size_t i = 0; i < cibles.size(); ++i) {
                    if (i > 0)
                        bloc += '\t';
                    ajouterValeurCopie(
                        bloc, utf8, valeurAStocker(*cibles[i], valeurs.value(qsizetype(i)), vides));
                }
                bloc += '\n';
            }
            return true;
        });
    ecriture.valider();
}

void BasePostgres::enTransaction(const std::function<void()>& travail) {
    EcriturePg ecriture(cx());
    travail();
    ecriture.valider();
}

// An advisory lock, held to the transaction's end: it needs no right on the table, and keeps
// out only the stations that ask for it, never a reader.
void BasePostgres::reserverPourEcrire(const QString& table) {
    cx().executer(QStringLiteral("SELECT pg_advisory_xact_lock($1::regclass::oid::bigint)"),
                  {cx().citer(tableExacte(table))});
}

// Every table of the survey; an account that does not own them is told so by a warning of
// the server, not an error: the background worker does it later. It comes after fiches were
// committed, so its failure (a connection lost) must not pass for theirs: the worker does it.
void BasePostgres::analyser() {
    try {
        cx().executer(QStringLiteral("ANALYZE"));
    } catch (const ErreurMoteur&) {
    }
}

void BasePostgres::indexer(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    indexerPg(cx(), exacte, champExistant(exacte, champs, champ).nom);
}

bool BasePostgres::lectureSeule() const {
    const ResultatPg r = cx().executer(
        QStringLiteral("SELECT current_setting('transaction_read_only') = 'on' OR "
                       "coalesce(NOT has_table_privilege(to_regclass($1), 'INSERT'), false)"),
        {cx().citer(QStringLiteral("QUESTIONNAIRE"))});
    return textePg(r.get(), 0, 0) == QLatin1String("t");
}

// The server keeps its own pages sound; what is checked is that the survey is still one.
QStringList BasePostgres::verifierIntegrite() {
    verifierMarque(cx());
    return {};
}

// A snapshot: every table read in one transaction that sees the survey as it stood at its
// start, whatever other stations write meanwhile, into a new survey file.
void BasePostgres::copierVers(const QString& cible, const QString& nomAffiche, RelectureCopie) {
    if (cx().profondeur != 0)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La copie %1 ne peut pas se faire au milieu d'une "
                                          "écriture.")
                               .arg(guillemets(nomAffiche)));
    auto copie = Database::CreateDatabase(cible, nomAffiche);
    try {
        EcriturePg lecture(cx(), EcriturePg::Genre::Lecture);
        copierTables(*this, *copie);
        lecture.valider();
        copie->Close();
    } catch (...) {
        copie.reset();
        disque::supprimer(cible);
        disque::supprimer(cible + QStringLiteral("-journal"));
        throw;
    }
}

void BasePostgres::Close() {
    if (!cx_->ouverte())
        return;
    cx_->fermerTousApresEcriture();
    cx_->fermer();
}

} // namespace miravel::moteur
