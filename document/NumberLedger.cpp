#include "document/NumberLedger.h"

#include "document/CsvText.h"
#include "document/SettingsFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileLock.h"
#include "platform/FileReplacement.h"
#include "platform/IniDocument.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace km5 {

namespace {

constexpr qint64 MaxLedgerBytes = qint64(256) << 20;

LedgerStepHook stepHook = nullptr;

bool step(const char *call) {
    if (stepHook && !stepHook(call)) {
        errno = EIO;
        return false;
    }
    return true;
}

QString reasonOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("диск заполнен");
    case EFBIG:
        return QStringLiteral("файл достиг предельного размера");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EISDIR:
        return QStringLiteral("на месте файла папка");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("папки файла нет");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return QStringLiteral("системная ошибка ") + QString::number(error);
    }
}

QString pendingNotice;
bool noticeGiven = false;

void noteFailure(const QString &path, const QString &reason) {
    if (noticeGiven || !pendingNotice.isEmpty())
        return;
    pendingNotice = QStringLiteral("Журнал номеров паспортов ") + path +
                    QStringLiteral(" не записан: ") + reason +
                    QStringLiteral(".\nНомера выдаются по-прежнему, но в журнале этих записей "
                                   "не будет: окно «Номера» покажет такие номера как не "
                                   "записанные в журнал.\nДо перезапуска программы это "
                                   "сообщение больше не появится.");
}

QString loginName() {
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // No name for the account (a user of a directory service that cannot be
    // reached): its number, never a name taken from the environment, which
    // may be another account's.
    return QString::number(::geteuid());
}

} // namespace

QString passportNumberText(int number) {
    const QString digits = QString::number(std::abs(number)).rightJustified(4, QLatin1Char('0'));
    return (number < 0 ? QStringLiteral("-№ ") : QStringLiteral("№ ")) + digits;
}

QString ledgerFileName(const QString &settingsFile) {
    const QFileInfo info(settingsFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
           QStringLiteral("-номера.csv");
}

LedgerRecord stampedRecord(LedgerKind kind, int number) {
    LedgerRecord record;
    record.kind = kind;
    record.number = number;
    record.when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    record.login = loginName();
    record.host = QSysInfo::machineHostName();
    return record;
}

LedgerReading readLedger(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        LedgerReading reading;
        reading.exists = true;
        reading.readable = false;
        return reading;
    }
    // A journal grows by some 80 bytes a record; one past this is no journal
    // of ours and is not taken into memory.
    if (file.size() > MaxLedgerBytes) {
        LedgerReading reading;
        reading.exists = true;
        reading.readable = false;
        return reading;
    }
    return parseLedger(file.readAll());
}

bool appendLedgerLine(const QString &path, const QByteArray &line, QString *reason) {
    const QByteArray native = QFile::encodeName(path);
    const auto failed = [reason](int error) {
        *reason = reasonOf(error);
        return false;
    };
    // The bytes go through the same disk calls as every write in place, so
    // that a test standing in for a disk that loses power sees them too.
    const FileReplacement::DiskCalls &disk = FileReplacement::diskCalls();
    if (!step("open"))
        return failed(errno);
    const FileDescriptor file(
        ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return failed(errno);
    const int fd = file.fd();
    struct stat info {};
    if (!step("fstat") || ::fstat(fd, &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode))
        return failed(EISDIR);
    QByteArray bytes;
    const bool fresh = info.st_size == 0;
    if (fresh) {
        // A new journal starts with the mark and the columns' names.
        bytes = ledgerHead();
    } else {
        // A last line cut short stays as it is, and this record starts on a
        // line of its own, so that it reads whole.
        char last = '\n';
        if (!step("pread") || ::pread(fd, &last, 1, info.st_size - 1) != 1)
            return failed(errno ? errno : EIO);
        if (last != '\n')
            bytes = "\r\n";
    }
    bytes += line;
    if (!step("write"))
        return failed(errno);
    // One call at the end, which O_APPEND gives whatever the offset says.
    const ssize_t written =
        disk.pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(info.st_size));
    if (written != ssize_t(bytes.size())) {
        // Only part of it (a full disk, a file-size limit): the part goes,
        // so that the journal ends where it ended.
        const int error = written < 0 ? errno : ENOSPC;
        if (written > 0 && disk.ftruncate(fd, info.st_size) == 0)
            disk.fsync(fd);
        return failed(error);
    }
    if (!step("fsync") || disk.fsync(fd) != 0)
        return failed(errno);
    // A journal just made is a name in its folder as well: until the folder
    // is synced, a power cut may take the file away with every line in it.
    if (fresh && step("fsync")) {
        const FileDescriptor folder(
            ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.isOpen())
            disk.fsync(folder.fd());
    }
    return true;
}

void recordInLedger(const QString &settingsFile, const LedgerRecord &record) {
    const QString path = ledgerFileName(settingsFile);
    QString reason;
    if (!appendLedgerLine(path, ledgerLine(record), &reason))
        noteFailure(path, reason);
}

namespace {

// Whether the journal holds a whole record. Its start is enough: a journal
// is never cut but at its end, so one whose first lines hold none is one
// that a cut left without its first record. A journal that cannot be read
// is taken as it is; its next append tells why it cannot be written.
bool holdsRecord(const QString &path) {
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return errno != ENOENT;
    // Some fifty lines: read under the lock at every change of the count,
    // so not the whole of a long journal. Should a journal's first lines be
    // no records at all, a start further on tells only what is so: the count
    // it found then.
    QByteArray head(4096, Qt::Uninitialized);
    const ssize_t n = FileDescriptor::retried(
        [&] { return ::pread(file.fd(), head.data(), size_t(head.size()), 0); });
    if (n < 0)
        return true;
    head.truncate(n);
    return !parseLedger(head).records.empty();
}

} // namespace

void startLedgerIfNew(const QString &settingsFile, int count) {
    if (!holdsRecord(ledgerFileName(settingsFile)))
        recordInLedger(settingsFile, stampedRecord(LedgerKind::Started, count));
}

void recordPassportSaved(int number, const QString &path) {
    LedgerRecord record = stampedRecord(LedgerKind::Saved, number);
    record.file = QFileInfo(path).absoluteFilePath();
    FileLock lock(settingsFileName());
    if (!lock.lock(settingsLockWait())) {
        const QString ledger = ledgerFileName(lock.fileName());
        switch (lock.failure()) {
        case FileLock::Failure::Busy:
            noteFailure(ledger, QStringLiteral("файл настроек занят другим рабочим местом"));
            break;
        case FileLock::Failure::NoLocks:
            noteFailure(ledger, QStringLiteral("файл настроек на диске без блокировок"));
            break;
        case FileLock::Failure::BrokenLink:
            noteFailure(ledger, QStringLiteral("файла настроек нет (общая папка не подключена?)"));
            break;
        default:
            noteFailure(ledger, QStringLiteral("файл настроек недоступен для записи"));
            break;
        }
        return;
    }
    // A journal this record makes starts at the count as it stands: the
    // next number's line may yet be lost with the power.
    if (!holdsRecord(ledgerFileName(lock.fileName()))) {
        QByteArray settings;
        if (FileReplacement::readAll(lock.fd(), &settings) && IniDocument::takes(settings))
            startLedgerIfNew(lock.fileName(),
                             IniDocument::fromBytes(settings).readInteger(
                                 QStringLiteral("Header"), QStringLiteral("Number"), 0));
    }
    recordInLedger(lock.fileName(), record);
}

QString takeLedgerNotice() {
    if (pendingNotice.isEmpty())
        return {};
    noticeGiven = true;
    return std::exchange(pendingNotice, QString());
}

void resetLedgerNotice() {
    pendingNotice.clear();
    noticeGiven = false;
}

void setLedgerStepHook(LedgerStepHook hook) {
    stepHook = hook;
}

} // namespace km5
