#pragma once
// The one token formatter of the script decompilers. In plain-text mode (the mode it is made in)
// every operation hands its input back unchanged; in HTML mode keywords, comments and string
// literals are wrapped in coloured spans and angle brackets of literals are entity-escaped.
//
// Thread safety: not thread-safe; use from one thread. Instance() makes the one formatter on first
// use without a lock, and SetOutputMode changes it for every caller.

#include <string>
#include <string_view>

class CSWFTextFormatter {
public:
    // Token classes of ColorToken; any other value counts as kKeyword.
    enum TokenClass : int { kKeyword = 0, kComment = 1, kString = 2 };

    static CSWFTextFormatter& Instance();
    // Destroys the formatter; the next Instance() makes a fresh one in plain mode.
    static void Release();

    void SetOutputMode(int32_t mode) { html_ = mode == 1; }
    bool IsHtml() const { return html_; }

    std::string ColorToken(std::string_view text, int tokenClass) const;
    std::string WrapPage(std::string_view text) const;
    // Escapes the angle brackets of a literal when the literal holds an anchor tag.
    std::string EscapeAnchorTags(std::string_view text) const;
    // Escapes every angle bracket.
    std::string EscapeAngles(std::string_view text) const;
    bool HasEntities(std::string_view text) const;
    std::string UnescapeAngles(std::string_view text) const;
    // Removes the spans ColorToken writes, in pairs.
    std::string StripSpans(std::string_view text) const;

    // The anchor test of EscapeAnchorTags, independent of the mode.
    static bool HoldsAnchor(std::string_view text);

private:
    CSWFTextFormatter();
    std::string pageHead_;
    bool html_ = false;
};

// Short forms used by the decompilers.
inline std::string KeywordToken(std::string_view w) { return CSWFTextFormatter::Instance().ColorToken(w, 0); }
inline std::string CommentToken(std::string_view w) { return CSWFTextFormatter::Instance().ColorToken(w, 1); }
inline std::string StringToken(std::string_view w) { return CSWFTextFormatter::Instance().ColorToken(w, 2); }
