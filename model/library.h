#pragma once
// The library: the document's collection of shared objects. It owns its objects, keeps the
// counter from which new symbols are named, and writes and reads the library section of a
// document (the current layout, and the legacy layout of documents up to 2.90).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class kepObj;
class oBinStream;
class iBinStream;

class kepLibrary {
public:
    kepLibrary();
    kepLibrary(const kepLibrary&) = delete;
    kepLibrary& operator=(const kepLibrary&) = delete;
    virtual ~kepLibrary();

    // The library takes ownership.
    void Add(kepObj* obj);
    void AddFront(kepObj* obj);
    // Takes the object out without destroying it; null when it is not in the library.
    kepObj* Remove(kepObj* obj);
    // Takes every object of the set out without destroying it.
    void RemoveObjects(const std::unordered_set<kepObj*>& objs);
    // Destroys every object.
    void Clear();

    size_t GetCount() const { return m_objects.size(); }
    kepObj* GetAt(size_t i) const { return m_objects[i]; }
    const std::vector<kepObj*>& GetObjects() const { return m_objects; }
    bool Contains(const kepObj* obj) const;

    // Null for id 0 and when nothing matches.
    kepObj* FindById(uint16_t id) const;
    kepObj* FindByUniqueId(const uint64_t& uniqueId) const;
    kepObj* FindLegacyObject(uint16_t oldId) const;

    // Moves every object of other to the end of this library (other is left empty) and keeps the
    // larger symbol counter.
    void MergeFrom(kepLibrary& other);

    // "Symbol n" in the user-interface language, n = symbol counter + 1; consume uses it up.
    void NewSymbolName(std::string& out, bool consume);

    uint32_t GetSymbolCounter() const { return m_symbolCounter; }
    void SetSymbolCounter(uint32_t v) { m_symbolCounter = v; }
    uint32_t GetCounter2() const { return m_counter2; }
    void SetCounter2(uint32_t v) { m_counter2 = v; }
    uint32_t GetCounter3() const { return m_counter3; }
    void SetCounter3(uint32_t v) { m_counter3 = v; }

    virtual void Write(oBinStream& out);
    // Reads the library section into this library (it becomes the stream's target library).
    // Raises DamagedDataError on damaged input; the caller discards what the stream created
    // (iBinStream::DiscardCreatedObjects), or uses ReadLibrarySection.
    virtual void Read(iBinStream& in);

private:
    void ReadLegacy(iBinStream& in);

    std::vector<kepObj*> m_objects;
    uint32_t m_symbolCounter = 0;
    uint32_t m_counter2 = 0;
    uint32_t m_counter3 = 0;
    std::vector<std::pair<uint16_t, kepObj*>> m_legacyIds;
};

// kepLibrary::Read as an entry point: false on damaged data, with every object the read created
// discarded and the library's list as before; error receives the detail.
bool ReadLibrarySection(kepLibrary& lib, iBinStream& in, std::string* error = nullptr);
