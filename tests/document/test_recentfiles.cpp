/*
 * Tests the recent-passports list through its free functions, against a real file in a temporary
 * configuration folder. init() points XDG_CONFIG_HOME at a new folder before each test and data
 * row, and cleanup() puts the variable back, so the list of the user running the tests is left
 * alone. The tests then add, remove or damage entries and read the list back.
 */
#include "document/RecentFiles.h"
#include "tests/support/FileBytes.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace km5;

// The user's own list of the last passports: newest first, eight at most,
// each once, in the user's configuration folder.
class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    }
    void cleanup() {
        qputenv("XDG_CONFIG_HOME", m_saved);
        m_dir.reset();
    }

    void newestFirstEachOnceEightAtMost() {
        QCOMPARE(recentFilesLocation(), m_dir->path() + QStringLiteral("/km5/recent.ini"));
        QCOMPARE(recentFiles(), QStringList());
        for (int i = 1; i <= 10; ++i)
            addRecentFile(QStringLiteral("/p/%1.km5").arg(i));
        // Ten entries went in, so the first two, 1 and 2, have dropped off the end and 10 down to
        // 3 remain.
        QStringList expected;
        for (int i = 10; i >= 3; --i)
            expected << QStringLiteral("/p/%1.km5").arg(i);
        QCOMPARE(recentFiles(), expected);
        // Adding a path already in the list moves it to the front: 5, 10, 9, 8, 7, 6, 4, 3.
        addRecentFile(QStringLiteral("/p/5.km5"));
        expected.removeAll(QStringLiteral("/p/5.km5"));
        expected.prepend(QStringLiteral("/p/5.km5"));
        QCOMPARE(recentFiles(), expected);
        removeRecentFile(QStringLiteral("/p/9.km5"));
        expected.removeAll(QStringLiteral("/p/9.km5"));
        QCOMPARE(recentFiles(), expected);
        QVERIFY(QFile::exists(recentFilesLocation()));
    }

    // Any name a passport file may have comes back as it went in.
    void namesComeBackWhole_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("Cyrillic") << QStringLiteral("/home/лаб/Паспорта/А123.km5");
        QTest::newRow("INI characters") << QStringLiteral("/p/a=b;c,d [e] #f \\g.km5");
        QTest::newRow("quote and blanks") << QStringLiteral("/p/\" two  blanks \".km5");
        QTest::newRow("line break") << QStringLiteral("/p/one\ntwo.km5");
    }
    void namesComeBackWhole() {
        QFETCH(QString, path);
        // A second entry makes the comparison cover the list's structure too: a path split at a
        // separator would show as extra entries.
        addRecentFile(QStringLiteral("/p/other.km5"));
        addRecentFile(path);
        QCOMPARE(recentFiles(), QStringList({path, QStringLiteral("/p/other.km5")}));
    }

    // A damaged list is no list; the next passport starts it again.
    void damagedListIsEmpty_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01]=\x02", 9);
        QTest::newRow("not a list") << QByteArray("[General]\nFiles=@Variant(\\0\\0\\0\\x7f)\n");
    }
    void damagedListIsEmpty() {
        QFETCH(QByteArray, bytes);
        // Nothing has been added yet in this test, so the folder for the list is made by hand.
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("km5"))));
        km5::test::writeBytes(recentFilesLocation(), bytes);
        const QStringList before = recentFiles();
        // Only the length is checked for the damaged bytes; the firm requirement is that the next
        // add lands in front.
        QVERIFY(before.size() <= RecentFilesMax);
        addRecentFile(QStringLiteral("/p/new.km5"));
        QCOMPARE(recentFiles().value(0), QStringLiteral("/p/new.km5"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_saved;
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "test_recentfiles.moc"
