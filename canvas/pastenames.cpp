#include "canvas/pastenames.h"

#include "model/codepage.h"
#include "model/library.h"
#include "model/obj.h"
#include "platform/errors.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

constexpr const char* kEnglishCopy = "%s copy";
constexpr const char* kEnglishNumberedCopy = "%s copy %d";
std::string g_copyFormat;
std::string g_numberedCopyFormat;

// The conversions of a format in order ("%s", "%d", ...); "%%" is not one.
std::string Conversions(std::string_view f)
{
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && (f[j] == '.' || (f[j] >= '0' && f[j] <= '9'))) ++j;
        out.append(f.substr(i, j - i + (j < f.size() ? 1 : 0)));
        out.push_back('|');
        i = j;
    }
    return out;
}

// Expands %s, %d and %% of a checked format.
std::string Expand(std::string_view f, const std::string& s, int32_t n)
{
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            const char k = f[i + 1];
            if (k == 's') { out += s; ++i; continue; }
            if (k == 'd') { out += std::to_string(n); ++i; continue; }
            if (k == '%') { out += '%'; ++i; continue; }
        }
        out.push_back(f[i]);
    }
    return out;
}

const std::string& Pick(const std::string& translated, const char* english, std::string& holder)
{
    if (!translated.empty() && Conversions(translated) == Conversions(english)) return translated;
    holder = english;
    return holder;
}

void CloneInto(kepObj& object, std::vector<std::unique_ptr<kepObj>>& clones, std::vector<const kepObj*>& path,
               size_t maxCopies)
{
    if (!object.IsKindOf(kepObjGroup)) return;
    auto* group = dynamic_cast<kepMCObj*>(&object);
    kepMovieClip* mc = group != nullptr ? group->GetMovieClip() : nullptr;
    if (mc == nullptr || mc->layers.empty() || mc->layers[0] == nullptr) return;
    kepFrameClip* clip = mc->layers[0]->GetFrameClip(0);
    if (clip == nullptr || !clip->HasContent()) return;
    if (path.size() >= 2 * 128) throw DamagedDataError("groups nested too deeply");
    path.push_back(&object);
    for (auto& key : clip->keys) {
        kepObj* source = key ? key->GetObject() : nullptr;
        if (source == nullptr) continue;
        for (const kepObj* p : path)
            if (p == source) throw DamagedDataError("a group that contains itself");
        // Shared groups copy once per place: a few bytes of references can ask for exponentially
        // many copies, so the copies of one call are capped.
        if (clones.size() >= maxCopies) throw DamagedDataError("too many objects to copy");
        std::unique_ptr<kepObj> copy = source->Clone();
        if (!copy) throw DamagedDataError("an object that cannot be copied");
        copy->name = source->name;
        kepObj* raw = copy.get();
        clones.push_back(std::move(copy));  // counted at once, so the cap is exact
        if (raw->IsKindOf(kepObjGroup)) {
            // The copy still refers to what its source refers to; the source stands on the path.
            path.push_back(source);
            CloneInto(*raw, clones, path, maxCopies);
            path.pop_back();
        }
        key->SetObject(raw);
    }
    path.pop_back();
}

}  // namespace

void SetCopyNameFormats(std::string copyFormat, std::string numberedCopyFormat)
{
    g_copyFormat = std::move(copyFormat);
    g_numberedCopyFormat = std::move(numberedCopyFormat);
}

std::string FormatCopyName(const std::string& name)
{
    std::string holder;
    return Expand(Pick(g_copyFormat, kEnglishCopy, holder), name, 0);
}

std::string FormatNumberedCopyName(const std::string& name, int32_t number)
{
    std::string holder;
    return Expand(Pick(g_numberedCopyFormat, kEnglishNumberedCopy, holder), name, number);
}

CCopyNamer::CCopyNamer(const kepLibrary& library)
{
    for (const auto& obj : library.GetObjects()) taken_.insert(FoldCaseUtf8(obj->name));
}

std::string CCopyNamer::Name(const std::string& name)
{
    const std::string base = FoldCaseUtf8(name);
    taken_.insert(base);
    int32_t& next = nextNumber_[base];
    if (next == 0) {
        // The first copy of a base name tries the plain copy name.
        next = 1;
        std::string candidate = FormatCopyName(name);
        if (taken_.insert(FoldCaseUtf8(candidate)).second) return candidate;
    }
    for (;; ++next) {
        std::string candidate = FormatNumberedCopyName(name, next);
        if (taken_.insert(FoldCaseUtf8(candidate)).second) {
            ++next;
            return candidate;
        }
    }
}

void MakeUniqueCopyName(kepLibrary& library, std::string& name)
{
    if (name.empty()) library.NewSymbolName(name, true);
    // The name alone first: unlike a pasted copy, the name asked about need not be taken.
    const std::string folded = FoldCaseUtf8(name);
    for (const auto& obj : library.GetObjects()) {
        if (FoldCaseUtf8(obj->name) == folded) {
            name = CCopyNamer(library).Name(name);
            return;
        }
    }
}

void CloneGroupContents(kepObj& object, std::vector<std::unique_ptr<kepObj>>& clones, size_t maxCopies)
{
    std::vector<const kepObj*> path;
    CloneInto(object, clones, path, maxCopies);
}
