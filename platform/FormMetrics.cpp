#include "platform/FormMetrics.h"

#include <cmath>
#include <QWidget>

namespace km5 {

FormMetrics::FormMetrics(const QWidget &form, int layoutPpi)
    : m_ppi(layoutPpi), m_scale(form.logicalDpiY() / double(layoutPpi)) {}

int FormMetrics::scaled(int layoutPixels) const {
    return int(std::trunc(layoutPixels * m_scale));
}

QFont FormMetrics::font(int layoutHeight) const {
    QFont font(QStringLiteral("Arial Cyr"));
    font.setPointSizeF(layoutHeight * 72.0 / m_ppi);
    return font;
}

} // namespace km5
