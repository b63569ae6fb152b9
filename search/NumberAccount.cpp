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

QString heldState(const QString &state, int files) {
    return files == 1 ? QString(state + QStringLiteral(", паспорт записан"))
                      : state + QStringLiteral(", номер в ") + times(files);
}

// Fills the numbers table row by row, up to as many rows as it holds.
class TableWriter {
public:
    explicit TableWriter(SearchTable &table) : m_table(table) {
        m_table.setRowCount(1);
        for (int col = 0; col < SearchTable::ColCount; ++col)
            m_table.setCell(col, 0, numbersCaptions()[std::size_t(col)]);
    }
    // Room for the rows to come, made at once.
    void expect(qsizetype rows) {
        m_table.setRowCount(int(std::min<qsizetype>(rows, SearchTable::MaxDataRows)) + 1);
    }
    void add(const SearchTable::Row &row) {
        if (m_rows == SearchTable::MaxDataRows) {
            m_truncated = true;
            return;
        }
        ++m_rows;
        if (m_rows >= m_table.rowCount())
            m_table.setRowCount(m_rows + 1);
        for (int col = 0; col < SearchTable::ColCount; ++col)
            m_table.setCell(col, m_rows, row[std::size_t(col)]);
    }
    // With no row, one of empty cells, as the search window's table has;
    // true when rows were left out.
    bool finish() {
        m_table.setRowCount(std::max(m_rows, 1) + 1);
        return m_truncated;
    }

private:
    SearchTable &m_table;
    int m_rows = 0;
    bool m_truncated = false;
};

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
                    Issue issue;
                    issue.number = record.number;
                    issue.who = who(record);
                    issue.when = record.when;
                    m_issues.push_back(std::move(issue));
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
            case LedgerKind::Started:
                // Every number above this one the journal accounts for.
                passed(record.number);
                counted = record.number;
                break;
            case LedgerKind::Saved:
                if (savedTo[at] < 0)
                    savedTo[at] = int(r);
                break;
            }
        }
        if (count)
            passed(*count);
        // The states' texts are made here, while the files are still being
        // read, and shared by every number they fit.
        const QString issued = QStringLiteral("выдан");
        const QString issuedHeld = heldState(issued, 1);
        const QString issuedNone = issued + QStringLiteral(", паспорта нет");
        const QString issuedElsewhere = issued + QStringLiteral(", паспорт записан вне папки");
        for (Issue &issue : m_issues) {
            const int saved = savedTo[std::size_t(slot(issue.number))];
            if (saved >= 0)
                issue.elsewhere = ledger.records[std::size_t(saved)].file;
            if (issue.times == 1) {
                issue.state = issued;
                issue.heldOnce = issuedHeld;
                issue.notHeld = saved >= 0 ? issuedElsewhere : issuedNone;
                continue;
            }
            issue.state = issued + QStringLiteral(" ") + QString::number(issue.times) +
                          QStringLiteral(" раза");
            issue.heldOnce = heldState(issue.state, 1);
            issue.notHeld =
                issue.state + (saved >= 0 ? QStringLiteral(", паспорт записан вне папки")
                                          : QStringLiteral(", паспорта нет"));
        }
    }

    // The table's rows with the folder's files: by number, a number's files
    // in the listing's order, then the files whose number is no number.
    void fill(TableWriter &table, const QStringList &names,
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

        qsizetype rows = n - std::count(isNumber.begin(), isNumber.end(), true);
        for (std::size_t at = 0; at < std::size_t(NumberCount); ++at)
            rows += qsizetype(m_setRows[at].size()) +
                    (m_issue[at] >= 0 || m_unrecorded[at] ? std::max(held[at], 1) : held[at]);
        table.expect(rows);

        const auto fileRows = [&](std::size_t at, const QString &state, const QString &whom,
                                  const QString &when) {
            for (int i = first[at]; i >= 0; i = next[std::size_t(i)])
                table.add({numbers[std::size_t(i)], state, names[i], whom, when});
        };
        const QString typed = QStringLiteral("не выдавался (введён вручную)");
        const QString unrecorded = QStringLiteral("нет в журнале");
        for (std::size_t at = 0; at < std::size_t(NumberCount); ++at) {
            for (const SearchTable::Row &row : m_setRows[at])
                table.add(row);
            const int number = int(at) - 32768;
            const int files = held[at];
            if (m_issue[at] >= 0) {
                const Issue &issue = m_issues[std::size_t(m_issue[at])];
                if (files == 0)
                    table.add({passportNumberText(number), issue.notHeld, issue.elsewhere,
                               issue.who, issue.when});
                else
                    fileRows(at, files == 1 ? issue.heldOnce : heldState(issue.state, files),
                             issue.who, issue.when);
            } else if (m_unrecorded[at]) {
                if (files == 0)
                    table.add({passportNumberText(number),
                               unrecorded + QStringLiteral(", паспорта нет"), QString(), QString(),
                               QString()});
                else
                    fileRows(at, heldState(unrecorded, files), QString(), QString());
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
            table.add({text,
                       none       ? QStringLiteral("без номера")
                       : same > 1 ? typed + QStringLiteral(", номер в ") + times(same)
                                  : typed,
                       names[i], QString(), QString()});
        }
    }

private:
    struct Issue {
        int number = 0;
        int times = 0;
        QString who, when, elsewhere;
        QString state;
        QString heldOnce; // the state with one file of the folder
        QString notHeld;  // the state with none
    };

    std::vector<Issue> m_issues;
    std::vector<int> m_issue; // by slot: index into m_issues
    std::vector<bool> m_unrecorded;
    std::vector<std::vector<SearchTable::Row>> m_setRows;
};

} // namespace

void fillNumbersTable(SearchTable &table, const LedgerReading &ledger, std::optional<int> count,
                      const QStringList &names, const std::vector<QString> &numbers,
                      bool *truncated) {
    TableWriter writer(table);
    JournalAccount(ledger, count).fill(writer, names, numbers);
    const bool cut = writer.finish();
    if (truncated)
        *truncated = cut;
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
    TableWriter writer(table);
    journal.fill(writer, names, numbers);
    opening.truncated = writer.finish();
    return opening;
}

} // namespace km5
