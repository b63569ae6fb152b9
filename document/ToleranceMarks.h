#pragma once

#include "document/FieldCatalogue.h"

#include <optional>
#include <QString>
#include <span>

namespace km5 {

// A measured value the form prints a limit for next to its field.
struct ToleranceLimit {
    const char *field;     // catalogue name of the masked edit
    double limit;          // the largest value within tolerance
    const char *limitText; // the limit as the printed label words it
};

// RzMaskEdit, CenterErrorMaskEdit and MMErrorMaskEdit with their limits.
std::span<const ToleranceLimit> toleranceLimits();
const ToleranceLimit *toleranceLimit(const ElementSpec &field); // nullptr: no limit

// The number a field's text holds: blanks and underscores (empty positions
// and the mask's own filler) are left out, then the field's leading literal
// letters ("Rz"); what remains must be digits with at most one decimal comma
// or point. nullopt when nothing is left (an empty field) or it is no number.
std::optional<double> fieldNumber(const ElementSpec &field, const QString &text);

// "Вне допуска: <limit text>" for a value above its limit; a value exactly at
// the limit is within tolerance. Empty when within, not judged or no limit.
QString toleranceMark(const ElementSpec &field, const QString &text);

} // namespace km5
