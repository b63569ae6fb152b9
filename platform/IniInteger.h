#pragma once

#include <QString>

namespace km5 {

// Conversion of an integer key's text: optional sign, decimal digits or "$"
// and hexadecimal digits ("0x" counts as "$"). False when it does not convert.
// A value that converts is returned whole, so the caller can range-check it.
bool parseIniInteger(const QString &text, long long *value);

} // namespace km5
