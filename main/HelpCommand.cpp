#include "main/HelpCommand.h"

#include "platform/MessageDlg.h"
#include "platform/ScreenFit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

namespace km5 {

namespace {

QString &chosenGuide() {
    static QString path;
    return path;
}

} // namespace

HelpCommand::HelpCommand(QWidget *window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("HelpCommand"));
    auto *key = new QAction(window);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setShortcut(QKeySequence(Qt::Key_F1));
    key->setShortcutContext(Qt::WindowShortcut);
    connect(key, &QAction::triggered, this, &HelpCommand::showGuide);
    window->addAction(key);
    // The form's own help button, which had no command of its own.
    if (auto *button = window->findChild<QToolButton *>(QStringLiteral("HelpSpeedButton")))
        connect(button, &QToolButton::clicked, this, &HelpCommand::showGuide);
}

QTextBrowser *HelpCommand::viewer() const {
    return m_viewer;
}

QString HelpCommand::guideFile() {
    if (!chosenGuide().isEmpty())
        return chosenGuide();
    // bin/km5 and share/km5/help/ under one prefix; a build tree copies the
    // guide to the same place beside its app/ folder.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/km5/help/README.md"));
}

void HelpCommand::setGuideFile(const QString &path) {
    chosenGuide() = path;
}

void HelpCommand::showGuide() {
    const QString path = guideFile();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        MessageDlg(QStringLiteral("Руководство пользователя не найдено: %1.\n"
                                  "Переустановите программу или обратитесь к администратору.")
                       .arg(QDir::toNativeSeparators(path)),
                   MessageKind::Error, m_window);
        return;
    }
    if (!m_viewer) {
        // A window of its own beside the main window, not a modal box: the
        // user reads the guide while working in the form.
        m_viewer = new QTextBrowser(m_window);
        m_viewer->setWindowFlags(Qt::Window);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
        m_viewer->setObjectName(QStringLiteral("HelpViewer"));
        m_viewer->setWindowTitle(QStringLiteral("Руководство пользователя km5"));
        m_viewer->setAccessibleName(QStringLiteral("Руководство пользователя"));
        // Addresses on the web go to the desktop's browser; the guide's own
        // pages (the administrator's guide) open in this window.
        m_viewer->setOpenExternalLinks(true);
        m_viewer->resize(900, 700);
        m_viewer->setSource(QUrl::fromLocalFile(info.absoluteFilePath()),
                            QTextDocument::MarkdownResource);
        fitIntoScreen(m_viewer);
    }
    m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
}

} // namespace km5
