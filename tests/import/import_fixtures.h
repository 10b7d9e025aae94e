#pragma once
// Shared set-up of the SWF import tests: the model's types registered once, and a parse-and-import
// of a movie image into a fresh library and clip.
#include <memory>
#include <vector>

#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace importtest {

inline void RegisterTypes() {
    RegisterTimelineTypes();
    RegisterClipObjectTypes();
    RegisterTextTypes();
}

struct Imported {
    CSWFParse parser;
    kepLibrary library;
    kepMovieClip clip;
    bool parsed = false;
    bool imported = false;
    SwfImportReport report;
    std::string mainClassName;

    explicit Imported(const std::vector<uint8_t>& movie, bool cancelAfterFirst = false) {
        parsed = parser.ParseMemory(movie.data(), movie.size());
        if (!parsed) return;
        SWFImporter importer(&parser, &library);
        if (cancelAfterFirst) importer.progress = [this](int) { parser.cancel = true; };
        imported = importer.ImportSWF(&parser.Root(), &clip);
        report = importer.report();
        mainClassName = importer.mainClassName;
    }
    std::vector<kepObj*> OfType(uint32_t type) const {
        std::vector<kepObj*> out;
        for (const auto& o : library.GetObjects())
            if (o->GetType() == type) out.push_back(o.get());
        return out;
    }
    kepLayer* Layer(const std::string& name) const { return clip.FindLayer(name.c_str()); }
};

}  // namespace importtest
