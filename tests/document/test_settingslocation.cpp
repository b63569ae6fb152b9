#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/PlatformError.h"
#include "tests/support/FileBytes.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace km5;

namespace {

using km5::test::readBytes;

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QFileDevice::Permissions ReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther;
const QFileDevice::Permissions WritableFolder = ReadOnlyFolder | QFileDevice::WriteOwner;

} // namespace

// Where the settings file lives: beside a copy of the program in a writable
// folder, and in the user's configuration folder for an installed one. The
// read-only folders are read-only by their permission bits, which bind root
// too, so the tests mean the same when run as root.
class TestSettingsLocation : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_config = m_dir->filePath(QStringLiteral("config"));
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        // A home of the test's own: the documents folder may be made there.
        m_home = m_dir->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home));
        m_bin = m_dir->filePath(QStringLiteral("usr/bin"));
        QVERIFY(QDir().mkpath(m_bin));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("usr/share/km5"))));
        AppServices::setExeName(m_bin + QStringLiteral("/km5"));
    }
    void cleanup() {
        QFile::setPermissions(m_bin, WritableFolder);
        AppServices::setExeName(QString());
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        qputenv("HOME", m_savedHome);
        m_dir.reset();
    }

    // A program in a folder of its own keeps its settings beside it, and its
    // files default to that folder; nothing goes to the configuration folder.
    void writableFolderKeepsTheSettingsBeside() {
        QCOMPARE(settingsFileName(), m_bin + QStringLiteral("/km5.ini"));
        QCOMPARE(readFilePath(), m_bin + QLatin1Char('/'));
        int held = 0;
        QVERIFY(setNewPassportCount(12, std::nullopt, &held));
        QCOMPARE(readSettingNumber(), 12);
        QVERIFY(QFile::exists(m_bin + QStringLiteral("/km5.ini")));
        QVERIFY(!QFile::exists(m_config));
    }

    // A new account without a documents folder: it is made; where it
    // cannot be, the home folder serves. The folder offered always exists.
    void missingDocumentsFolder_data() {
        QTest::addColumn<bool>("blocked"); // a file named like the folder
        QTest::newRow("made") << false;
        QTest::newRow("cannot be made: home") << true;
    }
    void missingDocumentsFolder() {
        QFETCH(bool, blocked);
        const QString documents = m_home + QStringLiteral("/Documents");
        if (blocked)
            writeBytes(documents, "not a folder");
        QVERIFY(QFile::setPermissions(m_bin, ReadOnlyFolder));
        const QString expected = (blocked ? m_home : documents) + QLatin1Char('/');
        QCOMPARE(defaultFilePath(), expected);
        QCOMPARE(readFilePath(), expected);
        QCOMPARE(fileDialogFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(QFileInfo(documents).isFile(), blocked);
    }

    void readOnlyFolderUsesTheUserConfiguration_data() {
        QTest::addColumn<QString>("shipped"); // relative to usr/, "" for none
        QTest::addColumn<bool>("shippedReadOnly");
        QTest::addColumn<int>("number"); // Setting / Number at the first read
        QTest::newRow("nothing shipped") << "" << false << 0;
        QTest::newRow("shipped in share/km5") << "share/km5/km5.ini" << false << 7;
        QTest::newRow("shipped read-only") << "share/km5/km5.ini" << true << 7;
    }
    // Installed where the user may not write: the settings are the user's own
    // file, started from the shipped one, which stays as it was.
    void readOnlyFolderUsesTheUserConfiguration() {
        QFETCH(QString, shipped);
        QFETCH(bool, shippedReadOnly);
        QFETCH(int, number);
        const QByteArray shippedBytes = "[Setting]\r\nNumber=7\r\n";
        const QString shippedPath = m_dir->filePath(QStringLiteral("usr/") + shipped);
        if (!shipped.isEmpty()) {
            writeBytes(shippedPath, shippedBytes);
            if (shippedReadOnly)
                QVERIFY(QFile::setPermissions(shippedPath, QFileDevice::ReadOwner));
        }
        QVERIFY(QFile::setPermissions(m_bin, ReadOnlyFolder));

        const QString expected = m_config + QStringLiteral("/km5/km5.ini");
        QCOMPARE(settingsFileLocation(), expected);
        QCOMPARE(settingsFileName(), expected);
        QCOMPARE(readSettingNumber(), number);
        QCOMPARE(QFile::exists(expected), !shipped.isEmpty());
        // The passports default to the user's documents.
        QCOMPARE(readFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                     QLatin1Char('/'));

        // The first write works in a folder that did not hold the file yet.
        int held = 0;
        QVERIFY(setNewPassportCount(42, std::nullopt, &held));
        QCOMPARE(readSettingNumber(), 42);
        QVERIFY(readBytes(expected).contains("Number=42"));
        if (!shipped.isEmpty())
            QCOMPARE(readBytes(shippedPath), shippedBytes);
        QVERIFY(!QFile::exists(m_bin + QStringLiteral("/km5.ini")));
    }

    // The user's copy, once there, is what counts: the shipped file is only
    // the start.
    void shippedSettingsAreCopiedOnce() {
        const QString shipped = m_dir->filePath(QStringLiteral("usr/share/km5/km5.ini"));
        writeBytes(shipped, "[Setting]\r\nNumber=7\r\n");
        QVERIFY(QFile::setPermissions(m_bin, ReadOnlyFolder));
        int held = 0;
        QVERIFY(setNewPassportCount(8, std::nullopt, &held));
        writeBytes(shipped, "[Setting]\r\nNumber=9\r\n");
        QCOMPARE(readSettingNumber(), 8);
    }

    // Reading the settings for display (About, the file dialogs, the number
    // shown for a new passport, the template) prepares nothing: no folder is
    // made and nothing copied, yet the values are those the shipped file
    // gives; the first change starts the user's file from it.
    void readingForDisplayPreparesNothing() {
        const QString shipped = m_dir->filePath(QStringLiteral("usr/share/km5/km5.ini"));
        const QByteArray shippedBytes = "[Setting]\r\nFilePath=/lab/passports/\r\nNumber=7\r\n"
                                        "[Header]\r\nNumber=7\r\nOrganization=Lab\r\n";
        writeBytes(shipped, shippedBytes);
        QVERIFY(QFile::setPermissions(m_bin, ReadOnlyFolder));
        const QString expected = m_config + QStringLiteral("/km5/km5.ini");
        QCOMPARE(settingsFileLocation(), expected);
        QCOMPARE(readFilePath(), QStringLiteral("/lab/passports/"));
        QCOMPARE(readSettingNumber(), 7);
        QCOMPARE(readNewPassportCount(), 7);
        QVERIFY(!QFile::exists(m_config));

        int held = 0;
        QVERIFY(setNewPassportCount(8, std::nullopt, &held));
        QCOMPARE(held, 7);
        QCOMPARE(readNewPassportCount(), 8);
        QCOMPARE(readFilePath(), QStringLiteral("/lab/passports/"));
        QVERIFY(readBytes(expected).contains("Organization=Lab"));
        QCOMPARE(readBytes(shipped), shippedBytes);
    }

    // A km5.ini beside the executable, a file or a link to a shared one, is
    // the settings file whatever the folder allows, and --help names it. One
    // the user may not write refuses a change by its name and nothing else
    // is written: no private copy.
    void fileBesideTheExecutableIsUsed_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("writable");
        QTest::newRow("file") << false << true;
        QTest::newRow("link to a shared file") << true << true;
        QTest::newRow("read-only file") << false << false;
        QTest::newRow("link to a read-only shared file") << true << false;
    }
    void fileBesideTheExecutableIsUsed() {
        QFETCH(bool, link);
        QFETCH(bool, writable);
        const QString beside = m_bin + QStringLiteral("/km5.ini");
        const QString shared = m_dir->filePath(QStringLiteral("share.ini"));
        const QString file = link ? shared : beside;
        writeBytes(file, "[Header]\r\nNumber=7\r\n");
        if (link)
            QVERIFY(QFile::link(shared, beside));
        if (!writable)
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(m_bin, ReadOnlyFolder));
        QCOMPARE(settingsFileLocation(), beside);
        QCOMPARE(settingsFileName(), beside);
        QCOMPARE(readNewPassportCount(), 7);
        // The passports do not default to a folder the user may not write.
        QCOMPARE(readFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                     QLatin1Char('/'));
        QString error;
        try {
            QCOMPARE(reserveNewPassportNumber(), 8);
        } catch (const PlatformError &e) {
            error = e.message();
        }
        QCOMPARE(error, writable ? QString() : QStringLiteral("Unable to write to ") + beside);
        QCOMPARE(readNewPassportCount(), writable ? 8 : 7);
        QVERIFY(!QFile::exists(m_config));
        QCOMPARE(QFileInfo(beside).isSymLink(), link);
    }

    // The folder the program was installed into is never written, even by
    // root, who may write there.
    void installedFolderUsesTheUserConfiguration() {
        AppServices::setExeName(QStringLiteral(KM5_INSTALL_BINDIR "/km5"));
        QCOMPARE(settingsFileLocation(), m_config + QStringLiteral("/km5/km5.ini"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
    QString m_bin;
    QByteArray m_savedConfigHome;
    QString m_home;
    QByteArray m_savedHome;
};

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "test_settingslocation.moc"
