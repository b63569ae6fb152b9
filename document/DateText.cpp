#include "document/DateText.h"

#include "platform/PlatformError.h"
#include "platform/ShortString.h"

#include <algorithm>
#include <array>

namespace km5 {

const std::array<QString, 13> MonthName = {
    QString(),
    QStringLiteral("января"),
    QStringLiteral("февраля"),
    QStringLiteral("марта"),
    QStringLiteral("апреля"),
    QStringLiteral("мая"),
    QStringLiteral("июня"),
    QStringLiteral("июля"),
    QStringLiteral("августа"),
    QStringLiteral("сентября"),
    QStringLiteral("октября"),
    QStringLiteral("ноября"),
    QStringLiteral("декабря"),
};

namespace {

// Three letters each: a window of the text is compared with them letter by
// letter, with no length to work out per comparison.
struct MonthPrefix {
    char16_t text[4]; // three letters and the terminating zero
    int month;
};

// The first three letters of each upper-cased month name.
constexpr MonthPrefix MonthPrefixes[] = {
    {u"ЯНВ", 1}, {u"ФЕВ", 2}, {u"МАР", 3}, {u"АПР", 4},  {u"МАЯ", 5},  {u"ИЮН", 6},
    {u"ИЮЛ", 7}, {u"АВГ", 8}, {u"СЕН", 9}, {u"ОКТ", 10}, {u"НОЯ", 11}, {u"ДЕК", 12},
};

// The scanners count positions 1..L; positions 0 and L + 1 lie just outside
// the text and never hold a digit.
bool digitAt(QStringView s, qsizetype pos) {
    if (pos < 1 || pos > s.size())
        return false;
    const QChar c = s.at(pos - 1);
    return c >= u'0' && c <= u'9';
}

// Only for a position where digitAt() is true.
int digitValue(QStringView s, qsizetype pos) {
    return s.at(pos - 1).unicode() - u'0';
}

} // namespace

QString FormatDateText(int day, int month, int year, bool leadingBlank) {
    if (month < 1 || month > 12)
        throw PlatformError::rangeCheck();
    QString text = leadingBlank ? QStringLiteral(" ") : QString();
    text += QString::number(day);
    text += u' ';
    text += MonthName[std::size_t(month)];
    text += u' ';
    text += QString::number(year);
    text += QStringLiteral("г.");
    return shortString(text);
}

Extended WhotIsYear(QStringView s) {
    const qsizetype l = s.size();
    Extended result = 0;
    if (l < 4)
        return 0;
    for (qsizetype i = 0; i <= l - 4; ++i) {
        if (digitAt(s, i) && digitAt(s, i + 1) && digitAt(s, i + 2) && digitAt(s, i + 3)) {
            result = digitValue(s, i) * 1000 + digitValue(s, i + 1) * 100 +
                     digitValue(s, i + 2) * 10 + digitValue(s, i + 3);
        }
    }
    return result;
}

Extended WhotIsMonth(QStringView s) {
    const qsizetype l = s.size();
    Extended result = 0;
    if (l < 5)
        return 0;
    for (qsizetype i = 1; i <= l - 4; ++i) {
        const QChar *window = s.data() + (i - 1);
        for (const MonthPrefix &prefix : MonthPrefixes) {
            if (window[0] == prefix.text[0] && window[1] == prefix.text[1] &&
                window[2] == prefix.text[2])
                result = prefix.month;
        }
    }
    return result;
}

Extended WhotIsDay(QStringView s) {
    const qsizetype l = s.size();
    Extended result = 0;
    if (l < 2)
        return 0;
    for (qsizetype i = 0; i <= l - 2; ++i) {
        // i is the place before a number, so a digit there means that the number began earlier.
        if (digitAt(s, i) || !digitAt(s, i + 1))
            continue;
        int t = digitValue(s, i + 1);
        if (digitAt(s, i + 2))
            t = t * 10 + digitValue(s, i + 2);
        // Three or more digits in a row are no day: 1999 is passed over, while 24 in "24 АВГУСТА
        // 1999Г." is kept.
        if (digitAt(s, i + 3))
            continue;
        result = t;
    }
    return result;
}

Extended DateFunctional(QStringView st) {
    // Upper-cased into a buffer of its own: no text is made for a key that
    // a sort asks of every cell of a column.
    std::array<char16_t, ShortStringMax> upper;
    const qsizetype l = std::min<qsizetype>(st.size(), ShortStringMax);
    for (qsizetype i = 0; i < l; ++i)
        upper[std::size_t(i)] = ansiUpperChar(st[i]).unicode();
    const QStringView s(upper.data(), l);
    const Extended year = WhotIsYear(s);
    const Extended month = WhotIsMonth(s);
    const Extended day = WhotIsDay(s);
    Extended f = year + month / 13;
    f = f + (day / 13) / 32;
    return f;
}

} // namespace km5
