#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace km5::test {

// A folder seen through the FUSE passthrough km5_slowfs, as a network share:
// `delayUs` on every request, and the FUSE options given (for instance
// "direct_io,max_reply=4096" for reads that give at most 4 KiB each).
// Mounted while the object lives; `skipped` says why it is not, for a test
// to skip with that reason. Needs the program (built where libfuse3 is
// installed), /dev/fuse and root.
class SlowShare {
public:
    SlowShare(const QString &source, int delayUs, const QString &fuseOptions = QString()) {
#ifndef KM5_SLOWFS
        Q_UNUSED(source);
        Q_UNUSED(delayUs);
        Q_UNUSED(fuseOptions);
        skipped = QStringLiteral("the FUSE program was not built (no libfuse3)");
#else
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::geteuid() != 0) {
            skipped = QStringLiteral("a FUSE mount needs /dev/fuse and root");
            return;
        }
        if (!m_mountDir.isValid()) {
            skipped = QStringLiteral("no temporary folder for the mount point");
            return;
        }
        struct stat parent {};
        ::stat(QFile::encodeName(m_mountDir.path()).constData(), &parent);
        mountPoint = m_mountDir.filePath(QStringLiteral("share"));
        QDir().mkpath(mountPoint);
        QStringList arguments{source, mountPoint, QString::number(delayUs)};
        if (!fuseOptions.isEmpty())
            arguments << QStringLiteral("-o") << fuseOptions;
        m_fuse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_fuse.start(QStringLiteral(KM5_SLOWFS), arguments);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            struct stat mounted {};
            if (::stat(QFile::encodeName(mountPoint).constData(), &mounted) == 0 &&
                mounted.st_dev != parent.st_dev)
                return;
            if (m_fuse.state() == QProcess::NotRunning)
                break;
            QThread::msleep(20);
        }
        skipped = QStringLiteral("the FUSE share could not be mounted");
#endif
    }
    ~SlowShare() {
        if (m_fuse.state() != QProcess::NotRunning) {
            m_fuse.terminate(); // unmounts
            m_fuse.waitForFinished(10000);
        }
    }
    SlowShare(const SlowShare &) = delete;
    SlowShare &operator=(const SlowShare &) = delete;

    bool mounted() const {
        return skipped.isEmpty();
    }

    QString mountPoint;
    QString skipped; // why it is not mounted, or empty

private:
    QTemporaryDir m_mountDir;
    QProcess m_fuse;
};

} // namespace km5::test
