#pragma once
// Little-endian byte streams through which every persistent thing of the model writes and reads
// itself: documents, packages, clipboard data, undo snapshots and key copies.
//
// oBinStream collects bytes in memory; large data is recorded as deferred blocks that are copied
// only when the stream is flattened. iBinStream reads from a buffer it owns. Every read is
// bounds-checked and raises DamagedDataError (platform/errors.h) on truncated or inconsistent
// input. A reader carries its read context: the document version that chooses the record
// layouts, the target library that receives new shared objects, and in mode 1 a check library
// whose objects are reused.
//
// Shared library objects travel through the reference protocol: the first occurrence of an
// object in a stream carries its whole record, later ones a 9-byte back-reference.
//
// Thread safety: a stream is used by one thread at a time; const functions of one stream may run
// on several threads at once. Different streams are independent.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class kepObj;
class kepLibrary;

// Document versions (major, minor) compare as major * 65536 + minor.
inline constexpr uint8_t kDocVersionMajor = 3;
inline constexpr uint8_t kDocVersionMinor = 2;
int CompareDocVersion(uint8_t major, uint8_t minor, uint8_t otherMajor, uint8_t otherMinor);

class oBinStream {
public:
    // mode 1: shared objects carry their unique id (clipboard and key copies).
    explicit oBinStream(int32_t mode = 0);
    oBinStream(const oBinStream&) = delete;
    oBinStream& operator=(const oBinStream&) = delete;
    ~oBinStream();

    int32_t GetMode() const { return m_mode; }

    // The fixed-size values are written inline: a document writes millions of them.
    oBinStream& WriteByte(const uint8_t& v) {
        Put(&v, 1);
        return *this;
    }
    oBinStream& WriteBytes(const uint8_t* data, uint32_t n) {
        if (n) Put(data, n);
        return *this;
    }
    oBinStream& WriteBool(const bool& v) {
        const uint8_t b = v ? 1 : 0;
        Put(&b, 1);
        return *this;
    }
    oBinStream& WriteU16(const uint16_t& v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Put(b, 2);
        return *this;
    }
    oBinStream& WriteWord(const uint16_t& v) { return WriteU16(v); }
    oBinStream& WriteU32(const uint32_t& v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Put(b, 4);
        return *this;
    }
    oBinStream& WriteInt(const int32_t& v) { return WriteU32(static_cast<uint32_t>(v)); }
    oBinStream& WriteLong(const int32_t& v) { return WriteInt(v); }
    oBinStream& WriteFloat(const float& v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return WriteU32(bits);
    }
    oBinStream& WriteDouble(const double& v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return WriteUniqueId(bits);
    }
    oBinStream& WriteUniqueId(const uint64_t& v) {
        const uint8_t b[8] = {uint8_t(v),       uint8_t(v >> 8),  uint8_t(v >> 16), uint8_t(v >> 24),
                              uint8_t(v >> 32), uint8_t(v >> 40), uint8_t(v >> 48), uint8_t(v >> 56)};
        Put(b, 8);
        return *this;
    }

    // UTF-8 text: the narrow (Windows-1252) form when it holds the text without loss, otherwise
    // the wide form.
    oBinStream& WriteString(const std::string& text);
    oBinStream& WriteWString(const std::u16string& text);

    // Records a block (u32 size + bytes) at the current position without copying the bytes. The
    // data must stay alive and unchanged until the stream is flattened, written or destroyed.
    // (An empty block is written at once.)
    oBinStream& WriteBlock(const void* data, uint32_t size);

    // The reference record of a shared object; returns its stream id. Renumbers the object's
    // object id to the stream id.
    uint32_t WriteObjectRef(kepObj* obj);

    // Length of the flattened stream (buffer plus every deferred block with its size field).
    uint32_t GetSize() const;
    // Flattens into dest, which holds at least GetSize() bytes; returns the bytes stored.
    uint32_t CopyTo(uint8_t* dest) const;
    std::vector<uint8_t> ToVector() const;
    // Writes the flattened stream to an open file; returns the bytes written.
    uint32_t WriteToFile(FILE* file) const;
    // Hands the flattened stream to sink piece by piece, in order, and stops at the first piece
    // the sink refuses. True when the sink took every piece.
    bool WriteTo(const std::function<bool(const uint8_t* data, size_t size)>& sink) const;
    // Appends the other stream's content; its deferred blocks move to this stream.
    void Append(oBinStream& other);

    // Bytes appended so far, blocks (with their size fields, also empty ones) not counted.
    uint32_t GetByteCount() const { return static_cast<uint32_t>(m_buffer.size() - m_inlineBlockBytes); }
    // At most how many pieces flattening hands on: one, and three more for every deferred block.
    size_t GetPieceCount() const { return 1 + 3 * m_blocks.size(); }
    // The bytes appended so far, empty blocks included (they are written at once); the deferred
    // blocks are missing.
    const std::vector<uint8_t>& GetBuffer() const { return m_buffer; }

private:
    struct Block {
        uint32_t position;
        const uint8_t* data;
        uint32_t size;
    };
    // Stream ids of the shared objects written so far: open addressing on the object's address,
    // kept flat so that a stream of many objects costs no allocation per object.
    class IdTable {
    public:
        // 0 when the object has no id yet.
        uint32_t Find(const kepObj* obj) const;
        void Insert(const kepObj* obj, uint32_t id);
        size_t Size() const { return m_count; }

    private:
        struct Slot {
            const kepObj* obj;
            uint32_t id;
        };
        static size_t Hash(const kepObj* obj, size_t mask);
        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };

    template <typename Sink>
    void Flatten(Sink&& sink) const;
    // Appends n bytes. The buffer never holds more than 4 GB - 1 bytes (Grow throws beyond), so
    // an append that fits its capacity is always within the limit.
    void Put(const void* data, size_t n) {
        const size_t old = m_buffer.size();
        if (n > m_buffer.capacity() - old) Grow(n);
        m_buffer.resize(old + n);
        std::memcpy(m_buffer.data() + old, data, n);
    }
    void Grow(size_t n);

    std::vector<uint8_t> m_buffer;
    std::vector<Block> m_blocks;
    IdTable m_ids;
    uint64_t m_inlineBlockBytes = 0;  // the size fields of the empty blocks, written at once
    int32_t m_mode;
};

// Writes the stream to path (UTF-8) through the atomic writer (platform/atomicfile.h): a temporary
// file beside the target receives the bytes and replaces the target only after every write and
// the flush succeeded; an existing target keeps its permissions and a symbolic link stays a link.
// False (target untouched, nothing left behind) on any failure.
bool SaveStreamToFile(const oBinStream& stream, const std::string& path);

class iBinStream {
public:
    // Nested shared objects deeper than this are refused as damaged data.
    static constexpr int kMaxNesting = 128;

    explicit iBinStream(kepLibrary* target = nullptr, int32_t mode = 0);
    iBinStream(const iBinStream&) = delete;
    iBinStream& operator=(const iBinStream&) = delete;
    iBinStream(iBinStream&&) = default;
    virtual ~iBinStream();

    // Copies the bytes into a new owned buffer; the position becomes 0. Returns size.
    uint32_t SetBuffer(uint32_t size, const void* data);
    // Reads the caller's bytes in place, without a copy: they must stay alive and unchanged for
    // as long as the stream reads them (until the next SetBuffer, LoadFile or FreeBuffer, or the
    // stream's end). The position becomes 0. Returns size.
    uint32_t SetBorrowedBuffer(uint32_t size, const void* data);
    // Reads the whole open file into the buffer; false when it cannot be measured or read (or
    // does not fit the 32-bit size of a stream).
    bool LoadFile(FILE* file);
    void FreeBuffer();

    int32_t GetMode() const { return m_mode; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetPosition() const { return m_pos; }
    uint32_t Remaining() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos == m_size; }

    // Read context.
    void SetVersion(uint8_t major, uint8_t minor) { m_major = major; m_minor = minor; }
    uint8_t GetVersionMajor() const { return m_major; }
    uint8_t GetVersionMinor() const { return m_minor; }
    // -1 when the stream's version is older than (major, minor), 0 when equal, 1 when newer.
    int CompareVersion(uint8_t major, uint8_t minor) const {
        return CompareDocVersion(m_major, m_minor, major, minor);
    }
    kepLibrary* GetTargetLibrary() const { return m_target; }
    void SetTargetLibrary(kepLibrary* lib) { m_target = lib; }
    kepLibrary* GetCheckLibrary() const { return m_check; }
    void SetCheckLibrary(kepLibrary* lib) { m_check = lib; }
    // Mode 1 with a check library: a new object whose unique id an object of the check library
    // already carries normally takes that id (and the check library's object gets a fresh one).
    // With this set the new object gets a fresh id instead and the check library is left as it
    // was (readers of outside data, such as the clipboard, must not renumber the document).
    void SetFreshIdsForAliases(bool on) { m_freshAliases = on; }
    // The planarizing work the shapes read through this stream may still do together, past one
    // chord per edge (the shared part of a planarizing budget, geometry/planarshape.h); each shape
    // also keeps its own bound. Unbounded unless the reader sets a total (a document read does);
    // the shape readers take their work from it.
    uint64_t GetShapeWorkLeft() const { return m_shapeWorkLeft; }
    void SetShapeWorkLeft(uint64_t left) { m_shapeWorkLeft = left; }
    // Adds to that total (saturating): what a record brings for the work of its own shapes.
    void AddShapeWork(uint64_t work) {
        m_shapeWorkLeft = work > UINT64_MAX - m_shapeWorkLeft ? UINT64_MAX : m_shapeWorkLeft + work;
    }
    // The objects read without the shapes their data describes, because planarizing them was past
    // the work left (a morph shape is then read empty): the reader tells the user.
    void CountShapeLeftEmpty() { ++m_shapesLeftEmpty; }
    uint32_t GetShapesLeftEmpty() const { return m_shapesLeftEmpty; }

    // The fixed-size values are read inline: a document reads millions of them.
    iBinStream& ReadByte(uint8_t& v) {
        Require(1);
        v = m_data[m_pos++];
        return *this;
    }
    uint32_t ReadBytes(uint8_t* dest, uint32_t n);
    iBinStream& ReadBool(bool& v) {
        uint8_t b;
        ReadByte(b);
        v = b != 0;
        return *this;
    }
    iBinStream& ReadU16(uint16_t& v) {
        Require(2);
        v = uint16_t(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return *this;
    }
    iBinStream& ReadShort(int16_t& v) {
        uint16_t u;
        ReadU16(u);
        v = static_cast<int16_t>(u);
        return *this;
    }
    iBinStream& ReadU32(uint32_t& v) {
        Require(4);
        const uint8_t* p = m_data + m_pos;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_pos += 4;
        return *this;
    }
    iBinStream& ReadInt(int32_t& v) {
        uint32_t u;
        ReadU32(u);
        v = static_cast<int32_t>(u);
        return *this;
    }
    iBinStream& ReadLong(int32_t& v) { return ReadInt(v); }
    iBinStream& ReadFloat(float& v) {
        uint32_t u;
        ReadU32(u);
        std::memcpy(&v, &u, 4);
        return *this;
    }
    iBinStream& ReadDouble(double& v) {
        uint64_t u;
        ReadUniqueId(u);
        std::memcpy(&v, &u, 8);
        return *this;
    }
    iBinStream& ReadUniqueId(uint64_t& v) {
        Require(8);
        uint32_t lo, hi;
        ReadU32(lo).ReadU32(hi);
        v = uint64_t(hi) << 32 | lo;
        return *this;
    }

    // A block (u32 size + bytes) into data, replacing its content.
    iBinStream& ReadBlock(std::vector<uint8_t>& data);
    // Either string form; the text is cut at its first NUL character.
    iBinStream& ReadWString(std::u16string& text);
    iBinStream& ReadString(std::string& text);  // UTF-8

    // A u32 count of items that each take at least minItemBytes of the rest of the stream;
    // a count the remaining bytes cannot hold is damaged data.
    uint32_t ReadCount(uint32_t minItemBytes);
    // Throws DamagedDataError unless n more bytes can be read.
    void Require(uint64_t n) const {
        if (n > Remaining()) ThrowTruncated();
    }

    // The reference protocol. Never returns null: a back-reference to an object never read or
    // still being read, an unknown type code or too deep a nesting is damaged data. The result is
    // a non-owning link: a new object belongs to the target library; without one, to this stream
    // until TakeOrphans hands it over (or the stream is destroyed).
    kepObj* ReadObjectRef();

    // While a legacy library section reads an object's own record: a bare id naming that object
    // is a reference cycle (damaged data), not a missing object.
    class LegacyObjectScope {
    public:
        LegacyObjectScope(iBinStream& in, const kepObj* obj) : m_in(in) { in.m_legacyReading.push_back(obj); }
        ~LegacyObjectScope() { m_in.m_legacyReading.pop_back(); }
        LegacyObjectScope(const LegacyObjectScope&) = delete;
        LegacyObjectScope& operator=(const LegacyObjectScope&) = delete;

    private:
        iBinStream& m_in;
    };
    // True when an object whose record is being read carries the id.
    bool IsReadingLegacyId(uint16_t id) const;

    // Records an object created while reading this stream outside the reference protocol (the
    // legacy library section; the target library owns it), so that a failed read can discard it.
    void NoteCreatedObject(kepObj* obj) { m_created.push_back(obj); }
    // After a failed read: takes every object this stream created out of the target library and
    // destroys it. Objects of the check library are never touched.
    void DiscardCreatedObjects();
    // The objects read without a target library, in reading order; the caller owns them now.
    std::vector<std::unique_ptr<kepObj>> TakeOrphans();

private:
    struct Entry {
        kepObj* obj = nullptr;  // non-owning: owned by the target or check library, or by m_orphans
        bool isNew = false;
        bool reading = false;
    };
    // The objects read so far by stream id. The writer numbers them 1, 2, 3, ... in the order it
    // writes them, so ids index a flat array; an id far beyond the ones seen (a foreign or damaged
    // stream) goes to a small open-addressing table instead. The array never grows past the
    // number of object records the stream's bytes can hold. Entries move when the map grows:
    // hold none across a read that may add objects.
    class IdMap {
    public:
        // Null when the id has no entry.
        Entry* Find(uint32_t id);
        // Adds the entry of an id that has none; recordLimit caps the ids kept in the array.
        Entry& Insert(uint32_t id, const Entry& entry, uint64_t recordLimit);
        void Erase(uint32_t id);
        void Clear();

    private:
        struct Slot {
            uint32_t id;
            bool used;
            Entry entry;
        };
        size_t Home(uint32_t id) const;
        std::vector<Entry> m_dense;  // by id; obj null where no entry
        std::vector<Slot> m_sparse;  // power of two, at most half full
        size_t m_sparseCount = 0;
    };

    [[noreturn]] static void ThrowTruncated();

    std::vector<uint8_t> m_owned;     // the bytes read, unless they are borrowed
    const uint8_t* m_data = nullptr;  // the bytes read: m_owned's, or the caller's
    uint32_t m_size = 0;
    uint32_t m_pos = 0;
    int32_t m_mode;
    kepLibrary* m_target;
    kepLibrary* m_check = nullptr;
    bool m_freshAliases = false;
    uint64_t m_shapeWorkLeft = UINT64_MAX;
    uint32_t m_shapesLeftEmpty = 0;
    uint8_t m_major = kDocVersionMajor;
    uint8_t m_minor = kDocVersionMinor;
    int m_depth = 0;
    IdMap m_objects;
    std::deque<kepObj*> m_pending;                   // non-owning links
    std::vector<kepObj*> m_created;                  // non-owning links, in creation order
    std::vector<std::unique_ptr<kepObj>> m_orphans;  // objects read without a target library
    std::vector<const kepObj*> m_legacyReading;      // non-owning: legacy records being read
};

// Reference helpers for the owners of references (keys, texts, fills). Documents newer than 2.90
// use the reference protocol; older ones store bare u16 object ids resolved in the stream's
// target library through its id index. Id 0 is no object, and so is an id the library does not
// hold (the format's own writer left such ids behind; every owner tolerates none); an id of the
// object whose record is being read is a reference cycle and damaged data. The result is a
// non-owning link, or null.
void WriteObjectRef(oBinStream& out, kepObj* obj);
kepObj* ReadObjectRef(iBinStream& in);

// Writes obj's own record into a mode-0 stream and returns the flattened bytes.
std::vector<uint8_t> SaveObjectToBuffer(kepObj& obj);
