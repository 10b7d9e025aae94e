#pragma once
// printf-style formatting of user-interface texts without printf. A format may hold only the
// conversions %d, %u, %x, %s, %.Nf (N from 0 to 20) and the escape %%; anything else after a '%'
// makes the format unusable. Translations come from language files the user can edit, so a
// translated format is never handed to the C library: it is checked here, and it is used only when
// its conversions are the English text's, in the same order (precisions may differ).
// Numbers are written in the C locale.
//
// Thread safety: every function here may run on several threads at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class FormatConv : uint8_t { Int, Unsigned, Hex, String, Fixed };

// One argument: a signed or unsigned integer, a number or a UTF-8 text.
using FormatValue = std::variant<int64_t, uint64_t, double, std::string>;

// The conversions of fmt in order, or nothing when fmt holds a conversion outside the set above
// (a '%' at the very end included).
std::optional<std::vector<FormatConv>> ParseFormatConversions(std::string_view fmt);

// fmt filled with args. Nothing when fmt is unusable, when there are fewer args than
// conversions, or when an argument does not fit its conversion: %d, %u and %x take integers
// (%u and %x show a negative one as its 32-bit two's complement, as C does for an int), %.Nf takes
// a number or an integer, %s takes a text. Extra args are ignored.
std::optional<std::string> FormatChecked(std::string_view fmt, std::span<const FormatValue> args);

// The translated format filled with args when its conversions equal the English format's and the
// arguments fit; else the English one; when that fails too, the English text as it stands.
std::string FormatTranslated(std::string_view english, std::string_view translated,
                             std::span<const FormatValue> args);
