#pragma once

#include "document/FieldCatalogue.h"
#include "document/PassportFields.h"
#include "platform/FormMetrics.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QScrollArea;
class QWidget;

namespace km5 {

// The passport on screen, built from the field catalogue: the tool bar panel
// and, in a scroll area below it, the four printed panels with their labels,
// edits, drawing and buttons at the catalogue's places, scaled to the
// screen. Every element and panel carries its catalogue name as object name.
// The window connects the handlers; the view reads and sets the texts and
// shows a field's marks.
class PassportView : public PassportFields {
public:
    PassportView(QWidget *window, const FormMetrics &metrics);

    // The tool bar above the scroll area, in a widget for the window's centre.
    QWidget *build();
    // The editable fields in the catalogue's tab order, panel by panel.
    void setTabOrder() const;

    QWidget *widget(const QString &name) const { return m_elements.value(name); }
    QFrame *toolbar() const { return m_toolbar; }
    QScrollArea *scrollBox() const { return m_scrollBox; }

    // PassportFields
    QString elementText(const ElementSpec &element) const override;
    void setElementText(const ElementSpec &element, const QString &text) override;

    // A field whose value is beyond its tolerance or whose text runs past
    // its room on paper: red text, the marks as tool tip and in the
    // accessible description. Only the screen shows them.
    void showFieldMarks(const ElementSpec &entry, const QStringList &marks) const;

private:
    void buildElement(const ElementSpec &entry, QWidget *panel);
    static void setLabelText(QLabel *label, const QString &text);
    int scaled(int layoutPixels) const { return m_metrics.scaled(layoutPixels); }

    QWidget *const m_window;
    const FormMetrics m_metrics;
    QFrame *m_toolbar = nullptr;
    QScrollArea *m_scrollBox = nullptr;
    QHash<QString, QWidget *> m_elements; // by catalogue name
};

} // namespace km5
