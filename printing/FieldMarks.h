#pragma once

#include "document/FieldCatalogue.h"

#include <QString>
#include <QStringList>

class QPaintDevice;

namespace km5 {

// "Не помещается на бланке: <visible> из <total> знаков видны".
QString overflowMark(int visible, int total);

// The marks a field shows on screen for its text, never on paper: a value
// beyond its tolerance first, then a text that runs past its room on a page
// of scale S (measured on device, as the page is; not judged for a scale of 0 or
// one no page can be composed at).
// Empty when there is none.
QStringList fieldMarks(const ElementSpec &field, const QString &text, double S,
                       const QPaintDevice *device);

} // namespace km5
