#include "platform/NativeFileName.h"

#include "platform/ShortString.h"

#include <QFile>
#include <QHash>
#include <QReadWriteLock>
#include <QStringDecoder>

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
    bool ascii = true;
    for (const char c : nativeName)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return true;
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

QByteArray nativePath(const QString &path) {
    RememberedPaths &paths = remembered();
    {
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
