#include "document/ToleranceMarks.h"

#include "platform/EditMask.h"

#include <algorithm>
#include <cstring>
#include <QStringView>

namespace km5 {

namespace {

constexpr ToleranceLimit Limits[] = {
    {"RzMaskEdit", 10, "(не более Rz 10)"},
    {"CenterErrorMaskEdit", 0.3, "(допуск 0,3 мм.)"},
    {"MMErrorMaskEdit", 0.2, "(допуск 0,2мм)"},
};

// The letters among the literals before the mask's first digit position:
// "Rz" for " Rz 999".
QString leadingLetters(const ElementSpec &field) {
    if (!field.mask)
        return {};
    const EditMask mask(QString::fromUtf8(field.mask));
    QString letters;
    // Stops at the first position to be filled in, so letters in later literals are not collected.
    for (int pos = 0; pos < mask.length() && mask.isLiteral(pos); ++pos)
        if (mask.literalAt(pos).isLetter())
            letters += mask.literalAt(pos);
    return letters;
}

} // namespace

std::span<const ToleranceLimit> toleranceLimits() {
    return Limits;
}

const ToleranceLimit *toleranceLimit(const ElementSpec &field) {
    const auto *found =
        std::find_if(std::begin(Limits), std::end(Limits), [&](const ToleranceLimit &l) {
            return std::strcmp(l.field, field.name) == 0;
        });
    return found == std::end(Limits) ? nullptr : found;
}

namespace {

// Digits with at most one "." or "," after the first of them, or such a
// separator and digits after it. Checked by hand: a regular expression here,
// compiled as the window first judges its fields, brought the expression
// library and its compiled code into every start.
bool isPlainNumber(QStringView value) {
    const auto digitAt = [&value](qsizetype i) {
        return i < value.size() && value[i] >= u'0' && value[i] <= u'9';
    };
    qsizetype i = 0;
    while (digitAt(i))
        ++i;
    const bool whole = i > 0;
    const bool separator = i < value.size() && (value[i] == u'.' || value[i] == u',');
    if (separator)
        ++i;
    const qsizetype fractionFrom = i;
    while (digitAt(i))
        ++i;
    return i == value.size() && (whole || (separator && i > fractionFrom));
}

} // namespace

std::optional<double> fieldNumber(const ElementSpec &field, const QString &text) {
    QString value;
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('_'))
            value += c;
    const QString letters = leadingLetters(field);
    if (!letters.isEmpty() && value.startsWith(letters))
        value.remove(0, letters.size());
    if (!isPlainNumber(value))
        return std::nullopt;
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    return value.toDouble();
}

QString toleranceMark(const ElementSpec &field, const QString &text) {
    const ToleranceLimit *limit = toleranceLimit(field);
    if (!limit)
        return {};
    const std::optional<double> value = fieldNumber(field, text);
    // For RzMaskEdit "Rz 12,5" becomes 12.5, above 10, and is marked; 10 is not.
    if (!value || *value <= limit->limit)
        return {};
    return QStringLiteral("Вне допуска: ") + QString::fromUtf8(limit->limitText);
}

} // namespace km5
