/*
 * Translates between the paths the program shows and the bytes the file system holds.
 * pathFromNative and rememberFolderOf fill one process-wide table, guarded by a read-write lock,
 * from shown path to bytes; nativePath looks there first and otherwise encodes the text. A shown
 * path that is not the plain reading of its bytes must therefore be remembered before nativePath
 * can lead back to the file.
 */
#include "platform/NativeFileName.h"

#include "platform/ShortString.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QReadWriteLock>
#include <QSet>
#include <QStringDecoder>

#include <dirent.h>

#include <sys/stat.h>

namespace km5 {

namespace {

struct RememberedPaths {
    QReadWriteLock lock;
    QHash<QString, QByteArray> nativeOf;
};

RememberedPaths &remembered() {
    static RememberedPaths paths;
    return paths;
}

} // namespace

bool isUtf8FileName(QByteArrayView nativeName) {
    // Bytes below 0x80 alone are valid UTF-8, so plain names never need the decoder.
    bool ascii = true;
    for (const char c : nativeName)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return true;
    // Stateless makes a sequence cut off at the end of the name an error instead of a state kept
    // for the next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(nativeName);
    return !decoder.hasError();
}

QString decodeFileName(QByteArrayView nativeName) {
    if (isUtf8FileName(nativeName))
        return QString::fromUtf8(nativeName);
    return fromCp1251(nativeName);
}

void rememberNativePath(const QString &path, const QByteArray &nativePath) {
    RememberedPaths &paths = remembered();
    const QWriteLocker locker(&paths.lock);
    paths.nativeOf.insert(path, nativePath);
}

void rememberFolderEntries(const QString &folder,
                           const QList<std::pair<QString, QByteArray>> &entries) {
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    RememberedPaths &paths = remembered();
    // Forgetting and inserting share one write lock, so no reader meets the folder half renewed.
    const QWriteLocker locker(&paths.lock);
    for (auto it = paths.nativeOf.begin(); it != paths.nativeOf.end();) {
        // Only direct entries go: for folder "/a" the key "/a/b" is erased and "/a/b/c" stays.
        if (it.key().startsWith(prefix) && !QStringView(it.key()).mid(prefix.size()).contains(u'/'))
            it = paths.nativeOf.erase(it);
        else
            ++it;
    }
    for (const auto &[path, native] : entries)
        paths.nativeOf.insert(path, native);
}

QString distinctFileName(const QString &name, const std::function<bool(const QString &)> &isTaken) {
    QString distinct = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension: for "act.txt" the joiner goes in at 3, for ".act" at the
    // end.
    const qsizetype at = dot > 0 ? dot : name.size();
    while (isTaken(distinct))
        distinct.insert(at, QChar(0x2060));
    return distinct;
}

void rememberFolderOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return;
    // For "/act.txt" the folder text is empty; "/" is opened, and the keys still come out as "/"
    // plus the name.
    const QString folder = path.left(slash);
    const QByteArray native = nativePath(folder.isEmpty() ? QStringLiteral("/") : folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return;
    // UTF-8 names are gathered in full first, since readdir promises no order and a foreign name
    // must yield to a twin listed after it.
    QSet<QString> taken;
    QList<QByteArray> foreign;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (isUtf8FileName(name))
            taken.insert(QString::fromUtf8(name));
        else
            foreign.append(name.toByteArray());
    }
    ::closedir(dir);
    QList<std::pair<QString, QByteArray>> entries;
    for (const QByteArray &name : foreign) {
        const QString shown = distinctFileName(
            decodeFileName(name), [&taken](const QString &n) { return taken.contains(n); });
        taken.insert(shown);
        entries.append({folder + u'/' + shown, native + '/' + name});
    }
    rememberFolderEntries(folder, entries);
}

namespace {

// The path made absolute and clean, as bytes: a name that is not UTF-8 must
// not pass through QString on the way.
QByteArray cleanAbsolute(const QByteArray &path) {
    QByteArray whole = path;
    if (!whole.startsWith('/'))
        whole = QFile::encodeName(QDir::currentPath()) + '/' + whole;
    QList<QByteArray> parts;
    for (const QByteArray &part : whole.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // ".." is resolved by text alone, and at the root it is dropped: "/a/./b/../c" becomes
        // "/a/c".
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

// lstat does not follow links, so a link with no target still counts as an existing entry.
bool entryExists(const QByteArray &path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

QString pathFromNative(const QByteArray &nativePath) {
    const QByteArray clean = cleanAbsolute(nativePath);
    if (isUtf8FileName(clean))
        return QString::fromUtf8(clean);
    const qsizetype slash = clean.lastIndexOf('/');
    QStringList parts;
    for (const QByteArray &part : clean.left(slash).split('/'))
        parts.append(decodeFileName(part));
    const QString folder = parts.join(u'/');
    // The shown path must not be the UTF-8 reading of another file, nor a
    // path remembered for other bytes.
    const QString name = distinctFileName(decodeFileName(QByteArrayView(clean).sliced(slash + 1)),
                                          [&](const QString &candidate) {
                                              const QString path = folder + u'/' + candidate;
                                              const QByteArray native = ::km5::nativePath(path);
                                              // Equal bytes mean the path already stands for this
                                              // very file, so a second call gives the same name
                                              // again.
                                              return native != clean && entryExists(native);
                                          });
    const QString path = folder + u'/' + name;
    rememberNativePath(path, clean);
    return path;
}

QByteArray nativePath(const QString &path) {
    RememberedPaths &paths = remembered();
    {
        // The lock ends with this block; the bytes are copied out while it is held.
        const QReadLocker locker(&paths.lock);
        if (!paths.nativeOf.isEmpty()) {
            const auto it = paths.nativeOf.constFind(path);
            if (it != paths.nativeOf.constEnd())
                return it.value();
        }
    }
    return QFile::encodeName(path);
}

} // namespace km5
