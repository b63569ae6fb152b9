#include "printing/ToUnicodeRepair.h"

#include "printing/PdfObjects.h"

#include <algorithm>
#include <map>
#include <QList>
#include <vector>

namespace km5 {

namespace {

// The hexadecimal codes of a CMap's text, with the brackets of arrays.
QList<QByteArray> cmapTokens(const QByteArray &text) {
    QList<QByteArray> tokens;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' || c == ']') {
            tokens << QByteArray(1, c);
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] != '<') {
            const qsizetype end = text.indexOf('>', i);
            if (end < 0)
                break;
            tokens << QByteArray::fromHex(text.mid(i + 1, end - i - 1));
            i = end;
        }
    }
    return tokens;
}

uint codeOf(const QByteArray &bytes) {
    uint code = 0;
    for (const char b : bytes)
        code = (code << 8) | uchar(b);
    return code;
}

// Reads every glyph's characters (UTF-16BE) from a ToUnicode CMap.
std::optional<std::map<uint, QByteArray>> readCMap(const QByteArray &cmap) {
    std::map<uint, QByteArray> map;
    for (const bool ranges : {false, true}) {
        const QByteArray begin = ranges ? "beginbfrange" : "beginbfchar";
        const QByteArray end = ranges ? "endbfrange" : "endbfchar";
        for (qsizetype at = cmap.indexOf(begin); at >= 0; at = cmap.indexOf(begin, at)) {
            at += begin.size();
            const qsizetype stop = cmap.indexOf(end, at);
            if (stop < 0)
                return std::nullopt;
            const QList<QByteArray> t = cmapTokens(cmap.mid(at, stop - at));
            for (qsizetype i = 0; i < t.size();) {
                if (!ranges) {
                    if (i + 1 >= t.size())
                        return std::nullopt;
                    map[codeOf(t[i])] = t[i + 1];
                    i += 2;
                    continue;
                }
                if (i + 2 >= t.size())
                    return std::nullopt;
                const uint lo = codeOf(t[i]), hi = codeOf(t[i + 1]);
                if (hi < lo || hi - lo > 0xffff)
                    return std::nullopt;
                if (t[i + 2] == "[") {
                    i += 3;
                    for (uint code = lo; code <= hi; ++code, ++i) {
                        if (i >= t.size() || t[i] == "]")
                            return std::nullopt;
                        map[code] = t[i];
                    }
                    if (i >= t.size() || t[i] != "]")
                        return std::nullopt;
                    ++i;
                } else {
                    QByteArray dst = t[i + 2];
                    if (dst.size() < 2)
                        return std::nullopt;
                    for (uint code = lo; code <= hi; ++code) {
                        map[code] = dst;
                        dst[dst.size() - 1] = char(uchar(dst.back()) + 1);
                    }
                    i += 3;
                }
            }
            at = stop;
        }
    }
    return map;
}

// The map written again, one glyph a line: a glyph that reads as a control
// character (the engine's choice for the space's glyph, which a tab shares)
// reads as a blank; the .notdef glyph reads as nothing.
QByteArray fixedCMap(const QByteArray &cmap, const std::map<uint, QByteArray> &map) {
    std::vector<std::pair<uint, QByteArray>> entries;
    for (const auto &[code, dst] : map) {
        if (dst.size() != 2) {
            entries.emplace_back(code, dst);
            continue;
        }
        const uint unit = codeOf(dst);
        if (unit == 0)
            continue;
        entries.emplace_back(code, unit < 0x20 ? QByteArray("\x00\x20", 2) : dst);
    }
    const qsizetype spaceFrom = cmap.indexOf("begincodespacerange");
    const qsizetype spaceTo = cmap.indexOf("endcodespacerange");
    QByteArray space = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    if (spaceFrom >= 0 && spaceTo > spaceFrom) {
        const qsizetype lineStart = cmap.lastIndexOf('\n', spaceFrom) + 1;
        space = cmap.mid(lineStart, spaceTo + 17 - lineStart) + '\n';
    }
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n" +
                     space;
    // At most 100 entries a block, as a CMap reader may expect.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            QByteArray src(2, '\0');
            src[0] = char(entries[k].first >> 8);
            src[1] = char(entries[k].first & 0xff);
            out += pdfHexString(src) + ' ' + pdfHexString(entries[k].second) + '\n';
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return out;
}

} // namespace

std::optional<QByteArray> repairedToUnicode(const QByteArray &cmap) {
    const std::optional<std::map<uint, QByteArray>> map = readCMap(cmap);
    if (!map)
        return std::nullopt;
    return fixedCMap(cmap, *map);
}

} // namespace km5
