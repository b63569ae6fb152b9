/*
 * Checks the splitting of paths, the change of a file's extension and the deletion of a file under
 * various permissions. The path functions are tested on strings alone, so the paths in their rows
 * need not exist. The deletion test works on a real folder that it makes, restricts and opens
 * again for each row. Its result and the state of the disk are compared separately, since false
 * can mean that the file was kept or that there was none.
 */
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;

class TestFileNames : public QObject {
    Q_OBJECT
private slots:
    // The extension is passed with its dot, and the old one is replaced together with its own dot.
    void changeFileExt_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("result");
        QTest::newRow("settings beside the executable") << "/opt/km5/KM_5.EXE"
                                                        << ".ini"
                                                        << "/opt/km5/KM_5.ini";
        QTest::newRow("no extension") << "/opt/km5/km5"
                                      << ".ini"
                                      << "/opt/km5/km5.ini";
        // The dot is looked for only behind the last slash. Otherwise "/a.b/km5" would be cut in
        // the folder name and become "/a.ini".
        QTest::newRow("dot in a folder name") << "/a.b/km5"
                                              << ".ini"
                                              << "/a.b/km5.ini";
        QTest::newRow("last dot counts") << "/p/x.tar.gz"
                                         << ".km5"
                                         << "/p/x.tar.km5";
        QTest::newRow("already .km5") << "/p/Паспорт 1.km5"
                                      << ".km5"
                                      << "/p/Паспорт 1.km5";
        // A dot at the end is an empty extension and is replaced, so the result has one dot and
        // not two.
        QTest::newRow("trailing dot") << "/p/name."
                                      << ".km5"
                                      << "/p/name.km5";
        // As on the old platform, everything from the dot on is the extension.
        QTest::newRow("hidden name") << "/home/u/.x"
                                     << ".ini"
                                     << "/home/u/.ini";
        QTest::newRow("bare name") << "km5"
                                   << ".ini"
                                   << "km5.ini";
        // With no name behind the slash the extension itself becomes the name. No error is
        // reported, so a caller that needs a real name has to check for one first.
        QTest::newRow("folder only") << "/a.b/"
                                     << ".km5"
                                     << "/a.b/.km5";
        QTest::newRow("empty") << ""
                               << ".km5"
                               << ".km5";
    }
    void changeFileExt() {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(QString, result);
        QCOMPARE(ChangeFileExt(path, ext), result);
    }

    // The cut comes right behind the last slash: the folder keeps its slash and the name has none.
    void extract_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << "/opt/km5/KM_5.EXE"
                                   << "/opt/km5/"
                                   << "KM_5.EXE";
        QTest::newRow("root file") << "/x"
                                   << "/"
                                   << "x";
        QTest::newRow("root") << "/"
                              << "/"
                              << "";
        QTest::newRow("folder with slash") << "/opt/dir/"
                                           << "/opt/dir/"
                                           << "";
        // Without a slash the folder is an empty string, not "./" or the current folder.
        QTest::newRow("bare name") << "km5"
                                   << ""
                                   << "km5";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("Cyrillic") << "/дом/паспорт.km5"
                                  << "/дом/"
                                  << "паспорт.km5";
        // A backslash is an ordinary character of a name on this system.
        QTest::newRow("backslash") << "/p/a\\b.km5"
                                   << "/p/"
                                   << "a\\b.km5";
    }
    void extract() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(ExtractFilePath(path), folder);
        QCOMPARE(ExtractFileName(path), name);
        // The two parts always make the path again.
        QCOMPARE(ExtractFilePath(path) + ExtractFileName(path), path);
    }

    // A file goes only where both it and its folder may be changed; a
    // read-only file or folder stays for root too.
    void deleteRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("writable file") << "writable" << true;
        QTest::newRow("read-only file") << "read-only file" << false;
        QTest::newRow("read-only folder") << "read-only folder" << false;
        QTest::newRow("a folder by that name") << "folder" << false;
        // Nothing to delete also counts as false, so false does not prove that a file is still
        // there.
        QTest::newRow("missing") << "missing" << false;
    }
    void deleteRegularFile() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder of its own inside the temporary one, so that its write permission can be taken
        // away while the outer folder stays writable.
        const QString folder = dir.filePath("passports");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/a.km5";
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind != "missing") {
            // Opening for writing creates the empty file, and the end of the block closes it
            // before the deletion.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (kind == "read-only file")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        // The execute permission stays so that the path can still be looked up. Only the write
        // permission is missing, which removing an entry from a folder requires.
        if (kind == "read-only folder")
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Has to be read before the deletion, because the last comparison needs to know whether
        // there was anything to keep.
        const bool existed = QFileInfo::exists(path);
        // The km5 prefix is needed: inside the class the plain name means this test slot, which
        // takes no path.
        QCOMPARE(km5::deleteRegularFile(path), removed);
        // Makes the folder writable again, or QTemporaryDir could not remove the file left in it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The path must exist exactly when it did before and was not removed. For "missing" this
        // gives false and for "read-only file" true.
        QCOMPARE(QFileInfo::exists(path), existed && !removed);
    }
};

// Needs no display, as only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestFileNames)
#include "test_filenames.moc"
