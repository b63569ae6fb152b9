// Reads arbitrary bytes as a journal of passport numbers, and appends a record
// after them as New passport would: whatever the journal held (a line cut
// short, an unbalanced quote, binary junk), reading never fails, and the
// record appended reads back whole as the journal's last.
#include "FuzzFiles.h"
#include "FuzzSupport.h"

#include "document/LedgerRecord.h"
#include "document/NumberLedger.h"

#include <QTemporaryDir>

using namespace km5;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    LedgerRecord record;
    record.kind = LedgerKind(input.ConsumeIntegralInRange<int>(0, 2));
    record.number = input.ConsumeIntegralInRange<int>(-32768, 32767);
    record.when = QStringLiteral("2027-01-04 10:20:30");
    record.login = fuzz::textFrom(input.ConsumeRandomLengthString(40), false);
    record.host = fuzz::textFrom(input.ConsumeRandomLengthString(40), false);
    if (record.kind == LedgerKind::CountSet)
        record.from = input.ConsumeIntegralInRange<int>(-32768, 32767);
    if (record.kind == LedgerKind::Saved)
        record.file = fuzz::textFrom(input.ConsumeRandomLengthString(80), false);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    const LedgerReading junk = parseLedger(before);
    FUZZ_CHECK(junk.records.size() + std::size_t(junk.skipped) <=
               std::size_t(before.count('\n')) + 1);

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("km5-номера.csv"));
    fuzz::writeFileBytes(path, before);
    QString reason;
    FUZZ_CHECK(appendLedgerLine(path, ledgerLine(record), &reason));
    const LedgerReading after = readLedger(path);
    FUZZ_CHECK(after.records.size() == junk.records.size() + 1);
    const LedgerRecord &last = after.records.back();
    FUZZ_CHECK(last.kind == record.kind && last.number == record.number &&
               last.from == record.from);
    // What the record said, but for the line breaks written as blanks.
    const auto oneLine = [](QString text) {
        return text.replace(u'\r', u' ').replace(u'\n', u' ');
    };
    FUZZ_CHECK(last.login == oneLine(record.login) && last.host == oneLine(record.host) &&
               last.file == oneLine(record.file));
    return 0;
}
