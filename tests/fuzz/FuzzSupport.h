#pragma once

#include "platform/ShortString.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// An invariant that fails ends the run with a message, so libFuzzer keeps the
// input that shows it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace km5::fuzz {

// Text from raw input bytes, either as Windows-1251 bytes, the way files
// arrive, or as UTF-16 units, the way typed or pasted text arrives (any
// character, lone surrogates included).
inline QString textFrom(const std::string &bytes, bool utf16) {
    if (!utf16)
        return fromCp1251(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    QString text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(static_cast<unsigned char>(bytes[i]) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

} // namespace km5::fuzz
