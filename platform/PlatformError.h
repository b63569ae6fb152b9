#pragma once

#include <QString>
#include <stdexcept>

namespace km5 {

// An error raised inside a command. It ends the command at the point of
// failure; the application's general handler shows message() in an error box.
// The texts are the ones the users know from the old program.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &message);
    QString message() const { return m_message; }

    static PlatformError unableToWrite(const QString &fileName); // "Unable to write to %s"
    static PlatformError rangeCheck();                           // "Range check error"
    static PlatformError integerOverflow();                      // "Integer overflow"
    static PlatformError
    notValidInteger(const QString &text);  // "'%s' is not a valid integer value"
    static PlatformError outOfResources(); // "Out of system resources"
    // Another workstation held the settings file's lock for the whole wait.
    static PlatformError settingsBusy(const QString &fileName);
    // The settings file lies where record locks do not work (a share mounted
    // without them): a change could issue a number twice, so none is made.
    static PlatformError settingsWithoutLocks(const QString &fileName);
    // The settings file is a link to a file that is not there (a share not
    // mounted): a new file there would start the count again, so none is
    // made.
    static PlatformError settingsLinkBroken(const QString &fileName, const QString &target);
    // The previous version's lock file beside the settings file cannot be
    // read: copies of that version would not be kept out, so no change is made.
    static PlatformError settingsOldLockRefused(const QString &lockFileName);

private:
    QString m_message;
};

} // namespace km5
