#include "search/FolderBrowser.h"

#include "search/PassportFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyle>

namespace km5 {

namespace {

constexpr int PathRole = Qt::UserRole;

} // namespace

FolderBrowser::FolderBrowser(QListWidget *folders, QComboBox *drives, QString folder)
    : m_folders(folders), m_drives(drives), m_folder(std::move(folder)) {}

QString FolderBrowser::folderOf(const QListWidgetItem &item) {
    return item.data(PathRole).toString();
}

bool FolderBrowser::enter(const QString &folder) {
    if (folder.isEmpty() || folder == m_folder)
        return false;
    m_folder = enterFolder(folder);
    fillFolderList();
    fillDriveList();
    return true;
}

void FolderBrowser::fillFolderList() {
    const QStyle *st = m_folders->style();
    const QIcon openIcon = st->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = st->standardIcon(QStyle::SP_DirClosedIcon);
    m_folders->clear();
    // The chain of folders from the root down to the current one...
    QStringList chain;
    for (QDir dir(m_folder);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    QListWidgetItem *current = nullptr;
    for (const QString &path : chain) {
        const QString name = QDir(path).isRoot() ? path : QFileInfo(path).fileName();
        auto *item = new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, path);
        m_folders->addItem(item);
        current = item;
        ++depth;
    }
    // ...then its subfolders.
    const QStringList subfolders =
        QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders) {
        auto *item = new QListWidgetItem(closedIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, passportPath(m_folder, name));
        m_folders->addItem(item);
    }
    if (current)
        m_folders->setCurrentItem(current);
}

void FolderBrowser::fillDriveList() {
    // Linked to nothing: it only shows the mounted file systems and which one
    // holds the current folder.
    const QSignalBlocker blocker(m_drives);
    m_drives->clear();
    QString holder;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        if (m_drives->findText(root) < 0)
            m_drives->addItem(root);
        if ((m_folder == root || m_folder.startsWith(passportPath(root, QString()))) &&
            root.size() > holder.size())
            holder = root;
    }
    m_drives->setCurrentIndex(m_drives->findText(holder));
}

} // namespace km5
