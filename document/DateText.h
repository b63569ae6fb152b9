#pragma once

#include <array>
#include <QString>
#include <QStringView>

namespace km5 {

// Sort keys are computed in 80-bit extended precision.
using Extended = long double;
static_assert(sizeof(Extended) >= 10, "extended precision needs an 80-bit long double");

// Genitive month names, index 1..12 (index 0 unused).
extern const std::array<QString, 13> MonthName;

// "24 августа 1999г."; with leadingBlank " 6 мая 2000г.".
QString FormatDateText(int day, int month, int year, bool leadingBlank);

// Scanners of an upper-cased text; each gives the whole number found, or 0.
Extended WhotIsYear(QStringView s);
Extended WhotIsMonth(QStringView s);
Extended WhotIsDay(QStringView s);
// Year + Month / 13 + (Day / 13) / 32 of any text.
Extended DateFunctional(QStringView st);

} // namespace km5
