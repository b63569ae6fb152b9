#pragma once

#include <cstdint>

namespace km5 {

// Pixel quantities, row indices, counts and stored numbers are 16-bit signed
// integers. These helpers do the checked arithmetic and raise the errors a
// user would have seen: "Range check error" for a value that does not fit,
// "Integer overflow" for a sum or product that leaves the range.
constexpr int Int16Min = -32768;
constexpr int Int16Max = 32767;

// Throws PlatformError::rangeCheck() unless Int16Min <= value <= Int16Max.
std::int16_t checkedInt16(long long value);
// a + b and a * b, throwing PlatformError::integerOverflow() outside 16 bits.
std::int16_t checkedAdd16(int a, int b);
std::int16_t checkedMul16(int a, int b);
// Truncation toward zero of a real into a 16-bit value (range check on failure,
// NaN and infinities included).
std::int16_t truncInt16(long double value);

} // namespace km5
