// Addresses read by libpq's own parser, so that no reading of ours can differ from the one
// that connects.

#include "Adresse.h"

#include <QUrl>
#include <libpq-fe.h>
#include <memory>

namespace miravel::moteur {

namespace {

// With this deleter, the parsed option array is freed by PQconninfoFree when OptionsLues goes out
// of scope.
struct LibererOptions {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};
using OptionsLues = std::unique_ptr<PQconninfoOption, LibererOptions>;

// PQconninfoParse returns null for an address it cannot read. Its error text is freed unused, and
// callers treat a null result as an invalid address.
OptionsLues analyser(const QString& adresse) {
    char* erreur = nullptr;
    OptionsLues options(PQconninfoParse(adresse.toUtf8().constData(), &erreur));
    if (erreur)
        PQfreemem(erreur);
    return options;
}

// The value libpq read for `cle`; empty when it read none.
QString valeur(const OptionsLues& options, const char* cle) {
    // The array ends with an entry whose keyword is null. A key that is absent, or present with a
    // null value, gives an empty text.
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (qstrcmp(o->keyword, cle) == 0 && o->val)
            return QString::fromUtf8(o->val);
    return {};
}

} // namespace

namespace {

// An empty host, a path beginning with a slash, or exactly "localhost" counts as local; any other
// host, such as a numeric address, does not.
bool serveurLocal(const QString& hote) {
    return hote.isEmpty() || hote.startsWith(u'/') || hote == QStringLiteral("localhost");
}

} // namespace

QString AdresseServeur::nomAffiche() const {
    const QString nom = base.isEmpty() ? QStringLiteral("(base sans nom)") : base;
    return QStringLiteral("%1 (%2)").arg(nom, serveurLocal(hote) ? QStringLiteral("serveur local")
                                                                 : hote);
}

QString AdresseServeur::nomDansLesMessages() const {
    if (serveurLocal(hote))
        return QStringLiteral("%1 (serveur local)").arg(base);
    return QStringLiteral("%1 (serveur %2)").arg(base, hote);
}

// When no host is given, hostaddr is used instead. The password itself is not kept, only whether
// one is present.
std::optional<AdresseServeur> lireAdresse(const QString& adresse) {
    const OptionsLues options = analyser(adresse);
    if (!options)
        return std::nullopt;
    AdresseServeur lue;
    lue.base = valeur(options, "dbname");
    lue.hote = valeur(options, "host");
    if (lue.hote.isEmpty())
        lue.hote = valeur(options, "hostaddr");
    lue.port = valeur(options, "port");
    lue.utilisateur = valeur(options, "user");
    lue.avecMotDePasse = !valeur(options, "password").isEmpty();
    return lue;
}

// An address that cannot be read shows as a default AdresseServeur, with empty base and host.
QString nomAfficheAdresse(const QString& adresse) {
    return lireAdresse(adresse).value_or(AdresseServeur{}).nomAffiche();
}

// A null result means the address is accepted; otherwise the result is the message explaining the
// refusal.
std::optional<QString> refusAdresseAvecMotDePasse(const QString& adresse) {
    const auto lue = lireAdresse(adresse);
    if (!lue)
        return QStringLiteral("L'adresse de l'enquête partagée n'est pas une adresse de serveur "
                              "PostgreSQL valable.");
    if (!lue->avecMotDePasse)
        return std::nullopt;
    return QStringLiteral("L'adresse de l'enquête partagée contient un mot de passe, que tout "
                          "utilisateur de cet ordinateur pourrait lire. Retirez-le de l'adresse et "
                          "mettez-le dans le fichier ~/.pgpass.");
}

// The text is searched both as given and percent-decoded, so a password that appears URL-encoded
// is found as well. An empty or unreadable password never matches.
bool laisseVoirLeMotDePasse(const QString& adresse, const QString& texte) {
    const OptionsLues options = analyser(adresse);
    if (!options)
        return false;
    const QString motDePasse = valeur(options, "password");
    return !motDePasse.isEmpty() &&
           (texte.contains(motDePasse) ||
            QUrl::fromPercentEncoding(texte.toUtf8()).contains(motDePasse));
}

} // namespace miravel::moteur
