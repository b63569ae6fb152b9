/*
 * Gathers a field's on-screen warnings, judging overflow with the same font and cell arithmetic
 * that composes the printed page.
 */
#include "printing/FieldMarks.h"

#include "document/ToleranceMarks.h"
#include "platform/PlatformError.h"
#include "printing/PageComposer.h"

namespace km5 {

QString overflowMark(int visible, int total) {
    return QStringLiteral("Не помещается на бланке: %1 из %2 знаков видны").arg(visible).arg(total);
}

QStringList fieldMarks(const ElementSpec &field, const QString &text, double S,
                       const QPaintDevice *device) {
    QStringList marks;
    const QString tolerance = toleranceMark(field, text);
    if (!tolerance.isEmpty())
        marks.append(tolerance);
    // Leaves with the tolerance mark kept, since that check needs no scale.
    if (S <= 0)
        return marks;
    try {
        const int visible = PageComposer::visibleCharacters(field, text, S, device);
        // The count is taken on shortString(text) but compared with the whole text, so characters
        // cut there count as hidden: 7 visible of 10 gives a mark, 10 of 10 none.
        if (visible < text.size())
            marks.append(overflowMark(visible, int(text.size())));
    } catch (const PlatformError &) {
        // A scale the page arithmetic cannot take prints no page to judge by.
    }
    return marks;
}

} // namespace km5
