#include "app/base/formatstr.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int kMaxPrecision = 20;

struct Conversion {
    FormatConv kind;
    int precision;
};

// Reads the conversion starting after the '%' at fmt[i]; advances i past it. Nothing when it is
// not one of ours. A "%%" is reported through isPercent.
std::optional<Conversion> ReadConversion(std::string_view fmt, size_t& i, bool& isPercent) {
    isPercent = false;
    if (i >= fmt.size()) return std::nullopt;
    const char c = fmt[i];
    switch (c) {
        case '%': ++i; isPercent = true; return Conversion{FormatConv::String, 0};
        case 'd': ++i; return Conversion{FormatConv::Int, 0};
        case 'u': ++i; return Conversion{FormatConv::Unsigned, 0};
        case 'x': ++i; return Conversion{FormatConv::Hex, 0};
        case 's': ++i; return Conversion{FormatConv::String, 0};
        case '.': {
            size_t j = i + 1;
            int precision = 0;
            size_t digits = 0;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 2) {
                precision = precision * 10 + (fmt[j] - '0');
                ++j;
                ++digits;
            }
            if (digits == 0 || precision > kMaxPrecision || j >= fmt.size() || fmt[j] != 'f') {
                return std::nullopt;
            }
            i = j + 1;
            return Conversion{FormatConv::Fixed, precision};
        }
        default: return std::nullopt;
    }
}

// Walks fmt: literal runs go to literal(text), conversions to conversion(c). False when fmt holds
// a conversion outside the set, or a callback refuses.
template <typename Literal, typename Convert>
bool Walk(std::string_view fmt, Literal&& literal, Convert&& conversion) {
    size_t i = 0;
    while (i < fmt.size()) {
        const size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            literal(fmt.substr(i));
            break;
        }
        if (pct > i) literal(fmt.substr(i, pct - i));
        i = pct + 1;
        bool isPercent = false;
        const std::optional<Conversion> c = ReadConversion(fmt, i, isPercent);
        if (!c) return false;
        if (isPercent) {
            literal("%");
        } else if (!conversion(*c)) {
            return false;
        }
    }
    return true;
}

template <typename T>
void AppendNumber(std::string& out, T value, int base = 10) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    out.append(buffer, result.ptr);
}

bool AppendArg(std::string& out, const Conversion& c, const FormatValue& arg) {
    switch (c.kind) {
        case FormatConv::Int:
            if (const auto* v = std::get_if<int64_t>(&arg)) { AppendNumber(out, *v); return true; }
            if (const auto* v = std::get_if<uint64_t>(&arg)) { AppendNumber(out, *v); return true; }
            return false;
        case FormatConv::Unsigned:
        case FormatConv::Hex: {
            const int base = c.kind == FormatConv::Hex ? 16 : 10;
            if (const auto* v = std::get_if<uint64_t>(&arg)) { AppendNumber(out, *v, base); return true; }
            if (const auto* v = std::get_if<int64_t>(&arg)) {
                const uint64_t u = *v >= 0 ? static_cast<uint64_t>(*v)
                                           : static_cast<uint64_t>(static_cast<uint32_t>(*v));
                AppendNumber(out, u, base);
                return true;
            }
            return false;
        }
        case FormatConv::String:
            if (const auto* v = std::get_if<std::string>(&arg)) { out += *v; return true; }
            return false;
        case FormatConv::Fixed: {
            double value = 0;
            if (const auto* v = std::get_if<double>(&arg)) value = *v;
            else if (const auto* v = std::get_if<int64_t>(&arg)) value = static_cast<double>(*v);
            else if (const auto* v = std::get_if<uint64_t>(&arg)) value = static_cast<double>(*v);
            else return false;
            if (std::isnan(value)) { out += "nan"; return true; }
            if (std::isinf(value)) { out += value < 0 ? "-inf" : "inf"; return true; }
            char buffer[400];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                              std::chars_format::fixed, c.precision);
            if (result.ec != std::errc()) return false;
            out.append(buffer, result.ptr);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::vector<FormatConv>> ParseFormatConversions(std::string_view fmt) {
    std::vector<FormatConv> kinds;
    const bool ok = Walk(fmt, [](std::string_view) {},
                         [&](const Conversion& c) { kinds.push_back(c.kind); return true; });
    if (!ok) return std::nullopt;
    return kinds;
}

std::optional<std::string> FormatChecked(std::string_view fmt, std::span<const FormatValue> args) {
    std::string out;
    size_t next = 0;
    const bool ok = Walk(fmt, [&](std::string_view text) { out += text; },
                         [&](const Conversion& c) {
                             if (next >= args.size()) return false;
                             return AppendArg(out, c, args[next++]);
                         });
    if (!ok) return std::nullopt;
    return out;
}

std::string FormatTranslated(std::string_view english, std::string_view translated,
                             std::span<const FormatValue> args) {
    const auto englishKinds = ParseFormatConversions(english);
    if (translated != english && englishKinds) {
        const auto translatedKinds = ParseFormatConversions(translated);
        if (translatedKinds && *translatedKinds == *englishKinds) {
            if (auto text = FormatChecked(translated, args)) return *text;
        }
    }
    if (auto text = FormatChecked(english, args)) return *text;
    return std::string(english);
}
