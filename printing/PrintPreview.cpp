#include "printing/PrintPreview.h"

#include "platform/PlatformError.h"
#include "platform/ScreenFit.h"
#include "printing/Composing.h"
#include "printing/PageComposer.h"
#include "printing/SmoothPage.h"

#include <cmath>
#include <optional>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <utility>

namespace km5 {

namespace {

// The preview's "Печать" and "Параметры страницы" run the program's own
// "Печать" (one job per copy) and "Уст. принтера", so the preview never
// shows a page that Print and Save to PDF would not make; the orientation is
// set in "Уст. принтера" too, so its two buttons are not shown.
// Returns the two actions, either null where Qt's preview lacks it.
std::pair<QAction *, QAction *> takePrintingActions(QPrintPreviewDialog &dialog) {
    QAction *print = nullptr;
    QAction *setup = nullptr;
    const auto text = [](const char *source) {
        return QCoreApplication::translate("QPrintPreviewDialog", source);
    };
    for (QAction *action : dialog.findChildren<QAction *>()) {
        if (action->text() == text("Portrait") || action->text() == text("Landscape")) {
            action->setVisible(false);
        } else if (action->text() == text("Print") || action->text() == text("Page setup")) {
            // Qt's own handlers would print the preview's page in one job.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            (action->text() == text("Print") ? print : setup) = action;
        }
    }
    return {print, setup};
}

// The preview's zoom box and page number have no label a screen reader
// could read out: the box is the tool bar's only one, the page number its
// only edit outside it.
void nameZoomAndPage(QPrintPreviewDialog &dialog) {
    for (QComboBox *zoom : dialog.findChildren<QComboBox *>())
        zoom->setAccessibleName(QStringLiteral("Масштаб"));
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            edit->setAccessibleName(QStringLiteral("Номер страницы"));
}

// No repaint of the view while it lives.
class ViewFrozen {
public:
    explicit ViewFrozen(QGraphicsView *view) : m_viewport(view ? view->viewport() : nullptr) {
        if (m_viewport)
            m_viewport->setUpdatesEnabled(false);
    }
    ~ViewFrozen() {
        if (m_viewport)
            m_viewport->setUpdatesEnabled(true);
    }
    ViewFrozen(const ViewFrozen &) = delete;
    ViewFrozen &operator=(const ViewFrozen &) = delete;

private:
    QWidget *m_viewport;
};

// Calls changed() before every repaint of the preview's view, where a new
// zoom shows first.
class ZoomWatch : public QObject {
public:
    ZoomWatch(QGraphicsView *view, std::function<void()> changed) : m_changed(std::move(changed)) {
        if (view)
            view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

PrintPreview::PrintPreview(QWidget *window, const PassportFields *fields, const QImage &picture,
                           const std::function<void(QPainter &)> &drawing, bool &composing)
    : m_window(window), m_fields(fields), m_picture(picture), m_drawing(drawing),
      m_composing(composing) {}

PrintPreview::Choice PrintPreview::show(QPrinter &paper) {
    QPrintPreviewDialog dialog(&paper, m_window);
    dialog.setObjectName(QStringLiteral("PreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    Choice choice = Choice::Close;
    nameZoomAndPage(dialog);
    const auto [print, setup] = takePrintingActions(dialog);
    for (const auto &[action, chosen] :
         {std::pair{print, Choice::Print}, std::pair{setup, Choice::PageSetup}})
        if (action)
            // A structured binding is captured through a name of its own:
            // clang before version 16 cannot capture one.
            QObject::connect(action, &QAction::triggered, &dialog,
                             [&choice, &dialog, picked = chosen] {
                                 choice = picked;
                                 dialog.accept();
                             });
    // The page is composed for the zoom it is shown at, and again whenever
    // the zoom changes (once the page being composed is there).
    auto *view = dialog.findChild<QPrintPreviewWidget *>();
    auto *graphics = view ? view->findChild<QGraphicsView *>() : nullptr;
    const auto displayScale = [graphics] {
        return graphics ? graphics->transform().m11() * graphics->devicePixelRatioF() : 0.0;
    };
    double composedScale = 0;
    bool requested = false;
    ZoomWatch zoom(graphics, [&] {
        if (m_composing || requested ||
            std::abs(displayScale() - composedScale) <= composedScale * 0.01)
            return;
        requested = true;
        QMetaObject::invokeMethod(view, &QPrintPreviewWidget::updatePreview, Qt::QueuedConnection);
    });
    // Qt asks for the page from inside its own event handling, where no
    // error may pass: it is kept, the dialog closed, and raised after it.
    std::optional<PlatformError> error;
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *printer) {
            if (error || m_composing)
                return;
            const Composing composing(m_composing);
            requested = false;
            composedScale = displayScale();
            // Starting the page discards the one on show, which the view must
            // not draw while the new one is composed (events are handled in
            // between); Qt shows the new one when this returns.
            const ViewFrozen frozen(graphics);
            QPainter preview(printer);
            // The paper's page, shown smooth at every zoom.
            SmoothPage page(preview, composedScale);
            QPainter painter(&page);
            try {
                PageComposer(m_fields, m_picture, m_drawing).composePage(painter);
            } catch (const PlatformError &e) {
                error = e;
                QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        });
    fitWhenShown(&dialog);
    dialog.exec();
    if (error)
        throw *error;
    return choice;
}

} // namespace km5
