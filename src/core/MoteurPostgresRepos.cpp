// Connections at rest: a screen that closes its survey gives its connections back here, and
// the next screen to open that survey takes them again instead of starting a server process
// for each (several milliseconds each, three or four per screen). Only a connection idle
// outside any transaction comes here; one the server has closed meanwhile is mended at its
// first statement, as any other. A few per survey at most; closed when the program ends.

#include "MoteurPostgresInterne.h"

#include <libpq-fe.h>
#include <map>
#include <mutex>

namespace miravel::moteur {

namespace {

class ConnexionsAuRepos {
public:
    ~ConnexionsAuRepos() {
        for (const auto& [adresse, c] : connexions_)
            PQfinish(c);
    }
    pg_conn* prendre(const QString& adresse) {
        const std::lock_guard<std::mutex> verrou(mutex_);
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

private:
    static constexpr std::size_t kParEnquete = 4;
    std::mutex mutex_;
    std::multimap<QString, pg_conn*> connexions_;
};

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

} // namespace miravel::moteur
