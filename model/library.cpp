#include "model/library.h"

#include <algorithm>

#include "model/binstream.h"
#include "model/layernames.h"
#include "model/obj.h"
#include "model/objfactory.h"
#include "platform/errors.h"

kepLibrary::kepLibrary() = default;

kepLibrary::~kepLibrary() { Clear(); }

void kepLibrary::Clear() {
    std::vector<kepObj*> objects = std::move(m_objects);
    m_objects.clear();
    for (kepObj* obj : objects) {
        obj->FreeData();
        delete obj;
    }
    m_legacyIds.clear();
}

void kepLibrary::Add(kepObj* obj) {
    if (obj) m_objects.push_back(obj);
}

void kepLibrary::AddFront(kepObj* obj) {
    if (obj) m_objects.insert(m_objects.begin(), obj);
}

kepObj* kepLibrary::Remove(kepObj* obj) {
    auto it = std::find(m_objects.begin(), m_objects.end(), obj);
    if (it == m_objects.end()) return nullptr;
    m_objects.erase(it);
    std::erase_if(m_legacyIds, [obj](const auto& e) { return e.second == obj; });
    return obj;
}

void kepLibrary::RemoveObjects(const std::unordered_set<kepObj*>& objs) {
    if (objs.empty()) return;
    std::erase_if(m_objects, [&](kepObj* o) { return objs.count(o) != 0; });
    std::erase_if(m_legacyIds, [&](const auto& e) { return objs.count(e.second) != 0; });
}

bool kepLibrary::Contains(const kepObj* obj) const {
    return std::find(m_objects.begin(), m_objects.end(), obj) != m_objects.end();
}

kepObj* kepLibrary::FindById(uint16_t id) const {
    if (id == 0) return nullptr;
    for (kepObj* obj : m_objects) {
        if (obj->GetObjectId() == id) return obj;
    }
    return nullptr;
}

kepObj* kepLibrary::FindByUniqueId(const uint64_t& uniqueId) const {
    for (kepObj* obj : m_objects) {
        if (obj->GetUniqueId() == uniqueId) return obj;
    }
    return nullptr;
}

kepObj* kepLibrary::FindLegacyObject(uint16_t oldId) const {
    for (const auto& [id, obj] : m_legacyIds) {
        if (id == oldId) return obj;
    }
    return nullptr;
}

void kepLibrary::MergeFrom(kepLibrary& other) {
    if (&other == this) return;
    m_objects.insert(m_objects.end(), other.m_objects.begin(), other.m_objects.end());
    other.m_objects.clear();
    other.m_legacyIds.clear();
    m_symbolCounter = std::max(m_symbolCounter, other.m_symbolCounter);
}

void kepLibrary::NewSymbolName(std::string& out, bool consume) {
    if (consume) ++m_symbolCounter;
    const uint32_t n = consume ? m_symbolCounter : m_symbolCounter + 1;
    out = LayerTypeName(LayerTypeNameId::Symbol) + " " + std::to_string(n);
}

void kepLibrary::Write(oBinStream& out) {
    out.WriteU32(m_symbolCounter).WriteU32(m_counter2).WriteU32(m_counter3);
    out.WriteU32(static_cast<uint32_t>(m_objects.size()));
    // Writing may renumber objects but never changes the list; iterate over a copy all the same.
    const std::vector<kepObj*> objects = m_objects;
    for (kepObj* obj : objects) out.WriteObjectRef(obj);
}

namespace {
// The smallest reference record: a back-reference.
constexpr uint32_t kMinRefBytes = 9;
// The smallest legacy object: a type code and the shortest base record.
constexpr uint32_t kMinLegacyObjectBytes = 2 + 2 + 4 + 4 + 24 + 32 + 16 + 1 + 10 + 4;
}  // namespace

void kepLibrary::Read(iBinStream& in) {
    m_legacyIds.clear();
    in.SetTargetLibrary(this);
    if (in.CompareVersion(2, 90) <= 0) {
        ReadLegacy(in);
        return;
    }
    in.ReadU32(m_symbolCounter).ReadU32(m_counter2).ReadU32(m_counter3);
    const uint32_t n = in.ReadCount(kMinRefBytes);
    for (uint32_t i = 0; i < n; ++i) in.ReadObjectRef();
}

void kepLibrary::ReadLegacy(iBinStream& in) {
    in.ReadU32(m_symbolCounter).ReadU32(m_counter2).ReadU32(m_counter3);
    const uint32_t n = in.ReadCount(kMinLegacyObjectBytes);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t code;
        in.ReadU16(code);
        switch (code) {
            case kepObjImage: case kepObjSound: case kepObjFont: case kepObjVideo:
            case kepObjText: case kepObjShapeClip: case kepObjButton: case kepObjSymbol:
                break;
            case kepObjMorphShape:
                throw DamagedDataError("legacy morph shapes are not supported");
            default:
                throw DamagedDataError("an object of unknown type in a legacy library");
        }
        std::unique_ptr<kepObj> obj = CreateObjectByType(code);
        if (!obj) throw DamagedDataError("an object of a type this program cannot read");
        obj->Read(in);
        kepObj* raw = obj.release();
        Add(raw);
        in.NoteCreatedObject(raw);
    }
}

bool ReadLibrarySection(kepLibrary& lib, iBinStream& in, std::string* error) {
    const uint32_t symbols = lib.GetSymbolCounter(), c2 = lib.GetCounter2(), c3 = lib.GetCounter3();
    try {
        lib.Read(in);
        return true;
    } catch (const DamagedDataError& e) {
        in.DiscardCreatedObjects();
        lib.SetSymbolCounter(symbols);
        lib.SetCounter2(c2);
        lib.SetCounter3(c3);
        if (error) *error = e.detail().empty() ? e.what() : e.detail();
        return false;
    }
}
