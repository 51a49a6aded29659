/*
 * Reads the tables of an Access file through libmdb, turning each stored value into a text or
 * NULL. A LecteurAccess opens the file, refuses one whose length is not a whole number of pages,
 * and reads the catalogue of tables; tables(), colonnes(), nombreDeLignes() and lire() find a
 * table there by name, without regard to case. lire() makes a Curseur that borrows the reader's
 * MdbHandle and owns its own table definition, so the reader must outlive every cursor it gives.
 * suivante() lets libmdb fetch a row, then finds and cracks that row again to read each field's
 * bytes itself. At the end it checks that as many rows were read as the table announced.
 */
#include "LecteurAccess.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <mdbtools.h>

namespace miravel::reprise {

namespace {

// Milliseconds in a day (24 × 3600 × 1000): a date's fraction times this gives its time of day.
constexpr double kJourMs = 86400000.0;
// A memo's text is read up to this many bytes; libmdb cuts it there.
constexpr std::size_t kTailleLiaison = 1 << 20;

// libmdb's strings are its own to free.
struct TexteMdb {
    char* p;
    ~TexteMdb() { g_free(p); }
    // A null pointer gives a null QString, which lireValeur turns into an empty text at its end.
    QString texte() const { return p ? QString::fromUtf8(p) : QString(); }
};

// Every type not named here becomes Autre and is written as libmdb writes it; money and decimals
// count as numbers by kind but are still written by libmdb in lireValeur.
GenreColonne genreDe(int type) {
    switch (type) {
    case MDB_TEXT:
    case MDB_MEMO:
        return GenreColonne::Texte;
    case MDB_DATETIME:
        return GenreColonne::Date;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
        return GenreColonne::Nombre;
    case MDB_BOOL:
        return GenreColonne::Booleen;
    default:
        return GenreColonne::Autre;
    }
}

// The shortest text that reads back to the same double, e.g. 0.1 gives "0.1", always with a '.'
// whatever the locale.
QString nombre(double d) {
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<QString> texteDateAccess(double jours) {
    // Years 1 to 9999 lie within about 3.7 million days of 1899.
    if (!std::isfinite(jours) || std::fabs(jours) > 3.0e6)
        return std::nullopt;
    // The whole part counts days and the fraction's absolute value the time, so -1.25 gives
    // 1899-12-29 at 06:00:00 and 1.5 gives "1899-12-31 12:00:00".
    const double entiers = std::trunc(jours);
    long long ms = std::llround(std::fabs(jours - entiers) * kJourMs);
    QDate jour = QDate(1899, 12, 30).addDays(static_cast<qint64>(entiers));
    // A fraction such as 0.9999999999 rounds to 86400000 ms: the date moves to the next day and no
    // time is written.
    if (ms >= static_cast<long long>(kJourMs)) { // rounded up to the next midnight
        ms -= static_cast<long long>(kJourMs);
        jour = jour.addDays(1);
    }
    // The 3e6-day bound still lets through dates just past year 9999 or before year 1; they are
    // refused here.
    if (!jour.isValid() || jour.year() < 1 || jour.year() > 9999)
        return std::nullopt;
    QString texte = QStringLiteral("%1-%2-%3")
                        .arg(jour.year(), 4, 10, QLatin1Char('0'))
                        .arg(jour.month(), 2, 10, QLatin1Char('0'))
                        .arg(jour.day(), 2, 10, QLatin1Char('0'));
    // A whole number of days gives the date alone: 2.0 gives "1900-01-01".
    if (ms == 0)
        return texte;
    const long long secondes = ms / 1000;
    texte += QStringLiteral(" %1:%2:%3")
                 .arg(secondes / 3600, 2, 10, QLatin1Char('0'))
                 .arg(secondes / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(secondes % 60, 2, 10, QLatin1Char('0'));
    // Milliseconds are written only when there are some, on three digits: 123 ms gives ".123".
    if (ms % 1000)
        texte += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return texte;
}

struct LecteurAccess::Etat {
    // Owned by the reader and closed when it goes; every cursor uses this same handle.
    MdbHandle* mdb = nullptr;
    ~Etat() {
        if (mdb)
            mdb_close(mdb);
    }

    // A table read with its columns, freed when it goes.
    struct Table {
        // The definition from mdb_read_table, freed whether the caller returns or throws.
        MdbTableDef* def = nullptr;
        ~Table() {
            if (def)
                mdb_free_tabledef(def);
        }
    };

    // Walks the catalogue for the first user table whose name matches without regard to case;
    // nullptr when none, which every caller turns into ErreurLecture.
    MdbCatalogEntry* entree(const QString& nom) const {
        for (guint i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE && mdb_is_user_table(e) &&
                QString::fromUtf8(e->object_name).compare(nom, Qt::CaseInsensitive) == 0)
                return e;
        }
        return nullptr;
    }

    bool jet3() const { return mdb->f->jet_version == MDB_VER_JET3; }
};

LecteurAccess::LecteurAccess(const QString& fichier)
    : etat_(std::make_unique<Etat>()), nom_(fichier) {
    // QFile::encodeName gives the path in the file system's 8-bit encoding.
    etat_->mdb = mdb_open(QFile::encodeName(fichier).constData(), MDB_NOFLAGS);
    if (!etat_->mdb)
        throw ErreurLecture(QStringLiteral("« %1 » ne peut pas être lu comme un fichier Access : "
                                           "son en-tête est illisible.")
                                .arg(fichier));
    // Set before any row is read, so that every memo is bound up to kTailleLiaison bytes.
    mdb_set_bind_size(etat_->mdb, kTailleLiaison);
    // A file cut short would otherwise show only the tables whose pages are left.
    if (QFileInfo(fichier).size() % etat_->mdb->fmt->pg_size != 0)
        throw ErreurLecture(QStringLiteral("« %1 » est endommagé : le fichier est incomplet, "
                                           "coupé au milieu d'une page.")
                                .arg(fichier));
    // Reads only the table entries; without them entree() and tables() find nothing.
    if (!mdb_read_catalog(etat_->mdb, MDB_TABLE))
        throw ErreurLecture(QStringLiteral("« %1 » est endommagé : la liste de ses tables est "
                                           "illisible.")
                                .arg(fichier));
}

LecteurAccess::~LecteurAccess() = default;

QStringList LecteurAccess::tables() const {
    QStringList noms;
    GPtrArray* catalogue = etat_->mdb->catalog;
    // Keeps the same entries as entree(), so every name listed here can be found again by name.
    for (guint i = 0; catalogue && i < catalogue->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalogue, i));
        if (e->object_type == MDB_TABLE && mdb_is_user_table(e))
            noms << QString::fromUtf8(e->object_name);
    }
    return noms;
}

namespace {

// Returned rather than thrown, so that each caller throws it where the failure is seen.
ErreurLecture tableIllisible(const QString& fichier, const QString& table) {
    return ErreurLecture(
        QStringLiteral("« %1 » est endommagé : la table %2 est illisible.").arg(fichier, table));
}

// The map of the pages a table's rows lie on, as libmdb walks it without looking: a map too
// short for its own header, or naming pages past the end of the file, would have it read
// outside its buffers.
bool carteLisible(const MdbHandle& mdb, const MdbTableDef& t, qint64 pages) {
    // Case 0 needs the type byte and a 4-byte first page, and no more than a page; case 1 needs
    // whole 4-byte page numbers after the type byte, each below the file's page count. E.g. map_sz
    // 9 holds two numbers, at offsets 1 and 5.
    if (!t.usage_map || t.map_sz < 1)
        return false;
    switch (t.usage_map[0]) {
    case 0: // a bitmap in the map itself, after the first page it counts from
        return t.map_sz >= 5 && t.map_sz <= std::size_t(mdb.fmt->pg_size);
    case 1: // the numbers of the pages that hold the bitmaps
        if (t.map_sz < 5 || (t.map_sz - 1) % 4 != 0)
            return false;
        for (std::size_t i = 1; i + 4 <= t.map_sz; i += 4)
            if (std::uint32_t(mdb_get_int32(t.usage_map, int(i))) >= std::uint64_t(pages))
                return false;
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<ColonneAccess> LecteurAccess::colonnes(const QString& table) {
    MdbCatalogEntry* e = etat_->entree(table);
    if (!e)
        throw tableIllisible(nom_, table);
    // The definition is read again on each call and freed on return.
    Etat::Table t{mdb_read_table(e)};
    if (!t.def || !mdb_read_columns(t.def))
        throw tableIllisible(nom_, table);
    std::vector<ColonneAccess> colonnes;
    for (guint i = 0; i < t.def->columns->len; ++i) {
        const auto* c = static_cast<const MdbColumn*>(g_ptr_array_index(t.def->columns, i));
        ColonneAccess col;
        col.nom = QString::fromUtf8(c->name);
        col.typeJet = c->col_type;
        col.genre = genreDe(c->col_type);
        col.memo = c->col_type == MDB_MEMO;
        if (c->col_type == MDB_TEXT) // Jet 4 gives a text's room in bytes of UCS-2
            col.caracteres = etat_->jet3() ? c->col_size : c->col_size / 2;
        colonnes.push_back(col);
    }
    return colonnes;
}

long long LecteurAccess::nombreDeLignes(const QString& table) {
    MdbCatalogEntry* e = etat_->entree(table);
    if (!e)
        throw tableIllisible(nom_, table);
    Etat::Table t{mdb_read_table(e)};
    if (!t.def)
        throw tableIllisible(nom_, table);
    // The count the table definition states, never checked here against the rows that can really
    // be read.
    return t.def->num_rows;
}

struct LecteurAccess::Curseur::Etat {
    MdbHandle* mdb = nullptr;
    // Owns its own definition of the table; the MdbHandle above is only borrowed from the reader.
    LecteurAccess::Etat::Table table;
    QString fichier, nom;
    // Filled by mdb_crack_row, one field a column; colonnes gives each column's definition by its
    // number.
    std::vector<MdbField> champs;
    std::vector<const MdbColumn*> colonnes;
    QByteArray tampon;
    // Rows handed out so far, compared with num_rows once libmdb finds no more.
    long long lues = 0;
    // Once set, suivante returns false without fetching again.
    bool finie = false;

    ErreurLecture illisible() const { return tableIllisible(fichier, nom); }
    void lireValeur(const MdbField& f, std::optional<QString>& v);
};

LecteurAccess::Curseur::Curseur(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
LecteurAccess::Curseur::~Curseur() = default;

std::unique_ptr<LecteurAccess::Curseur> LecteurAccess::lire(const QString& table) {
    MdbCatalogEntry* e = etat_->entree(table);
    if (!e)
        throw tableIllisible(nom_, table);
    auto c = std::make_unique<Curseur::Etat>();
    c->mdb = etat_->mdb;
    c->fichier = nom_;
    c->nom = table;
    c->table.def = mdb_read_table(e);
    MdbTableDef* t = c->table.def;
    // A column count outside 1 to MDB_MAX_COLS, or a list not matching it, is refused before
    // libmdb sizes its buffers from it.
    if (!t || !mdb_read_columns(t) || t->num_cols == 0 || t->num_cols > MDB_MAX_COLS ||
        t->columns->len != t->num_cols)
        throw tableIllisible(nom_, table);
    // The page count is exact, since the constructor refused a file cut within a page.
    if (!carteLisible(*c->mdb, *t, QFileInfo(nom_).size() / c->mdb->fmt->pg_size))
        throw tableIllisible(nom_, table);
    mdb_rewind_table(t);
    c->champs.resize(t->num_cols);
    for (guint i = 0; i < t->columns->len; ++i)
        c->colonnes.push_back(static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, i)));
    return std::unique_ptr<Curseur>(new Curseur(std::move(c)));
}

bool LecteurAccess::Curseur::suivante(LigneAccess& valeurs) {
    Etat& e = *etat_;
    if (e.finie)
        return false;
    MdbTableDef* t = e.table.def;
    if (!mdb_fetch_row(t)) {
        // Set before the count is checked, so the error is thrown once and later calls return
        // false.
        e.finie = true;
        // libmdb passes over a row it cannot read: a row missing is damage, never dropped.
        if (e.lues != static_cast<long long>(t->num_rows))
            throw ErreurLecture(QStringLiteral("« %1 » est endommagé : la table %2 annonce %3 "
                                               "lignes, mais %4 seulement peuvent être lues.")
                                    .arg(e.fichier, e.nom)
                                    .arg(t->num_rows)
                                    .arg(e.lues));
        return false;
    }
    // The row libmdb has just read, cracked again for what its bindings lose: NULL apart from
    // an empty text, and a date's stored number.
    int debut = 0;
    std::size_t taille = 0;
    // cur_row has already moved past the row just fetched, hence the row before it.
    if (mdb_find_row(e.mdb, int(t->cur_row) - 1, &debut, &taille) != 0)
        throw e.illisible();
    debut &= 0x1fff; // the flags of a deleted or moved row
    const int n = mdb_crack_row(t, debut, taille, e.champs.data());
    // Fewer fields than columns means the row could not be cracked whole.
    if (n < 0 || std::size_t(n) < e.colonnes.size())
        throw e.illisible();
    valeurs.resize(e.colonnes.size());
    for (std::size_t i = 0; i < e.colonnes.size(); ++i) {
        const MdbField& f = e.champs[i];
        // Values are placed by each field's own column number, so one outside the columns is
        // damage.
        if (f.colnum < 0 || std::size_t(f.colnum) >= e.colonnes.size())
            throw e.illisible();
        e.lireValeur(f, valeurs[std::size_t(f.colnum)]);
    }
    ++e.lues;
    return true;
}

void LecteurAccess::Curseur::Etat::lireValeur(const MdbField& f, std::optional<QString>& v) {
    const MdbColumn* c = colonnes[std::size_t(f.colnum)];
    // A boolean is never NULL: its null-mask bit set reads as "Oui".
    if (c->col_type == MDB_BOOL) { // kept in the row's null mask
        v = f.is_null ? QStringLiteral("Non") : QStringLiteral("Oui");
        return;
    }
    if (f.is_null) {
        v.reset();
        return;
    }
    // The field's bytes must lie within the page buffer before any of them is read.
    if (f.start < 0 || f.siz < 0 || f.start + f.siz > MDB_PGSIZE)
        throw illisible();
    switch (c->col_type) {
    case MDB_TEXT: {
        // Room of four bytes for each stored byte plus a margin; a negative length from the
        // conversion gives an empty text.
        tampon.resize(4 * f.siz + 16);
        const int longueur =
            mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(mdb->pg_buf) + f.start,
                              std::size_t(f.siz), tampon.data(), std::size_t(tampon.size()));
        v = QString::fromUtf8(tampon.constData(), std::max(0, longueur));
        break;
    }
    case MDB_DATETIME: {
        // A date stored on any size but 8 bytes, or out of the calendar, fails the whole read
        // rather than becoming NULL.
        const auto date =
            f.siz == 8 ? texteDateAccess(mdb_get_double(mdb->pg_buf, f.start)) : std::nullopt;
        if (!date)
            throw ErreurLecture(QStringLiteral("« %1 » est endommagé : la table %2 garde, au "
                                               "champ « %3 », une date qui n'existe pas.")
                                    .arg(fichier, nom, QString::fromUtf8(c->name)));
        v = *date;
        break;
    }
    case MDB_BYTE:
        v = QString::number(mdb_get_byte(mdb->pg_buf, f.start));
        break;
    case MDB_INT:
        // The casts keep the sign: a stored 0xFFFF reads as "-1".
        v = QString::number(qint16(mdb_get_int16(mdb->pg_buf, f.start)));
        break;
    case MDB_LONGINT:
        v = QString::number(qint32(mdb_get_int32(mdb->pg_buf, f.start)));
        break;
    case MDB_FLOAT:
        v = nombre(mdb_get_single(mdb->pg_buf, f.start));
        break;
    case MDB_DOUBLE:
        v = nombre(mdb_get_double(mdb->pg_buf, f.start));
        break;
    case MDB_MEMO: {
        // libmdb cuts a memo at its binding's size: one that could not fit is refused, never cut.
        const auto stockes =
            f.siz >= 4 ? std::uint32_t(mdb_get_int32(mdb->pg_buf, f.start)) & 0x3fffffffu : 0u;
        // The stored count, masked, must fit three times over with a margin in the binding: with 1
        // << 20 bytes that is at most 349525 bytes, shown as 341 Kio.
        if (std::uint64_t(stockes) * 3 + 16 > kTailleLiaison)
            throw ErreurLecture(QStringLiteral("« %1 » : la table %2 garde, au champ « %3 », un "
                                               "texte de plus de %4 Kio, que la lecture "
                                               "couperait : il n'est pas repris.")
                                    .arg(fichier, nom, QString::fromUtf8(c->name))
                                    .arg(kTailleLiaison / 3 / 1024));
        v = TexteMdb{mdb_col_to_string(mdb, mdb->pg_buf, f.start, c->col_type, f.siz)}.texte();
        break;
    }
    default: // money, a decimal, binary: as libmdb writes them
        v = TexteMdb{mdb_col_to_string(mdb, mdb->pg_buf, f.start, c->col_type, f.siz)}.texte();
        break;
    }
    // A value present but converted to a null text must not read as NULL.
    if (v->isNull()) // an empty text is a value, never NULL
        v = QStringLiteral("");
}

void LecteurAccess::parcourir(const QString& table,
                              const std::function<void(const LigneAccess&)>& ligne) {
    // One cursor for the whole table; an exception from `ligne` or from suivante stops the walk
    // and frees it.
    const auto curseur = lire(table);
    LigneAccess valeurs;
    while (curseur->suivante(valeurs))
        ligne(valeurs);
}

} // namespace miravel::reprise
