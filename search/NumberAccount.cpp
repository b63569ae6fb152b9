#include "search/NumberAccount.h"

#include "search/HeaderReading.h"
#include "search/PassportFolder.h"

#include <algorithm>
#include <limits>
#include <QHash>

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
    // Blanks, a sign, blanks, "№", blanks, one to six digits, blanks: read by
    // hand, as this runs for every passport of a folder.
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.sliced(1).trimmed();
    }
    if (text.startsWith(u'№'))
        text = text.sliced(1).trimmed();
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > (negative ? 32768 : 32767))
        return std::nullopt;
    return negative ? -value : value;
}

namespace {

constexpr int NumberCount = 65536; // every 16-bit number
int slot(int number) {
    return number + 32768;
}

// The journal replayed, before the folder is known: what became of each
// number by the journal's account. Built while the folder's files are read.
class JournalAccount {
public:
    JournalAccount(const LedgerReading &ledger, std::optional<int> count)
        : m_issue(NumberCount, -1), m_unrecorded(NumberCount, false), m_setRows(NumberCount) {
        // The count the journal implies after each record shows the numbers
        // that were passed without a line of their own.
        std::optional<int> counted;
        const auto passed = [this, &counted](int upTo) {
            if (!counted)
                return;
            for (int n = *counted + 1; n <= upTo; ++n)
                m_unrecorded[std::size_t(slot(n))] = true;
        };
        std::vector<int> savedTo(NumberCount, -1);
        for (std::size_t r = 0; r < ledger.records.size(); ++r) {
            const LedgerRecord &record = ledger.records[r];
            const std::size_t at = std::size_t(slot(record.number));
            switch (record.kind) {
            case LedgerKind::Issued:
                passed(record.number - 1);
                counted = record.number;
                if (m_issue[at] < 0) {
                    m_issue[at] = int(m_issues.size());
                    m_issues.push_back(
                        {record.number, int(r), 0, who(record), record.when, {}, {}});
                }
                ++m_issues[std::size_t(m_issue[at])].times;
                break;
            case LedgerKind::CountSet:
                passed(record.from);
                counted = record.number;
                m_setRows[at].push_back({passportNumberText(record.number),
                                         QStringLiteral("счёт установлен вручную: с ") +
                                             QString::number(record.from) + QStringLiteral(" на ") +
                                             QString::number(record.number),
                                         QString(), who(record), record.when});
                break;
            case LedgerKind::Saved:
                if (savedTo[at] < 0)
                    savedTo[at] = int(r);
                break;
            }
        }
        if (count)
            passed(*count);
        for (Issue &issue : m_issues) {
            issue.state = QStringLiteral("выдан");
            if (issue.times > 1)
                issue.state +=
                    QStringLiteral(" ") + QString::number(issue.times) + QStringLiteral(" раза");
            const int saved = savedTo[std::size_t(slot(issue.number))];
            if (saved >= 0)
                issue.elsewhere = ledger.records[std::size_t(saved)].file;
        }
    }

    // The table's rows with the folder's files: by number, a number's files
    // in the listing's order, then the files whose number is no number.
    std::vector<SearchTable::Row> rows(const QStringList &names,
                                       const std::vector<QString> &numbers) const {
        // The files of each number, in the order of the names.
        const qsizetype n = names.size();
        std::vector<int> first(NumberCount, -1);
        std::vector<int> last(NumberCount, -1);
        std::vector<int> next(std::size_t(n), -1);
        std::vector<int> held(NumberCount, 0);
        QHash<QString, int> typedCount;
        std::vector<bool> isNumber(std::size_t(n), false);
        for (qsizetype i = 0; i < n; ++i) {
            const std::optional<int> number = passportNumberOf(numbers[std::size_t(i)]);
            if (!number) {
                ++typedCount[numbers[std::size_t(i)].trimmed()];
                continue;
            }
            isNumber[std::size_t(i)] = true;
            const std::size_t at = std::size_t(slot(*number));
            if (last[at] < 0)
                first[at] = int(i);
            else
                next[std::size_t(last[at])] = int(i);
            last[at] = int(i);
            ++held[at];
        }

        std::vector<SearchTable::Row> rows;
        rows.reserve(std::size_t(n) + m_issues.size());
        const auto fileRows = [&](std::size_t at, const QString &state, const QString &whom,
                                  const QString &when) {
            for (int i = first[at]; i >= 0; i = next[std::size_t(i)])
                rows.push_back({numbers[std::size_t(i)], state, names[i], whom, when});
        };
        const QString typed = QStringLiteral("не выдавался (введён вручную)");
        for (std::size_t at = 0; at < std::size_t(NumberCount); ++at) {
            for (const SearchTable::Row &row : m_setRows[at])
                rows.push_back(row);
            const int number = int(at) - 32768;
            const int files = held[at];
            if (m_issue[at] >= 0) {
                const Issue &issue = m_issues[std::size_t(m_issue[at])];
                if (files == 0)
                    rows.push_back(
                        {passportNumberText(number),
                         issue.elsewhere.isEmpty()
                             ? issue.state + QStringLiteral(", паспорта нет")
                             : issue.state + QStringLiteral(", паспорт записан вне папки"),
                         issue.elsewhere, issue.who, issue.when});
                else
                    fileRows(at, heldState(issue.state, files), issue.who, issue.when);
            } else if (m_unrecorded[at]) {
                if (files == 0)
                    rows.push_back({passportNumberText(number),
                                    QStringLiteral("нет в журнале, паспорта нет"), QString(),
                                    QString(), QString()});
                else
                    fileRows(at, heldState(QStringLiteral("нет в журнале"), files), QString(),
                             QString());
            } else if (files > 0) {
                fileRows(at,
                         files == 1 ? typed : typed + QStringLiteral(", номер в ") + times(files),
                         QString(), QString());
            }
        }
        // What is no number at all: typed by hand, or none.
        for (qsizetype i = 0; i < n; ++i) {
            if (isNumber[std::size_t(i)])
                continue;
            const QString &text = numbers[std::size_t(i)];
            const bool none = text.trimmed().isEmpty() || text == missingValue();
            const int same = typedCount.value(text.trimmed());
            rows.push_back({text,
                            none       ? QStringLiteral("без номера")
                            : same > 1 ? typed + QStringLiteral(", номер в ") + times(same)
                                       : typed,
                            names[i], QString(), QString()});
        }
        return rows;
    }

private:
    struct Issue {
        int number = 0;
        int record = 0;
        int times = 0;
        QString who, when, elsewhere;
        QString state;
    };

    static QString heldState(const QString &state, int files) {
        return files == 1 ? state + QStringLiteral(", паспорт записан")
                          : state + QStringLiteral(", номер в ") + times(files);
    }

    std::vector<Issue> m_issues;
    std::vector<int> m_issue; // by slot: index into m_issues
    std::vector<bool> m_unrecorded;
    std::vector<std::vector<SearchTable::Row>> m_setRows;
};

void fillTable(SearchTable &table, std::vector<SearchTable::Row> rows, bool *truncated) {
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
            table.setCell(col, int(r) + 1, rows[r][std::size_t(col)]);
}

} // namespace

void fillNumbersTable(SearchTable &table, const LedgerReading &ledger, std::optional<int> count,
                      const QStringList &names, const std::vector<QString> &numbers,
                      bool *truncated) {
    fillTable(table, JournalAccount(ledger, count).rows(names, numbers), truncated);
}

NumbersOpening openNumbersTable(SearchTable &table, const QString &folder,
                                const QString &ledgerPath, std::optional<int> count) {
    HeaderReading reading(folder, listPassportFiles(folder).names);
    reading.start();
    // The journal is read and accounted for while the files are read.
    NumbersOpening opening;
    opening.ledger = readLedger(ledgerPath);
    const JournalAccount journal(opening.ledger, count);
    reading.waitForDone();
    const qsizetype read = reading.readCount();
    const QStringList names = reading.names().mid(0, read);
    std::vector<QString> numbers;
    numbers.reserve(std::size_t(read));
    for (qsizetype i = 0; i < read; ++i)
        numbers.push_back(reading.header(i)[1]);
    fillTable(table, journal.rows(names, numbers), &opening.truncated);
    return opening;
}

} // namespace km5
