#include "platform/EditMask.h"

#include <algorithm>

namespace km5 {

namespace {
constexpr QChar DigitSlot = u'9';
constexpr QChar DateSeparator = u'.';
constexpr QChar Empty = u' ';

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
} // namespace

EditMask::EditMask(QStringView maskDefinition) {
    // "pattern;1;_": the blank character is after the last ";", the literal
    // flag before it; a pattern with no ";" at all is taken whole.
    QStringView pattern = maskDefinition;
    const qsizetype lastSep = maskDefinition.lastIndexOf(u';');
    if (lastSep >= 0) {
        const QStringView blank = maskDefinition.mid(lastSep + 1);
        if (!blank.isEmpty())
            m_blank = blank.front();
        const qsizetype flagSep = maskDefinition.left(lastSep).lastIndexOf(u';');
        pattern = maskDefinition.left(flagSep >= 0 ? flagSep : lastSep);
    }
    if (pattern.startsWith(u'!')) {
        m_leadingBlanks = true;
        pattern = pattern.mid(1);
    }
    m_pattern = pattern.toString();
    m_pattern.replace(u'/', DateSeparator);
}

bool EditMask::isLiteral(int pos) const {
    return pos < 0 || pos >= length() || m_pattern[pos] != DigitSlot;
}

QChar EditMask::literalAt(int pos) const {
    return m_pattern[pos];
}

QString EditMask::emptyText() const {
    QString text = m_pattern;
    for (int i = 0; i < length(); ++i)
        if (!isLiteral(i))
            text[i] = Empty;
    return text;
}

QString EditMask::display(QStringView text) const {
    QString shown = m_pattern;
    for (int i = 0; i < length(); ++i) {
        if (isLiteral(i))
            continue;
        const QChar c = i < text.size() ? text[i] : Empty;
        shown[i] = isAsciiDigit(c) ? c : m_blank;
    }
    return shown;
}

QString EditMask::fieldText(QStringView positions) const {
    QString text = positions.left(length()).toString();
    if (!m_leadingBlanks)
        return text;
    // The empty positions move to the front, so "42__" on screen reads "  42".
    // Literals stay in their places; only the digit positions are regrouped.
    QString digits;
    int slotCount = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (isLiteral(i))
            continue;
        ++slotCount;
        if (isAsciiDigit(text[i]))
            digits += text[i];
    }
    const QString regrouped = QString(slotCount - digits.size(), Empty) + digits;
    int next = 0;
    for (int i = 0; i < text.size(); ++i)
        if (!isLiteral(i))
            text[i] = regrouped[next++];
    return text;
}

// Each literal of the pattern is looked for in the text from just after the
// previous literal's place; the characters in between fill the digit
// positions in between (cut on the right, padded with empty positions).
// A literal the text lacks is put in at its place, and the digit positions
// before it take the next characters of the text, as many as they are, so
// "0.2" laid over "_9.9_" still gives "_0.2_". After the last literal the rest
// of the text fills the remaining digit positions the same way. Anything
// but a digit that lands in a digit position leaves that position empty.
QString EditMask::layOver(QStringView text) const {
    QString result = emptyText();
    qsizetype from = 0; // next unused character of text
    int slotStart = 0;  // first position of the current run of digit positions
    auto fill = [&](int slotEnd, QStringView chars) {
        qsizetype k = 0;
        for (int pos = slotStart; pos < slotEnd; ++pos, ++k)
            result[pos] = k < chars.size() && isAsciiDigit(chars[k]) ? chars[k] : Empty;
    };
    for (int pos = 0; pos < length(); ++pos) {
        if (!isLiteral(pos))
            continue;
        const qsizetype found = from <= text.size() ? text.indexOf(m_pattern[pos], from) : -1;
        if (found >= 0) {
            fill(pos, text.mid(from, found - from));
            from = found + 1;
        } else {
            const int slotCount = pos - slotStart;
            fill(pos, text.mid(std::min(from, text.size()), slotCount));
            from += slotCount;
        }
        slotStart = pos + 1;
    }
    fill(length(), from < text.size() ? text.mid(from) : QStringView());
    return result;
}

bool EditMask::accepts(int pos, QChar c) const {
    return !isLiteral(pos) && isAsciiDigit(c);
}

int EditMask::nextEditable(int pos) const {
    for (int i = std::max(pos, 0); i < length(); ++i)
        if (!isLiteral(i))
            return i;
    return length();
}

int EditMask::previousEditable(int pos) const {
    for (int i = std::min(pos, length()) - 1; i >= 0; --i)
        if (!isLiteral(i))
            return i;
    return -1;
}

} // namespace km5
