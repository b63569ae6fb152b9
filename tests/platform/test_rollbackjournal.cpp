// What the bytes of a file stand for, with the record of a write in place at
// their end, whole or torn, or the padding of one: the cases a cut write can
// leave, and the binary files no write of ours leaves.
#include "platform/RollbackJournal.h"

#include <QTest>

using namespace km5;

namespace {

using State = RollbackJournal::State;

const QByteArray Old = QByteArray("[Header]\r\nNumber=41\r\n") + QByteArray(1200, 'o') + "\r\n";
const QByteArray New = QByteArray("[Header]\r\nNumber=42\r\n") + QByteArray(1600, 'n') + "\r\n";

// A file as a write from Old to New leaves it just before the cut: the head
// as given, NUL bytes up to the record, and the record of Old.
QByteArray withRecord(const QByteArray &head) {
    const qsizetype at = RollbackJournal::recordOffset(Old.size(), New.size());
    return head + QByteArray(at - head.size(), '\0') + RollbackJournal::record(Old);
}

QByteArray sectorZeroed(QByteArray bytes, qsizetype sectorFromEnd) {
    const qsizetype at = bytes.size() - 512 * (sectorFromEnd + 1);
    bytes.replace(at, 512, QByteArray(512, '\0'));
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(RollbackJournal::State)

class TestRollbackJournal : public QObject {
    Q_OBJECT

private slots:
    void committed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<State>("state");
        QTest::addColumn<QByteArray>("content");
        const QByteArray mixed = New.left(512) + Old.mid(512); // one sector new, the rest old
        QTest::newRow("text") << Old << State::Text << Old;
        QTest::newRow("empty") << QByteArray() << State::Text << QByteArray();
        QTest::newRow("size ahead of the data")
            << Old + QByteArray(700, '\0') << State::Padded << Old;
        QTest::newRow("nothing but NUL bytes")
            << QByteArray(1024, '\0') << State::Padded << QByteArray();
        QTest::newRow("record, old content in front") << withRecord(Old) << State::Journal << Old;
        QTest::newRow("record, mixed in front") << withRecord(mixed) << State::Journal << Old;
        QTest::newRow("record, new content in front") << withRecord(New) << State::Journal << Old;
        QTest::newRow("record, nothing yet in front")
            << withRecord(QByteArray()) << State::Journal << Old;
        const QByteArray record = withRecord(Old);
        QTest::newRow("torn record: first sector missing")
            << sectorZeroed(record, 2) << State::Padded << Old;
        QTest::newRow("torn record: last sector missing")
            << sectorZeroed(record, 0) << State::Padded << Old;
        QTest::newRow("torn record: cut short")
            << record.left(record.size() - 512) << State::Padded << Old;
        QByteArray flipped = record;
        flipped[flipped.size() - 600] = 'X';
        QTest::newRow("record with a wrong checksum") << flipped << State::Padded << Old;
        // A sector of an earlier record among this one's.
        const QByteArray other = withRecord(Old);
        QByteArray spliced = record;
        spliced.replace(spliced.size() - 1024, 512, other.mid(other.size() - 1024, 512));
        QTest::newRow("sectors of two records") << spliced << State::Padded << Old;
        QTest::newRow("NUL byte, then text") << Old + QByteArray(3, '\0') + "[Sign]\r\n"
                                             << State::Foreign << QByteArray();
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0", 12) << State::Foreign
                                << QByteArray();
        QByteArray shifted = record;
        shifted.insert(Old.size(), 'x');
        QTest::newRow("record off its sectors")
            << Old + '\0' + shifted.mid(Old.size()) << State::Foreign << QByteArray();
    }
    void committed() {
        QFETCH(QByteArray, bytes);
        QFETCH(State, state);
        QFETCH(QByteArray, content);
        QByteArray taken = bytes;
        QCOMPARE(RollbackJournal::committed(&taken), state);
        QCOMPARE(taken, state == State::Foreign ? bytes : content);
    }

    // The record lies past both contents, on a page of its own.
    void recordOffset() {
        QCOMPARE(RollbackJournal::recordOffset(0, 0), 0);
        QCOMPARE(RollbackJournal::recordOffset(100, 5000), 8192);
        QCOMPARE(RollbackJournal::recordOffset(4096, 10), 4096);
        QCOMPARE(RollbackJournal::record(Old).size(), 3 * 512);
        QVERIFY(RollbackJournal::record(QByteArray()).size() == 512);
    }
};

QTEST_GUILESS_MAIN(TestRollbackJournal)
#include "test_rollbackjournal.moc"
