#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <QStringDecoder>
#include <sqlite3.h>

namespace miravel::moteur {

// ---------------------------------------------------------------------------------------------

Requete::Requete(Connexion& cx, const QString& sql) : cx_(cx) {
    const QByteArray texte = sql.toUtf8();
    const int code = sqlite3_prepare_v2(cx.handle(), texte.constData(),
                                        static_cast<int>(texte.size()), &stmt_, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        cx.echec(code);
    }
}

Requete::~Requete() {
    sqlite3_finalize(stmt_);
}

void Requete::lier(int index, const QString& texte) {
    const QByteArray octets = texte.toUtf8();
    const int code = sqlite3_bind_text(stmt_, index, octets.constData(),
                                       static_cast<int>(octets.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::lier(int index, const std::optional<QString>& texte) {
    if (texte) {
        lier(index, *texte);
        return;
    }
    const int code = sqlite3_bind_null(stmt_, index);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::lierSansCopie(int index, const QByteArray* octets) {
    const int code = octets ? sqlite3_bind_text(stmt_, index, octets->constData(),
                                                static_cast<int>(octets->size()), SQLITE_STATIC)
                            : sqlite3_bind_null(stmt_, index);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::lier(int index, long long entier) {
    const int code = sqlite3_bind_int64(stmt_, index, entier);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::reinitialiser() {
    sqlite3_reset(stmt_);
}

bool Requete::pas() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    const ErreurMoteur erreur = cx_.erreur(code);
    reinitialiser();
    throw erreur;
}

namespace {
// Resets a statement on every way out, so that no read keeps the file locked.
struct Remise {
    sqlite3_stmt* stmt;
    ~Remise() { sqlite3_reset(stmt); }
};

std::string_view octetsColonne(sqlite3_stmt* stmt, int i) {
    const auto* octets = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return octets ? std::string_view(octets, std::size_t(sqlite3_column_bytes(stmt, i)))
                  : std::string_view();
}

QString texteColonne(sqlite3_stmt* stmt, int i) {
    return texteUtf8(octetsColonne(stmt, i));
}
} // namespace

QString texteUtf8(std::string_view octets) {
    // QString::fromUtf8() drops a leading U+FEFF as a byte-order mark; in a value it is text,
    // and a value must come back as it was written.
    const QByteArrayView vue(octets.data(), qsizetype(octets.size()));
    if (vue.startsWith(QByteArrayView("\xEF\xBB\xBF"))) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(vue);
    }
    return QString::fromUtf8(vue);
}

void Requete::parcourirOctets(
    const std::function<void(const std::vector<std::string_view>& colonnes)>& ligne) {
    Remise remise{stmt_};
    const int n = sqlite3_column_count(stmt_);
    std::vector<std::string_view> colonnes(static_cast<std::size_t>(n));
    while (pas()) {
        for (int i = 0; i < n; ++i)
            colonnes[std::size_t(i)] = octetsColonne(stmt_, i);
        ligne(colonnes);
    }
}

void Requete::executer() {
    Remise remise{stmt_};
    while (pas()) {
    }
}

std::optional<long long> Requete::premierEntier() {
    Remise remise{stmt_};
    if (!pas() || sqlite3_column_type(stmt_, 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(stmt_, 0);
}

std::vector<std::vector<QString>> Requete::lignes() {
    Remise remise{stmt_};
    std::vector<std::vector<QString>> resultat;
    while (pas()) {
        auto& ligne = resultat.emplace_back();
        for (int i = 0; i < sqlite3_column_count(stmt_); ++i)
            ligne.push_back(texteColonne(stmt_, i));
    }
    return resultat;
}

void Requete::parcourir(const std::function<void(QStringList& colonnes)>& ligne) {
    Remise remise{stmt_};
    const int n = sqlite3_column_count(stmt_);
    QStringList colonnes;
    colonnes.reserve(n);
    while (pas()) {
        colonnes.clear();
        for (int i = 0; i < n; ++i)
            colonnes.append(texteColonne(stmt_, i));
        ligne(colonnes);
    }
}

std::optional<std::vector<Requete::Colonne>> Requete::premiereLigne() {
    Remise remise{stmt_};
    if (!pas())
        return std::nullopt;
    std::vector<Colonne> colonnes;
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
        Colonne c;
        c.nom = QString::fromUtf8(sqlite3_column_name(stmt_, i));
        if (sqlite3_column_type(stmt_, i) != SQLITE_NULL)
            c.valeur = texteColonne(stmt_, i);
        if (const char* type = sqlite3_column_decltype(stmt_, i))
            c.typeDeclare = QString::fromUtf8(type);
        colonnes.push_back(std::move(c));
    }
    return colonnes;
}

// ---------------------------------------------------------------------------------------------

Ecriture::Ecriture(Connexion& cx, Genre genre)
    : cx_(cx), genre_(genre), externe_(sqlite3_get_autocommit(cx.handle()) != 0) {
    if (genre_ == Genre::Lecture) {
        if (externe_)
            cx_.executer("BEGIN");
        return;
    }
    cx_.refuserSiEndommagee();
    // Said now, rather than as an I/O error halfway through. Checked at every transaction: the
    // file or its folder may have been protected since the survey was opened.
    if (externe_ && cx_.lectureSeule())
        throw enLectureSeule(cx_.nom());
    // IMMEDIATE: if another program holds the file, fail now rather than halfway through.
    cx_.executer(externe_ ? "BEGIN IMMEDIATE" : "SAVEPOINT miravel");
}

Ecriture::~Ecriture() {
    if (fini_ || !cx_.ouverte())
        return;
    sqlite3* h = cx_.handle();
    // A read commits nothing: COMMIT only lets go of the file.
    if (genre_ == Genre::Lecture) {
        if (externe_ && !sqlite3_get_autocommit(h))
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        return;
    }
    // SQLite may already have undone the whole transaction itself (disk full, I/O error).
    if (sqlite3_get_autocommit(h))
        return;
    sqlite3_exec(h, externe_ ? "ROLLBACK" : "ROLLBACK TO miravel; RELEASE miravel", nullptr,
                 nullptr, nullptr);
}

void Ecriture::valider() {
    // Damage met during this write (and caught by the work itself): nothing is committed, the
    // destructor undoes it all.
    cx_.refuserSiEndommagee();
    fini_ = true;
    sqlite3* h = cx_.handle();
    if (sqlite3_get_autocommit(h))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("L'enregistrement dans %1 a été annulé après une erreur.")
                               .arg(guillemets(cx_.nom())));
    try {
        cx_.executer(externe_ ? "COMMIT" : "RELEASE miravel");
    } catch (...) {
        // A failed COMMIT can leave the transaction open: undo it rather than leave it hanging.
        if (externe_ && !sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace miravel::moteur
