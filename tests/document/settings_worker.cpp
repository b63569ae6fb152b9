// One workstation on a shared settings file, for the tests that run several
// at once. Usage:
//   settings_worker <executable> new <n>       n new passports, one number a line
//   settings_worker <executable> template <n>  n template stores, owner "шаблон <i>"
//   settings_worker <executable> filepath <n>  n files-path changes, "/share/<i>/"
//   settings_worker <executable> hold <ms>     holds the settings lock for ms
// The first three wait for a line on standard input, so that all of them
// start together; hold prints "locked" once it has the lock.
#include "document/PassportFields.h"
#include "document/SettingsFile.h"
#include "platform/AppServices.h"
#include "platform/FileLock.h"
#include "platform/PlatformError.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <QCoreApplication>
#include <string>
#include <thread>

using namespace km5;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: settings_worker <executable> new|template|filepath|hold <n>\n");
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
