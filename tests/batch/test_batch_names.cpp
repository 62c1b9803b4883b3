// The batch command with the stand-in tool: which of two documents with alike names it
// converts, decided the same with one job, with two, and with two shares run at once into
// one folder (tests/support/NamePairs.h holds the table and the decision).

#include "batch/BatchCommand.h"
#include "batch/BatchOptions.h"
#include "platform/EmbeddedPayload.h"
#include "tests/support/FakeTool.h"
#include "tests/support/NamePairs.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Mode {
    const char* name;
    QList<QStringList> commands; // the options of each command, run at the same time
};

const QList<Mode>& modes()
{
    static const QList<Mode> all{
        {"one job", {{"-j", "1"}}},
        {"two jobs", {{"-j", "2"}}},
        {"two shares", {{"-j", "1", "--shard", "1/2"}, {"-j", "1", "--shard", "2/2"}}},
    };
    return all;
}

} // namespace

class TestBatchNames : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    EmbeddedPayload payload = FakeTool::payload();

    // Runs the commands at once in this process, each with its report; returns every
    // document's status from the reports ("converted", "refused", ...).
    QMap<QString, QString> run(const QList<QStringList>& commands, const QString& root, const NamePairFiles& files)
    {
        std::FILE* null = std::fopen("/dev/null", "w");
        std::vector<std::unique_ptr<BatchCommand>> running;
        QStringList reports;
        QEventLoop loop;
        int pending = int(commands.size());
        for (const QStringList& options : commands) {
            QStringList arguments = options;
            reports << root + QStringLiteral("/report-%1.jsonl").arg(reports.size());
            arguments << "-q" << "--report" << reports.last();
            if (!files.outFolder.isEmpty())
                arguments << "-o" << files.outFolder;
            arguments += files.documents;
            const auto parsed = ParseBatchOptions(arguments);
            if (!std::holds_alternative<BatchOptions>(parsed))
                qFatal("options refused: %s", qPrintable(std::get<QString>(parsed)));
            running.push_back(std::make_unique<BatchCommand>(std::get<BatchOptions>(parsed), payload,
                                                             BatchCommand::Streams{null, null, false}));
            connect(running.back().get(), &BatchCommand::finished, &loop, [&pending, &loop](int) {
                if (--pending == 0)
                    loop.quit();
            });
        }
        for (const auto& command : running)
            command->start();
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a hang fails, it does not block
        loop.exec();
        running.clear();
        std::fclose(null);
        if (pending != 0)
            return {};
        QMap<QString, QString> statuses;
        for (const QString& report : std::as_const(reports)) {
            QFile file(report);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.isEmpty())
                    continue;
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                if (object.value("kind").toString() != QLatin1String("document"))
                    continue; // the run's own line
                statuses.insert(object.value("source").toString(), object.value("status").toString());
            }
        }
        return statuses;
    }

private slots:
    void likeNamesDecidedAlike_data()
    {
        AddNamePairRows();
    }

    void likeNamesDecidedAlike()
    {
        QFETCH(int, row);
        const NamePair pair = NamePairs().at(row);
        QVERIFY2(pair.first < pair.second, "the pair is in list order");
        for (qsizetype m = 0; m < modes().size(); ++m) {
            const Mode& mode = modes()[m];
            const QString root = dir.filePath(QStringLiteral("%1-%2").arg(row).arg(m));
            const NamePairFiles files = WriteNamePair(root, pair);
            const QMap<QString, QString> statuses = run(mode.commands, root, files);
            const QMap<QString, QString> expected = StatusesExpected(files, pair);
            QCOMPARE(NamePairText(mode.name, root, statuses), NamePairText(mode.name, root, expected));
            QCOMPARE(NamePairText(mode.name, root, PagesFound(files)), NamePairText(mode.name, root, PagesExpected(files, pair)));
        }
    }
};

QTEST_GUILESS_MAIN(TestBatchNames)
#include "test_batch_names.moc"
