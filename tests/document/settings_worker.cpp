// One workstation on a shared settings file, for the tests that run several
// at once. Usage:
//   settings_worker <executable> new <n>       n new passports, one number a line
//   settings_worker <executable> template <n>  n template stores, owner "шаблон <i>"
//   settings_worker <executable> filepath <n>  n files-path changes, "/share/<i>/"
//   settings_worker <executable> hold <ms>     holds the settings lock for ms
//   settings_worker <executable> old-new <n>   n new passports as the previous
//                                              version issued them
// The first three wait for a line on standard input, so that all of them
// start together; hold prints "locked" once it has the lock.
#include "document/PassportFields.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <QCoreApplication>
#include <QFile>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace km5;

namespace {

// The previous version's lock: "<file>.lock" beside the settings file,
// opened for writing (made, writable for all, where missing), and a write
// lock on the whole of it, tried every few milliseconds for at most 10 s.
int oldVersionLock(const QString &settings) {
    const QByteArray name = QFile::encodeName(settings + QStringLiteral(".lock"));
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            ::fchmod(fd, 0666);
        else if (errno == EEXIST)
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    std::minstd_rand jitter(unsigned(::getpid()));
    std::chrono::microseconds pause(500);
    for (;;) {
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_start = 0;
        region.l_len = 0;
        if (::fcntl(fd, F_OFD_SETLK, &region) == 0)
            return fd;
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || Clock::now() >= deadline) {
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            pause.count() / 2 + long(jitter() % unsigned(pause.count()))));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

// One new passport as the previous version issued it: under its lock, the
// settings file read by its name, the count raised in both places, and the
// file replaced by a new one written beside it (a rename).
int oldVersionNewNumber(const QString &settings) {
    const int lockFd = oldVersionLock(settings);
    if (lockFd < 0)
        return -1;
    IniDocument document = IniFile(settings).loadForUpdate();
    const int number =
        document.readInteger(QStringLiteral("Header"), QStringLiteral("Number"), 0) + 1;
    document.writeString(QStringLiteral("Header"), QStringLiteral("Number"),
                         QString::number(number));
    document.writeString(QStringLiteral("Setting"), QStringLiteral("Number"),
                         QString::number(number));
    const QByteArray bytes = document.toBytes();
    QByteArray temporary = QFile::encodeName(settings + QStringLiteral(".oldXXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    const bool written = fd >= 0 &&
                         ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                         ::fchmod(fd, 0664) == 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    const bool replaced =
        written && ::rename(temporary.constData(), QFile::encodeName(settings).constData()) == 0;
    ::close(lockFd);
    return replaced ? number : -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(
            stderr, "usage: settings_worker <executable> new|template|filepath|hold|old-new <n>\n");
        return 2;
    }
    AppServices::setExeName(args[1]);
    const QString mode = args[2];
    const int n = args[3].toInt();
    try {
        if (mode == u"hold") {
            FileLock lock(settingsFileName());
            if (!lock.lock(settingsLockWait()))
                return 1;
            std::printf("locked\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(n));
            return 0;
        }
        std::string start;
        std::getline(std::cin, start);
        PlainPassport passport;
        for (int i = 1; i <= n; ++i) {
            if (mode == u"new") {
                std::printf("%d\n", reserveNewPassportNumber());
            } else if (mode == u"old-new") {
                const int number = oldVersionNewNumber(settingsFileName());
                if (number < 0)
                    return 1;
                std::printf("%d\n", number);
            } else if (mode == u"template") {
                passport.setText("OwnerFirmEdit", QStringLiteral("шаблон %1").arg(i));
                passport.setText("NumberProtocolEdit", QStringLiteral("№ 9999"));
                storeTemplate(passport);
            } else if (mode == u"filepath") {
                writeFilePath(QStringLiteral("/share/%1/").arg(i));
            } else {
                return 2;
            }
        }
    } catch (const PlatformError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
