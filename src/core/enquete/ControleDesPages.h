#pragma once
// A survey file's pages read on a thread of their own while the user already works on it: a
// survey damaged in the middle of its fiches is said to be so as it opens, without the user
// waiting for millions of fiches to be read before the first one shows.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace miravel {

class ControleDesPages {
public:
    // `siEndommagee` gets the French reason, in the thread `contexte` belongs to, and only when
    // a page cannot be read; nothing is said of a sound survey, nor of one another program holds
    // locked (its own opening says so). A survey on a server is not read.
    ControleDesPages(const QString& fichier, std::function<void(const QString&)> siEndommagee);
    // Stops the reading at the next slice, and waits for it.
    ~ControleDesPages();
    ControleDesPages(const ControleDesPages&) = delete;
    ControleDesPages& operator=(const ControleDesPages&) = delete;

    // True once every page has been read, or the damage found.
    bool termine() const { return termine_; }

private:
    void lire(const QString& fichier);

    QObject contexte_; // in the creator's thread: what the answer is sent to
    std::function<void(const QString&)> siEndommagee_;
    std::atomic<bool> arret_{false};
    std::atomic<bool> termine_{false};
    std::thread fil_;
};

} // namespace miravel
