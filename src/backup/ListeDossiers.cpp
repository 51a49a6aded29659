/*
 * Keeps the current folder as a cleaned absolute path with native separators, and rebuilds the
 * whole list from it on every setPath. The list shows the folders from the root down, each
 * indented one step deeper, then the current folder's subfolders one step further in. Each item
 * stores its full path, so activating it moves the list there. racinesDisponibles lists the drive
 * or volume roots a disk chooser can offer.
 */
#include "ListeDossiers.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace miravel {

namespace {
// Role holding each item's full native path, which activation passes to setPath.
constexpr int kRoleChemin = Qt::UserRole;
const QString kRetrait = QStringLiteral("   ");
} // namespace

ListeDossiers::ListeDossiers(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setPath(item->data(kRoleChemin).toString()); });
}

bool ListeDossiers::setPath(const QString& chemin) {
    const QFileInfo info(chemin);
    if (chemin.isEmpty() || !info.isDir() || !info.isReadable())
        return false;
    const QString nouveau = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    // Compared before the assignment so that change is emitted only when the folder really moves;
    // the list is still refilled, so it picks up new subfolders.
    const bool change_ = nouveau != chemin_;
    chemin_ = nouveau;
    remplir();
    if (change_)
        emit change();
    return true;
}

void ListeDossiers::remplir() {
    clear();
    QStringList ancetres;
    // Climbs with cdUp until the root or a failed step; prepend keeps the root first, e.g.
    // /usr/lib gives /, /usr, /usr/lib.
    for (QDir d(chemin_);;) {
        ancetres.prepend(QDir::toNativeSeparators(d.absolutePath()));
        if (d.isRoot() || !d.cdUp())
            break;
    }
    int niveau = 0;
    for (const QString& a : ancetres) {
        const QString nom = QDir(a).isRoot() ? a : QFileInfo(a).fileName();
        auto* item = new QListWidgetItem(kRetrait.repeated(niveau++) + nom, this);
        item->setData(kRoleChemin, a);
    }
    // The last ancestor is the current folder; it is selected before the subfolders are added
    // below it.
    setCurrentRow(count() - 1);
    const QDir courant(chemin_);
    for (const QString& sous :
         courant.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(kRetrait.repeated(niveau) + sous, this);
        item->setData(kRoleChemin, QDir::toNativeSeparators(courant.filePath(sous)));
    }
}

QStringList racinesDisponibles() {
    QStringList racines;
#ifdef Q_OS_WIN
    for (const QFileInfo& lecteur : QDir::drives())
        racines << QDir::toNativeSeparators(lecteur.absolutePath());
#else
    racines << QDir::rootPath();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            racines << volume.rootPath();
    racines.removeDuplicates();
    // Sorts everything after the first entry, so the system root stays at the top.
    std::sort(racines.begin() + 1, racines.end());
#endif
    return racines;
}

} // namespace miravel
