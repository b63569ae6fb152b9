#include "platform/IniInteger.h"

namespace km5 {

bool parseIniInteger(const QString &text, long long *value) {
    QStringView t = text;
    QString withMark;
    if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        withMark = u'$' + t.mid(2).toString();
        t = withMark;
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    const bool hex = i < t.size() && t[i] == u'$';
    if (hex)
        ++i;
    if (i >= t.size())
        return false;
    // Anything beyond 32 bits is out of range for every caller; stop growing
    // there so the arithmetic cannot overflow.
    constexpr long long Ceiling = 1LL << 40;
    long long result = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        result = result * (hex ? 16 : 10) + digit;
        if (result > Ceiling)
            result = Ceiling;
    }
    *value = negative ? -result : result;
    return true;
}

} // namespace km5
