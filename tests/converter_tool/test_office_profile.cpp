// The private LibreOffice profile: persistent and warm for one process at a time, fresh
// and private for any other, and always carrying the engine's settings.

#include "engine/office/OfficeProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Turns the profile's file URL back into a local path, so that it can be compared with folders
// under the test's temporary directories; a URL that is not a file URL yields an empty string.
QString pathOf(const vellumengine::OfficeProfile& profile)
{
    return QUrl(QString::fromStdString(profile.url())).toLocalFile();
}

// Reads the settings file that LibreOffice keeps in the profile's user folder. A missing or
// unreadable file gives an empty array, so a later contains() or count() check fails on its own
// instead of stopping the run.
QByteArray settingsOf(const vellumengine::OfficeProfile& profile)
{
    QFile file(pathOf(profile) + QStringLiteral("/user/registrymodifications.xcu"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seeds a file in a profile that may not exist yet.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders first, because a test may seed a file before any profile has been
    // created.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A file that cannot be written stops the whole run with qFatal, since every check after it
    // would read state the test never set up; Truncate replaces whatever the file held before.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

} // namespace

// The two QTemporaryDir members live as long as the test object, so every slot shares them; init
// clears what an earlier slot left behind.
class TestOfficeProfile : public QObject {
    Q_OBJECT

    QTemporaryDir cache_;
    // Becomes TMPDIR, and the tests expect every fresh or private profile to appear under it.
    QTemporaryDir temp_;
    // Where the tests expect the persistent profile: vellumcast/libreoffice under the cache root.
    QString persistent_;

private slots:
    // Runs before each test slot.
    void init()
    {
        QVERIFY(cache_.isValid() && temp_.isValid());
        // Both variables are set before any OfficeProfile is made, because the path checks below
        // expect the persistent profile under cache_ and the fresh ones under temp_.
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        qputenv("TMPDIR", temp_.path().toUtf8());
        persistent_ = cache_.filePath(QStringLiteral("vellumcast/libreoffice"));
        // Removing vellumcast before each slot means no slot sees an earlier slot's profile, clean
        // marker or lock.
        QDir(cache_.filePath(QStringLiteral("vellumcast"))).removeRecursively();
    }

    void firstProcessGetsThePersistentProfile()
    {
        const vellumengine::OfficeProfile profile;
        QVERIFY(profile.isPersistent());
        QCOMPARE(pathOf(profile), persistent_);
        // Masking with the group-read and other-read bits and comparing with an empty set checks
        // both at once: nobody but the owner may list the cache folder.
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
        // Requires a version made of digits, a dot and digits (7.4, say), set with oor:op="fuse".
        // When it fails, the whole settings file is printed as the message.
        const QRegularExpression version(QStringLiteral(R"(<prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>\d+\.\d+</value>)"));
        QVERIFY2(version.match(QString::fromUtf8(settings)).hasMatch(), settings.constData());
    }

    void profileInUseGivesAFreshPrivateOne()
    {
        // Kept outside the block, so that the folder can be checked after both profiles are
        // destroyed.
        std::string freshFolder;
        {
            const vellumengine::OfficeProfile first;
            // Made while first is still alive, so the persistent profile is taken and second must
            // get a fresh one.
            const vellumengine::OfficeProfile second;
            QVERIFY(first.isPersistent());
            QVERIFY(!second.isPersistent());
            const QString path = pathOf(second);
            freshFolder = path.toStdString();
            QVERIFY2(path.startsWith(temp_.path() + QLatin1Char('/')), qPrintable(path));
            // Masking away every owner and user bit leaves only the group and other bits; an empty
            // result means only the owner can use the folder.
            QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                       QFileDevice::WriteUser | QFileDevice::ExeUser),
                     QFileDevice::Permissions());
            // Even a fresh profile carries the engine's settings; the macro key stands for all of
            // them.
            QVERIFY(settingsOf(second).contains("DisableMacrosExecution"));
        }
        // The fresh folder is gone once its profile has been destroyed.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(freshFolder)));
        const vellumengine::OfficeProfile again; // the lock went with the first
        QVERIFY(again.isPersistent());
    }

    void settingsOverrideWhatTheProfileSaid()
    {
        // Seeds a saved profile that claims version 7.4 and a MacroSecurityLevel of 0, which the
        // engine's own value must replace.
        writeFile(persistent_ + QStringLiteral("/user/registrymodifications.xcu"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"x\">\n"
                  "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                  "oor:op=\"fuse\"><value>7.4</value></prop></item>\n"
                  "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
                  "oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
                  "</oor:items>\n");
        // The empty libreoffice.clean file marks the profile as closed cleanly, so it is kept
        // rather than made anew (see profileNotClosedCleanlyIsMadeAnew).
        writeFile(cache_.filePath(QStringLiteral("vellumcast/libreoffice.clean")), "");

        const vellumengine::OfficeProfile profile;
        const QByteArray settings = settingsOf(profile);
        QVERIFY(settings.contains("ooSetupLastVersion"));
        // Exactly one MacroSecurityLevel: the engine's value 3 replaces the seeded 0 instead of
        // sitting beside it.
        QCOMPARE(settings.count("oor:name=\"MacroSecurityLevel\""), 1);
        QVERIFY(settings.contains("oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"));
        QVERIFY(settings.contains("oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value>"));
        // The root element still closes the file, so the engine's items go inside it and not after
        // it.
        QVERIFY(settings.trimmed().endsWith("</oor:items>"));
    }

    void profileNotClosedCleanlyIsMadeAnew_data()
    {
        QTest::addColumn<bool>("closedCleanly");
        QTest::newRow("closed cleanly: kept") << true;
        QTest::newRow("not closed cleanly: made anew") << false;
    }
    // Checks that a profile's content survives only when the profile was marked clean before it
    // was destroyed.
    void profileNotClosedCleanlyIsMadeAnew()
    {
        QFETCH(bool, closedCleanly);
        {
            // Not const, because markClean is called on it.
            vellumengine::OfficeProfile profile;
            // earlier-work stands for anything an earlier run left in the profile.
            writeFile(persistent_ + QStringLiteral("/user/earlier-work"), "x");
            if (closedCleanly)
                profile.markClean();
        }
        const vellumengine::OfficeProfile next;
        // The earlier file is found again only in the row that was marked clean.
        QCOMPARE(QFileInfo::exists(persistent_ + QStringLiteral("/user/earlier-work")), closedCleanly);
        // Kept or made anew, the profile carries the engine's settings.
        QVERIFY(settingsOf(next).contains("DisableMacrosExecution"));
    }

    void unusableCacheFolderGivesAFreshProfile()
    {
        // A plain file named vellumcast blocks the cache folder, so the profile cannot be
        // persistent.
        writeFile(cache_.filePath(QStringLiteral("vellumcast")), "a file where the folder should be");
        const vellumengine::OfficeProfile profile;
        QVERIFY(!profile.isPersistent());
        QVERIFY(settingsOf(profile).contains("DisableMacrosExecution"));
        // The folder-removing call in init would leave this file in place, so it is removed here.
        QFile::remove(cache_.filePath(QStringLiteral("vellumcast")));
    }

    // The converter's profile: a copy of the warm one at a path nobody else can know (a
    // random name inside a folder only this user can enter), never the shared path.
    void privateCopyIsWarmAndUnguessable()
    {
        const vellumengine::OfficeProfile shared;
        writeFile(pathOf(shared) + QStringLiteral("/user/warm-cache"), "warm");
        const auto first = shared.privateCopy();
        // Two copies of one shared profile must land at different paths.
        const auto second = shared.privateCopy();
        const QString path = pathOf(*first);
        QVERIFY(path.startsWith(temp_.path() + QLatin1Char('/')));
        QVERIFY(path != pathOf(*second));
        // At least 32 characters in the folder's name, as a measure of how hard the name is to
        // guess.
        QVERIFY(QFileInfo(path).fileName().size() >= 32);
        // The copy's parent folder lets no group member or other user read or enter it.
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                                  QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        // The file written into the shared profile shows that the copy carries its warm content.
        QVERIFY(QFile::exists(path + QStringLiteral("/user/warm-cache")));
        QVERIFY(settingsOf(*first).contains("DisableMacrosExecution"));
        QVERIFY(!first->isPersistent());
    }

    // The settings LibreOffice wrote are kept, whatever prefix names the configuration's
    // namespace and however often the engine rewrites them; the engine's own replace
    // theirs. A file LibreOffice did not finish (or did not write) keeps nothing.
    void keptSettings_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("kept");
        // Uses the prefix cfg instead of oor, puts op before name in the MacroSecurityLevel prop,
        // escapes the PickList value with entities, and adds a node named MacroSecurityLevel that
        // is not a prop.
        const QByteArray items =
            "<item cfg:path=\"/org.openoffice.Office.Common/Misc\"><prop cfg:name=\"FirstRun\" cfg:op=\"fuse\">"
            "<value>false</value></prop></item>\n"
            "<item cfg:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop cfg:op=\"fuse\" "
            "cfg:name=\"MacroSecurityLevel\"><value>0</value></prop></item>\n"
            "<item cfg:path=\"/org.openoffice.Office.Common/History\"><prop cfg:name=\"PickList\" cfg:op=\"fuse\">"
            "<value>a &amp; b &lt;c&gt;</value></prop></item>\n"
            "<item cfg:path=\"/org.openoffice.Office.Common/Security/Scripting\"><node cfg:name=\"MacroSecurityLevel\" "
            "cfg:op=\"fuse\"/></item>\n";
        const QByteArray open = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cfg:items "
                                "xmlns:cfg=\"http://openoffice.org/2001/registry\">\n";
        QTest::newRow("another prefix") << open + items + "</cfg:items>\n" << true;
        // With no closing tag, the file counts as unfinished.
        QTest::newRow("cut short") << open + items << false;
        // The same text, but cfg is bound to another namespace URI, so none of these items are
        // registry settings.
        QTest::newRow("items of another namespace")
            << QByteArray(open + items + "</cfg:items>\n").replace("http://openoffice.org/2001/registry", "urn:x") << false;
    }
    void keptSettings()
    {
        QFETCH(QByteArray, written);
        QFETCH(bool, kept);
        writeFile(persistent_ + QStringLiteral("/user/registrymodifications.xcu"), written);
        // The clean marker makes the profile keep the seeded file and read it.
        writeFile(cache_.filePath(QStringLiteral("vellumcast/libreoffice.clean")), "");
        QByteArray first;
        {
            vellumengine::OfficeProfile profile;
            first = settingsOf(profile);
            // Marked clean so that again, below, reads the file this profile wrote.
            profile.markClean();
        }
        // Each kept item appears once; rows that keep nothing drop it entirely.
        QCOMPARE(first.count("FirstRun"), kept ? 1 : 0);
        QCOMPARE(first.count("<value>a &amp; b &lt;c&gt;</value>"), kept ? 1 : 0);
        QCOMPARE(first.count("<node"), kept ? 1 : 0); // a node of that name is no setting of ours
        // In every row, the engine's value 3 is written under the oor prefix.
        QCOMPARE(first.count("MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"), 1);
        // The seeded 0 never survives, whether the row keeps settings or not.
        QCOMPARE(first.count("<value>0</value>"), 0);
        // Read back from what the engine wrote, the same items stay, once each.
        const vellumengine::OfficeProfile again;
        QCOMPARE(settingsOf(again), first);
    }

    // Each row is an .xcd-style file holding the Setup component's Product group, whose
    // ooSetupVersion value is the installed version.
    void officeVersion_data()
    {
        QTest::addColumn<QByteArray>("xcd");
        QTest::addColumn<QString>("version");
        const QByteArray schema =
            "<oor:component-schema oor:name=\"Setup\" oor:package=\"org.openoffice\"><component><group "
            "oor:name=\"Product\"><prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\"><value/></prop></group>"
            "</component></oor:component-schema>";
        const QByteArray data = "<oor:component-data oor:name=\"Setup\" oor:package=\"org.openoffice\"><node "
                                "oor:name=\"Product\"><prop oor:name=\"ooName\"><value>LibreOffice</value></prop>"
                                "<prop oor:name=\"ooSetupVersion\"><value>7.4</value></prop></node></oor:component-data>";
        const QByteArray root = "<oor:data xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">";
        QTest::newRow("as installed") << root + schema + data + "</oor:data>" << QStringLiteral("7.4");
        // The first replace does not reach xmlns:oor, because no colon follows oor there, so the
        // declaration needs its own replace.
        QTest::newRow("another prefix")
            << QByteArray(root + schema + data + "</oor:data>").replace("oor:", "reg:").replace("xmlns:oor", "xmlns:reg")
            << QStringLiteral("7.4");
        // Data alone, under a component named Other, gives no version.
        QTest::newRow("in another component")
            << root + QByteArray(data).replace("\"Setup\"", "\"Other\"") + "</oor:data>" << QString();
        // A misspelled closing tag makes the file not well-formed, and that gives an empty result
        // rather than a partial one.
        QTest::newRow("not well-formed")
            << root + QByteArray(data).replace("7.4</value>", "7.4</valeu>") + "</oor:data>" << QString();
        // A document type declaring an entity that expands to the version is refused: the result
        // is empty, not 7.4.
        QTest::newRow("a document type")
            << "<!DOCTYPE oor:data [<!ENTITY v \"7.4\">]>" + QByteArray(root + data + "</oor:data>").replace("7.4", "&v;")
            << QString();
    }
    void officeVersion()
    {
        QFETCH(QByteArray, xcd);
        QFETCH(QString, version);
        // Passed as a string_view with an explicit size, so the bytes need no terminator.
        QCOMPARE(QString::fromStdString(vellumengine::officeVersionIn(std::string_view(xcd.constData(),
                                                                                       std::size_t(xcd.size())))),
                 version);
    }

    void fileUrlEscapesEveryByteThatNeedsIt()
    {
        // A space becomes %20, # becomes %23, % becomes %25, and é becomes its two UTF-8 bytes
        // %C3%A9; slashes stay as they are.
        QCOMPARE(QString::fromStdString(vellumengine::fileUrl("/tmp/a b/#1%/é.docx")),
                 QStringLiteral("file:///tmp/a%20b/%231%25/%C3%A9.docx"));
    }
};

QTEST_GUILESS_MAIN(TestOfficeProfile)
#include "test_office_profile.moc"
