#include "main/PassportView.h"

#include "assets/Assets.h"
#include "platform/MaskEdit.h"
#include "platform/PlainEdit.h"

#include <algorithm>
#include <cmath>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace km5 {

namespace {

QColor roleColor(ColorRole role, const QPalette &palette) {
    switch (role) {
    case ColorRole::White:
        return Qt::white;
    case ColorRole::Menu:
        return palette.color(QPalette::Window);
    case ColorRole::Black:
        return Qt::black;
    case ColorRole::Grey:
        return QColor(128, 128, 128);
    case ColorRole::Default:
        break;
    }
    return palette.color(QPalette::Button);
}

// A font of the layout: a face of the catalogue, or the form's own.
QFont layoutFont(const FormMetrics &metrics, const FontSpec &face) {
    QFont font = metrics.font(face.inherited ? layout::DefaultFontHeight : face.height);
    font.setBold(!face.inherited && face.bold);
    return font;
}

QString panelAccessibleName(PanelId id) {
    switch (id) {
    case PanelId::Title:
        return QStringLiteral("Заголовок паспорта");
    case PanelId::Tecnical:
        return QStringLiteral("Технические данные");
    case PanelId::Image:
        return QStringLiteral("Рисунок образца");
    case PanelId::Sign:
        return QStringLiteral("Подпись");
    case PanelId::Toolbar:
        return QStringLiteral("Панель инструментов");
    }
    return {};
}

QFrame *makePanel(const char *name, PanelId id, QWidget *parent) {
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromUtf8(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    panel->setPalette(palette);
    panel->setAccessibleName(panelAccessibleName(id));
    panel->setAccessibleDescription(panel->objectName());
    return panel;
}

} // namespace

PassportView::PassportView(QWidget *window, const FormMetrics &metrics)
    : m_window(window), m_metrics(metrics) {}

QWidget *PassportView::build() {
    auto *central = new QWidget(m_window);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PanelSpec &bar = toolbarPanel();
    m_toolbar = makePanel(bar.name, PanelId::Toolbar, central);
    m_toolbar->setFixedHeight(scaled(layout::ToolbarHeight));
    column->addWidget(m_toolbar);

    m_scrollBox = new QScrollArea(central);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_scrollBox->setLineWidth(1);
    m_scrollBox->setFocusPolicy(Qt::NoFocus);
    m_scrollBox->setWidgetResizable(false);
    m_scrollBox->setAccessibleName(QStringLiteral("Паспорт"));
    m_scrollBox->setAccessibleDescription(m_scrollBox->objectName());
    m_scrollBox->verticalScrollBar()->setAccessibleName(QStringLiteral("Прокрутка паспорта"));
    m_scrollBox->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Прокрутка паспорта по горизонтали"));
    column->addWidget(m_scrollBox, 1);

    int contentWidth = 0;
    for (const PanelSpec &p : printedPanels())
        contentWidth = std::max(contentWidth, p.left + p.width);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBoxContent"));
    content->setFixedSize(scaled(contentWidth), scaled(layout::ContentHeight));
    for (const PanelSpec &p : printedPanels()) {
        QFrame *panel = makePanel(p.name, p.id, content);
        panel->setGeometry(scaled(p.left), scaled(p.top), scaled(p.width), scaled(p.height));
        for (const ElementSpec *e : panelChildren(p.id))
            buildElement(*e, panel);
    }
    m_scrollBox->setWidget(content);
    for (const ElementSpec *e : panelChildren(PanelId::Toolbar))
        buildElement(*e, m_toolbar);

    return central;
}

void PassportView::buildElement(const ElementSpec &entry, QWidget *panel) {
    QWidget *w = nullptr;
    const QRect geometry(scaled(entry.left), scaled(entry.top), scaled(entry.width),
                         scaled(entry.height));
    switch (entry.kind) {
    case ElementKind::Label: {
        auto *label = new QLabel(panel);
        label->setFont(layoutFont(m_metrics, entry.font));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, roleColor(entry.font.color, palette));
        if (entry.background != ColorRole::Default) {
            palette.setColor(QPalette::Window, roleColor(entry.background, palette));
            label->setAutoFillBackground(true);
        }
        label->setPalette(palette);
        label->setTextFormat(Qt::PlainText);
        if (entry.centred)
            label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setGeometry(geometry);
        setLabelText(label, entry.textAtStart());
        w = label;
        break;
    }
    case ElementKind::Edit:
    case ElementKind::MaskEdit: {
        QLineEdit *edit = nullptr;
        if (entry.kind == ElementKind::Edit) {
            auto *plain = new PlainEdit(entry.limit, panel);
            plain->setFieldText(entry.textAtStart());
            edit = plain;
        } else {
            auto *masked = new MaskEdit(QString::fromUtf8(entry.mask), panel);
            masked->setFieldText(entry.textAtStart());
            edit = masked;
        }
        edit->setFrame(false);
        edit->setFont(layoutFont(m_metrics, entry.font));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, roleColor(entry.background, palette));
        palette.setColor(QPalette::Text, roleColor(entry.font.color, palette));
        edit->setPalette(palette);
        edit->setGeometry(geometry);
        if (entry.kind == ElementKind::MaskEdit)
            edit->setFixedSize(geometry.size());
        edit->setCursorPosition(0);
        w = edit;
        break;
    }
    case ElementKind::Image: {
        auto *image = new QLabel(panel);
        // The drawing is scaled once, straight to the screen's own pixels: on
        // a 120 ppi screen that Qt shows at a device pixel ratio of 1.25 it
        // stays the original picture, pixel for pixel, and its thin lines sharp.
        QPixmap picture = blockDrawing();
        const qreal ratio = m_window->devicePixelRatioF();
        const QSize device(int(std::lround(scaled(picture.width()) * ratio)),
                           int(std::lround(scaled(picture.height()) * ratio)));
        if (!picture.isNull() && picture.size() != device)
            picture = picture.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        image->setPixmap(picture);
        image->setAlignment(Qt::AlignCenter);
        image->setGeometry(geometry);
        w = image;
        break;
    }
    case ElementKind::SpeedButton: {
        auto *button = new QToolButton(panel);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QString::fromUtf8(entry.hint));
        const int glyphSize = std::max(16, scaled(16));
        button->setIconSize(QSize(glyphSize, glyphSize));
        button->setGeometry(geometry);
        w = button;
        break;
    }
    }
    w->setObjectName(entry.qname());
    const QString meaning = QString::fromUtf8(entry.accessibleName ? entry.accessibleName : "");
    if (entry.kind == ElementKind::Label) {
        // A label is read out by its caption, which the screen shows; a
        // meaning of its own goes beside its catalogue name.
        w->setAccessibleDescription(
            meaning.isEmpty() ? entry.qname() : entry.qname() + QStringLiteral(": ") + meaning);
    } else {
        if (!meaning.isEmpty())
            w->setAccessibleName(meaning);
        w->setAccessibleDescription(entry.qname());
    }
    m_elements.insert(entry.qname(), w);
}

void PassportView::setTabOrder() const {
    std::vector<const ElementSpec *> order;
    for (const ElementSpec &entry : elements())
        if (entry.tabOrder >= 0 &&
            (entry.kind == ElementKind::Edit || entry.kind == ElementKind::MaskEdit))
            order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const ElementSpec *a, const ElementSpec *b) {
        const int pa = panel(a->panel).tabOrder, pb = panel(b->panel).tabOrder;
        return pa != pb ? pa < pb : a->tabOrder < b->tabOrder;
    });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(m_elements.value(order[i - 1]->qname()),
                             m_elements.value(order[i]->qname()));
}

void PassportView::setLabelText(QLabel *label, const QString &text) {
    // Auto size: the left edge stays, the width follows the text.
    label->setText(text);
    const QSize hint = label->sizeHint();
    label->resize(hint.width(), std::max(label->height(), hint.height()));
}

QString PassportView::elementText(const ElementSpec &element) const {
    QWidget *w = m_elements.value(element.qname());
    if (auto *masked = qobject_cast<MaskEdit *>(w))
        return masked->fieldText();
    if (auto *plain = qobject_cast<PlainEdit *>(w))
        return plain->text();
    if (element.kind == ElementKind::Label)
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
    return {};
}

void PassportView::setElementText(const ElementSpec &element, const QString &text) {
    QWidget *w = m_elements.value(element.qname());
    if (auto *masked = qobject_cast<MaskEdit *>(w))
        masked->setFieldText(text);
    else if (auto *plain = qobject_cast<PlainEdit *>(w))
        plain->setFieldText(text);
    else if (element.kind == ElementKind::Label)
        if (auto *label = qobject_cast<QLabel *>(w))
            setLabelText(label, text);
}

void PassportView::showFieldMarks(const ElementSpec &entry, const QStringList &marks) const {
    auto *edit = qobject_cast<QLineEdit *>(m_elements.value(entry.qname()));
    if (!edit)
        return;
    // A darker red than pure red, legible on the white of the fields.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text,
                     marks.isEmpty() ? roleColor(entry.font.color, palette) : QColor(192, 0, 0));
    edit->setPalette(palette);
    edit->setToolTip(marks.join(QLatin1Char('\n')));
    edit->setAccessibleDescription(marks.isEmpty() ? entry.qname()
                                                   : entry.qname() + QStringLiteral(": ") +
                                                         marks.join(QStringLiteral("; ")));
}

} // namespace km5
