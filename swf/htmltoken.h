#pragma once
// A small HTML tokenizer for the formatted text of edit-text fields: tags (name and attributes
// upper-cased, only quoted values kept, the first occurrence of a name wins) and text runs with
// the entities &lt; &gt; &nbsp; &amp; decoded. Works on zero-terminated UTF-16 text.

#include <map>
#include <string>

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
