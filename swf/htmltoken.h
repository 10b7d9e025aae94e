#pragma once
// A small HTML tokenizer for the formatted text of edit-text fields: tags (name and attributes
// upper-cased, only quoted values kept, a value ends at the quote that opened it, the first
// occurrence of a name wins) and text runs. Text and values have their entities decoded in one
// pass: &lt; &gt; &nbsp; &amp; &quot; &apos; and numeric &#NNN; / &#xHHH;. Works on
// zero-terminated UTF-16 text.
//
// Thread safety: the functions may run on several threads at once.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct HtmlToken {
    uint32_t kind = 1;  // 0 tag, 1 text
    std::u16string text;  // the upper-cased tag name, or the decoded text
    std::map<std::u16string, std::u16string> attributes;
};

// The next token at cursor, which moves past it. False when the text is exhausted or a tag is
// not closed before the end (the cursor then stays at the end).
bool HtmlReadToken(const char16_t*& cursor, HtmlToken& token);

// Fills attributes from the text inside the angle brackets after the tag name.
void HtmlParseAttributes(std::u16string_view text, std::map<std::u16string, std::u16string>& attributes);

// Replaces the entities above in one pass; unknown or malformed entities stay as they are.
std::u16string HtmlDecodeEntities(std::u16string_view text);
