#pragma once

#include "platform/FileReplacement.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace km5::test {

// A disk that loses power, under FileReplacement's disk calls. Every write,
// cut, rename and sync the writer makes is made for real and recorded; at
// every point between two calls (and between the two halves of a write, when
// writes are split as a FUSE share splits one at a page of its buffer) it
// works out every image of the names watched that a power cut could leave
// there: each name's entry as its folder last synced it or as it is now (a
// file made since is missing until then), and of that file any subset of the
// 512-byte sectors changed since its last sync, with its size as last synced
// or as it is now (a size that outran the data reads NUL bytes). The names
// are cut together: a state is one image of each. A kill at that point
// leaves one of these images too (every sector written, the size as it is
// now).
class PowerCutDisk {
public:
    // An image of one name; none where the name is missing.
    using Image = std::optional<QByteArray>;

    explicit PowerCutDisk(const QString &path, bool splitWrites = false)
        : PowerCutDisk(QStringList{path}, splitWrites) {}
    explicit PowerCutDisk(const QStringList &paths, bool splitWrites = false)
        : m_split(splitWrites) {
        active() = this;
        for (const QString &path : paths) {
            Name name;
            name.path = QFile::encodeName(path);
            struct stat folder {};
            ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder);
            name.folder = {folder.st_dev, folder.st_ino};
            m_names.push_back(name);
        }
        refreshNames();
        for (Name &name : m_names) {
            if (name.current) {
                Inode &inode = m_inodes[*name.current];
                inode.durable = inode.current;
            }
            name.durable = name.current;
        }
        collect();
        static const FileReplacement::DiskCalls calls = {pwriteCall, ftruncateCall, fsyncCall,
                                                         renameCall};
        FileReplacement::setDiskCalls(&calls);
    }
    ~PowerCutDisk() {
        FileReplacement::setDiskCalls(nullptr);
        active() = nullptr;
    }
    PowerCutDisk(const PowerCutDisk &) = delete;
    PowerCutDisk &operator=(const PowerCutDisk &) = delete;

    // Every distinct image of the first name seen, and whether it could be
    // missing.
    const std::set<QByteArray> &images() const { return m_images; }
    bool missingSeen() const { return m_missing; }
    // Every distinct state of all the names, one image a name in their order.
    const std::set<std::vector<Image>> &states() const { return m_states; }
    // Those of the last point: what the change leaves once it has ended.
    const std::set<std::vector<Image>> &lastStates() const { return m_last; }
    int stopPoints() const { return m_points; }
    // The points after the last call: the change as it ends.
    void finish() { collect(); }

private:
    struct Inode {
        QByteArray durable;
        QByteArray current;
    };

    // A file: its inode number and when it was made, since a number freed
    // by a removed file is soon given to a new one.
    using FileId = std::pair<ino_t, qint64>;
    static FileId idOf(int dirfd, const char *path, int flags) {
        struct statx info {};
        if (::statx(dirfd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0)
            return {0, -1};
        const qint64 born =
            (info.stx_mask & STATX_BTIME)
                ? qint64(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec
                : 0;
        return {ino_t(info.stx_ino), born};
    }

    static PowerCutDisk *&active() {
        static PowerCutDisk *disk = nullptr;
        return disk;
    }

    static QByteArray contentOf(int fd) {
        QByteArray bytes;
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()))) > 0)
            bytes.append(buffer, n);
        if (n == 0)
            return bytes;
        // Through /proc: the writer's descriptor may be open for writing only.
        QFile file(QStringLiteral("/proc/self/fd/%1").arg(fd));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void refreshFd(int fd) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return;
        m_inodes[idOf(fd, "", AT_EMPTY_PATH)].current = contentOf(fd); // nothing durable yet
        refreshNames();
    }

    void refreshNames() {
        for (Name &name : m_names) {
            struct stat info {};
            if (::lstat(name.path.constData(), &info) != 0) {
                name.current.reset();
                continue;
            }
            const FileId id = idOf(AT_FDCWD, name.path.constData(), 0);
            if (!m_inodes.count(id)) {
                QFile file(QFile::decodeName(name.path));
                m_inodes[id].current =
                    file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }
            name.current = id;
        }
    }

    static std::set<QByteArray> imagesOf(const Inode &inode) {
        std::set<QByteArray> images;
        constexpr qsizetype Sector = 512;
        const qsizetype longest = std::max(inode.durable.size(), inode.current.size());
        QByteArray before = inode.durable;
        QByteArray after = inode.current;
        before.append(QByteArray(longest - before.size(), '\0'));
        after.append(QByteArray(longest - after.size(), '\0'));
        std::vector<qsizetype> dirty;
        for (qsizetype at = 0; at < longest; at += Sector)
            if (before.mid(at, Sector) != after.mid(at, Sector))
                dirty.push_back(at);
        // Every subset where there are few changed sectors; otherwise all,
        // none, each one alone, each one left out and a few thousand at random.
        std::vector<std::vector<bool>> subsets;
        const std::size_t n = dirty.size();
        if (n <= 12) {
            for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
                std::vector<bool> chosen(n);
                for (std::size_t i = 0; i < n; ++i)
                    chosen[i] = mask & (1u << i);
                subsets.push_back(chosen);
            }
        } else {
            subsets.push_back(std::vector<bool>(n, false));
            subsets.push_back(std::vector<bool>(n, true));
            for (std::size_t i = 0; i < n; ++i) {
                std::vector<bool> one(n, false), allBut(n, true);
                one[i] = true;
                allBut[i] = false;
                subsets.push_back(one);
                subsets.push_back(allBut);
            }
            for (int r = 0; r < 4096; ++r) {
                std::vector<bool> chosen(n);
                for (std::size_t i = 0; i < n; ++i)
                    chosen[i] = QRandomGenerator::global()->bounded(2) == 1;
                subsets.push_back(chosen);
            }
        }
        for (const std::vector<bool> &chosen : subsets) {
            QByteArray image = before;
            for (std::size_t i = 0; i < n; ++i)
                if (chosen[i])
                    image.replace(dirty[i], Sector, after.mid(dirty[i], Sector));
            for (const qsizetype size : {inode.durable.size(), inode.current.size()})
                images.insert(image.left(size));
        }
        return images;
    }

    void collect() {
        ++m_points;
        // The images of each name, then every way to take one of each.
        std::vector<std::set<Image>> ofName;
        for (const Name &name : m_names) {
            std::set<Image> images;
            for (const std::optional<FileId> &entry : {name.durable, name.current}) {
                if (!entry) {
                    images.insert(std::nullopt);
                    continue;
                }
                for (const QByteArray &image : imagesOf(m_inodes[*entry]))
                    images.insert(image);
            }
            ofName.push_back(std::move(images));
        }
        for (const Image &image : ofName.front()) {
            if (image)
                m_images.insert(*image);
            else
                m_missing = true;
        }
        std::vector<std::vector<Image>> states{{}};
        for (const std::set<Image> &images : ofName) {
            std::vector<std::vector<Image>> longer;
            for (const std::vector<Image> &state : states)
                for (const Image &image : images) {
                    longer.push_back(state);
                    longer.back().push_back(image);
                }
            states = std::move(longer);
        }
        m_states.insert(states.begin(), states.end());
        m_last = std::set<std::vector<Image>>(states.begin(), states.end());
    }

    static ssize_t pwriteCall(int fd, const void *buffer, size_t bytes, off_t offset) {
        PowerCutDisk &disk = *active();
        size_t first = bytes;
        if (disk.m_split && bytes > 1) {
            const size_t toPage = 4096 - size_t(reinterpret_cast<std::uintptr_t>(buffer) % 4096);
            first = toPage < bytes ? toPage : bytes / 2;
        }
        ssize_t done = ::pwrite(fd, buffer, first, offset);
        disk.refreshFd(fd);
        disk.collect();
        if (done == ssize_t(first) && first < bytes) {
            const ssize_t rest = ::pwrite(fd, static_cast<const char *>(buffer) + first,
                                          bytes - first, offset + off_t(first));
            done = rest < 0 ? done : done + rest;
            disk.refreshFd(fd);
            disk.collect();
        }
        return done;
    }

    static int ftruncateCall(int fd, off_t size) {
        const int result = ::ftruncate(fd, size);
        active()->refreshFd(fd);
        active()->collect();
        return result;
    }

    static int fsyncCall(int fd) {
        PowerCutDisk &disk = *active();
        const int result = ::fsync(fd);
        disk.refreshNames();
        struct stat info {};
        if (result == 0 && ::fstat(fd, &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                // The folder's entries reached the disk.
                for (Name &name : disk.m_names)
                    if (name.folder == std::pair(info.st_dev, info.st_ino))
                        name.durable = name.current;
            } else if (disk.m_inodes.count(idOf(fd, "", AT_EMPTY_PATH))) {
                Inode &inode = disk.m_inodes[idOf(fd, "", AT_EMPTY_PATH)];
                inode.current = contentOf(fd);
                inode.durable = inode.current;
            }
        }
        disk.collect();
        return result;
    }

    static int renameCall(const char *from, const char *to) {
        const int result = ::rename(from, to);
        active()->refreshNames();
        active()->collect();
        return result;
    }

    struct Name {
        QByteArray path;
        std::pair<dev_t, ino_t> folder;
        std::optional<FileId> durable; // the name's file as its folder last synced
        std::optional<FileId> current;
    };

    bool m_split;
    std::vector<Name> m_names;
    std::map<FileId, Inode> m_inodes;
    std::set<QByteArray> m_images;
    std::set<std::vector<Image>> m_states;
    std::set<std::vector<Image>> m_last;
    bool m_missing = false;
    int m_points = 0;
};

} // namespace km5::test
