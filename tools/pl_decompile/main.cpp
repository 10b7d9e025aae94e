// pl_decompile [--as2 | --as3] [--dump] [--list | --bytes] FILE.swf...
//
// Reads each file with the SWF reader and prints every action block it holds (frame actions,
// initialisation actions, button conditions and clip events): a comment line naming the block,
// then its decompiled text, or with --list its action listing (--bytes: with the record bytes).
// Every ABC block (DoABC, DoABC2) follows with its ActionScript 3 source, written through an
// action segment of ABC language; with --dump it gets its structural dump instead, and with
// --list or --bytes as well the listing of every method body. --as2 shows only the action
// blocks, --as3 only the ABC blocks.
// Exit status: 0 when every file was read, 1 when a file is not a readable SWF, 2 for a usage
// error.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "decompiler/abcdump.h"
#include "decompiler/segmentfront.h"
#include "startup/registerengine.h"
#include "swf/swfparse.h"

namespace {

enum class Mode { kSource, kList, kBytes };

void Print(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!out.empty() && out.back() != '\n') std::fputc('\n', stdout);
}

std::string Where(const CSWFSpriteTag& timeline, bool root) {
    if (root) return "main timeline";
    const char* what = timeline.code == SwfTag::DefineSprite ? "sprite " : "button ";
    return what + std::to_string(timeline.id);
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string Name(const CSWFActionSegment& s, const CSWFSpriteTag& timeline, bool root, int32_t frame) {
    std::string line = "// ";
    switch (s.Kind()) {
        case CSWFActionSegment::kInitAction:
            line += "DoInitAction of sprite " + std::to_string(s.SpriteId() >= 0 ? s.SpriteId() : timeline.id);
            break;
        case CSWFActionSegment::kButtonCondition:
            line += "button condition " + Hex(s.Flags()) + " of " + Where(timeline, root);
            break;
        case CSWFActionSegment::kClipEvent:
            line += "clip event " + Hex(s.Flags()) + " in " + Where(timeline, root);
            if (s.Frame() >= 0) line += ", frame " + std::to_string(s.Frame() + 1);
            if (s.SpriteId() >= 0 && s.SpriteId() != 0xFFFF) line += ", on character " + std::to_string(s.SpriteId());
            break;
        default:
            line += "DoAction in " + Where(timeline, root);
            if (frame >= 0) line += ", frame " + std::to_string(frame + 1);
            break;
    }
    return line + " (" + std::to_string(s.Length()) + " bytes)";
}

void Show(CSWFActionSegment& s, const CSWFSpriteTag& timeline, bool root, int32_t frame, Mode mode) {
    Print(Name(s, timeline, root, frame));
    if (mode == Mode::kSource) {
        Print(s.Decompile(1, 0, 4));
    } else {
        Print(mode == Mode::kBytes ? s.DumpActionBytes() : s.DumpActions());
    }
}

void ShowTimeline(CSWFSpriteTag& t, bool root, Mode mode) {
    for (auto& s : t.actions) Show(*s, t, root, -1, mode);
    for (size_t f = 0; f < t.frames.size(); ++f) {
        for (auto& s : t.frames[f]->actions) Show(*s, t, root, static_cast<int32_t>(f), mode);
    }
}

void ShowAbcBlocks(const CSWFParse& p, Mode mode, bool dump) {
    size_t n = 0;
    for (const auto& abc : p.AbcFiles()) {
        ++n;
        const char* tag = abc->TagCode() == SwfTag::DoABC2 ? "DoABC2" : "DoABC";
        Print("// " + std::string(tag) + " block " + std::to_string(n) + " (" + std::to_string(abc->Bytes().size()) +
              " bytes)");
        if (!dump) {
            // A segment of ABC language takes its tag code from the low byte of its version.
            CSWFActionSegment segment(abc->Bytes().data(), static_cast<uint32_t>(abc->Bytes().size()), TagCodeNumber(abc->TagCode()),
                                      CSWFActionSegment::kFrameAction, 0, nullptr, 0, 0, 0);
            Print(segment.Decompile(1, 0, 4));
            continue;
        }
        const bool withBytes = mode == Mode::kBytes;
        std::string dump;
        for (const std::string& section : DumpAbcFile(*abc, withBytes)) dump += section;
        Print(dump);
        if (mode != Mode::kSource) Print(ListAbcFile(*abc, withBytes));
    }
}

// 0 when read, 1 when not.
int DecompileFile(const char* path, Mode mode, bool dump, bool as2, bool as3) {
    CSWFParse p;
    p.fileName = path;
    if (!p.ParseFile(path)) {
        std::fprintf(stderr, "%s: not a readable SWF file%s%s\n", path, p.errors().empty() ? "" : ": ",
                     p.errors().empty() ? "" : p.errors().front().c_str());
        return 1;
    }
    std::printf("// %s\n", path);
    if (as2) {
        ShowTimeline(p.Root(), true, mode);
        for (CSWFTag* t : p.Root().children) {
            if (auto* s = dynamic_cast<CSWFSpriteTag*>(t)) ShowTimeline(*s, false, mode);
        }
    }
    // The ABC blocks: their source, or with --dump their dump (and listings).
    if (as3 && (dump || mode == Mode::kSource)) ShowAbcBlocks(p, mode, dump);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    Mode mode = Mode::kSource;
    bool dump = false;
    bool as2 = true;
    bool as3 = true;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0) {
            dump = true;
        } else if (std::strcmp(argv[i], "--as2") == 0) {
            as3 = false;
        } else if (std::strcmp(argv[i], "--as3") == 0) {
            as2 = false;
        } else if (std::strcmp(argv[i], "--list") == 0) {
            if (mode == Mode::kSource) mode = Mode::kList;
        } else if (std::strcmp(argv[i], "--bytes") == 0) {
            mode = Mode::kBytes;
        } else if (std::strcmp(argv[i], "--") == 0) {
            for (++i; i < argc; ++i) files.push_back(argv[i]);
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "pl_decompile: unknown option %s\n", argv[i]);
            files.clear();
            break;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: pl_decompile [--as2 | --as3] [--dump] [--list | --bytes] FILE.swf...\n");
        return 2;
    }
    int status = 0;
    for (const char* f : files) {
        try {
            if (DecompileFile(f, mode, dump, as2, as3) != 0) status = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", f, e.what());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
