#pragma once
// The base of every object that lives in a library: kepObj, with its tag cursor for parsing the
// SWF tag bodies kept in its data blob (kepSWFTagReader), and kepComponent, the base of images,
// sounds, fonts, actions and videos.
//
// Ownership: an object in a library belongs to that library (kepLibrary holds it in a
// std::unique_ptr); an object outside one belongs to whoever holds its std::unique_ptr (Clone and
// kepLibrary::Remove hand one over). Every kepObj* elsewhere is a non-owning link.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"

class oBinStream;
class iBinStream;
class kepLibrary;
class kepObj;

// What places an object (the timeline's character keys): it enters the object's users list while it
// points at the object and is told when the object dies, so that it never keeps a dangling link.
// Thread safety: as the object it places.
class kepObjUser {
public:
    // The placed object is being destroyed (this user has already left its users list): forget it
    // without touching it.
    virtual void ObjectDestroyed(kepObj* obj) noexcept = 0;

protected:
    kepObjUser() = default;
    ~kepObjUser() = default;
    kepObjUser(const kepObjUser&) = default;
    kepObjUser& operator=(const kepObjUser&) = default;
};

// Type codes: the high byte names a family; a code whose low byte is 0 names the whole family.
enum kepObjType : uint32_t {
    kepObjComponent = 0x100,
    kepObjImage = 0x101,
    kepObjSound = 0x102,
    kepObjFont = 0x103,
    kepObjAction = 0x104,
    kepObjVideo = 0x105,
    kepObjShapeClip = 0x201,
    kepObjText = 0x202,
    kepObjButton = 0x203,
    kepObjMorphShape = 0x204,
    kepObjSymbol = 0x600,
    kepObjGroup = 0x603,
};

// Unique ids: low 32 bits the process id, high 32 bits a process-wide counter starting at 1.
// Undo commands take their ids from the same counter. The process id is asked of the system once
// per process (again in a child after fork), not once per id. Safe to call from several threads.
uint64_t NewUniqueIdValue();
inline uint32_t UniqueIdProcess(uint64_t id) { return static_cast<uint32_t>(id); }
inline uint32_t UniqueIdCounter(uint64_t id) { return static_cast<uint32_t>(id >> 32); }

// What a bounds query measures. Every object reads a mode the same way: the first two measure the
// object in its own coordinates and leave the matrix unused, the other four measure it under the
// matrix. A shape tells the rest apart (the box of its outline taken through the matrix, or its
// exact edges under the matrix; strokes left out or half the widest stroke added); any other
// object has one box, which every mode of a reading gives alike. A character key (placing an
// object) asks its object for the exact bounds in its own coordinates for Own and OwnWithStrokes,
// and under the key's matrix followed by the matrix the query passes for the others.
enum class BoundsMode : int32_t {
    Own = 0,               // own coordinates, strokes left out
    OwnWithStrokes = 1,    // own coordinates, strokes included
    Box = 2,               // the own box through the matrix
    BoxWithStrokes = 3,
    Exact = 4,             // exact, under the matrix
    ExactWithStrokes = 5,  // what the selection, snapping and alignment measure
};

// True for the modes that measure under the matrix (all but Own and OwnWithStrokes).
constexpr bool UsesMatrix(BoundsMode mode) {
    return mode != BoundsMode::Own && mode != BoundsMode::OwnWithStrokes;
}

// Argument of the bounds queries. A null spec reads as the default one (Own).
// A plain value; thread safety as for kepMatrix.
struct kepTransformSpec {
    BoundsMode mode = BoundsMode::Own;
    kepMatrix matrix;
};

// A read cursor over an SWF tag body held in a byte blob. Every read is bounds-checked against the
// blob and raises DamagedDataError past its end.
// Thread safety: the const functions may run on several threads at once; reads move the cursor
// and need the reader to themselves.
class kepSWFTagReader {
public:
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    void AlignBits() { m_bitCount = 0; }
    // n from 0 to 32 bits, most significant first; takes whole bytes where it can.
    uint32_t ReadUBits(int n);
    int32_t ReadSBits(int n);
    void ReadRGB(kepColor& color, bool withAlpha);
    // The NUL-terminated string at the position; moves past the NUL.
    const char* ReadString();
    // 0 when the header does not fit in the rest of the blob.
    uint16_t ReadTagHeader();
    void ReadRect(RECT* rect);
    void ReadMatrix(kepMatrix* matrix);
    void ReadCxform(kepCxform* cxform, bool withAlpha);

    uint32_t GetTagPosition() const { return m_tagPos; }
    void SetTagPosition(uint32_t pos) {
        m_tagPos = pos;
        m_bitCount = 0;
    }
    uint32_t GetTagEnd() const { return m_tagEnd; }
    uint32_t GetTagLength() const { return m_tagLength; }

    const std::vector<uint8_t>& GetData() const { return m_data; }
    uint32_t GetDataSize() const { return static_cast<uint32_t>(m_data.size()); }
    void SetData(std::vector<uint8_t> data) { m_data = std::move(data); }
    void FreeData() { m_data.clear(); m_data.shrink_to_fit(); }

protected:
    void CopyCursorTo(kepSWFTagReader& other) const;
    void Need(uint32_t n) const;

    std::vector<uint8_t> m_data;  // the data blob
    uint32_t m_tagPos = 0;
    uint32_t m_tagEnd = 0;
    uint32_t m_tagLength = 0;
    int32_t m_bitCount = 0;
    uint32_t m_bitBuffer = 0;
};

// Thread safety: const functions may run on several threads at once, as long as nothing changes
// the object meanwhile. Changing an object (ids included, which tells its library) needs the
// object and its library to oneself.
class kepObj : public kepSWFTagReader {
public:
    explicit kepObj(uint32_t type);
    kepObj(const kepObj&) = delete;
    kepObj& operator=(const kepObj&) = delete;
    virtual ~kepObj();

    // The base record; subclasses write it first and their own fields after it. The data blob
    // goes out as a deferred block: the object and its blob must stay unchanged until the stream
    // is flattened.
    virtual void Write(oBinStream& out);
    // Reads the base record in the layout of the stream's document version.
    virtual void Read(iBinStream& in);
    // -1 for a null target; 1 after copying (the unique id and the users are not copied).
    virtual int32_t CopyTo(kepObj* target) const;
    // A copy owned by the caller (null when copying fails).
    virtual std::unique_ptr<kepObj> Clone() const;
    // Appends non-owning links to the shared objects this one refers to.
    virtual void CollectUsedObjects(std::vector<kepObj*>& used) const;
    virtual void GetBounds(RECT* rect) const;
    virtual void GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const;
    // A decimal size, then that many bytes as the data blob; returns the size, -1 when no size
    // could be read or the data is shorter than the size (the blob is then unchanged).
    virtual int32_t LoadData(std::istream& in);
    // 0 when the file cannot be opened, else LoadData on it.
    virtual int32_t LoadDataFromFile(const char* path);

    bool IsKindOf(uint16_t code) const;
    uint32_t GetType() const { return m_type; }
    // Setting an id of an object that is in a library keeps that library's lookups current.
    uint16_t GetObjectId() const { return m_objectId; }
    void SetObjectId(uint16_t id);
    uint64_t GetUniqueId() const { return m_uniqueId; }
    void SetUniqueId(uint64_t id);
    void NewUniqueId() { SetUniqueId(NewUniqueIdValue()); }
    // The library that owns this object, or null when it is in none.
    kepLibrary* GetLibrary() const { return m_library; }

    // The users placing this object (character keys) enter and leave the list themselves; when the
    // object dies each one still in it is told (kepObjUser::ObjectDestroyed).
    void AddUser(kepObjUser* user);
    void RemoveUser(kepObjUser* user);
    const std::vector<kepObjUser*>& GetUsers() const { return m_users; }

    std::string name;
    kepCxform cxform;
    kepMatrix matrix;
    RECT bounds{};
    uint8_t linkageKind = 0;        // 0 none, 1 exported, 2 imported
    uint16_t sourceTagCode = 0;
    bool classLinkage = false;
    bool exportInFirstFrame = true;
    std::string linkageIdentifier;
    std::string importUrl;
    std::string className;
    std::string linkageString4;
    bool hasScalingGrid = false;
    RECT scalingGrid{};

protected:
    uint32_t m_type;

private:
    friend class kepLibrary;

    std::vector<kepObjUser*> m_users;       // non-owning: each key belongs to its frame
    kepLibrary* m_library = nullptr;        // non-owning: the library that owns this object
    uint16_t m_objectId = 0;
    uint64_t m_uniqueId;
};

// Thread safety: as kepObj.
class kepComponent : public kepObj {
public:
    kepComponent() : kepObj(kepObjComponent) {}
    std::unique_ptr<kepObj> Clone() const override;

protected:
    explicit kepComponent(uint32_t type) : kepObj(type) {}
};
