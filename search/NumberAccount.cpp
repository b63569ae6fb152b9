#include "search/NumberAccount.h"

#include "search/HeaderReading.h"
#include "search/PassportFolder.h"

#include <algorithm>
#include <limits>
#include <QHash>
#include <QRegularExpression>

namespace km5 {

namespace {

struct Row {
    int order = 0;    // the number, for the table's first order
    QString fileName; // within equal numbers
    SearchTable::Row cells;
};

QString who(const LedgerRecord &record) {
    if (record.host.isEmpty())
        return record.login;
    return record.login + QStringLiteral(" (") + record.host + u')';
}

// "в 2 файлах", "в 21 файле".
QString times(int n) {
    return QString::number(n) +
           (n % 10 == 1 && n % 100 != 11 ? QStringLiteral(" файле") : QStringLiteral(" файлах"));
}

} // namespace

const SearchTable::Row &numbersCaptions() {
    static const SearchTable::Row captions = {QStringLiteral("№ паспорта"), QStringLiteral("Учёт"),
                                              QStringLiteral("Файл"), QStringLiteral("Кому выдан"),
                                              QStringLiteral("Когда")};
    return captions;
}

std::optional<int> passportNumberOf(QStringView text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(-?)\\s*№?\\s*(\\d{1,6})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int value = match.capturedView(2).toInt();
    if (value > 32768)
        return std::nullopt;
    const int number = match.capturedView(1).isEmpty() ? value : -value;
    if (number > 32767)
        return std::nullopt;
    return number;
}

void fillNumbersTable(SearchTable &table, const LedgerReading &ledger, std::optional<int> count,
                      const QStringList &names, const std::vector<QString> &numbers,
                      bool *truncated) {
    // The files of the folder by number; the ones whose text is no number
    // by that text.
    QHash<int, QList<qsizetype>> filesOf;
    QHash<QString, QList<qsizetype>> typedFiles;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &text = numbers[std::size_t(i)];
        if (const std::optional<int> number = passportNumberOf(text))
            filesOf[*number].append(i);
        else
            typedFiles[text.trimmed()].append(i);
    }

    // The journal replayed: the count it implies after each record shows the
    // numbers that were passed without a line of their own.
    QHash<int, QList<const LedgerRecord *>> issued;
    QList<int> issuedOrder;
    QHash<int, QString> savedTo;
    std::vector<int> unrecorded;
    std::optional<int> counted;
    const auto passed = [&unrecorded, &counted](int upTo) {
        if (!counted)
            return;
        for (int n = *counted + 1; n <= upTo; ++n)
            unrecorded.push_back(n);
    };
    std::vector<Row> rows;
    for (const LedgerRecord &record : ledger.records) {
        switch (record.kind) {
        case LedgerKind::Issued: {
            passed(record.number - 1);
            counted = record.number;
            QList<const LedgerRecord *> &list = issued[record.number];
            if (list.isEmpty())
                issuedOrder.append(record.number);
            list.append(&record);
            break;
        }
        case LedgerKind::CountSet: {
            passed(record.from);
            counted = record.number;
            Row row;
            row.order = record.number;
            row.cells = {passportNumberText(record.number),
                         QStringLiteral("счёт установлен вручную: с ") +
                             QString::number(record.from) + QStringLiteral(" на ") +
                             QString::number(record.number),
                         QString(), who(record), record.when};
            rows.push_back(std::move(row));
            break;
        }
        case LedgerKind::Saved:
            if (!savedTo.contains(record.number))
                savedTo.insert(record.number, record.file);
            break;
        }
    }
    if (count)
        passed(*count);

    const auto fileRows = [&](int number, const QString &state, const QString &whom,
                              const QString &when, const QString &elsewhere) {
        const QList<qsizetype> files = filesOf.take(number);
        const QString text = passportNumberText(number);
        if (files.isEmpty()) {
            Row row;
            row.order = number;
            row.cells = {text,
                         elsewhere.isEmpty()
                             ? state + QStringLiteral(", паспорта нет")
                             : state + QStringLiteral(", паспорт записан вне папки"),
                         elsewhere, whom, when};
            rows.push_back(std::move(row));
            return;
        }
        const QString held = files.size() == 1
                                 ? state + QStringLiteral(", паспорт записан")
                                 : state + QStringLiteral(", номер в ") + times(int(files.size()));
        for (const qsizetype i : files) {
            Row row;
            row.order = number;
            row.fileName = names[i];
            row.cells = {numbers[std::size_t(i)], held, names[i], whom, when};
            rows.push_back(std::move(row));
        }
    };
    for (const int number : issuedOrder) {
        const QList<const LedgerRecord *> &records = issued[number];
        const LedgerRecord &first = *records.front();
        QString state = QStringLiteral("выдан");
        if (records.size() > 1)
            state +=
                QStringLiteral(" ") + QString::number(records.size()) + QStringLiteral(" раза");
        fileRows(number, state, who(first), first.when, savedTo.value(number));
    }
    std::sort(unrecorded.begin(), unrecorded.end());
    unrecorded.erase(std::unique(unrecorded.begin(), unrecorded.end()), unrecorded.end());
    for (const int number : unrecorded)
        if (!issued.contains(number))
            fileRows(number, QStringLiteral("нет в журнале"), QString(), QString(), QString());
    // What remains of the folder's files: numbers the journal never gave.
    const auto typedRows = [&](const QList<qsizetype> &files, int order, bool isNumber) {
        const bool none = !isNumber && (numbers[std::size_t(files.front())].trimmed().isEmpty() ||
                                        numbers[std::size_t(files.front())] == missingValue());
        QString state =
            none ? QStringLiteral("без номера") : QStringLiteral("не выдавался (введён вручную)");
        if (files.size() > 1 && !none)
            state += QStringLiteral(", номер в ") + times(int(files.size()));
        for (const qsizetype i : files) {
            Row row;
            row.order = order;
            row.fileName = names[i];
            row.cells = {numbers[std::size_t(i)], state, names[i], QString(), QString()};
            rows.push_back(std::move(row));
        }
    };
    for (auto it = filesOf.cbegin(); it != filesOf.cend(); ++it)
        typedRows(it.value(), it.key(), true);
    for (auto it = typedFiles.cbegin(); it != typedFiles.cend(); ++it)
        typedRows(it.value(), std::numeric_limits<int>::max(), false);

    // By number, then by file name; equal ones in the order they were made.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.fileName < b.fileName;
    });
    const bool cut = rows.size() > std::size_t(SearchTable::MaxDataRows);
    if (truncated)
        *truncated = cut;
    if (cut)
        rows.resize(std::size_t(SearchTable::MaxDataRows));
    table.setRowCount(std::max(2, int(rows.size()) + 1));
    for (int col = 0; col < SearchTable::ColCount; ++col) {
        table.setCell(col, 0, numbersCaptions()[std::size_t(col)]);
        if (rows.empty())
            table.setCell(col, 1, QString());
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int col = 0; col < SearchTable::ColCount; ++col)
            table.setCell(col, int(r) + 1, rows[r].cells[std::size_t(col)]);
}

NumbersOpening openNumbersTable(SearchTable &table, const QString &folder,
                                const QString &ledgerPath, std::optional<int> count) {
    HeaderReading reading(folder, listPassportFiles(folder).names);
    reading.start();
    NumbersOpening opening;
    opening.ledger = readLedger(ledgerPath);
    reading.waitForDone();
    const qsizetype read = reading.readCount();
    const QStringList names = reading.names().mid(0, read);
    std::vector<QString> numbers;
    numbers.reserve(std::size_t(read));
    for (qsizetype i = 0; i < read; ++i)
        numbers.push_back(reading.header(i)[1]);
    fillNumbersTable(table, opening.ledger, count, names, numbers, &opening.truncated);
    return opening;
}

} // namespace km5
