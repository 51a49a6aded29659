// The bash completion installed with miravel-outil, sourced in a real bash as a user's shell
// would: the commands, each command's options, and for each argument the files it takes.
#include "Commandes.h"
#include "DossierTemporaire.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace test = miravel::test;

namespace {

// Sources the completion file and asks the function it registers for miravel-outil to complete
// the last of `mots`, in the current folder; its answers, sorted.
QStringList completer(const QStringList& mots) {
    const QString script = QStringLiteral(
        "source \"$1\" || exit 3\n"
        "fonction=$(complete -p miravel-outil | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p')\n"
        "[[ -n $fonction ]] || exit 4\n"
        "shift\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
        "\"$fonction\" miravel-outil \"${COMP_WORDS[COMP_CWORD]}\" "
        "\"${COMP_WORDS[COMP_CWORD - 1]}\" 2>/dev/null\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n");
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{"-c", script, "bash", MIRAVEL_COMPLETION} + mots);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class Completion : public test::TestDansDossier {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
            GTEST_SKIP() << "bash n'est pas installé";
        for (const char* f : {"A.MDB", "b.mdb", "notes.txt", "x.csv", "Y.CSV"})
            test::ecrireFichier(QString::fromUtf8(f), "");
        test::ecrireFichier(QStringLiteral("SERVEUR"), "# les enquetes\r\n\r\npostgresql://"
                                                       "jean@serveur/nord\r\n  \npostgres://"
                                                       "paul@serveur/sud\npostgresql://"
                                                       "ana:secret@serveur/est\npostgresql:/"
                                                       "/serveur/ouest?password=secret\n");
        QDir().mkdir(QStringLiteral("dossier"));
    }
};

TEST_F(Completion, commandesOptionsEtFichiersDeChaqueArgument) {
    const QString enquetes = QStringLiteral("A.MDB b.mdb dossier");
    const QString tableurs = QStringLiteral("Y.CSV dossier x.csv");
    const struct {
        const char* ligne;
        QString attendu;
    } cas[] = {
        {"ex", "exporter"},
        {"s", "sauvegarder stats"},
        {"p", "publier"},
        {"publier A.MDB --", "--remplacer"},
        {"publier ", enquetes},
        {"rapatrier postgresql://jean@serveur/nord ", enquetes},
        // The addresses of SERVEUR, its comments, blank lines and passwords left out.
        {"rapatrier ", "postgres://paul@serveur/sud postgresql://jean@serveur/nord"},
        {"publier A.MDB postgresql", "postgresql://jean@serveur/nord"},
        {"verifier postgres://", "postgres://paul@serveur/sud"},
        {"--v", "--version"},
        {"exporter X.MDB --", "--remplacer --vers"},
        {"demo A.MDB --", "--fiches --graine --remplacer"},
        {"stats A.MDB --v", "--veuf --vie-maritale --voiture"},
        {"exporter ", enquetes},
        {"verifier ", enquetes},
        {"doublons ", enquetes},
        {"exporter A.MDB --vers ", tableurs},
        {"exporter --remplacer ", enquetes},
        {"importer A.MDB ", tableurs},
        {"importer A.MDB --essai ", tableurs},
        {"question ", "ajouter supprimer"},
        {"question ajouter ", enquetes},
        {"sauvegarder ", "dossier"},
        {"restaurer d", "dossier"},
        // What the user types himself: a count, a label, a criterion's value, a second survey.
        {"demo A.MDB --fiches ", ""},
        {"question ajouter A.MDB ", ""},
        {"stats A.MDB --sexe ", ""},
        {"stats A.MDB --format ", "csv json texte"},
        {"stats A.MDB --f", "--format"},
        {"verifier A.MDB ", ""},
        {"inconnue ", ""},
    };
    for (const auto& c : cas) {
        const QStringList mots =
            QStringList{"miravel-outil"} + QString::fromUtf8(c.ligne).split(u' ');
        EXPECT_EQ(completer(mots).join(u' '), c.attendu) << c.ligne;
    }
}

// Every command the tool lists in its help is completed: a new command is not forgotten.
TEST_F(Completion, toutesLesCommandesDeLAideSontCompletees) {
    QProcess p;
    p.start(QStringLiteral(MIRAVEL_OUTIL), {"--help"});
    ASSERT_TRUE(p.waitForFinished(60000));
    QStringList commandes;
    const QRegularExpression ligne(QStringLiteral("^(?:Usage|   ou) : miravel-outil (\\S+)"),
                                   QRegularExpression::MultilineOption);
    for (auto m = ligne.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); m.hasNext();)
        commandes << m.next().captured(1);
    commandes.sort();
    ASSERT_FALSE(commandes.isEmpty());
    EXPECT_EQ(completer({"miravel-outil", ""}), commandes);
}

// The completion is written from the tool's registry: each command is offered exactly the
// options it reads.
TEST_F(Completion, chaqueCommandeSeVoitProposerSesOptions) {
    for (const miravel::outil::DefinitionCommande& d : miravel::outil::commandes()) {
        QStringList options;
        for (const miravel::outil::Option& o : d.options)
            options << QString::fromUtf8(o.nom);
        options.sort();
        EXPECT_EQ(completer({"miravel-outil", QString::fromUtf8(d.verbe), "A.MDB", "--"}), options)
            << d.verbe;
    }
}

} // namespace
