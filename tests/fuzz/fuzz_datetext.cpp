// Scans arbitrary cell texts for a date, as the search table's date sort does,
// and checks that the scanners stay within their ranges and that a date text
// the program wrote scans back to its own day, month and year.
#include "FuzzSupport.h"

#include "document/DateText.h"

#include <cmath>

using namespace km5;

namespace {

bool isWhole(Extended v) {
    return std::isfinite(v) && v == std::trunc(v);
}

void checkScanners(const QString &text) {
    const QString upper = ansiUpperCase(text);
    const Extended year = WhotIsYear(upper);
    const Extended month = WhotIsMonth(upper);
    const Extended day = WhotIsDay(upper);
    FUZZ_CHECK(isWhole(year) && year >= 0 && year <= 9999);
    FUZZ_CHECK(isWhole(month) && month >= 0 && month <= 12);
    FUZZ_CHECK(isWhole(day) && day >= 0 && day <= 99);
    const Extended key = DateFunctional(text);
    // A day is any one- or two-digit run, so the greatest key is that of
    // year 9999, December and day 99, computed the same way.
    const Extended greatest = Extended(9999) + Extended(12) / 13 + (Extended(99) / 13) / 32;
    FUZZ_CHECK(std::isfinite(key) && key >= 0 && key <= greatest);
    // Only the first 255 characters count, as for every text of the program.
    if (text.size() <= ShortStringMax)
        FUZZ_CHECK(key == year + month / 13 + (day / 13) / 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int day = input.ConsumeIntegralInRange(1, 31);
    const int month = input.ConsumeIntegralInRange(1, 12);
    const int year = input.ConsumeIntegralInRange(1000, 9999);
    const bool leadingBlank = input.ConsumeBool();
    const bool utf16 = input.ConsumeBool();
    const QString text = fuzz::textFrom(input.ConsumeRemainingBytesAsString(), utf16);

    checkScanners(text);

    const QString written = FormatDateText(day, month, year, leadingBlank);
    const Extended expected = Extended(year) + Extended(month) / 13 + (Extended(day) / 13) / 32;
    FUZZ_CHECK(DateFunctional(written) == expected);
    return 0;
}
