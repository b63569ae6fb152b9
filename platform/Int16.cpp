/*
 * Results are computed or truncated in a wider type, tested against the 16-bit limits, and only
 * then narrowed, so the final cast keeps the value.
 */
#include "platform/Int16.h"

#include "platform/PlatformError.h"

#include <cmath>

namespace km5 {

namespace {
bool fits(long long value) {
    return value >= Int16Min && value <= Int16Max;
}
} // namespace

std::int16_t checkedInt16(long long value) {
    if (!fits(value))
        throw PlatformError::rangeCheck();
    return static_cast<std::int16_t>(value);
}

std::int16_t checkedAdd16(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    if (!fits(sum))
        throw PlatformError::integerOverflow();
    return static_cast<std::int16_t>(sum);
}

std::int16_t checkedMul16(int a, int b) {
    // Widened before multiplying, since two large ints could overflow int itself.
    const long long product = static_cast<long long>(a) * b;
    if (!fits(product))
        throw PlatformError::integerOverflow();
    return static_cast<std::int16_t>(product);
}

std::int16_t truncInt16(long double value) {
    // NaN would fail both comparisons below and reach the cast.
    if (!std::isfinite(value))
        throw PlatformError::rangeCheck();
    const long double truncated = std::trunc(value);
    // Tested after truncation, so 32767.9 gives 32767 while 32768.0 throws.
    if (truncated < Int16Min || truncated > Int16Max)
        throw PlatformError::rangeCheck();
    return static_cast<std::int16_t>(truncated);
}

} // namespace km5
