#include "decompiler/segmentfront.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "decompiler/abcdump.h"
#include "decompiler/abcsource.h"
#include "decompiler/textformatter.h"

namespace {

// Lays the statements of one decompiled block out as text. Levels are not bounded by a byte:
// the indentation cache grows with the deepest level met (up to kMaxIndentLevel), and every line
// takes its indentation from that cache, so the text costs what it prints. Each anonymous function's body is
// written once, where its marker first stands; a marker met again (a function kept in a register
// and used twice, or a string literal holding marker text, so function 0 could name function 1
// and function 1 function 0) prints the name the function was stored into, or its head, so
// expansion always ends and no marker is left in the text.
class Layout {
public:
    // Writes into out, so what was laid out stays there should a later line fail.
    Layout(const CSWFActionDecompiler& d, const CSWFActionSegment& s, std::string& text)
        : out(text), d_(d), brace_(s.BraceStyle()), indent_(s.IndentWidth()), endComment_(s.EndComment()),
          expanded_(d.AnonymousFunctions().size(), false) {}

    // Every brace this writes is matched: a closer with no block of this call open prints its
    // end comment alone (a do-while's condition as a line), an else with none opens its block
    // only, and blocks still open at the end are closed.
    void PrintStatements(uint32_t first, uint32_t last, uint32_t level) {
        bool skipping = false;
        int64_t skipTo = 0;
        uint64_t open = 0;  // blocks this call opened and has not closed
        const auto& statements = d_.Statements();
        for (auto at = statements.begin(); at != statements.end(); ++at) {
            const CSWFStatement& s = **at;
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
                if (open > 0) {
                    --open;
                    if (level > 0) --level;
                    out += Indent(level);
                    out += "}\r\n";
                }
                Open(s, level);
                ++open;
            } else if (k == 0x90) {
                const int32_t n = CSWFActionSegment::MarkerIndex(s.text, 0);
                if (n >= 0 && static_cast<size_t>(n) < d_.AnonymousFunctionEnds().size()) {
                    skipping = true;
                    skipTo = d_.AnonymousFunctionEnds()[static_cast<size_t>(n)];
                }
            } else if (CSWFStatement::IsOpener(k)) {
                Open(s, level);
                ++open;
            } else if (CSWFStatement::IsCloser(k)) {
                if (open == 0) {
                    if ((endComment_ != 0 || k == 0x83) && !s.text.empty()) {
                        out += Indent(level);
                        PrintStatement(s, s.text, level);
                    }
                    continue;
                }
                --open;
                if (level > 0) --level;
                out += Indent(level);
                if (endComment_ == 0 && k != 0x83) {
                    PrintStatement(s, "}", level);
                } else {
                    PrintStatement(s, s.text, level, "} ");
                }
            } else if ((k == 0x01 && s.actionCode != 0) || k == 0x89 || k == 0x8A) {
                // A jump no structure took prints as a comment line that says where it goes, so
                // the code it skips does not read as if it ran.
                if (s.actionCode == 0x99 && s.text.rfind("//", 0) == 0 && s.text.find("@%@") == std::string::npos) {
                    if (SkipsNothing(s, std::next(at), statements.end())) continue;
                    out += Indent(level);
                    PrintStatement(s, CommentToken("// unstructured jump to " + std::to_string(s.endOffset)), level);
                    continue;
                }
                out += Indent(level);
                PrintStatement(s, s.text, level);
            }
        }
        for (; open > 0; --open) {
            if (level > 0) --level;
            out += Indent(level);
            out += "}\r\n";
        }
    }

    // Blocks deeper than this indent no further, so hostile nesting (a jump reaches 32 KB, some
    // thousands of blocks) cannot make the text grow with the square of the depth: a line starts
    // with at most this many levels (128 columns at the usual width of 4). Real scripts stay far
    // below it, and a reader gains nothing from more.
    static constexpr uint32_t kMaxIndentLevel = 32;

    // The indentation of a level, made once per level.
    const std::string& Indent(uint32_t level) {
        level = level < kMaxIndentLevel ? level : kMaxIndentLevel;
        while (indents_.size() <= level) indents_.emplace_back(indents_.size() * indent_, ' ');
        return indents_[level];
    }

    std::string& out;

private:
    // Whether a jump lands where the code runs on to anyway: nothing printed as code stands
    // between it and its target (block ends may).
    template <typename It>
    static bool SkipsNothing(const CSWFStatement& jump, It next, It end) {
        if (!jump.IsForwardJump()) return false;
        for (int steps = 0; next != end; ++next) {
            const CSWFStatement& s = **next;
            if (s.kind == 0 || CSWFStatement::IsCloser(s.kind) || (s.kind == 1 && s.actionCode == 0)) {
                if (++steps > 64) return false;
                continue;
            }
            return s.offset >= jump.endOffset;
        }
        return true;
    }

    void Open(const CSWFStatement& s, uint32_t& level) {
        out += Indent(level);
        if (brace_ == 1) {
            PrintStatement(s, s.text, level, {}, " {");
        } else {
            PrintStatement(s, s.text, level);
            out += Indent(level);
            out += "{\r\n";
        }
        ++level;
    }

    // One statement line, the text between prefix and suffix, each appended where it stands (no
    // line is put together first); anonymous-function markers are expanded into their bodies.
    void PrintStatement(const CSWFStatement& s, std::string_view text, uint32_t level, std::string_view prefix = {},
                        std::string_view suffix = {}) {
        out += prefix;
        size_t at = 0;
        const auto& starts = d_.AnonymousFunctions();
        const auto& ends = d_.AnonymousFunctionEnds();
        while (true) {
            const size_t a = text.find("@%@", at);
            if (a == std::string::npos) break;
            const size_t b = text.find("@%@", a + 3);
            if (b == std::string::npos) break;
            const size_t c = text.find("@%@", b + 3);
            if (c == std::string::npos) break;
            const int32_t n = CSWFActionSegment::MarkerIndex(text.substr(a), 0);
            const size_t fn = static_cast<size_t>(n);
            if (n < 0 || fn >= starts.size() || fn >= ends.size() || starts[fn] == nullptr) {
                out += text.substr(at, c + 3 - at);  // not a marker of this block (a string's text): as it stands
                at = c + 3;
                continue;
            }
            if (expanded_[fn]) {
                // Met again: the body is written once; here the function is named by what it
                // was stored into, or by its head.
                const auto& names = d_.AnonymousFunctionNames();
                out += text.substr(at, a - at);
                if (fn < names.size() && !names[fn].empty()) {
                    out += names[fn];
                } else {
                    out += text.substr(a + 3, b - a - 3);
                }
                at = c + 3;
                continue;
            }
            expanded_[fn] = true;
            out += text.substr(at, a - at);
            out += text.substr(a + 3, b - a - 3);
            if (brace_ == 1) {
                out += " {\r\n";
            } else {
                out += "\r\n";
                out += Indent(level);
                out += "{\r\n";
            }
            const CSWFStatement* open = starts[fn];
            const uint32_t end = ends[fn];
            const bool inside = open->offset <= s.offset && static_cast<int64_t>(s.offset) < static_cast<int64_t>(end);
            if (!inside && depth_ < 64) {
                ++depth_;
                PrintStatements(static_cast<uint32_t>(open->offset + 1), end, level + 1);
                --depth_;
            }
            out += Indent(level);
            out += "}";
            at = c + 3;
        }
        out += text.substr(at);
        out += suffix;
        out += "\r\n";
    }

    const CSWFActionDecompiler& d_;
    uint32_t brace_, indent_;
    uint8_t endComment_;
    int depth_ = 0;
    std::vector<bool> expanded_;       // anonymous functions whose body has been written
    std::vector<std::string> indents_;  // indentation by level, grown on demand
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
    if (const uint32_t k = (f >> 9) & 0x7F) l += ", keyPress " + Quoted(CSWFActionSegment::KeyName(k));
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
    if (f & 0x20000) l += ", keyPress " + Quoted(CSWFActionSegment::KeyName(key));
    return "on (" + (l.size() >= 2 ? l.substr(2) : l);
}

}  // namespace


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

namespace {

// An ABC block handed over as a segment (language other than 1): the tag code is the low byte of
// the version field. Modes 1 and 2 dump it, any other mode writes its source; each entry of the
// result (a dump section, the whole source) is appended as "\t" + entry + "\r\n".
// A failure part way (an allocation that cannot be made) keeps the text made so far and ends it
// with a comment line.
bool ProcessABC(CSWFActionSegment& segment, uint8_t mode) {
    if (segment.Length() == 0) return false;
    AS3AbcFile file(segment.Bytes(), segment.Length(), ToSwfTag(segment.Version() & 0xFF));
    file.SetOptions(segment.EndComment() != 0, static_cast<int32_t>(segment.BraceStyle()),
                    static_cast<int32_t>(segment.IndentWidth()));
    std::string& text = segment.Text();
    auto append = [&text](const std::string& entry) {
        text += '\t';
        text += entry;
        text += "\r\n";
    };
    try {
        if (mode == 1 || mode == 2) {
            for (const std::string& entry : DumpAbcFile(file, mode == 2)) append(entry);
        } else {
            // The source is written straight into the text, so a failure keeps what was made.
            text += '\t';
            WriteAbcSource(file, text);
            text += "\r\n";
        }
    } catch (const std::exception& e) {
        text += "\r\n\t// decompiling stopped: ";
        text += e.what();
        text += "\r\n";
    }
    return true;
}

}  // namespace

bool ProcessSegment(CSWFActionSegment& segment, uint8_t mode) {
    segment.Text().clear();
    if (segment.Language() != 1) return ProcessABC(segment, mode);
    if (segment.Length() == 0) return false;
    if (mode == 1 || mode == 2) {
        segment.Text() = ListSegment(segment, mode == 2);
        return true;
    }
    DecompileSegment(segment);
    return true;
}

void DecompileSegment(CSWFActionSegment& segment) {
    std::string& text = segment.Text();
    text.clear();
    if (segment.Language() != 1) {
        ProcessABC(segment, 0);
        return;
    }
    if (segment.Length() == 0) return;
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
    // One allocation for the text where the statements tell its size: the lines, their ends and a
    // little indentation each (growing by doubling instead copies and touches twice the memory).
    size_t estimate = text.size() + 64;
    for (const auto& s : d.Statements()) estimate += s->text.size() + 16;
    text.reserve(std::min<size_t>(estimate, size_t{256} << 20));
    Layout layout(d, segment, text);
    // The whole block, with the ends of functions that run to its last byte (a body's own
    // closing line is left out only when its marker writes the body).
    const uint32_t last = segment.Length() < UINT32_MAX ? segment.Length() + 1 : UINT32_MAX;
    layout.PrintStatements(0, last, level);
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

namespace {
void ListHook(CSWFActionSegment& segment, bool withBytes) { ProcessSegment(segment, withBytes ? 2 : 1); }
}  // namespace

void RegisterActionDecompiler() {
    SetActionDecompiler(&DecompileSegment);
    SetActionLister(&ListHook);
}
