#include "Moteur.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace miravel {

namespace {

// The rows read from the source, handed a batch at a time to the writer. A few batches wait at
// most: a survey of any size is copied in the same memory.
class FileDeLots {
public:
    using Lot = std::vector<QStringList>;

    // Blocks while the file is full; false when the writer gave up.
    bool deposer(Lot lot) {
        std::unique_lock verrou(mutex_);
        place_.wait(verrou, [&] { return abandon_ || lots_.size() < kLotsEnAttente; });
        if (abandon_)
            return false;
        lots_.push_back(std::move(lot));
        pret_.notify_one();
        return true;
    }
    // The reading is over, complete or not (`erreur`).
    void finir(std::exception_ptr erreur = nullptr) {
        const std::lock_guard verrou(mutex_);
        fini_ = true;
        erreur_ = erreur;
        pret_.notify_one();
    }
    // The next batch, or false once every batch was taken; rethrows the reader's error.
    bool prendre(Lot& lot) {
        std::unique_lock verrou(mutex_);
        pret_.wait(verrou, [&] { return fini_ || !lots_.empty(); });
        if (lots_.empty()) {
            if (erreur_)
                std::rethrow_exception(erreur_);
            return false;
        }
        lot = std::move(lots_.front());
        lots_.pop_front();
        place_.notify_one();
        return true;
    }
    void abandonner() {
        const std::lock_guard verrou(mutex_);
        abandon_ = true;
        place_.notify_one();
    }

private:
    static constexpr std::size_t kLotsEnAttente = 4;
    std::mutex mutex_;
    std::condition_variable pret_, place_;
    std::deque<Lot> lots_;
    bool fini_ = false;
    bool abandon_ = false;
    std::exception_ptr erreur_;
};

// An empty text is copied as an empty text, apart from no answer (NULL), as the source holds
// them. The source is read on a thread of its own while the rows already read are written, through
// one ajouterLignes() for the whole table: one COPY on a server, whose triggers see it once, and
// reading and writing overlap instead of taking turns. Each engine's connection is used by one
// thread at a time: the source's by the reader alone until it is joined.
void copierLignes(Database& source, Database& cible, const QString& table,
                  const std::vector<DefinitionChamp>& champs) {
    QStringList noms;
    std::vector<qsizetype> dates;
    for (const DefinitionChamp& c : champs) {
        if (c.type == TypeChamp::Date)
            dates.push_back(noms.size());
        noms << c.nom;
    }
    constexpr std::size_t kLignesParLot = 4096;
    struct Abandon {};
    FileDeLots file;
    std::thread lecteur([&] {
        try {
            FileDeLots::Lot lot;
            source.parcourir(table, noms, [&](const QStringList& valeurs) {
                lot.push_back(valeurs);
                if (lot.size() == kLignesParLot && !file.deposer(std::exchange(lot, {})))
                    throw Abandon{};
            });
            if (!lot.empty())
                file.deposer(std::move(lot));
            file.finir();
        } catch (const Abandon&) {
            file.finir();
        } catch (...) {
            file.finir(std::current_exception());
        }
    });
    try {
        FileDeLots::Lot lot;
        std::size_t suivante = 0;
        cible.ajouterLignes(
            table, noms,
            [&](QStringList& valeurs) {
                if (suivante == lot.size()) {
                    if (!file.prendre(lot))
                        return false;
                    suivante = 0;
                }
                valeurs = std::move(lot[suivante++]);
                // A date has no empty text besides no date at all.
                for (const qsizetype i : dates)
                    if (valeurs[i].isEmpty())
                        valeurs[i] = QString();
                return true;
            },
            Vides::Exacts);
    } catch (...) {
        file.abandonner();
        lecteur.join();
        throw;
    }
    lecteur.join();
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
