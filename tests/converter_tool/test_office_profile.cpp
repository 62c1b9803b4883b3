// The private LibreOffice profile: persistent and warm for one process at a time, fresh
// and private for any other, and always carrying the engine's settings.

#include "OfficeProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

QString pathOf(const vellumengine::OfficeProfile& profile)
{
    return QUrl(QString::fromStdString(profile.url())).toLocalFile();
}

QByteArray settingsOf(const vellumengine::OfficeProfile& profile)
{
    QFile file(pathOf(profile) + QStringLiteral("/user/registrymodifications.xcu"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

} // namespace

class TestOfficeProfile : public QObject {
    Q_OBJECT

    QTemporaryDir cache_;
    QTemporaryDir temp_;
    QString persistent_;

private slots:
    void init()
    {
        QVERIFY(cache_.isValid() && temp_.isValid());
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        qputenv("TMPDIR", temp_.path().toUtf8());
        persistent_ = cache_.filePath(QStringLiteral("vellumcast/libreoffice"));
        QDir(cache_.filePath(QStringLiteral("vellumcast"))).removeRecursively();
    }

    void firstProcessGetsThePersistentProfile()
    {
        const vellumengine::OfficeProfile profile;
        QVERIFY(profile.isPersistent());
        QCOMPARE(pathOf(profile), persistent_);
        QCOMPARE(QFileInfo(cache_.filePath(QStringLiteral("vellumcast"))).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // A profile that does not know the installed LibreOffice makes every start run the
    // graphics self-tests of a first start after an update, seconds long.
    void profileKnowsTheInstalledVersion()
    {
        const vellumengine::OfficeProfile profile;
        const QByteArray settings = settingsOf(profile);
        const QRegularExpression version(QStringLiteral(R"(<prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>\d+\.\d+</value>)"));
        QVERIFY2(version.match(QString::fromUtf8(settings)).hasMatch(), settings.constData());
    }

    void profileInUseGivesAFreshPrivateOne()
    {
        std::string freshFolder;
        {
            const vellumengine::OfficeProfile first;
            const vellumengine::OfficeProfile second;
            QVERIFY(first.isPersistent());
            QVERIFY(!second.isPersistent());
            const QString path = pathOf(second);
            freshFolder = path.toStdString();
            QVERIFY2(path.startsWith(temp_.path() + QLatin1Char('/')), qPrintable(path));
            QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                       QFileDevice::WriteUser | QFileDevice::ExeUser),
                     QFileDevice::Permissions());
            QVERIFY(settingsOf(second).contains("DisableMacrosExecution"));
        }
        QVERIFY(!QFileInfo::exists(QString::fromStdString(freshFolder)));
        const vellumengine::OfficeProfile again; // the lock went with the first
        QVERIFY(again.isPersistent());
    }

    void settingsOverrideWhatTheProfileSaid()
    {
        writeFile(persistent_ + QStringLiteral("/user/registrymodifications.xcu"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"x\">\n"
                  "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                  "oor:op=\"fuse\"><value>7.4</value></prop></item>\n"
                  "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
                  "oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
                  "</oor:items>\n");
        writeFile(cache_.filePath(QStringLiteral("vellumcast/libreoffice.clean")), "");

        const vellumengine::OfficeProfile profile;
        const QByteArray settings = settingsOf(profile);
        QVERIFY(settings.contains("ooSetupLastVersion"));
        QCOMPARE(settings.count("oor:name=\"MacroSecurityLevel\""), 1);
        QVERIFY(settings.contains("oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"));
        QVERIFY(settings.contains("oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value>"));
        QVERIFY(settings.trimmed().endsWith("</oor:items>"));
    }

    void profileNotClosedCleanlyIsMadeAnew_data()
    {
        QTest::addColumn<bool>("closedCleanly");
        QTest::newRow("closed cleanly: kept") << true;
        QTest::newRow("not closed cleanly: made anew") << false;
    }
    void profileNotClosedCleanlyIsMadeAnew()
    {
        QFETCH(bool, closedCleanly);
        {
            vellumengine::OfficeProfile profile;
            writeFile(persistent_ + QStringLiteral("/user/earlier-work"), "x");
            if (closedCleanly)
                profile.markClean();
        }
        const vellumengine::OfficeProfile next;
        QCOMPARE(QFileInfo::exists(persistent_ + QStringLiteral("/user/earlier-work")), closedCleanly);
        QVERIFY(settingsOf(next).contains("DisableMacrosExecution"));
    }

    void unusableCacheFolderGivesAFreshProfile()
    {
        writeFile(cache_.filePath(QStringLiteral("vellumcast")), "a file where the folder should be");
        const vellumengine::OfficeProfile profile;
        QVERIFY(!profile.isPersistent());
        QVERIFY(settingsOf(profile).contains("DisableMacrosExecution"));
        QFile::remove(cache_.filePath(QStringLiteral("vellumcast")));
    }

    // The converter's profile: a copy of the warm one at a path nobody else can know (a
    // random name inside a folder only this user can enter), never the shared path.
    void privateCopyIsWarmAndUnguessable()
    {
        const vellumengine::OfficeProfile shared;
        writeFile(pathOf(shared) + QStringLiteral("/user/warm-cache"), "warm");
        const auto first = shared.privateCopy();
        const auto second = shared.privateCopy();
        const QString path = pathOf(*first);
        QVERIFY(path.startsWith(temp_.path() + QLatin1Char('/')));
        QVERIFY(path != pathOf(*second));
        QVERIFY(QFileInfo(path).fileName().size() >= 32);
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                                  QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(QFile::exists(path + QStringLiteral("/user/warm-cache")));
        QVERIFY(settingsOf(*first).contains("DisableMacrosExecution"));
        QVERIFY(!first->isPersistent());
    }

    void fileUrlEscapesEveryByteThatNeedsIt()
    {
        QCOMPARE(QString::fromStdString(vellumengine::fileUrl("/tmp/a b/#1%/é.docx")),
                 QStringLiteral("file:///tmp/a%20b/%231%25/%C3%A9.docx"));
    }
};

QTEST_GUILESS_MAIN(TestOfficeProfile)
#include "test_office_profile.moc"
