// A power cut at every point of every change the program writes: each disk
// image the cut could leave is read back with the program's own readers and
// must give all of the old content or all of the new, and the next write over
// it must leave exactly its own bytes.
#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"
#include "document/PassportFile.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/RollbackJournal.h"
#include "search/NumberAccount.h"
#include "search/SearchTable.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PowerCut.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace km5;
using namespace km5::test;

namespace {

constexpr uid_t Owner = 1002;     // who made the passport
constexpr uid_t Colleague = 1001; // who saves it

QByteArray normalised(const QByteArray &bytes) {
    return IniDocument::fromBytes(bytes).toBytes();
}

// A share with neither a rename that refuses to replace nor hard links.
int noLinks(const char *call) {
    if (std::strcmp(call, "renameat2") == 0)
        return EINVAL;
    return std::strcmp(call, "link") == 0 ? EPERM : 0;
}

// The folder for the images read back: in memory where the machine has
// one, since each image is written, read and written over.
QString scratchBase() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

// A passport of about a kilobyte, more or less: long texts where a person
// types them.
PlainPassport passport(bool large) {
    PlainPassport fields;
    const QString owner = large ? QString(200, u'О') : QString(100, u'Д');
    fields.setText("OwnerFirmEdit", owner);
    fields.setText("Ref1Edit", large ? QString(240, u'у') : QString(120, u'У'));
    fields.setText("Ref2Edit", large ? QString(240, u'ш') : QStringLiteral("штангенциркуль"));
    fields.setText("PoveritelEdit", large ? QString(150, u'И') : QString(40, u'П'));
    fields.setText("KM_5NumberEdit", QStringLiteral("№ 51592"));
    return fields;
}

QByteArray passportBytes(bool large, const QByteArray &before = {}) {
    IniDocument document = IniDocument::fromBytes(before);
    writePassport(document, passport(large));
    return document.toBytes();
}

QByteArray settingsBytes(int count, bool large) {
    IniDocument document = IniDocument::fromBytes("[Setting]\r\nFilePath=/mnt/lab/km5/\r\n");
    writePassport(document, passport(large));
    document.writeString("Header", "Number", QString::number(count));
    document.writeString("Setting", "Number", QString::number(count));
    return document.toBytes();
}

// What a record says of the count, without its stamp.
using Entry = std::tuple<int, int, int>; // kind, number, from
std::vector<Entry> entriesOf(const LedgerReading &reading) {
    std::vector<Entry> entries;
    for (const LedgerRecord &r : reading.records)
        entries.emplace_back(int(r.kind), r.number, r.kind == LedgerKind::CountSet ? r.from : 0);
    return entries;
}

// Whether the numbers table shows the number as issued without a line in
// the journal.
bool shownUnrecorded(const LedgerReading &reading, int count, int number) {
    SearchTable table;
    fillNumbersTable(table, reading, count, {}, {});
    for (int row = 1; row < table.rowCount(); ++row)
        if (table.cell(0, row) == passportNumberText(number))
            return table.cell(1, row).startsWith(QStringLiteral("нет в журнале"));
    return false;
}

} // namespace

class TestPowerCut : public QObject {
    Q_OBJECT

private slots:
    void everyImageReadsOldOrNew_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<bool>("split");
        const struct {
            const char *name;
            bool grows;
        } changes[] = {
            {"km5.ini, new passport 41 to 42", false},
            {"km5.ini, new passport 999 to 1000", true},
            {"km5.ini, template store", false},
            {"km5.ini, template store", true},
            {"passport in place, read-only folder", false},
            {"passport in place, read-only folder", true},
            {"passport in place, hard link", false},
            {"passport in place, hard link", true},
            {"passport in place, other owner", false},
            {"passport in place, other owner", true},
            {"passport by rename", false},
            {"passport by rename", true},
            {"new passport", true},
            {"new passport, share without links", true},
        };
        for (const auto &change : changes)
            for (const bool split : {false, true})
                QTest::addRow("%s%s%s", change.name,
                              QByteArray(change.name).contains("new passport")
                                  ? ""
                                  : (change.grows ? ", grows" : ", shrinks"),
                              split ? ", split write" : "")
                    << QString::fromLatin1(change.name) << change.grows << split;
    }

    void everyImageReadsOldOrNew() {
        QFETCH(QString, change);
        QFETCH(bool, grows);
        QFETCH(bool, split);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath("lab");
        QVERIFY(QDir().mkpath(folder));
        AppServices::setExeName(folder + "/km5");
        const bool settings = change.startsWith("km5.ini");
        const bool fresh = change.startsWith("new passport");
        const QString path = settings ? folder + "/km5.ini" : folder + "/A123.km5";

        QByteArray before;
        if (change.contains("41 to 42"))
            before = settingsBytes(41, true);
        else if (change.contains("999 to 1000"))
            before = settingsBytes(999, true);
        else if (settings)
            before = settingsBytes(7, !grows);
        else if (!fresh)
            before = passportBytes(!grows, "[Register]\r\nShelf=3\r\n");
        if (!fresh)
            QVERIFY(writeBytes(path, before));
        if (change.contains("hard link"))
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(folder + "/copy.km5").constData()),
                     0);
        if (change.contains("read-only folder"))
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        // The colleague may write the owner's file but not give a new one its
        // owner, so her save writes it in place.
        const bool otherOwner = change.contains("other owner");
        if (otherOwner) {
            if (::geteuid() != 0)
                QSKIP("needs root to act as another user");
            QCOMPARE(::chown(QFile::encodeName(path).constData(), Owner, Owner), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
            QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        }
        if (change.contains("without links"))
            FileReplacement::setCallRefusal(noLinks);

        struct stat was {};
        ::stat(QFile::encodeName(path).constData(), &was);
        int images = 0;
        int bad = 0;
        int refused = 0; // read as no file, or refused by the writer
        int mixed = 0;   // read as neither the old nor the new content
        QStringList examples;
        {
            PowerCutDisk disk(path, split);
            if (change.contains("new passport 41") || change.contains("new passport 999")) {
                reserveNewPassportNumber();
            } else if (settings) {
                storeTemplate(passport(grows));
            } else if (fresh) {
                QVERIFY(SaveToNewFile(passport(true), path));
            } else {
                if (otherOwner)
                    QCOMPARE(::seteuid(Colleague), 0);
                SaveToFile(passport(grows), path);
                if (otherOwner)
                    QCOMPARE(::seteuid(0), 0);
            }
            disk.finish();
            FileReplacement::setCallRefusal(nullptr);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            const QByteArray after = readBytes(path);
            // The path the change took: in place keeps the inode, a rename gives a new one.
            struct stat changed {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &changed), 0);
            if (!fresh)
                QCOMPARE(changed.st_ino == was.st_ino, !change.contains("by rename"));
            if (otherOwner)
                QCOMPARE(changed.st_uid, Owner);
            QVERIFY(!after.isEmpty());
            QVERIFY(after != before);
            QVERIFY(after.size() > 512); // the change spans several sectors
            // Nothing left beside the file but a second link and the numbers'
            // journal a New passport appends to.
            QStringList left = QDir(folder).entryList(QDir::Hidden | QDir::Files);
            left.removeAll(QFileInfo(ledgerFileName(path)).fileName());
            QCOMPARE(left.size(), change.contains("hard link") ? 2 : 1);

            QTemporaryDir scratchDir(scratchBase() + "/km5-powercut-XXXXXX");
            QVERIFY(scratchDir.isValid());
            const QString scratch = scratchDir.filePath("image.ini");
            const QByteArray old = normalised(before);
            const QByteArray now = normalised(after);
            const QByteArray next = "[Setting]\r\nNumber=3\r\n";
            images = int(disk.images().size()) + (disk.missingSeen() ? 1 : 0);
            if (disk.missingSeen() && !fresh) {
                ++bad;
                examples << "the file is missing";
            }
            for (const QByteArray &image : disk.images()) {
                QVERIFY(writeBytes(scratch, image));
                const IniFile ini(scratch);
                const QByteArray shown = ini.isReadable() ? ini.load().toBytes() : "<refused>";
                // The reader of a change under the lock, which then writes.
                const int fd = ::open(QFile::encodeName(scratch).constData(), O_RDWR | O_CLOEXEC);
                QVERIFY(fd >= 0);
                QByteArray locked;
                const bool taken = FileReplacement::readAll(fd, &locked) &&
                                   IniDocument::takes(locked) && normalised(locked) == shown;
                const bool written = FileReplacement::writeOver(fd, next);
                ::close(fd);
                const bool whole = taken && (shown == old || shown == now);
                if (!whole || !written || readBytes(scratch) != next) {
                    ++bad;
                    if (!taken)
                        ++refused;
                    else if (!whole)
                        ++mixed;
                    if (examples.size() < 3)
                        examples << QStringLiteral("%1 bytes, read %2, taken %3, written %4: %5")
                                        .arg(image.size())
                                        .arg(shown == old   ? "old"
                                             : shown == now ? "new"
                                                            : "mixed")
                                        .arg(taken)
                                        .arg(written)
                                        .arg(QString::fromLatin1(shown.toPercentEncoding("[]=\r\n"))
                                                 .left(200));
                }
            }
        }
        AppServices::setExeName(QString());
        qInfo("%s: %d images, %d bad (%d mixed, %d refused)", QTest::currentDataTag(), images, bad,
              mixed, refused);
        QVERIFY2(bad == 0, qPrintable(examples.join("\n")));
        // The stand-in disk saw the writes: a write in place leaves several
        // sectors unsynced at some point, a new file or a rename two names.
        const bool inPlace = settings || change.contains("in place") || change.contains("links");
        QVERIFY2(images >= (inPlace ? 8 : 2), qPrintable(QString::number(images)));
    }

    // A New passport or a count set in the number dialog, cut at every point
    // of its two writes (the count in place, then the journal's line, with
    // the journal's folder entry where it is made): in every state the disk
    // could leave, read back with the program's own readers, the change is
    // in both the count and the journal or in neither, or the count is ahead
    // of a journal without that line (cut short and skipped, or never
    // written) and the numbers table shows the number as not recorded. The
    // next New passport then gives the next number and a whole line.
    // A journal the change makes starts with the count it starts from, synced
    // before the count is written: a count ahead of it always finds that
    // record, and the number shows as not recorded there too.
    void countAndJournalAgree_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("split");
        const struct {
            const char *name;
            int from, to;
            bool dialog;
        } changes[] = {
            {"new passport 41 to 42", 41, 42, false},
            {"new passport 999 to 1000", 999, 1000, false},
            {"number dialog 41 to 60", 41, 60, true},
        };
        for (const auto &change : changes)
            for (const bool journal : {true, false})
                for (const bool split : {false, true})
                    QTest::addRow("%s, %s%s", change.name,
                                  journal ? "journal exists" : "no journal yet",
                                  split ? ", split write" : "")
                        << change.from << change.to << change.dialog << journal << split;
    }

    void countAndJournalAgree() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, dialog);
        QFETCH(bool, journal);
        QFETCH(bool, split);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AppServices::setExeName(dir.filePath("km5"));
        resetLedgerNotice();
        const QString ini = dir.filePath("km5.ini");
        const QString ledger = ledgerFileName(ini);
        QVERIFY(writeBytes(ini, settingsBytes(from, true)));
        if (journal) {
            // A history of some sectors whose last one the line shares.
            LedgerRecord set = stampedRecord(LedgerKind::CountSet, from - 40);
            QString reason;
            QVERIFY(appendLedgerLine(ledger, ledgerLine(set), &reason));
            for (int n = from - 39; n <= from; ++n)
                QVERIFY(appendLedgerLine(ledger, ledgerLine(stampedRecord(LedgerKind::Issued, n)),
                                         &reason));
        }
        const std::vector<Entry> before = entriesOf(readLedger(ledger));
        // A journal the change makes: its start, the count it starts from.
        std::vector<Entry> started = before;
        if (!journal)
            started.emplace_back(int(LedgerKind::Started), from, 0);
        std::vector<Entry> after = started;
        after.emplace_back(int(dialog ? LedgerKind::CountSet : LedgerKind::Issued), to,
                           dialog ? from : 0);

        std::set<std::vector<PowerCutDisk::Image>> states, last;
        int points = 0;
        {
            PowerCutDisk disk(QStringList{ini, ledger}, split);
            int held = 0;
            if (dialog) {
                QVERIFY(setNewPassportCount(to, std::nullopt, &held));
                QCOMPARE(held, from);
            } else {
                QCOMPARE(reserveNewPassportNumber(), to);
            }
            disk.finish();
            states = disk.states();
            points = disk.stopPoints();
            last = disk.lastStates();
        }
        QCOMPARE(takeLedgerNotice(), QString());
        QCOMPARE(entriesOf(readLedger(ledger)), after);
        // Once the change has ended, a power cut takes nothing of it: the
        // journal a change made is a name its folder has synced.
        QCOMPARE(last.size(), std::size_t(1));
        QCOMPARE(*last.begin(),
                 (std::vector<PowerCutDisk::Image>{readBytes(ini), readBytes(ledger)}));

        QTemporaryDir scratchDir(scratchBase() + "/km5-powercut-XXXXXX");
        QVERIFY(scratchDir.isValid());
        AppServices::setExeName(scratchDir.filePath("km5"));
        const QString scratchIni = scratchDir.filePath("km5.ini");
        const QString scratchLedger = ledgerFileName(scratchIni);
        int bad = 0, inBoth = 0, inNeither = 0, countAhead = 0;
        QStringList examples;
        for (const std::vector<PowerCutDisk::Image> &state : states) {
            QFile::remove(scratchLedger);
            QVERIFY(state[0].has_value()); // the settings file is written in place
            QVERIFY(writeBytes(scratchIni, *state[0]));
            if (state[1])
                QVERIFY(writeBytes(scratchLedger, *state[1]));
            const int count = readNewPassportCount();
            const LedgerReading reading = readLedger(scratchLedger);
            const std::vector<Entry> entries = entriesOf(reading);
            QString fault;
            if (count == from && (entries == before || entries == started))
                ++inNeither;
            else if (count == to && entries == after)
                ++inBoth;
            else if (count == to && entries == started && shownUnrecorded(reading, count, to))
                ++countAhead;
            else
                fault = QStringLiteral("count %1, %2 records (%3 before), journal %4 bytes")
                            .arg(count)
                            .arg(entries.size())
                            .arg(before.size())
                            .arg(state[1] ? QString::number(state[1]->size()) : "missing");
            if (fault.isEmpty()) {
                // The next New passport: the next number, a whole line after
                // the records that were read.
                resetLedgerNotice();
                int next = 0;
                try {
                    next = reserveNewPassportNumber();
                } catch (...) {
                }
                // A journal with no whole record gets its start first.
                std::vector<Entry> nextEntries = entries;
                if (entries.empty())
                    nextEntries.emplace_back(int(LedgerKind::Started), count, 0);
                nextEntries.emplace_back(int(LedgerKind::Issued), count + 1, 0);
                const LedgerReading again = readLedger(scratchLedger);
                if (next != count + 1 || readNewPassportCount() != count + 1 ||
                    entriesOf(again) != nextEntries || !readBytes(scratchLedger).endsWith("\r\n") ||
                    !takeLedgerNotice().isEmpty())
                    fault = QStringLiteral("count %1, next gave %2, %3 records after it")
                                .arg(count)
                                .arg(next)
                                .arg(again.records.size());
            }
            if (!fault.isEmpty()) {
                ++bad;
                if (examples.size() < 3)
                    examples << fault;
            }
        }
        AppServices::setExeName(QString());
        const int images = int(states.size());
        qInfo("%s: %d points, %d images, %d bad (%d in both, %d in neither, %d count ahead)",
              QTest::currentDataTag(), points, images, bad, inBoth, inNeither, countAhead);
        QVERIFY2(bad == 0, qPrintable(examples.join("\n")));
        // The stand-in disk saw both writes: states of each kind.
        QVERIFY(inBoth > 0);
        QVERIFY(inNeither > 0);
        QVERIFY(countAhead > 0);
    }

    // A settings file whose write in place was cut after its record: every
    // reading gives the old count, and the next change starts from it, puts
    // the old bytes back first and leaves a clean file.
    void nextChangeUndoesACutWrite() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AppServices::setExeName(dir.filePath("km5"));
        const QString path = dir.filePath("km5.ini");
        const QByteArray old = settingsBytes(999, true);
        const QByteArray cut = settingsBytes(1000, true);
        // The new content's first sector reached the disk, the rest did not.
        const QByteArray head = cut.left(512) + old.mid(512);
        const qsizetype at = RollbackJournal::recordOffset(old.size(), cut.size());
        QVERIFY(writeBytes(path, head + QByteArray(at - head.size(), '\0') +
                                     RollbackJournal::record(old)));
        QCOMPARE(readNewPassportCount(), 999);
        QCOMPARE(readSettingNumber(), 999);
        PlainPassport loaded;
        loadTemplate(loaded);
        QCOMPARE(loaded.text("OwnerFirmEdit"), passport(true).text("OwnerFirmEdit"));
        QCOMPARE(reserveNewPassportNumber(), 1000);
        QCOMPARE(readBytes(path), cut);
        AppServices::setExeName(QString());
    }
};

QTEST_GUILESS_MAIN(TestPowerCut)
#include "test_powercut.moc"
