#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTextBrowser;
class QWidget;

namespace km5 {

// The user's guide in a window of the program's own: F1 anywhere in the main
// window and the tool bar's help button open it. The guide is the Markdown
// file installed with the program (<prefix>/share/km5/help/README.md, its
// pictures beside it), read from the disk, so it needs no network and no
// browser. A guide that is not there gives an error box naming the file.
class HelpCommand : public QObject {
    Q_OBJECT
public:
    // Joins the main window: an F1 shortcut on it and the click of its
    // "HelpSpeedButton", where it has one. The command lives as long as it.
    explicit HelpCommand(QWidget *window);

    // Shows the guide, or raises its window when it is open already.
    void showGuide();

    // The guide's window while it is open (null otherwise).
    QTextBrowser *viewer() const;

    // The guide's file: the one installed beside the executable's prefix,
    // unless another was set (a build tree, a test).
    static QString guideFile();
    static void setGuideFile(const QString &path);

private:
    QWidget *m_window;
    QPointer<QTextBrowser> m_viewer;
};

} // namespace km5
