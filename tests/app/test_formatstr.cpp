// The user-interface formatter: the accepted conversions, argument checks and the fallback from a
// translation whose conversions differ from the English text's.
#include <gtest/gtest.h>

#include <vector>

#include "app/base/formatstr.h"

namespace {

using Args = std::vector<FormatValue>;

TEST(FormatStr, FillsEachAcceptedConversion) {
    struct Case {
        const char* fmt;
        Args args;
        const char* expected;
    };
    const Case cases[] = {
        {"%d items", {int64_t{-42}}, "-42 items"},
        {"%u", {uint64_t{4000000000u}}, "4000000000"},
        {"%u", {int64_t{-1}}, "4294967295"},
        {"0x%x", {int64_t{255}}, "0xff"},
        {"'%s'", {std::string("K\xC3\xB6ln")}, "'K\xC3\xB6ln'"},
        {"%.2f pt", {1.005}, "1.00 pt"},  // 1.005 is below 1.005 in binary; C locale point
        {"%.0f", {int64_t{7}}, "7"},
        {"%.3f", {2.5}, "2.500"},
        {"100%%", {}, "100%"},
        {"%d%%", {int64_t{37}}, "37%"},
        {"no conversions", {int64_t{1}}, "no conversions"},  // extra arguments are ignored
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        const auto text = FormatChecked(c.fmt, c.args);
        ASSERT_TRUE(text.has_value()) << c.fmt;
        EXPECT_EQ(*text, c.expected) << c.fmt;
    }
}

TEST(FormatStr, RefusesOtherConversionsAndMisfits) {
    struct Case {
        const char* fmt;
        Args args;
    };
    const Case cases[] = {
        {"%n", {int64_t{1}}},            // writes through a pointer in C
        {"%p", {int64_t{1}}},
        {"%ld", {int64_t{1}}},
        {"%5d", {int64_t{1}}},
        {"%f", {1.0}},                   // only %.Nf
        {"%.f", {1.0}},
        {"%.99f", {1.0}},
        {"50%", {}},                     // a lone '%' at the end
        {"%s %s", {std::string("a")}},   // too few arguments
        {"%d", {std::string("a")}},      // a text for a number
        {"%s", {int64_t{3}}},            // a number for a text
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FormatChecked(c.fmt, c.args).has_value()) << c.fmt;
    }
    EXPECT_FALSE(ParseFormatConversions("%n").has_value());
    EXPECT_EQ(ParseFormatConversions("%s: %d of %u (%.1f%%) %x"),
              (std::vector<FormatConv>{FormatConv::String, FormatConv::Int, FormatConv::Unsigned,
                                       FormatConv::Fixed, FormatConv::Hex}));
}

TEST(FormatStr, TranslationWithOtherConversionsFallsBackOnEnglish) {
    const Args args = {std::string("Plindoria")};
    const char* english = "Please restart %s to apply the new language.";
    struct Case {
        const char* translated;
        const char* expected;
    };
    const Case cases[] = {
        // Same conversions: the translation is used.
        {"Bitte %s neu starten.", "Bitte Plindoria neu starten."},
        // A number where the English text has a text, a missing conversion, an extra one, an
        // unknown one: all fall back on English.
        {"Bitte %d neu starten.", "Please restart Plindoria to apply the new language."},
        {"Bitte neu starten.", "Please restart Plindoria to apply the new language."},
        {"Bitte %s neu starten %s.", "Please restart Plindoria to apply the new language."},
        {"Bitte %n neu starten.", "Please restart Plindoria to apply the new language."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTranslated(english, c.translated, args), c.expected) << c.translated;
    }
    // Precisions may differ; the kind and order may not.
    EXPECT_EQ(FormatTranslated("%.1f cm", "%.3f cm!", Args{2.0}), "2.000 cm!");
    EXPECT_EQ(FormatTranslated("%d of %s", "%s von %d", Args{int64_t{1}, std::string("x")}), "1 of x");
    // When the English text itself does not fit, it is shown as it stands.
    EXPECT_EQ(FormatTranslated("%d files", "%d Dateien", Args{std::string("x")}), "%d files");
}

}  // namespace
