#include "document/PassportFields.h"

#include "platform/EditMask.h"

namespace km5 {

namespace {

bool holdsText(ElementKind kind) {
    return kind == ElementKind::Label || kind == ElementKind::Edit || kind == ElementKind::MaskEdit;
}

} // namespace

PlainPassport::PlainPassport() {
    for (const ElementSpec &e : elements()) {
        if (!holdsText(e.kind))
            continue;
        QString text = e.textAtStart();
        if (e.kind == ElementKind::MaskEdit)
            text = EditMask(QString::fromLatin1(e.mask)).layOver(text);
        m_texts.insert(e.qname(), text);
    }
}

QString PlainPassport::elementText(const ElementSpec &element) const {
    return m_texts.value(element.qname());
}

void PlainPassport::setElementText(const ElementSpec &element, const QString &text) {
    // Images and buttons never get an entry, so reading one gives an empty string.
    if (!holdsText(element.kind))
        return;
    const QString laid = element.kind == ElementKind::MaskEdit
                             ? EditMask(QString::fromLatin1(element.mask)).layOver(text)
                             : text;
    QString &current = m_texts[element.qname()];
    // Compared after masking: input that lays out to the text already held is not counted as a
    // change.
    if (current == laid)
        return;
    current = laid;
    ++m_changes;
}

void followChange(PassportFields &fields, ChangeHandler handler) {
    switch (handler) {
    case ChangeHandler::KM_5NumberEditChange:
        fields.setElementText(element("KM_5NumberLabel"),
                              fields.elementText(element("KM_5NumberEdit")));
        break;
    case ChangeHandler::HeaderDataEditChange:
        fields.setElementText(element("FooterDataEdit"),
                              fields.elementText(element("HeaderDataEdit")));
        break;
    case ChangeHandler::FooterDataEditChange:
        fields.setElementText(element("HeaderDataEdit"),
                              fields.elementText(element("FooterDataEdit")));
        break;
    case ChangeHandler::None:
        break;
    }
}

void EditorPassport::setElementText(const ElementSpec &element, const QString &text) {
    const int before = changeCount();
    PlainPassport::setElementText(element, text);
    // An assignment of the text the field holds raises no event, so each
    // change of a date bounces once and stops.
    if (changeCount() != before)
        followChange(*this, element.onChange);
}

} // namespace km5
