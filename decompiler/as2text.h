#pragma once
// Number texts of the decompilers, independent of the process locale.
//
// Thread safety: both functions may run on several threads at once.

#include <cstdint>
#include <string>

namespace as2text {
// What printf's "%f" prints in the C locale (six decimals; "nan", "inf" and their signs).
std::string FormatFixed6(double value);
// The shortest decimal text that reads back as the same value.
std::string FormatShortest(double value);
}  // namespace as2text
