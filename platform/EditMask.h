#pragma once

#include <QString>
#include <QStringView>

namespace km5 {

// The text model of a masked edit, without any widget. A mask is
// "pattern;1;_": in the pattern 9 is a digit position that may stay empty,
// "/" is the date separator (always "." here, whatever the machine's locale,
// so stored values such as "_0.2_" keep their meaning), a leading "!" makes
// the empty positions count as leading blanks of the field's text (so "42__"
// on screen is the text "  42"), and every other character is a literal. "1" keeps literals in the
// field's text;
// "_" is shown in positions not yet filled.
//
// The field's text has one character per position: literals as themselves,
// digits as typed, empty digit positions as blanks. The display shows the
// empty positions as the blank character of the mask.
class EditMask {
public:
    explicit EditMask(QStringView maskDefinition);

    int length() const { return int(m_pattern.size()); }
    bool isLiteral(int pos) const;
    QChar literalAt(int pos) const; // only for literal positions
    QChar blankChar() const { return m_blank; }
    bool leadingBlanks() const { return m_leadingBlanks; } // the "!" flag

    // Text of a field with every digit position empty.
    QString emptyText() const;
    // What the field shows for its positions (one character per position).
    QString display(QStringView positions) const;
    // The field's text for its positions: the same, except that with the "!"
    // flag the empty digit positions count as leading blanks.
    QString fieldText(QStringView positions) const;
    // The positions for an assigned text, laid over the mask literal by
    // literal (see the .cpp). A text the field itself produced comes back as
    // positions with that same text.
    QString layOver(QStringView text) const;
    // Whether typing c into position pos is allowed (digits into digit positions only).
    bool accepts(int pos, QChar c) const;
    // First digit position at or after pos, or length() when none.
    int nextEditable(int pos) const;
    // Last digit position before pos, or -1 when none.
    int previousEditable(int pos) const;

private:
    QString m_pattern; // '/' already replaced by '.'; digit positions hold '9'
    QChar m_blank = QLatin1Char('_');
    bool m_leadingBlanks = false;
};

} // namespace km5
