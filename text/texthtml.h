#pragma once
// The HTML subset of edit texts: the tag record the writer builds and serialises, and the text
// escaping. The reader and writer themselves are kepText::ParseHtml and kepText::WriteHtml
// (text/textobj.h); tokens come from the SWF folder's HTML token reader (swf/htmltoken.h).
//
// Thread safety: plain values and free functions; they may run on several threads at once.

#include <map>
#include <string>

class HtmlTagRecord {
public:
    explicit HtmlTagRecord(std::u16string name);
    // Upper-cases the name; replaces the value of an attribute already present.
    void AddAttribute(const std::u16string& name, const std::u16string& value);
    // The value, or empty when absent; the name is given upper-case.
    std::u16string GetAttribute(const std::u16string& name) const;
    // <NAME A="v" ...> in attribute-name order, values escaped (& < > ").
    std::u16string Serialize() const;

    std::u16string name;
    std::map<std::u16string, std::u16string> attributes;
};

// Appends text with & < > escaped and the second of two spaces as &nbsp;.
void HtmlEscapeText(std::u16string& out, const std::u16string& text);
// Appends an attribute value with & < > " escaped.
void HtmlEscapeValue(std::u16string& out, const std::u16string& value);
