#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace km5 {

// Every text the program handles is a Windows-1251 short string of at most
// 255 characters. Conversion goes through Qt's ICU codec, never a local table.
constexpr int ShortStringMax = 255;

// The first 255 characters of text.
QString shortString(QStringView text);

// Windows-1251 bytes of text; characters the code page cannot hold become '?'.
QByteArray toCp1251(QStringView text);
// Unicode text of Windows-1251 bytes (every byte maps to a character).
QString fromCp1251(QByteArrayView bytes);
// True when every character of text exists in Windows-1251, so storing it
// loses nothing. The window refuses other characters as they are typed.
bool cp1251CanHold(QStringView text);
// Windows-1251 code (0..255) of one character; '?' (63) for a character outside it.
int cp1251Code(QChar c);
// C0 control characters (U+0000 to U+001F) and DEL. No text of the program
// holds one: a NUL makes an INI file unreadable, a line break starts a line
// of its own. The window refuses them as they are typed; the INI writer
// writes them as blanks.
bool isControlCharacter(char32_t codePoint);

// Upper-casing of the old system: Latin a-z, Cyrillic а-я and ё; every other
// character is left as it is.
QString ansiUpperCase(QStringView text);
// The same for one character.
inline QChar ansiUpperChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'а' && u <= u'я'))
        return QChar(char16_t(u - 0x20));
    if (u == u'ё')
        return QChar(u'Ё');
    return c;
}

} // namespace km5
