#pragma once

#include "document/PassportFields.h"

#include <functional>
#include <QImage>

class QPainter;
class QPrinter;
class QWidget;

namespace km5 {

// "Предварительный просмотр": Qt's preview of the page a copy prints, composed
// for the zoom it is shown at; its "Печать" and "Параметры страницы" close it
// and say which was chosen, for the print command to run its own.
class PrintPreview {
public:
    // What closed the preview: its close box, or one of its two commands.
    enum class Choice { Close, Print, PageSetup };

    // composing: the print command's mark of a page being composed, set while
    // the preview composes one.
    PrintPreview(QWidget *window, const PassportFields *fields, const QImage &picture,
                 const std::function<void(QPainter &)> &drawing, bool &composing);
    // Shows the preview of the page on `paper` (its size, margins and resolution) until
    // it is closed. Raises the error composing the page raised.
    Choice show(QPrinter &paper);

private:
    QWidget *m_window;
    const PassportFields *m_fields;
    const QImage &m_picture;
    const std::function<void(QPainter &)> &m_drawing;
    bool &m_composing;
};

} // namespace km5
