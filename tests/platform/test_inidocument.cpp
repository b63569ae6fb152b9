#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PlatformErrors.h"
#include "tests/support/SlowShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace km5;
using namespace km5::test;

namespace {

using km5::test::readBytes;

using km5::test::writeBytes;

// Every byte of a literal, NUL bytes included.
template <std::size_t N> QByteArray rawBytes(const char (&literal)[N]) {
    // The explicit length makes QByteArray copy past an inner NUL, where the plain pointer
    // constructor would stop. N counts the terminating NUL of the literal, so N - 1 leaves out
    // that one alone.
    return QByteArray(literal, qsizetype(N - 1));
}

// The message holds the path exactly as the caller gave it to IniFile, so tests must pass the same
// string to both.
QString unableToWrite(const QString &path) {
    return QStringLiteral("Unable to write to ") + path;
}

// A value no test ever writes, to tell a missing key from a present one.
const QString Missing = QStringLiteral("<missing>");

// The largest file read and written.
constexpr qsizetype Limit = 16 * 1024 * 1024;

// bytes padded with a comment line to exactly `size` bytes.
QByteArray paddedTo(QByteArray bytes, qsizetype size) {
    // The 3 stands for the ';' and the CR LF around the filler: 10 bytes padded to 4096 get 4083
    // 'x'. The bytes must end with a line end, or the ';' would join the last line, and size must
    // be at least 3 more than their length, or the result comes out longer than asked.
    bytes += ';' + QByteArray(size - bytes.size() - 3, 'x') + "\r\n";
    return bytes;
}

// The NUL is added as a QChar because fromLatin1 on a C string stops at the first NUL. With two
// empty strings the result is one NUL character, not an empty string.
QString withNul(const char *before, const char *after) {
    return QString::fromLatin1(before) + QChar(u'\0') + QString::fromLatin1(after);
}

using km5::test::FileSizeLimit;

// Applies "section, key, value" triples in order.
void applyWrites(const QStringList &writes,
                 const std::function<void(QString, QString, QString)> &write) {
    // The test on i + 2 keeps all three indexes inside the list; a last group of fewer than three
    // strings is left unused.
    for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
        write(writes[i], writes[i + 1], writes[i + 2]);
}

} // namespace

class TestIniDocument : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each row of a table. Tests can
    // therefore reuse names such as "km5.ini" and still start from an empty folder.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() {
        // Give back write permission so the folder can be removed.
        if (m_dir)
            QFile::setPermissions(m_dir->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Destroying the QTemporaryDir removes the folder with its contents, so this must come
        // after the permissions are restored.
        m_dir.reset();
    }

    // ---- reading -------------------------------------------------------

    void readDocument_data() {
        // A row holds the file's bytes, the names asked for and the expected answer. Missing in
        // the value column means that the key must not be found, which differs from an empty
        // string.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << QByteArray("[S]\r\nk=v\r\n") << "S"
                               << "k"
                               << "v";
        QTest::newRow("text after the first =") << QByteArray("[S]\r\nk=a=b\r\n") << "S"
                                                << "k"
                                                << "a=b";
        QTest::newRow("blanks and tabs trimmed") << QByteArray("[S]\r\nk= \t x \t y\t \r\n") << "S"
                                                 << "k"
                                                 << "x \t y";
        // 0x0B is a vertical tab, which QString::trimmed() would take for white space. The row
        // holds the reader to trimming blanks and tabs only.
        QTest::newRow("other control characters kept")
            << QByteArray("[S]\r\nk=\x01x\x0B\r\n") << "S"
            << "k"
            << "\x01x\x0B";
        // A key with nothing after the '=' exists with an empty value, so the default must not be
        // returned for it.
        QTest::newRow("present and empty") << QByteArray("[S]\r\nk=\r\n") << "S"
                                           << "k"
                                           << "";
        QTest::newRow("present, only blanks") << QByteArray("[S]\r\nk=  \t\r\n") << "S"
                                              << "k"
                                              << "";
        QTest::newRow("missing key") << QByteArray("[S]\r\nj=1\r\n") << "S"
                                     << "k" << Missing;
        QTest::newRow("missing section") << QByteArray("[T]\r\nk=1\r\n") << "S"
                                         << "k" << Missing;
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "k" << Missing;
        // Without an '=' the line is no key at all, not a key with an empty value.
        QTest::newRow("line without =") << QByteArray("[S]\r\nk\r\n") << "S"
                                        << "k" << Missing;
        QTest::newRow("ignored lines")
            << QByteArray("[S]\r\n; note\r\nwhatever\r\n\r\nk=1\r\n") << "S"
            << "k"
            << "1";
        // Both the section and the key differ from the asked names in case, so the row passes only
        // if each comparison ignores it.
        QTest::newRow("case of Latin names") << QByteArray("[header]\r\nfirmNAME=1\r\n") << "HEADER"
                                             << "FirmName"
                                             << "1";
        // "[Секция]" and "Ключ" in Windows-1251, read as "СЕКЦИЯ" and "ключ".
        QTest::newRow("case of Cyrillic names")
            << QByteArray("[\xD1\xE5\xEA\xF6\xE8\xFF]\r\n\xCA\xEB\xFE\xF7=1\r\n") << "СЕКЦИЯ"
            << "ключ"
            << "1";
        // Ё and ё lie at 0xA8 and 0xB8, outside the run from 0xC0 to 0xFF and only 0x10 apart,
        // while the letters in that run differ by 0x20 between cases. A fixed offset for all
        // letters would miss this pair.
        QTest::newRow("case of Ё") << QByteArray("[\xB8]\r\n\xA8=1\r\n") << "Ё"
                                   << "ё"
                                   << "1";
        QTest::newRow("names trimmed in brackets and around =")
            << QByteArray("  [ \tHeader  ]  \r\n \t Town \t = x\r\n") << "Header"
            << "Town"
            << "x";
        // The names passed by the caller are trimmed like those in the file, so " S " and "\tk "
        // find [S] and k.
        QTest::newRow("asked names trimmed") << QByteArray("[S]\r\nk=1\r\n") << " S "
                                             << "\tk "
                                             << "1";
        QTest::newRow("first key wins") << QByteArray("[S]\r\nk=1\r\nK=2\r\n") << "S"
                                        << "k"
                                        << "1";
        QTest::newRow("first section wins")
            << QByteArray("[S]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n") << "S"
            << "k"
            << "1";
        // The search ends with the first section of the name: j stands only in the second one and
        // counts as missing. Erasing differs, since it takes all sections of the name.
        QTest::newRow("later same-named section unread")
            << QByteArray("[S]\r\nk=1\r\n[s]\r\nj=3\r\n") << "S"
            << "j" << Missing;
        QTest::newRow("key of the next section") << QByteArray("[S]\r\n[T]\r\nk=1\r\n") << "S"
                                                 << "k" << Missing;
        QTest::newRow("key above the first section") << QByteArray("k=1\r\n[S]\r\nj=2\r\n") << "S"
                                                     << "k" << Missing;
        // An empty section name does not stand for the lines above the first header, so those keys
        // cannot be reached this way.
        QTest::newRow("key above the first section, no name") << QByteArray("k=1\r\n[S]\r\n") << ""
                                                              << "k" << Missing;
        QTest::newRow("quotes kept") << QByteArray("[S]\r\nk=\"a b\"\r\n") << "S"
                                     << "k"
                                     << "\"a b\"";
        QTest::newRow("LF only") << QByteArray("[S]\nk=1\nj=2\n") << "S"
                                 << "j"
                                 << "2";
        // A lone CR ends a line too. Splitting at LF alone would make this whole file one line.
        QTest::newRow("CR only") << QByteArray("[S]\rk=1\rj=2\r") << "S"
                                 << "j"
                                 << "2";
        QTest::newRow("no final line end") << QByteArray("[S]\r\nk=1\r\nj=2") << "S"
                                           << "j"
                                           << "2";
        QTest::newRow("no CR in the value") << QByteArray("[S]\r\nk=1\r\n") << "S"
                                            << "k"
                                            << "1";
        QTest::newRow("Windows-1251 value") << QByteArray("[S]\r\nk=\xCE\xCE\xCE\r\n") << "S"
                                            << "k"
                                            << "ООО";
        // The two blanks before the 6 go in reading but stay in the file; the writing table has
        // the opposite direction of the same value.
        QTest::newRow("date value")
            << QByteArray("[Header]\r\nDate=  6 \xEC\xE0\xFF 2000\xE3.\r\n") << "Header"
            << "Date"
            << "6 мая 2000г.";
        // Reading cuts as well as writing, so a long value put into the file by other means still
        // comes back with 255 characters.
        QTest::newRow("cut to 255")
            << QByteArray("[S]\r\nk=" + QByteArray(300, 'x') + "\r\n") << "S"
            << "k" << QString(255, u'x');
        QTest::newRow("255 kept") << QByteArray("[S]\r\nk=" + QByteArray(255, 'y') + "\r\n") << "S"
                                  << "k" << QString(255, u'y');
        // A header must have its '[' as the first character that is not blank. Neither "k=[T]" nor
        // " x [T]" ends section S, so j is still found in it.
        QTest::newRow("a bracket inside a line starts no section")
            << QByteArray("[S]\r\nk=[T]\r\n x [T]\r\nj=1\r\n") << "S"
            << "j"
            << "1";
        // Blanks and a tab may stand before the bracket, also when the line before ended with a CR
        // alone.
        QTest::newRow("a header after a CR-only line end")
            << QByteArray("[T]\rk=1\r\t [S]\rk=2\r") << "S"
            << "k"
            << "2";
        // A file is first read 64 KiB at a time: a key at the end of a file of
        // exactly that size, or one byte more, is read all the same.
        for (const int size : {64 * 1024, 64 * 1024 + 1}) {
            // The 7 is the length of "\r\nk=end". For 65536 bytes that makes 5 for the header,
            // 65524 semicolons in one comment line and 7 at the end, so the key's last byte is the
            // last byte of the file.
            QByteArray bytes = "[S]\r\n";
            bytes += QByteArray(size - bytes.size() - 7, ';') + "\r\nk=end";
            Q_ASSERT(bytes.size() == size);
            // There is no line end after the key, so a loader that dropped even the final byte
            // would give "en" and fail.
            QTest::addRow("key at the end of %d bytes", size) << bytes << "S"
                                                              << "k"
                                                              << "end";
        }
    }
    void readDocument() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const IniDocument document = IniDocument::fromBytes(bytes);
        // Missing is passed as the default, so a row that expects it shows that the default is
        // handed back unchanged. hasKey must then agree with readString on the same names.
        QCOMPARE(document.readString(section, key, Missing), value);
        QCOMPARE(document.hasKey(section, key), value != Missing);
    }

    // The same rows run again through a file, which adds loading to parsing: a row that passes in
    // readDocument and fails here points at the loading.
    void readFile_data() { readDocument_data(); }
    void readFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = m_dir->filePath("read.ini");
        QVERIFY(writeBytes(path, bytes));
        QCOMPARE(IniFile(path).ReadString(section, key, Missing), value);
        QCOMPARE(readBytes(path), bytes); // reading never touches the file
    }

    // Both reads must fall back to the caller's default without raising an error, and neither may
    // leave a new file behind.
    void readMissingFileCreatesNothing() {
        const QString path = m_dir->filePath("absent.ini");
        IniFile ini(path);
        QCOMPARE(ini.ReadString("S", "k", "dflt"), QStringLiteral("dflt"));
        QCOMPARE(ini.ReadInteger("S", "k", 7), 7);
        QVERIFY(!QFileInfo::exists(path));
    }

    // ---- writing -------------------------------------------------------

    void writeDocument_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("writes"); // section, key, value triples
        QTest::addColumn<QByteArray>("after");

        // A missing section is made together with its first key, so a caller has no separate step
        // for creating it.
        QTest::newRow("into an empty file")
            << QByteArray() << QStringList{"S", "k", "v"} << QByteArray("[S]\r\nk=v\r\n");
        QTest::newRow("key replaced in place")
            << QByteArray("[S]\r\na=1\r\nk=old\r\nb=2\r\n") << QStringList{"S", "k", "new"}
            << QByteArray("[S]\r\na=1\r\nk=new\r\nb=2\r\n");
        // The names match without regard to case, but the line is written with the caller's
        // spelling: k becomes K. The header keeps the spelling in the file.
        QTest::newRow("replaced through another case, no second line")
            << QByteArray("[S]\r\nk=old\r\n") << QStringList{"s", "K", "new"}
            << QByteArray("[S]\r\nK=new\r\n");
        // The new line goes after the last line of the section that is not blank, so the blank
        // lines go on separating A from B.
        QTest::newRow("new key at the end of its section, before blank lines")
            << QByteArray("[A]\r\na=1\r\n\r\n\r\n[B]\r\nb=1\r\n") << QStringList{"A", "k", "v"}
            << QByteArray("[A]\r\na=1\r\nk=v\r\n\r\n\r\n[B]\r\nb=1\r\n");
        QTest::newRow("new key in the last section, before blank lines")
            << QByteArray("[A]\r\na=1\r\n\r\n") << QStringList{"A", "k", "v"}
            << QByteArray("[A]\r\na=1\r\nk=v\r\n\r\n");
        QTest::newRow("new key in an empty section")
            << QByteArray("[A]\r\n[B]\r\n") << QStringList{"A", "k", "v"}
            << QByteArray("[A]\r\nk=v\r\n[B]\r\n");
        // The writer puts no blank line of its own before a new section; the next row shows that
        // blank lines already there stay.
        QTest::newRow("missing section appended, no blank line")
            << QByteArray("[A]\r\na=1\r\n") << QStringList{"B", "k", "v"}
            << QByteArray("[A]\r\na=1\r\n[B]\r\nk=v\r\n");
        QTest::newRow("missing section after trailing blank lines")
            << QByteArray("[A]\r\na=1\r\n\r\n") << QStringList{"B", "k", "v"}
            << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nk=v\r\n");
        // A write in place killed before its last step leaves line feeds up
        // to the old length; the next write leaves none of them.
        QTest::newRow("padding of a cut write dropped")
            << QByteArray("[S]\r\nk=1\r\n\n\n\n\n") << QStringList{"S", "k", "2"}
            << QByteArray("[S]\r\nk=2\r\n");
        // The empty line ended by CR LF belongs to the text and stays, while the two bare line
        // feeds after it are padding and go. The new section is appended only after they are
        // dropped.
        QTest::newRow("padding of a cut write, section appended")
            << QByteArray("[A]\r\na=1\r\n\r\n\n\n") << QStringList{"B", "k", "v"}
            << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nk=v\r\n");
        // Sections and keys keep the order in which they were first written. The blanks around "Rz
        // 5" reach the file, as trimming is done only when a value is read.
        QTest::newRow("keys in order of writing")
            << QByteArray()
            << QStringList{"H", "FirmName", "1", "H", "Town", "2", "C", "Rz", " Rz 5  "}
            << QByteArray("[H]\r\nFirmName=1\r\nTown=2\r\n[C]\r\nRz= Rz 5  \r\n");
        QTest::newRow("value written with its blanks")
            << QByteArray() << QStringList{"Header", "Date", "  6 мая 2000г."}
            << QByteArray("[Header]\r\nDate=  6 \xEC\xE0\xFF 2000\xE3.\r\n");
        // Names are trimmed before they are written, unlike values.
        QTest::newRow("names written trimmed")
            << QByteArray() << QStringList{" S\t", " k ", "v"} << QByteArray("[S]\r\nk=v\r\n");
        // Each CR and each LF becomes one blank, so CR LF gives two and the length does not
        // change: "a\r\nb" is written as "a  b".
        QTest::newRow("line breaks in a value become blanks")
            << QByteArray("[S]\r\n") << QStringList{"S", "k", "a\r\nb\nc\rd"}
            << QByteArray("[S]\r\nk=a  b c d\r\n");
        // Only NUL turns into a blank here; 0x01, tab, 0x1F and DEL go out as they are. The
        // expected literal is split after \x7F because the letter d is a hex digit and would be
        // read as part of the escape.
        QTest::newRow("NUL a blank, other control characters kept")
            << QByteArray("[S]\r\nj=1\r\n")
            << QStringList{"S", "k",
                           QStringLiteral("a") + QChar(0) + u'b' + QChar(1) + QChar(9) + u'c' +
                               QChar(0x1F) + QChar(0x7F) + u'd'}
            << QByteArray("[S]\r\nj=1\r\nk=a b\x01\tc\x1F\x7F"
                          "d\r\n");
        // With its line breaks kept, this value would add a second [T] header and a line t=evil.
        // As blanks they leave everything on the line of k, and the real section T is untouched.
        QTest::newRow("a value cannot make a section")
            << QByteArray("[S]\r\nk=1\r\n[T]\r\nt=1\r\n")
            << QStringList{"S", "k", "x\r\n[T]\r\nt=evil"}
            << QByteArray("[S]\r\nk=x  [T]  t=evil\r\n[T]\r\nt=1\r\n");
        QTest::newRow("quotes written as they are")
            << QByteArray() << QStringList{"S", "k", "\"q\""} << QByteArray("[S]\r\nk=\"q\"\r\n");
        // Only k's line changes and n is added after it. The header " [S] " keeps its blanks,
        // ";k=c" is not taken for the key k, and x above the first header does not move.
        QTest::newRow("other lines kept byte for byte")
            << QByteArray(
                   "; top \t\r\nx=above\r\n [S] \r\n  odd line\t\r\n;k=c\r\nk=1\r\n[T]\r\n#t\r\n")
            << QStringList{"S", "k", "2", "S", "n", "3"}
            << QByteArray("; top \t\r\nx=above\r\n [S] \r\n  odd "
                          "line\t\r\n;k=c\r\nk=2\r\nn=3\r\n[T]\r\n#t\r\n");
        // The whole file takes CR LF line ends at the first write, not just the line that was
        // added.
        QTest::newRow("LF-only file written with CR LF")
            << QByteArray("[S]\nk=1\n") << QStringList{"S", "j", "2"}
            << QByteArray("[S]\r\nk=1\r\nj=2\r\n");
        // The last line has no line end in the input and gets one in the output; without it the
        // new key would be joined to the value of k.
        QTest::newRow("CR-only file written with CR LF")
            << QByteArray("[S]\rk=1") << QStringList{"S", "j", "2"}
            << QByteArray("[S]\r\nk=1\r\nj=2\r\n");
        QTest::newRow("first of two same-named sections written")
            << QByteArray("[S]\r\nk=1\r\n[S]\r\nk=2\r\n") << QStringList{"S", "k", "3"}
            << QByteArray("[S]\r\nk=3\r\n[S]\r\nk=2\r\n");
        // The k above the first header belongs to no section. Writing k into S must add a line
        // under [S] and leave the upper one at 1.
        QTest::newRow("key above the first section stays apart")
            << QByteArray("k=1\r\n[S]\r\n") << QStringList{"S", "k", "2"}
            << QByteArray("k=1\r\n[S]\r\nk=2\r\n");
        QTest::newRow("Windows-1251 bytes kept and written")
            << QByteArray("[S]\r\nk=\xCE\xCE\xCE\r\n") << QStringList{"S", "j", "ООО"}
            << QByteArray("[S]\r\nk=\xCE\xCE\xCE\r\nj=\xCE\xCE\xCE\r\n");
        QTest::newRow("Cyrillic section matched")
            << QByteArray("[\xD1\xE5\xEA\xF6\xE8\xFF]\r\n") << QStringList{"СЕКЦИЯ", "k", "1"}
            << QByteArray("[\xD1\xE5\xEA\xF6\xE8\xFF]\r\nk=1\r\n");
        // Characters are replaced by UTF-16 unit: 中 is one unit and the emoji is a pair of two,
        // which makes three question marks after the a.
        QTest::newRow("unencodable characters as ?")
            << QByteArray() << QStringList{"S", "k", "a中\U0001F600"}
            << QByteArray("[S]\r\nk=a???\r\n");
        // Character c stands at index c in this string, for all codes from 0 to 31.
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("NUL written as a blank")
            << QByteArray("[S]\r\nk=1\r\n") << QStringList{"S", "k", withNul("a", "b")}
            << QByteArray("[S]\r\nk=a b\r\n");
        // Since the index equals the code, NUL, LF and CR can be set to blanks by using the
        // characters themselves as indexes. DEL comes last, at index 32.
        QByteArray controlBytes = controls.toLatin1() + "\x7f";
        controlBytes[0] = controlBytes['\n'] = controlBytes['\r'] = ' ';
        QTest::newRow("NUL, CR and LF as blanks, other control characters and DEL kept")
            << QByteArray() << QStringList{"S", "k", "<" + controls + "\x7f>"}
            << "[S]\r\nk=<" + controlBytes + ">\r\n";
        // 254 letters and "ab" make 256 characters, so the cut keeps the a and drops the b. The
        // byte 0xE6 is ж in Windows-1251, where each character takes one byte.
        QTest::newRow("value cut to 255 characters")
            << QByteArray() << QStringList{"S", "k", QString(254, u'ж') + "ab"}
            << "[S]\r\nk=" + QByteArray(254, '\xE6') + "a\r\n";
        // The NUL counts as a character and becomes a blank before the tabs: of 301 characters the
        // first 255 stay, which are one blank and 254 tabs.
        QTest::newRow("control characters in the cut")
            << QByteArray() << QStringList{"S", "k", withNul("", "") + QString(300, u'\t')}
            << "[S]\r\nk= " + QByteArray(254, '\t') + "\r\n";
    }
    void writeDocument() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, after);
        IniDocument document = IniDocument::fromBytes(before);
        // All triples go into one document in memory, so later writes see the result of earlier
        // ones before anything is turned into bytes.
        applyWrites(writes, [&](const QString &s, const QString &k, const QString &v) {
            document.writeString(s, k, v);
        });
        QCOMPARE(document.toBytes(), after);
    }

    // The same table again, now with a load and a save around each single write. The bytes must
    // come out as if all writes had been made on one document.
    void writeFile_data() { writeDocument_data(); }
    void writeFile() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, after);
        const QString path = m_dir->filePath("write.ini");
        // For rows that start empty no file is made, so the first write also has to create it.
        if (!before.isEmpty())
            QVERIFY(writeBytes(path, before));
        applyWrites(writes, [&](const QString &s, const QString &k, const QString &v) {
            IniFile(path).WriteString(s, k, v);
        });
        QCOMPARE(readBytes(path), after);
        // Hidden entries are listed too, so a temporary file with a leading dot would be noticed.
        QCOMPARE(
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"write.ini"});
    }

    // What is written reads back, with the reading rule applied.
    void writtenValueReadsBack_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "Квадрион"
                               << "Квадрион";
        QTest::newRow("leading blank lost") << " 110 мм"
                                            << "110 мм";
        QTest::newRow("masked value") << "_5920_"
                                      << "_5920_";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("line break") << "a\nb"
                                    << "a b";
        // CR LF is written as two blanks, and the reader then trims them from the end, so only "a"
        // is left.
        QTest::newRow("line break at the end") << "a\r\n"
                                               << "a";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + u'b' << "a b";
        QTest::newRow("long") << QString(300, u'ж') << QString(255, u'ж');
        // The line in the file is "k==a=". The split is made at the first '=', so the others stay
        // in the value.
        QTest::newRow("equals signs") << "=a="
                                      << "=a=";
        QTest::newRow("brackets") << "[x]"
                                  << "[x]";
        QTest::newRow("unencodable") << "中"
                                     << "?";
        QTest::newRow("NUL inside") << withNul("a", "b") << "a b";
        QTest::newRow("NUL at the end") << withNul("a", "") << "a";
        QTest::newRow("escape and DEL kept") << "\x1b[0m\x7f"
                                             << "\x1b[0m\x7f";
        // The cut comes first and the trimming later: 3 blanks and 252 letters are written, which
        // is 255 characters, and reading then drops the 3 blanks. Trimming before the cut would
        // give 255 letters.
        QTest::newRow("long with leading blanks")
            << QString(QStringLiteral("   ") + QString(300, u'ж')) << QString(252, u'ж');
    }
    void writtenValueReadsBack() {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        const QString path = m_dir->filePath("back.ini");
        IniFile(path).WriteString("S", "k", value);
        // The second write loads and saves the file with the tested value in it. A value that
        // broke its line or was changed by being parsed again would show in one of the two reads
        // below.
        IniFile(path).WriteString("S", "after", "1");
        QCOMPARE(IniFile(path).ReadString("S", "k", Missing), readBack);
        QCOMPARE(IniFile(path).ReadString("S", "after", Missing), QStringLiteral("1"));
    }

    // ---- erasing -------------------------------------------------------

    void eraseSection_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("after");
        // A section runs to the next header, so its comments and its blank lines go with it.
        QTest::newRow("the section with all its lines")
            << QByteArray("[A]\r\na=1\r\n;c\r\n\r\n[B]\r\nb=1\r\n") << "A"
            << QByteArray("[B]\r\nb=1\r\n");
        // "[ a ]" matches A after trimming and without regard to case. Both sections must go, or
        // the second would become the one that reads and writes find.
        QTest::newRow("every section of the name")
            << QByteArray("[A]\r\na=1\r\n[B]\r\nb=1\r\n[ a ]\r\na=2\r\n[C]\r\n") << "A"
            << QByteArray("[B]\r\nb=1\r\n[C]\r\n");
        QTest::newRow("lines above the first section kept")
            << QByteArray("; head\r\nx=1\r\n[A]\r\na=1\r\n") << "a"
            << QByteArray("; head\r\nx=1\r\n");
        // The erased section ends the file without a line end; the section before it must still
        // keep its own.
        QTest::newRow("last section")
            << QByteArray("[B]\r\nb=1\r\n[A]\r\na=1") << "A" << QByteArray("[B]\r\nb=1\r\n");
        QTest::newRow("Cyrillic name") << QByteArray("[\xD1\xE5\xEA\xF6\xE8\xFF]\r\nk=1\r\n[B]\r\n")
                                       << "секция" << QByteArray("[B]\r\n");
        QTest::newRow("missing section")
            << QByteArray("[B]\r\nb=1\r\n") << "A" << QByteArray("[B]\r\nb=1\r\n");
    }
    void eraseSection() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QByteArray, after);
        IniDocument document = IniDocument::fromBytes(before);
        // The row is checked twice, on a document in memory and below on a file, because
        // EraseSection also has to load and save.
        document.eraseSection(section);
        QCOMPARE(document.toBytes(), after);
        QVERIFY(!document.hasSection(section));

        const QString path = m_dir->filePath("erase.ini");
        QVERIFY(writeBytes(path, before));
        IniFile(path).EraseSection(section);
        QCOMPARE(readBytes(path), after);
    }

    // The passport writer's pattern: erase, then write the keys again. The
    // section moves to the end and every other section keeps its place.
    void eraseThenWrite() {
        const QString path = m_dir->filePath("passport.km5");
        QVERIFY(writeBytes(path,
                           "[Header]\r\nFirmName=old\r\nStale=1\r\n[Setting]\r\nFilePath=/x/\r\n"
                           "Number=5\r\n[CommonData]\r\nRz= Rz 1  \r\n"));
        IniFile ini(path);
        // Erasing first removes Stale, which writing the new keys over the old ones would leave in
        // the file.
        ini.EraseSection("Header");
        ini.WriteString("Header", "FirmName", "new");
        ini.WriteString("Header", "Town", "t");
        ini.EraseSection("CommonData");
        ini.WriteString("CommonData", "Rz", " Rz 5  ");
        // Setting comes first now because it alone was not erased. Header and CommonData follow in
        // the order of their first write after the erasing.
        QCOMPARE(readBytes(path), QByteArray("[Setting]\r\nFilePath=/x/\r\nNumber=5\r\n"
                                             "[Header]\r\nFirmName=new\r\nTown=t\r\n"
                                             "[CommonData]\r\nRz= Rz 5  \r\n"));
    }

    // Erasing from a file that does not exist has nothing to do: it must raise no error and must
    // not create an empty file.
    void eraseMissingCreatesNothing() {
        const QString path = m_dir->filePath("absent.ini");
        IniFile(path).EraseSection("S");
        QVERIFY(!QFileInfo::exists(path));
    }

    // ---- integers ------------------------------------------------------

    void readInteger_data() {
        // The error column is empty where the call must return normally. Text that is not a number
        // gives the default, while a number outside the range raises an error.
        QTest::addColumn<QByteArray>("line"); // the key line, or empty for no key
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("error");
        // This must equal the default that readInteger() passes to the call. No other row expects
        // 7, so a parsed number cannot be mistaken for it.
        const int Dflt = 7;
        const QString Range = QStringLiteral("Range check error");
        QTest::newRow("17") << QByteArray("k=17") << 17 << QString();
        QTest::newRow("-5") << QByteArray("k=-5") << -5 << QString();
        QTest::newRow("+3") << QByteArray("k=+3") << 3 << QString();
        QTest::newRow("0x1F") << QByteArray("k=0x1F") << 31 << QString();
        QTest::newRow("0X1f") << QByteArray("k=0X1f") << 31 << QString();
        QTest::newRow("$1F") << QByteArray("k=$1F") << 31 << QString();
        // A sign may stand before '$' but not before "0x": "-$10" is -16, while "-0x10" further
        // down gives the default.
        QTest::newRow("-$10") << QByteArray("k=-$10") << -16 << QString();
        QTest::newRow("leading zeros") << QByteArray("k=0042") << 42 << QString();
        QTest::newRow("trimmed by the reading rule") << QByteArray("k= 42 ") << 42 << QString();
        QTest::newRow("tabs trimmed") << QByteArray("k=\t42\t") << 42 << QString();
        QTest::newRow("32767") << QByteArray("k=32767") << 32767 << QString();
        QTest::newRow("-32768") << QByteArray("k=-32768") << -32768 << QString();
        QTest::newRow("$7FFF") << QByteArray("k=$7FFF") << 32767 << QString();
        QTest::newRow("empty") << QByteArray("k=") << Dflt << QString();
        QTest::newRow("number text") << QByteArray("k=\xB9 0006") << Dflt << QString();
        QTest::newRow("12a") << QByteArray("k=12a") << Dflt << QString();
        QTest::newRow("inner blank") << QByteArray("k=1 2") << Dflt << QString();
        QTest::newRow("sign only") << QByteArray("k=-") << Dflt << QString();
        QTest::newRow("$ only") << QByteArray("k=$") << Dflt << QString();
        QTest::newRow("0x only") << QByteArray("k=0x") << Dflt << QString();
        QTest::newRow("two signs") << QByteArray("k=+-3") << Dflt << QString();
        QTest::newRow("prefix after a sign") << QByteArray("k=-0x10") << Dflt << QString();
        // Without '$' or "0x" the text is taken as decimal, and the F makes it no number.
        QTest::newRow("hex digit without mark") << QByteArray("k=1F") << Dflt << QString();
        QTest::newRow("exponent") << QByteArray("k=1e3") << Dflt << QString();
        QTest::newRow("real") << QByteArray("k=1.5") << Dflt << QString();
        // The accepted range is -32768 to 32767, one past it on either side is refused.
        QTest::newRow("32768") << QByteArray("k=32768") << 0 << Range;
        QTest::newRow("-32769") << QByteArray("k=-32769") << 0 << Range;
        // Hex is not taken as a bit pattern: 0x8000 and $FFFF are out of range and do not wrap to
        // -32768 and -1.
        QTest::newRow("0x8000") << QByteArray("k=0x8000") << 0 << Range;
        QTest::newRow("$FFFF") << QByteArray("k=$FFFF") << 0 << Range;
        // Far too many digits must still count as out of range. A parser that only reports failure
        // on overflow would give the default here and hide the damaged number.
        QTest::newRow("huge") << QByteArray("k=99999999999999999999999999") << 0 << Range;
        QTest::newRow("huge hex") << QByteArray("k=$FFFFFFFFFFFFFFFFFFFFFFFF") << 0 << Range;
        QTest::newRow("huge negative") << QByteArray("k=-99999999999999999999999999") << 0 << Range;
        QTest::newRow("missing") << QByteArray() << Dflt << QString();
        QTest::newRow("other key") << QByteArray("j=1") << Dflt << QString();
    }
    void readInteger() {
        QFETCH(QByteArray, line);
        QFETCH(int, value);
        QFETCH(QString, error);
        const QString path = m_dir->filePath("int.ini");
        QVERIFY(writeBytes(path, "[S]\r\n" + line + "\r\n"));
        // When the call raises an error, got is not assigned. The number is therefore compared
        // only in rows without an error, and the 0 in the other rows is just a filler.
        int got = 0;
        QCOMPARE(errorOf([&] { got = IniFile(path).ReadInteger("S", "k", 7); }), error);
        if (error.isEmpty())
            QCOMPARE(got, value);
    }

    void writeInteger_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("line");
        // The rows take in both ends of the range that ReadInteger accepts, so what is written
        // here can be read back.
        QTest::newRow("17") << 17 << QByteArray("k=17");
        QTest::newRow("0") << 0 << QByteArray("k=0");
        QTest::newRow("-5") << -5 << QByteArray("k=-5");
        QTest::newRow("32767") << 32767 << QByteArray("k=32767");
        QTest::newRow("-32768") << -32768 << QByteArray("k=-32768");
    }
    void writeInteger() {
        QFETCH(int, value);
        QFETCH(QByteArray, line);
        const QString path = m_dir->filePath("int.ini");
        IniFile(path).WriteInteger("S", "k", value);
        QCOMPARE(readBytes(path), "[S]\r\n" + line + "\r\n");
        // No row uses 7, so a read that fell back to the default would not pass.
        QCOMPARE(IniFile(path).ReadInteger("S", "k", 7), value);
    }

    // ---- the file object -----------------------------------------------

    void everyCallReadsTheFileAfresh() {
        // One IniFile object is used throughout while the file changes under it. If it kept the
        // content from its first call, the read would give 1 and the later write would lose n=9.
        const QString path = m_dir->filePath("fresh.ini");
        IniFile ini(path);
        ini.WriteString("S", "k", "1");
        QVERIFY(writeBytes(path, "[S]\r\nk=2\r\nn=9\r\n")); // changed by hand
        QCOMPARE(ini.ReadString("S", "k", Missing), QStringLiteral("2"));
        ini.WriteString("S", "j", "3");
        QCOMPARE(readBytes(path), QByteArray("[S]\r\nk=2\r\nn=9\r\nj=3\r\n"));
    }

    void writeKeepsPermissions() {
        const QString path = m_dir->filePath("perm.ini");
        QVERIFY(writeBytes(path, "[S]\r\nk=1\r\n"));
        const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, perms));
        IniFile(path).WriteString("S", "k", "2");
        // QFile::permissions() also reports, in the User flags, what the current user may do.
        // perms does not set those, so they are masked out and the owner, group and other bits are
        // compared.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 perms & ~(QFile::ReadUser | QFile::WriteUser));
        QCOMPARE(readBytes(path), QByteArray("[S]\r\nk=2\r\n"));
    }

    // A settings file kept elsewhere through a link stays linked: the file
    // the link names gets the new content.
    void symlinkStaysALink_data() {
        QTest::addColumn<bool>("relative");
        QTest::newRow("absolute link") << false;
        QTest::newRow("relative link") << true;
    }
    void symlinkStaysALink() {
        QFETCH(bool, relative);
        QVERIFY(QDir(m_dir->path()).mkdir("real"));
        const QString target = m_dir->filePath("real/km5.ini");
        const QString link = m_dir->filePath("km5.ini");
        QVERIFY(writeBytes(target, "[Setting]\r\nFilePath=/x/\r\n"));
        // A relative target counts from the folder that holds the link, not from the working
        // directory. A writer that takes the link's text as it stands would look in the wrong
        // place.
        QVERIFY(QFile::link(relative ? QStringLiteral("real/km5.ini") : target, link));
        IniFile(link).WriteString("Setting", "Number", "5");
        // Renaming a new file over the link's own path would pass a plain reading test but leave
        // an ordinary file here and the old content in the target.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("[Setting]\r\nFilePath=/x/\r\nNumber=5\r\n"));
        QCOMPARE(IniFile(link).ReadString("Setting", "Number", Missing), QStringLiteral("5"));
        // The listing is of the target's folder, where a temporary file made beside the real file
        // would show.
        QCOMPARE(QDir(m_dir->filePath("real")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"km5.ini"});
    }

    // Following only one step would end at middle.ini and replace that link with a file, so both
    // links are checked as well as the target.
    void linkToALink() {
        const QString target = m_dir->filePath("target.ini");
        const QString middle = m_dir->filePath("middle.ini");
        const QString link = m_dir->filePath("link.ini");
        QVERIFY(writeBytes(target, "[S]\r\n"));
        QVERIFY(QFile::link(target, middle));
        QVERIFY(QFile::link(middle, link));
        IniFile(link).WriteString("S", "k", "1");
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(middle).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("[S]\r\nk=1\r\n"));
    }

    void danglingLinkNotReplaced() {
        const QString link = m_dir->filePath("km5.ini");
        QVERIFY(QFile::link(m_dir->filePath("gone/km5.ini"), link));
        // The outcome of the write is not compared. The test asks only that the link survives, and
        // isSymLink() is true for a link even when its target does not exist.
        errorOf([&] { IniFile(link).WriteString("S", "k", "1"); });
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // A write that fails raises "Unable to write to <path>" and leaves the
    // file exactly as it was, with no temporary file left behind.
    void failedWrites_data() {
        // The kind chooses both how the file is set up and which write is tried. Its text usually
        // equals the row's name, but the last row uses "folder".
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only file") << "read-only file";
        QTest::newRow("missing folder") << "missing folder";
        QTest::newRow("full disk") << "full disk";
        QTest::newRow("full disk, new file") << "full disk, new file";
        QTest::newRow("binary file") << "binary file";
        QTest::newRow("huge file") << "huge file";
        QTest::newRow("write would pass the limit") << "write would pass the limit";
        QTest::newRow("a folder by that name") << "folder";
    }
    void failedWrites() {
        QFETCH(QString, kind);
        // A folder of its own inside m_dir makes the listings below exact: whatever else appears
        // in it came from the failed write.
        const QString folder = m_dir->filePath("data");
        QVERIFY(QDir(m_dir->path()).mkdir("data"));
        QString path = folder + QStringLiteral("/km5.ini");
        QByteArray original = "[Setting]\r\nFilePath=/x/\r\n[Header]\r\nNumber=4\r\n";
        if (kind == "binary file")
            original = rawBytes("[S]\r\nk=1\r\n\0\0\0\r\nj=2\r\n");
        else if (kind == "huge file")
            original = "[S]\r\nk=1\r\n" + QByteArray(Limit + 10, 'x');
        else if (kind == "write would pass the limit")
            original = paddedTo(original, Limit - 10);
        // The remaining kinds start with a real file at the path. The two handled first and the
        // new file on a full disk must not have one, as its absence is part of the case.
        if (kind == "missing folder")
            path = folder + QStringLiteral("/missing/km5.ini");
        else if (kind == "folder")
            QVERIFY(QDir(folder).mkdir("km5.ini"));
        else if (kind != "full disk, new file")
            QVERIFY(writeBytes(path, original));

        // The 4000 characters are cut to 255 on writing. The 45 bytes of the original would grow
        // by "Big=", 255 letters and CR LF to 306, and a new file would have 271, so both pass the
        // limit of 200 set below.
        const QString big(4000, u'ж');
        QString error;
        if (kind == "read-only file") {
            // A read-only file is refused even for root.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
            error = errorOf([&] { IniFile(path).WriteString("Header", "Number", "5"); });
            // Write permission is given back before the message is compared, since a failed
            // comparison leaves the function at once.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (kind.startsWith("full disk")) {
            // Smaller than the file with one value of 255 characters more.
            FileSizeLimit limit(200);
            QVERIFY(limit.ok());
            error = errorOf([&] { IniFile(path).WriteString("Header", "Big", big); });
        } else if (kind == "write would pass the limit") {
            // "Added=123" with its CR LF is 11 bytes. The file was padded to 10 below the limit,
            // so the result would be just one byte over it.
            error = errorOf([&] { IniFile(path).WriteString("Header", "Added", "123"); });
        } else {
            error = errorOf([&] { IniFile(path).WriteString("Header", "Number", "5"); });
        }
        // The message is the same whatever the cause, so callers see one text for a full disk, a
        // missing folder or an unusable file.
        QCOMPARE(error, unableToWrite(path));

        // The writer must not create the missing folder, and nothing may be left in its parent
        // either.
        if (kind == "missing folder") {
            QVERIFY(!QFileInfo::exists(folder + "/missing"));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
            return;
        }
        // There was no file before, so after the failure there must be none: a partly written one
        // would later be read as the settings.
        if (kind == "full disk, new file") {
            QVERIFY(!QFileInfo::exists(path));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
            return;
        }
        if (kind == "folder") {
            QVERIFY(QFileInfo(path).isDir());
            return;
        }
        // For the other kinds the old file must be there byte for byte and alone in its folder.
        QCOMPARE(readBytes(path), original);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"km5.ini"});
    }

    // A file that is not an INI text reads as empty and is never rewritten:
    // rewriting it from an empty reading would lose what it holds.
    void unusableFileReadsEmpty_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("NUL bytes") << rawBytes("[S]\r\nk=1\r\n\0\r\n");
        QTest::newRow("NUL bytes, then a line") << rawBytes("[S]\r\nk=1\r\n\0\0x=2\r\n");
        QTest::newRow("UTF-16") << rawBytes("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0"
                                            "1\0");
        QTest::newRow("one byte over the limit") << paddedTo("[S]\r\nk=1\r\n", Limit + 1);
    }
    void unusableFileReadsEmpty() {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir->filePath("odd.ini");
        QVERIFY(writeBytes(path, bytes));
        IniFile ini(path);
        QCOMPARE(ini.ReadString("S", "k", Missing), Missing);
        QCOMPARE(ini.ReadInteger("S", "k", 7), 7);
        QCOMPARE(errorOf([&] { ini.WriteString("S", "k", "2"); }), unableToWrite(path));
        QCOMPARE(errorOf([&] { ini.EraseSection("S"); }), unableToWrite(path));
        QCOMPARE(readBytes(path), bytes);
    }

    // A big file is read and written as long as it stays within the limit.
    void fileAtTheLimitIsReadAndWritten() {
        const QString path = m_dir->filePath("big.ini");
        const QByteArray bytes = paddedTo("[S]\r\nk=1\r\n", Limit);
        QCOMPARE(bytes.size(), Limit);
        QVERIFY(writeBytes(path, bytes));
        QCOMPARE(IniFile(path).ReadString("S", "k", Missing), QStringLiteral("1"));
        IniFile(path).WriteString("S", "k", "2");
        QByteArray changed = bytes;
        // "[S]\r\n" takes indexes 0 to 4, k is 5 and '=' is 6, so index 7 is the digit. The new
        // value has the same length, which keeps the file exactly at the limit.
        changed[7] = '2';
        QCOMPARE(readBytes(path), changed);
    }

    // The writer never makes a file the reader would refuse: the file would
    // read as empty and could never be written again. The old file stays.
    void writerRefusesWhatTheReaderRefuses_data() {
        QTest::addColumn<QByteArray>("lines"); // the document written, as bytes
        QTest::addColumn<QString>("key");      // a further key written into section S
        // The padded text is 4 bytes below the limit, and "k=1" with CR LF adds 5, so the document
        // comes out one byte too long.
        QTest::newRow("one byte over the limit") << paddedTo("[S]\r\n", Limit - 4) << "k";
        QTest::newRow("NUL in a foreign line") << QByteArray("[S]\r\n;\0\r\n", 10) << "k";
        // A NUL in a value is written as a blank, but in a key name it stays in the document, so
        // it has to be caught when saving.
        QTest::newRow("NUL in a key name") << QByteArray("[S]\r\n") << withNul("k", "");
    }
    void writerRefusesWhatTheReaderRefuses() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, key);
        const QString path = m_dir->filePath("km5.ini");
        const QByteArray original = "[Setting]\r\nFilePath=/x/\r\n";
        QVERIFY(writeBytes(path, original));
        IniDocument document = IniDocument::fromBytes(lines);
        // The change in memory goes through without an error; the refusal comes only from save().
        document.writeString("S", key, "1");
        // The document was not loaded from this file, and the file itself is fine. The refusal
        // must therefore come from looking at the new content before the old file is touched.
        QCOMPARE(errorOf([&] { IniFile(path).save(document); }), unableToWrite(path));
        QCOMPARE(readBytes(path), original);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"km5.ini"});
    }

    void windows1251RoundTrip() {
        // Every letter of the code page survives a write and a read.
        QString all;
        for (int b = 0xC0; b <= 0xFF; ++b)
            all += QChar(char16_t(u'А' + (b - 0xC0))); // А..я run in order from 0xC0
        // These four lie outside the run, so their bytes are listed one by one below in the same
        // order: A8, B8, B9 and 88. With the 64 letters the value has 68 characters, well under
        // the cut at 255.
        all += QStringLiteral("Ёё№€");
        const QString path = m_dir->filePath("cp.ini");
        IniFile(path).WriteString("Секция", "Ключ", all);
        QByteArray expectedValue;
        for (int b = 0xC0; b <= 0xFF; ++b)
            expectedValue += char(b);
        expectedValue += "\xA8\xB8\xB9\x88";
        QCOMPARE(readBytes(path), QByteArray("[\xD1\xE5\xEA\xF6\xE8\xFF]\r\n\xCA\xEB\xFE\xF7=") +
                                      expectedValue + "\r\n");
        // The section and key are asked for in another case than they were written, so matching of
        // Cyrillic names is tested through the file too.
        QCOMPARE(IniFile(path).ReadString("секция", "КЛЮЧ", Missing), all);
    }

    // ---- reads that give a few KiB at a time ------------------------------

    // Through a share whose every read gives at most 4 KiB, each way of
    // loading takes the whole file, and the limit still holds.
    void readWholeThroughShortReads_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        // Each added line is 64 bytes, so the loop stops at 11 + 157 * 64 = 10059. The keys then
        // start beyond 8192 bytes and arrive only with the third read of 4 KiB.
        QByteArray passport = "[Foreign]\r\n";
        while (passport.size() < 10000)
            passport += "; " + QByteArray(60, 'x') + "\r\n";
        passport +=
            "[Header]\r\nNumber=\xB9 0042\r\n[Sign]\r\nPoveritel=\xC8\xE2\xE0\xED\xEE\xE2\r\n";
        QTest::newRow("10 KB, keys after the first 4 KiB") << passport << true;
        // One full reply holds the whole file, and it looks the same as the first part of a longer
        // one. Only a further read that returns nothing shows the end.
        QTest::newRow("4 KiB exactly") << paddedTo("[Header]\r\nNumber=1\r\n", 4096) << true;
        QTest::newRow("at the limit") << paddedTo("[Header]\r\nNumber=1\r\n", Limit) << true;
        QTest::newRow("one byte over the limit")
            << paddedTo("[Header]\r\nNumber=1\r\n", Limit + 1) << false;
    }
    void readWholeThroughShortReads() {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QVERIFY(writeBytes(m_dir->filePath("p.km5"), file));
        SlowShare share(m_dir->path(), 0, QStringLiteral("direct_io,max_reply=4096"));
        // Where the share cannot be mounted the row is skipped with the reason, not failed.
        if (!share.mounted())
            QSKIP(qPrintable(share.skipped));
        const QString path = share.mountPoint + QStringLiteral("/p.km5");
        {
            // The share does give short reads.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            // The check uses the system's read() directly, because QFile may buffer or repeat
            // reads and hide how much one call gives.
            QVERIFY(fd >= 0);
            QByteArray buffer(65536, '\0');
            const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
            ::close(fd);
            // One read asked for 64 KiB must give at most 4096 bytes, or the rows would pass
            // without testing short reads. The comparison comes after the close because a failure
            // returns at once and would leave the descriptor open.
            QCOMPARE(qsizetype(n), qMin<qsizetype>(file.size(), 4096));
        }
        const IniFile ini(path);
        QCOMPARE(ini.isReadable(), readable);
        // A file over the limit must load as an empty document, not as its first 16 MiB.
        const QByteArray expected = readable ? file : QByteArray();
        QCOMPARE(ini.load().toBytes(), expected);
        QCOMPARE(ini.loadListed().toBytes(), expected);
        if (readable) {
            QCOMPARE(ini.loadForUpdate().toBytes(), expected);
            // The expected value comes from parsing the same bytes in memory, so a difference can
            // only come from the loading.
            QCOMPARE(ini.ReadString("Header", "Number", Missing),
                     IniDocument::fromBytes(file).readString("Header", "Number", Missing));
        } else {
            // Loading for an update raises an error where load() gives an empty document, since
            // saving a change to that empty document would wipe out the file.
            QCOMPARE(errorOf([&] { ini.loadForUpdate(); }), unableToWrite(path));
        }
    }

    // A passport saved anew at the source after the share's client took
    // its size: the client still knows the old size, and every read gives at
    // most 4 KiB. It is read to its end all the same, its keys after the old
    // size included.
    void readWholeWithStaleSize_data() {
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("newSize");
        QTest::newRow("700 B grown to 10 KB") << 700 << 10000;
        QTest::newRow("3,000 B grown to 9,000 B") << 3000 << 9000;
        QTest::newRow("4 KiB grown to 8 KiB and one") << 4096 << 8193;
        QTest::newRow("10 KB shrunk to 700 B") << 10000 << 700;
    }
    void readWholeWithStaleSize() {
        QFETCH(int, oldSize);
        QFETCH(int, newSize);
        const QString source = m_dir->filePath("p.km5");
        // The keys after the old size: a foreign section fills the rest.
        const auto passport = [](const char *date, const char *number, int size) {
            const QByteArray tail = QByteArray("[Sign]\r\nNumber=") + number + "\r\n";
            return paddedTo(QByteArray("[Header]\r\nDate=") + date + "\r\n[Foreign]\r\n",
                            size - tail.size()) +
                   tail;
        };
        QVERIFY(writeBytes(source, passport("1.05.2020", "1", oldSize)));
        SlowShare share(m_dir->path(), 0, QStringLiteral("direct_io,max_reply=4096,cache=600"));
        if (!share.mounted())
            QSKIP(qPrintable(share.skipped));
        const QString path = share.mountPoint + QStringLiteral("/p.km5");
        QCOMPARE(QFileInfo(path).size(), qint64(oldSize));
        const QByteArray saved = passport("2.05.2020", "2", newSize);
        QVERIFY(writeBytes(source, saved));
        // The client does keep the old size.
        struct stat cached {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &cached), 0);
        QCOMPARE(qint64(cached.st_size), qint64(oldSize));
        const IniFile ini(path);
        QCOMPARE(ini.load().toBytes(), saved);
        QCOMPARE(ini.loadListed().toBytes(), saved);
        QCOMPARE(ini.loadForUpdate().toBytes(), saved);
        QCOMPARE(ini.ReadString("Sign", "Number", Missing), QStringLiteral("2"));
    }

private:
    // Held by pointer so that init() can make a new folder for each run; it is null before the
    // first init() and after each cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The tests need no display, so the main function made here starts a QCoreApplication without a
// GUI. The moc output is included below because the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestIniDocument)
#include "test_inidocument.moc"
