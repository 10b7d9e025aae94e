#include "decompiler/textformatter.h"

#include <memory>

namespace {

std::unique_ptr<CSWFTextFormatter>& Holder() {
    static std::unique_ptr<CSWFTextFormatter> holder;
    return holder;
}

// Continues the search behind the inserted text, so a replacement that contains the searched text
// is not replaced again. The searched text must not be empty, since an empty one matches at every
// position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

constexpr std::string_view kSpanBlue = "<span class=\"blue\">";
constexpr std::string_view kSpanGrey = "<span class=\"grey\">";
constexpr std::string_view kSpanBrown = "<span class=\"brown\">";
constexpr std::string_view kSpanEnd = "</span>";

}  // namespace

CSWFTextFormatter::CSWFTextFormatter() {
    // The class names in this style sheet must match those in the span constants, or coloured
    // tokens lose their colour.
    pageHead_ =
        "<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        "<style type=\"text/css\">\n"
        ".blue{color:rgb(0,0,255);}\n"
        ".grey{color:rgb(128,128,128);}\n"
        ".brown{color:rgb(0,128,128);}\n"
        "</style>\n</head>\n";
}

CSWFTextFormatter& CSWFTextFormatter::Instance() {
    auto& holder = Holder();
    // The private constructor rules out make_unique here. Release destroys the object, so a
    // reference obtained earlier must not be used after it.
    if (!holder) holder.reset(new CSWFTextFormatter());
    return *holder;
}

void CSWFTextFormatter::Release() { Holder().reset(); }

std::string CSWFTextFormatter::ColorToken(std::string_view text, int tokenClass) const {
    if (!html_ || text.empty()) return std::string(text);
    std::string_view open = kSpanBlue;
    if (tokenClass == kComment) open = kSpanGrey;
    if (tokenClass == kString) open = kSpanBrown;
    std::string out;
    out.reserve(open.size() + text.size() + kSpanEnd.size());
    out.append(open).append(text).append(kSpanEnd);
    return out;
}

std::string CSWFTextFormatter::WrapPage(std::string_view text) const {
    if (!html_) return std::string(text);
    std::string out = "<html>\n";
    out += pageHead_;
    out += "<body>\n<pre>\n";
    out.append(text);
    out += "</pre>\n</body>\n</html>\n";
    return out;
}

bool CSWFTextFormatter::HoldsAnchor(std::string_view text) {
    const size_t lt = text.find('<');
    if (lt == std::string_view::npos) return false;
    const size_t n = text.size();
    size_t i = lt + 1;
    // The length test comes first because n - 7 is unsigned and would wrap for short text. At
    // least seven characters must follow the bracket: "<a href=" has n = 8 and i = 1, which just
    // passes.
    if (n < 7 || i > n - 7) return false;
    while (text[i] == ' ' && i < n - 6) ++i;
    if (text[i] != 'a') return false;
    ++i;
    while (i < n && text[i] == ' ' && i < n - 5) ++i;
    return i + 4 <= n && text.substr(i, 4) == "href";
}

std::string CSWFTextFormatter::EscapeAnchorTags(std::string_view text) const {
    if (!html_ || !HoldsAnchor(text)) return std::string(text);
    return EscapeAngles(text);
}

std::string CSWFTextFormatter::EscapeAngles(std::string_view text) const {
    std::string out(text);
    if (!html_) return out;
    ReplaceAll(out, "<", "&lt;");
    ReplaceAll(out, ">", "&gt;");
    return out;
}

bool CSWFTextFormatter::HasEntities(std::string_view text) const {
    if (!html_) return false;
    return text.find("&lt;") != std::string_view::npos || text.find("&gt;") != std::string_view::npos;
}

std::string CSWFTextFormatter::UnescapeAngles(std::string_view text) const {
    std::string out(text);
    if (!HasEntities(text)) return out;
    ReplaceAll(out, "&lt;", "<");
    ReplaceAll(out, "&gt;", ">");
    return out;
}

std::string CSWFTextFormatter::StripSpans(std::string_view text) const {
    std::string out(text);
    if (!html_) return out;
    for (;;) {
        const size_t blue = out.find(kSpanBlue);
        const size_t grey = out.find(kSpanGrey);
        const size_t brown = out.find(kSpanBrown);
        if (blue == std::string::npos && grey == std::string::npos && brown == std::string::npos) break;
        // An opening tag with no closing tag left stays in the text, and the loop ends here
        // instead of finding it again forever.
        if (out.find(kSpanEnd) == std::string::npos) break;
        if (blue != std::string::npos) {
            out.erase(blue, kSpanBlue.size());
        } else if (grey != std::string::npos) {
            out.erase(grey, kSpanGrey.size());
        } else {
            out.erase(brown, kSpanBrown.size());
        }
        const size_t end = out.find(kSpanEnd);
        if (end == std::string::npos) break;
        out.erase(end, kSpanEnd.size());
    }
    return out;
}
