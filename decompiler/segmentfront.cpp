#include "decompiler/segmentfront.h"

#include <string_view>

#include "decompiler/textformatter.h"

namespace {

// Lays the statements of one decompiled block out as text.
class Layout {
public:
    Layout(const CSWFActionDecompiler& d, const CSWFActionSegment& s) : d_(d), brace_(s.BraceStyle()), indent_(s.IndentWidth()), endComment_(s.EndComment()) {}

    void Statements(uint32_t first, uint32_t last, uint32_t level) {
        bool skipping = false;
        int32_t skipTo = 0;
        for (const auto& st : d_.Statements()) {
            const CSWFStatement& s = *st;
            if (s.offset < static_cast<int64_t>(first)) continue;
            if (s.offset > static_cast<int64_t>(last) || (s.offset == static_cast<int64_t>(last) && s.kind == 0x91)) break;
            if (skipping) {
                if (s.offset < skipTo) continue;
                if (s.offset == skipTo) {
                    if (s.kind == 0x91) skipping = false;
                    continue;
                }
                skipping = false;
            }
            const uint16_t k = s.kind;
            if (k == 0x8C || k == 0x8D) {
                if (level > 0) --level;
                out += Indent(level) + "}\r\n";
                Open(s, level);
            } else if (k == 0x90) {
                const int32_t n = MarkerIndex(s.text, 0);
                if (n >= 0 && static_cast<size_t>(n) < d_.AnonymousFunctionEnds().size()) {
                    skipping = true;
                    skipTo = static_cast<int32_t>(d_.AnonymousFunctionEnds()[static_cast<size_t>(n)]);
                }
            } else if (CSWFStatement::IsOpener(k)) {
                Open(s, level);
            } else if (CSWFStatement::IsCloser(k)) {
                if (level > 0) --level;
                out += Indent(level);
                const std::string text = (endComment_ == 0 && k != 0x83) ? std::string("}") : "} " + s.text;
                Line(s, text, level);
            } else if ((k == 0x01 && s.actionCode != 0) || k == 0x89 || k == 0x8A) {
                out += Indent(level);
                Line(s, s.text, level);
            }
            level = level > 255 ? 255 : level;
        }
    }

    std::string out;

private:
    void Open(const CSWFStatement& s, uint32_t& level) {
        out += Indent(level);
        if (brace_ == 1) {
            Line(s, s.text + " {", level);
        } else {
            Line(s, s.text, level);
            out += Indent(level) + "{\r\n";
        }
        if (level < 255) ++level;
    }

    std::string Indent(uint32_t level) const { return std::string(size_t{level} * indent_, ' '); }

    static int32_t MarkerIndex(std::string_view text, int occurrence) {
        size_t at = 0;
        for (int i = 0;; ++i) {
            const size_t a = text.find("@%@", at);
            if (a == std::string_view::npos) return -1;
            const size_t b = text.find("@%@", a + 3);
            if (b == std::string_view::npos) return -1;
            const size_t c = text.find("@%@", b + 3);
            if (c == std::string_view::npos) return -1;
            if (i == occurrence) {
                int64_t n = 0;
                for (size_t p = b + 3; p < c; ++p) {
                    if (text[p] < '0' || text[p] > '9' || n > 1000000) return -1;
                    n = n * 10 + (text[p] - '0');
                }
                return c == b + 3 ? -1 : static_cast<int32_t>(n);
            }
            at = c + 3;
        }
    }

    // One statement line; anonymous-function markers are expanded into their bodies.
    void Line(const CSWFStatement& s, const std::string& text, uint32_t level) {
        size_t at = 0;
        bool any = false;
        const auto& starts = d_.AnonymousFunctions();
        const auto& ends = d_.AnonymousFunctionEnds();
        while (true) {
            const size_t a = text.find("@%@", at);
            if (a == std::string::npos) break;
            const size_t b = text.find("@%@", a + 3);
            if (b == std::string::npos) break;
            const size_t c = text.find("@%@", b + 3);
            if (c == std::string::npos) break;
            const int32_t n = MarkerIndex(std::string_view(text).substr(a), 0);
            if (n < 0 || static_cast<size_t>(n) >= starts.size() || static_cast<size_t>(n) >= ends.size() ||
                starts[static_cast<size_t>(n)] == nullptr) {
                out.append(text, at, c + 3 - at);  // not a marker of this block: as it stands
                at = c + 3;
                continue;
            }
            any = true;
            out.append(text, at, a - at);
            out.append(text, a + 3, b - a - 3);
            out += brace_ == 1 ? std::string(" {\r\n") : "\r\n" + Indent(level) + "{\r\n";
            const CSWFStatement* open = starts[static_cast<size_t>(n)];
            const uint32_t end = ends[static_cast<size_t>(n)];
            const bool inside = open->offset <= s.offset && static_cast<int64_t>(s.offset) < static_cast<int64_t>(end);
            if (!inside && depth_ < 64) {
                ++depth_;
                Statements(static_cast<uint32_t>(open->offset + 1), end, level + 1);
                --depth_;
            }
            out += Indent(level) + "}";
            at = c + 3;
        }
        if (!any && s.actionCode == 0x99 && text.rfind("//", 0) == 0) return;
        out.append(text, at, std::string::npos);
        out += "\r\n";
    }

    const CSWFActionDecompiler& d_;
    uint32_t brace_, indent_;
    uint8_t endComment_;
    int depth_ = 0;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string ButtonConditions(uint32_t f) {
    std::string l;
    if (f & 0x4) l += ", press";
    if ((f & 0x8) || f == 0) l += ", release";
    if (f & 0x40) l += ", releaseOutside";
    if (f & 0x1) l += ", rollOver";
    if (f & 0x2) l += ", rollOut";
    if (f & 0xA0) l += ", dragOver";
    if (f & 0x110) l += ", dragOut";
    if (const uint32_t k = (f >> 9) & 0x7F) l += ", keyPress " + Quoted(SwfKeyName(k));
    return l.size() >= 2 ? l.substr(2) : l;
}

std::string ClipConditions(uint32_t f, uint8_t key) {
    if (f == 0x40000) return "onClipEvent (construct";
    static const char* const clip[] = {"load", "enterFrame", "unload", "mouseMove", "mouseDown",
                                       "mouseUp", "keyDown", "keyUp", "data", "initialize"};
    static const char* const button[] = {"press", "release", "releaseOutside", "rollOver", "rollOut", "dragOver", "dragOut"};
    std::string l;
    if (f <= 0x200) {
        for (int i = 0; i < 10; ++i) {
            if (f & (1u << i)) l += std::string(", ") + clip[i];
        }
        return "onClipEvent (" + (l.size() >= 2 ? l.substr(2) : l);
    }
    for (int i = 0; i < 7; ++i) {
        if (f & (0x400u << i)) l += std::string(", ") + button[i];
    }
    if (f & 0x20000) l += ", keyPress " + Quoted(SwfKeyName(key));
    return "on (" + (l.size() >= 2 ? l.substr(2) : l);
}

}  // namespace

std::string SwfKeyName(uint32_t k) {
    switch (k) {
        case 1: return "<Left>";
        case 2: return "<Right>";
        case 3: return "<Home>";
        case 4: return "<End>";
        case 5: return "<Insert>";
        case 6: return "<Delete>";
        case 8: return "<Backspace>";
        case 13: return "<Enter>";
        case 14: return "<Up>";
        case 15: return "<Down>";
        case 16: return "<PageUp>";
        case 17: return "<PageDown>";
        case 18: return "<Tab>";
        case 19: return "<Escape>";
        case 32: return "<Space>";
        case 34: return "\\\"";
        case 92: return "\\\\";
        default: return std::string(1, static_cast<char>(k));
    }
}

ActionBytes ActionBytesOf(const CSWFActionSegment& segment) {
    ActionBytes b;
    b.data = segment.Bytes();
    b.size = segment.Length();
    b.version = segment.Version();
    b.kind = segment.Kind();
    b.flags = segment.Flags();
    b.option = segment.Option();
    return b;
}

void DecompileSegment(CSWFActionSegment& segment) {
    std::string& text = segment.Text();
    text.clear();
    if (segment.Language() != 1 || segment.Length() == 0) return;  // ABC blocks are not read here
    CSWFActionDecompiler d(ActionBytesOf(segment));
    d.SetOffsetAnnotation(false);
    d.Decompile();
    segment.SetClass(d.ClassFound(), d.GetClassName());

    const char* const brace = segment.BraceStyle() == 0 ? "\r\n{\r\n" : " {\r\n";
    uint32_t level = 0;
    switch (segment.Kind()) {
        case CSWFActionSegment::kButtonCondition:
            text += "on (" + ButtonConditions(segment.Flags()) + ")" + brace;
            level = 1;
            break;
        case CSWFActionSegment::kClipEvent:
            if (segment.SpriteId() >= 0) {
                text += CommentToken("// [onClipEvent of sprite " + std::to_string(segment.SpriteId()) + " in frame " +
                                     std::to_string(segment.Frame() + 1) + "]") + "\r\n";
            }
            text += ClipConditions(segment.Flags(), segment.Option()) + ")" + brace;
            level = 1;
            break;
        case CSWFActionSegment::kInitAction:
            if (segment.SpriteId() >= 0) {
                text += CommentToken("// [Initial MovieClip Action of sprite " + std::to_string(segment.SpriteId()) + "]") + "\r\n";
            }
            text += KeywordToken("#initclip ") + std::to_string(uint32_t{segment.Option()} + 1) + "\r\n";
            break;
        default: break;
    }
    Layout layout(d, segment);
    layout.Statements(0, segment.Length(), level);
    text += layout.out;
    switch (segment.Kind()) {
        case CSWFActionSegment::kButtonCondition:
        case CSWFActionSegment::kClipEvent: text += "}\r\n"; break;
        case CSWFActionSegment::kInitAction: text += KeywordToken("#endinitclip") + "\r\n"; break;
        default: break;
    }
}

std::string ListSegment(const CSWFActionSegment& segment, bool withBytes) {
    if (segment.Length() == 0) return {};
    CSWFActionDecompiler d(ActionBytesOf(segment));
    d.ListActions(withBytes);
    return d.ListingText();
}

void RegisterActionDecompiler() { SetActionDecompiler(&DecompileSegment); }
