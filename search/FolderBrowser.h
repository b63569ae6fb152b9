#pragma once

#include <QString>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace km5 {

// The search window's way through the folders: its folder list (the chain of
// folders from the root down to the current one, then that one's subfolders)
// and its drive list (the mounted file systems, the one holding the current
// folder chosen). The window makes and places both widgets.
class FolderBrowser {
public:
    FolderBrowser(QListWidget *folders, QComboBox *drives, QString folder);

    const QString &folder() const { return m_folder; }
    // Enters folder and refills both lists; an empty text or the current
    // folder changes nothing (false). Raises an error for a folder that
    // cannot be entered.
    bool enter(const QString &folder);
    void fillFolderList();
    void fillDriveList();
    // The folder an item of the folder list stands for.
    static QString folderOf(const QListWidgetItem &item);

private:
    QListWidget *m_folders;
    QComboBox *m_drives;
    QString m_folder;
};

} // namespace km5
