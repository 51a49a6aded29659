// Connections at rest: a screen that closes its survey gives its connections back here, and
// the next screen to open that survey takes them again instead of starting a server process
// for each (several milliseconds each, three or four per screen). Only a connection idle
// outside any transaction comes here; one the server has closed meanwhile is mended at its
// first statement, as any other. A few per survey at most; closed when the program ends.
//
// A screen reads through three record sets, each on its own connection, and a server takes
// several milliseconds to start each one (much more across a network, with TLS). When the
// first one is started, the others can be started beside it, in the background, so that the
// screen waits for one start instead of three.

#include "MoteurPostgresInterne.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <thread>

namespace miravel::moteur {

namespace {

class ConnexionsAuRepos {
public:
    ~ConnexionsAuRepos() {
        std::unique_lock<std::mutex> verrou(mutex_);
        arrivee_.wait(verrou, [&] { return enRouteEnTout_ == 0; });
        for (const auto& [adresse, c] : connexions_)
            PQfinish(c);
    }
    // One on its way is nearly there: waiting for it costs less than starting another.
    pg_conn* prendre(const QString& adresse) {
        std::unique_lock<std::mutex> verrou(mutex_);
        arrivee_.wait(verrou,
                      [&] { return connexions_.count(adresse) > 0 || enRoute(adresse) == 0; });
        const auto trouvee = connexions_.find(adresse);
        if (trouvee == connexions_.end())
            return nullptr;
        pg_conn* c = trouvee->second;
        connexions_.erase(trouvee);
        return c;
    }
    // False when it is not kept: the caller closes it.
    bool rendre(const QString& adresse, pg_conn* c) {
        if (PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE)
            return false;
        const std::lock_guard<std::mutex> verrou(mutex_);
        if (connexions_.count(adresse) >= kParEnquete)
            return false;
        connexions_.emplace(adresse, c);
        return true;
    }
    // A password refused, or a survey no longer wanted: nothing of it is reused.
    void oublier(const QString& adresse) {
        const std::lock_guard<std::mutex> verrou(mutex_);
        const auto [debut, fin] = connexions_.equal_range(adresse);
        for (auto i = debut; i != fin; ++i)
            PQfinish(i->second);
        connexions_.erase(debut, fin);
    }
    void preparer(const QString& adresse, int nombre, const std::function<pg_conn*()>& ouvrir) {
        {
            const std::lock_guard<std::mutex> verrou(mutex_);
            const int place = int(kParEnquete) - int(connexions_.count(adresse)) - enRoute(adresse);
            nombre = std::min(nombre, place);
            if (nombre <= 0)
                return;
            enRoute_[adresse] += nombre;
            enRouteEnTout_ += nombre;
        }
        for (int i = 0; i < nombre; ++i)
            std::thread([this, adresse, ouvrir] { arriver(adresse, ouvrir()); }).detach();
    }

private:
    static constexpr std::size_t kParEnquete = 4;

    int enRoute(const QString& adresse) const {
        const auto trouvee = enRoute_.find(adresse);
        return trouvee == enRoute_.end() ? 0 : trouvee->second;
    }
    // Told under the lock: once the last one has arrived, the program may end and this go.
    void arriver(const QString& adresse, pg_conn* c) {
        {
            const std::lock_guard<std::mutex> verrou(mutex_);
            --enRoute_[adresse];
            --enRouteEnTout_;
            if (c && PQstatus(c) == CONNECTION_OK && connexions_.count(adresse) < kParEnquete) {
                connexions_.emplace(adresse, c);
                c = nullptr;
            }
            arrivee_.notify_all();
        }
        if (c)
            PQfinish(c);
    }

    std::mutex mutex_;
    std::condition_variable arrivee_;
    std::multimap<QString, pg_conn*> connexions_;
    std::map<QString, int> enRoute_; // started in the background, not arrived yet
    int enRouteEnTout_ = 0;
};

std::atomic<int> connexionsDAvance{0};

ConnexionsAuRepos& auRepos() {
    static ConnexionsAuRepos repos;
    return repos;
}

} // namespace

pg_conn* prendreAuRepos(const QString& adresse) {
    return auRepos().prendre(adresse);
}

bool rendreAuRepos(const QString& adresse, pg_conn* connexion) {
    return auRepos().rendre(adresse, connexion);
}

void oublierAuRepos(const QString& adresse) {
    auRepos().oublier(adresse);
}

void preparerAuRepos(const QString& adresse, const std::function<pg_conn*()>& ouvrir) {
    if (const int nombre = connexionsDAvance.load(); nombre > 0)
        auRepos().preparer(adresse, nombre, ouvrir);
}

void definirConnexionsDAvance(int nombre) {
    connexionsDAvance = nombre;
}

} // namespace miravel::moteur
