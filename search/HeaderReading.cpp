#include "search/HeaderReading.h"

#include "platform/PlatformError.h"
#include "search/GridSort.h"

#include <algorithm>

namespace km5 {

FolderReading::FolderReading(QString folder, QStringList names)
    : m_folder(std::move(folder)), m_names(std::move(names)) {
    m_pool.setMaxThreadCount(ReadsInFlight);
}

FolderReading::~FolderReading() {
    stop();
}

void FolderReading::stop() {
    cancel();
    m_pool.waitForDone();
}

void FolderReading::start(std::function<void()> onDone) {
    m_onDone = std::move(onDone);
    const int workers = int(std::min<qsizetype>(ReadsInFlight, m_names.size()));
    if (workers == 0) {
        if (m_onDone)
            m_onDone();
        return;
    }
    m_running = workers;
    for (int i = 0; i < workers; ++i)
        m_pool.start([this] { readFiles(); });
}

void FolderReading::readFiles() {
    for (;;) {
        if (m_cancelled.load(std::memory_order_relaxed))
            break;
        const qsizetype i = m_next.fetch_add(1);
        if (i >= m_names.size())
            break;
        readFile(i, passportPath(m_folder, m_names[i]));
        m_read.fetch_add(1, std::memory_order_release);
    }
    if (m_running.fetch_sub(1) == 1 && m_onDone)
        m_onDone();
}

void FolderReading::cancel() {
    m_cancelled = true;
}

bool FolderReading::isCancelled() const {
    return m_cancelled;
}

void FolderReading::waitForDone() {
    m_pool.waitForDone();
}

bool FolderReading::waitForDone(int msecs) {
    return m_pool.waitForDone(msecs) || isDone();
}

bool FolderReading::isDone() const {
    return m_running.load() == 0;
}

qsizetype FolderReading::readCount() const {
    // While reading, a count for the progress only. Once done, every file
    // handed out has been read to its end, so the files read are the first
    // ones of the list, however the reads in flight finished.
    return std::min(m_read.load(std::memory_order_acquire), m_names.size());
}

HeaderReading::HeaderReading(QString folder, QStringList names, HeaderReader reader)
    : FolderReading(std::move(folder), std::move(names)), m_reader(std::move(reader)),
      m_headers(std::size_t(FolderReading::total())), m_keys(std::size_t(FolderReading::total())) {}

HeaderReading::~HeaderReading() {
    stop();
}

void HeaderReading::readFile(qsizetype i, const QString &path) {
    PassportHeader &header = m_headers[std::size_t(i)];
    header = m_reader(path);
    // Made here, many at once, while the table fills: sorting the table then
    // only puts known keys in order.
    m_keys[std::size_t(i)] = rowKeysOf({QString(), header[0], header[1], header[2], header[3]});
}

void fillGridFrom(SearchTable &table, const HeaderReading &reading) {
    const qsizetype n = reading.readCount();
    if (n == 0) {
        table.setRowCount(2);
        for (int col = 0; col < SearchTable::ColCount; ++col)
            table.setCell(col, 1, QString());
        return;
    }
    if (n > SearchTable::MaxDataRows)
        throw PlatformError::rangeCheck();
    table.setRowCount(int(n) + 1);
    for (int i = 0; i < n; ++i) {
        const PassportHeader &header = reading.header(i);
        table.setCell(0, i + 1, reading.names()[i]);
        for (int col = 1; col < SearchTable::ColCount; ++col)
            table.setCell(col, i + 1, header[std::size_t(col - 1)]);
        table.setRowKeys(i + 1, reading.keys(i));
    }
}

} // namespace km5
