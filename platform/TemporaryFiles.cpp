#include "platform/TemporaryFiles.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QStringView>

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km5 {

namespace {

// The hidden file a new content is written to before it takes the final
// name: ".<name>.km5tmp-" and 20 hexadecimal digits, 12 random ones and 8
// that check the rest of the name. A file a person makes (".notes.km5-2024ab",
// a backup of a temporary under another name) never carries that check, so
// the clean-up below can tell the program's own files from look-alikes.
const QLatin1String TemporaryMark(".km5tmp-");
constexpr int RandomDigits = 12;
constexpr int CheckDigits = 8;
constexpr qint64 StaleSeconds = 3600;

QString temporaryCheck(QStringView front) {
    quint32 h = 2166136261u;
    const QByteArray checked = QByteArray("km5 temporary:") + front.toUtf8();
    for (const char c : checked)
        h = (h ^ quint32(static_cast<unsigned char>(c))) * 16777619u;
    return QString::number(h, 16).rightJustified(CheckDigits, u'0');
}

} // namespace

QString TemporaryFiles::temporaryName(const QString &fileName) {
    QString random;
    for (int i = 0; i < RandomDigits; ++i)
        random += QChar::fromLatin1("0123456789abcdef"[QRandomGenerator::global()->bounded(16)]);
    // Well within 255 bytes however the name is spelt.
    const QString front = u'.' + fileName.left(60) + TemporaryMark + random;
    return front + temporaryCheck(front);
}

bool TemporaryFiles::isTemporaryName(const QString &name) {
    const qsizetype digitsAt = name.size() - RandomDigits - CheckDigits;
    const qsizetype markAt = digitsAt - TemporaryMark.size();
    if (!name.startsWith(u'.') || markAt < 1 ||
        !QStringView(name).mid(markAt).startsWith(TemporaryMark))
        return false;
    for (const QChar c : QStringView(name).mid(digitsAt))
        if (!(c.isDigit() || (c >= u'a' && c <= u'f')))
            return false;
    return QStringView(name).mid(name.size() - CheckDigits) ==
           temporaryCheck(QStringView(name).first(name.size() - CheckDigits));
}

// A write killed half-way leaves its hidden file behind.
void TemporaryFiles::removeStale(const QString &folder) {
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const time_t staleBefore = ::time(nullptr) - StaleSeconds;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' || !isTemporaryName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_mtime < staleBefore)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace km5
