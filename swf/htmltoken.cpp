#include "swf/htmltoken.h"

namespace {

std::u16string Upper(std::u16string s) {
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return s;
}

void ReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::u16string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

void HtmlParseAttributes(std::u16string_view text, std::map<std::u16string, std::u16string>& attributes) {
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsBlank(text[i])) ++i;
        if (i >= n) return;
        const size_t nameStart = i;
        while (i < n && !IsBlank(text[i]) && text[i] != u'=') ++i;
        const std::u16string name = Upper(std::u16string(text.substr(nameStart, i - nameStart)));
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                ++i;
                const size_t valueStart = i;
                while (i < n && text[i] != u'"' && text[i] != u'\'') ++i;
                std::u16string value(text.substr(valueStart, i - valueStart));
                if (i < n) ++i;
                attributes.emplace(name, std::move(value));
            }
        }
        if (i == nameStart) ++i;  // a lone '=' or similar: move on
    }
}

bool HtmlReadToken(const char16_t*& cursor, HtmlToken& token) {
    token.text.clear();
    token.attributes.clear();
    if (cursor == nullptr || *cursor == 0) return false;
    if (*cursor == u'<') {
        const char16_t* p = cursor + 1;
        while (*p != 0 && *p != u'>') ++p;
        if (*p == 0) {
            cursor = p;
            return false;
        }
        const std::u16string_view tag(cursor + 1, static_cast<size_t>(p - cursor - 1));
        cursor = p + 1;
        token.kind = 0;
        size_t nameEnd = 0;
        while (nameEnd < tag.size() && !IsBlank(tag[nameEnd])) ++nameEnd;
        token.text = Upper(std::u16string(tag.substr(0, nameEnd)));
        HtmlParseAttributes(tag.substr(nameEnd), token.attributes);
        return true;
    }
    const char16_t* p = cursor;
    while (*p != 0 && *p != u'<') ++p;
    token.kind = 1;
    token.text.assign(cursor, p);
    cursor = p;
    ReplaceAll(token.text, u"&lt;", u"<");
    ReplaceAll(token.text, u"&gt;", u">");
    ReplaceAll(token.text, u"&nbsp;", u" ");
    ReplaceAll(token.text, u"&amp;", u"&");
    return true;
}
