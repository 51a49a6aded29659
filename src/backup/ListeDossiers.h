#pragma once
// A folder list: the folders from the root down to the current one, then its subfolders. A
// folder is opened by a double click (or Enter), which makes it the current one.

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace miravel {

class ListeDossiers : public QListWidget {
    Q_OBJECT
public:
    explicit ListeDossiers(QWidget* parent = nullptr);
    // The current folder, with the system's separators; a root ends with its separator.
    QString path() const { return chemin_; }
    // Makes `chemin` the current folder; false, and nothing changes, when it is no folder.
    bool setPath(const QString& chemin);

signals:
    void change();

private:
    void remplir();
    QString chemin_;
};

// The roots of the file systems that exist here: the drives under Windows, elsewhere the root
// and the mounted volumes.
QStringList racinesDisponibles();

} // namespace miravel
