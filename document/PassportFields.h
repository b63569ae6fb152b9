#pragma once

#include "document/FieldCatalogue.h"

#include <QHash>
#include <QString>

namespace km5 {

// Reads and sets the text of an element by its catalogue entry. The main
// window implements it over its widgets; PlainPassport over plain texts.
// - elementText: a plain edit's content, a masked edit's text (literals kept,
//   blanks in empty positions), a label's caption; "" for anything else.
// - setElementText: a plain edit takes the text unchanged, a masked edit lays
//   it over its mask. An assignment that changes the text raises the
//   element's change event as typing does; the same text changes nothing.
class PassportFields {
public:
    virtual ~PassportFields() = default;
    virtual QString elementText(const ElementSpec &element) const = 0;
    virtual void setElementText(const ElementSpec &element, const QString &text) = 0;
};

// The passport as plain texts, filled with the texts at start (masked fields
// laid over their masks). No mirrors, no events: for storage, printing and
// tests without a window.
class PlainPassport : public PassportFields {
public:
    PlainPassport();
    QString elementText(const ElementSpec &element) const override;
    void setElementText(const ElementSpec &element, const QString &text) override;
    // Convenience by name; the element must exist.
    QString text(std::string_view name) const { return elementText(km5::element(name)); }
    void setText(std::string_view name, const QString &t) { setElementText(km5::element(name), t); }
    // How many assignments changed a text (a test sees which loads touched fields).
    int changeCount() const { return m_changes; }

private:
    QHash<QString, QString> m_texts;
    int m_changes = 0;
};

// What a change of a field brings about in the others, by the change handler
// the catalogue gives the field: the registration-number label takes the
// block's number (KM_5NumberEditChange), and each date takes the other's
// text (HeaderDataEditChange, FooterDataEditChange). The window's change
// handlers run it, and so does EditorPassport, so that a passport shows the
// same whichever way it was put into fields.
void followChange(PassportFields &fields, ChangeHandler handler);

// A PlainPassport whose every change raises its field's change handler
// (followChange), as the window's fields do: a passport file read into a new
// one holds what the editor shows after opening that file in a fresh window,
// the footer date and the number under the drawing included. What a page of a
// passport file prints without a window is read into one of these.
class EditorPassport : public PlainPassport {
public:
    void setElementText(const ElementSpec &element, const QString &text) override;
};

} // namespace km5
