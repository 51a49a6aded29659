#pragma once
// miravel-outil run as a user runs it, for the tests of this folder: its exit code (-1 when it
// crashed or was killed) and what it wrote on each output.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace miravel::test {

struct Resultat {
    int code = -1;
    QString erreur;
    QString sortie;
};

// `avant` runs the tool through another program (its first element) given the rest first.
inline Resultat outil(const QStringList& arguments,
                      const QString& programme = QStringLiteral(MIRAVEL_OUTIL),
                      const QStringList& avant = {}) {
    QProcess p;
    p.start(avant.isEmpty() ? programme : avant.first(),
            avant.isEmpty() ? arguments : avant.mid(1) + QStringList{programme} + arguments);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace miravel::test
