/*
 * The writer appends small values to one byte buffer and keeps large blocks as pointers with the
 * buffer offset where they belong; Flatten merges the two, and the size-exact copies, file output
 * and sink output all run through it. The reader walks a single position over owned or borrowed
 * bytes and checks the remaining length before it moves. Shared objects tie both sides together:
 * the writer's id table decides between a full record and a back-reference, and the reader's id
 * map resolves it. Reading such a record recurses through the object's own Read, so nested objects
 * are finished before the one that holds them. After a failed read, DiscardCreatedObjects undoes
 * what the finished records left behind.
 */
#include "model/binstream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "model/codepage.h"
#include "model/library.h"
#include "model/obj.h"
#include "model/objfactory.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"

// A minor number is at most 255, so it cannot carry into the major part: 2.90 becomes 131162 and
// 3.2 becomes 196610, which makes 3.2 the newer one.
int CompareDocVersion(uint8_t major, uint8_t minor, uint8_t otherMajor, uint8_t otherMinor) {
    const uint32_t a = uint32_t(major) << 16 | minor;
    const uint32_t b = uint32_t(otherMajor) << 16 | otherMinor;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---------------------------------------------------------------- oBinStream

oBinStream::oBinStream(int32_t mode) : m_mode(mode) {}
oBinStream::~oBinStream() = default;

// Only capacity changes here; Put does the resize. The limit is tested by subtraction so that a
// huge n cannot wrap the sum. Doubling keeps repeated small appends cheap: a full buffer of 1000
// bytes that needs 10 more reserves 2256.
void oBinStream::Grow(size_t n) {
    constexpr size_t kMax = std::numeric_limits<uint32_t>::max();
    const size_t old = m_buffer.size();
    if (n > kMax - old) throw std::length_error("stream larger than 4 GB");
    m_buffer.reserve(std::min(std::max(old + n, old * 2 + 256), kMax));
}

namespace {
bool IsAscii(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    }
    return true;
}
}  // namespace

oBinStream& oBinStream::WriteString(const std::string& text) {
    // The length 0xFFFFFFFF is the marker of the wide form, so a narrow string must stay below it.
    if (IsAscii(text.data(), text.size()) && text.size() < 0xFFFFFFFFu) {  // the same bytes in both
        WriteU32(static_cast<uint32_t>(text.size()));
        Put(text.data(), text.size());
        return *this;
    }
    std::string narrow;
    if (!Utf8ToCp1252(text, narrow)) return WriteWString(Utf8ToUtf16(text));
    if (narrow.size() >= 0xFFFFFFFFu) throw std::length_error("string too long for a stream");
    WriteU32(static_cast<uint32_t>(narrow.size()));
    Put(narrow.data(), narrow.size());
    return *this;
}

// Layout: the marker 0xFFFFFFFF, the number of UTF-16 units, then the units. The single character
// U+03A9 is stored as FF FF FF FF, 01 00 00 00, A9 03. This form is used even for plain ASCII
// text; both string readers accept either form.
oBinStream& oBinStream::WriteWString(const std::u16string& text) {
    if (text.size() > 0x7FFFFFFFu) throw std::length_error("string too long for a stream");
    WriteU32(0xFFFFFFFFu);
    WriteU32(static_cast<uint32_t>(text.size()));
    const size_t start = m_buffer.size();
    Put(text.data(), text.size() * 2);  // sized first, then stored little-endian below
    for (size_t i = 0; i < text.size(); ++i) {
        m_buffer[start + 2 * i] = uint8_t(text[i]);
        m_buffer[start + 2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return *this;
}

// The position is the buffer length at this moment, and the block itself adds nothing to the
// buffer. With 10 bytes written, a block of 100 and then 5 more bytes, the buffer holds 15, the
// block sits at 10 and GetSize gives 15 + 104 = 119. Blocks written back to back share a position
// and keep their order in m_blocks.
oBinStream& oBinStream::WriteBlock(const void* data, uint32_t size) {
    // An empty block is only its size field: written at once, it costs the flattening no piece.
    if (size == 0) {
        WriteU32(0);
        m_inlineBlockBytes += 4;
        return *this;
    }
    m_blocks.push_back(Block{static_cast<uint32_t>(m_buffer.size()), static_cast<const uint8_t*>(data), size});
    return *this;
}

size_t oBinStream::IdTable::Hash(const kepObj* obj, size_t mask) {
    // Objects are at least 8-byte aligned; the multiplication spreads the rest of the address.
    const uint64_t a = reinterpret_cast<uintptr_t>(obj) >> 3;
    // The upper half of the product is used because its bits depend on many address bits. The mask
    // works only while the slot count is a power of two.
    return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

uint32_t oBinStream::IdTable::Find(const kepObj* obj) const {
    if (m_slots.empty()) return 0;
    const size_t mask = m_slots.size() - 1;
    // Linear probing ends because Insert leaves at least half of the slots empty.
    for (size_t i = Hash(obj, mask);; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.obj == obj) return s.id;
        if (s.obj == nullptr) return 0;
    }
}

// The object must not be in the table yet, since duplicates are not looked for. The first insert
// makes 64 slots; the 33rd object (66 > 64) doubles them to 128 and places every old entry anew,
// because the mask has changed.
void oBinStream::IdTable::Insert(const kepObj* obj, uint32_t id) {
    if ((m_count + 1) * 2 > m_slots.size()) {  // at most half full
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{nullptr, 0});
        const size_t mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (!s.obj) continue;
            size_t i = Hash(s.obj, mask);
            while (m_slots[i].obj) i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = Hash(obj, mask);
    while (m_slots[i].obj) i = (i + 1) & mask;
    m_slots[i] = Slot{obj, id};
    ++m_count;
}

uint32_t oBinStream::WriteObjectRef(kepObj* obj) {
    if (!obj) throw std::invalid_argument("WriteObjectRef of a null object");
    if (const uint32_t known = m_ids.Find(obj)) {
        WriteByte(0xFF).WriteU32(known).WriteU32(0);
        return known;
    }
    // Ids start at 1 because Find uses 0 for "not written yet". The id is registered before
    // obj->Write runs, so nested objects get later numbers and a reference back to this object
    // ends as a back-reference instead of endless recursion.
    const uint32_t id = static_cast<uint32_t>(m_ids.Size() + 1);
    m_ids.Insert(obj, id);
    // The order of these fields must match ReadObjectRef, including the unique id that is present
    // only in mode 1. Writer and reader therefore need the same mode.
    WriteByte(0).WriteU32(id).WriteU32(0);
    if (m_mode == 1) WriteUniqueId(obj->GetUniqueId());
    obj->SetObjectId(static_cast<uint16_t>(id));
    WriteU16(static_cast<uint16_t>(obj->GetType()));
    obj->Write(*this);
    return id;
}

// Here done is the buffer offset already handed on. Positions never decrease, so one pass is
// enough: 15 buffer bytes with a block of 100 at 10 give pieces of 10, 4, 100 and 5 bytes. The
// size field lives in a local array, so a sink must use its bytes before it returns.
template <typename Sink>
void oBinStream::Flatten(Sink&& sink) const {
    uint32_t done = 0;
    for (const Block& b : m_blocks) {
        if (b.position > done) sink(m_buffer.data() + done, b.position - done);
        done = b.position;
        const uint8_t size[4] = {uint8_t(b.size), uint8_t(b.size >> 8), uint8_t(b.size >> 16),
                                 uint8_t(b.size >> 24)};
        sink(size, 4);
        if (b.size) sink(b.data, b.size);
    }
    if (m_buffer.size() > done) sink(m_buffer.data() + done, m_buffer.size() - done);
}

// Summed in 64 bits, because the blocks together can exceed 4 GB even though the buffer alone
// cannot.
uint32_t oBinStream::GetSize() const {
    uint64_t size = m_buffer.size();
    for (const Block& b : m_blocks) size += 4 + uint64_t(b.size);
    if (size > std::numeric_limits<uint32_t>::max()) throw std::length_error("stream larger than 4 GB");
    return static_cast<uint32_t>(size);
}

uint32_t oBinStream::CopyTo(uint8_t* dest) const {
    uint8_t* p = dest;
    Flatten([&p](const uint8_t* data, size_t n) {
        std::memcpy(p, data, n);
        p += n;
    });
    return static_cast<uint32_t>(p - dest);
}

std::vector<uint8_t> oBinStream::ToVector() const {
    std::vector<uint8_t> out(GetSize());
    CopyTo(out.data());
    return out;
}

// Flatten cannot be stopped, so after a short write the remaining pieces are skipped by the flag.
// A failure shows only as a result smaller than GetSize().
uint32_t oBinStream::WriteToFile(FILE* file) const {
    uint64_t written = 0;
    bool ok = true;
    Flatten([&](const uint8_t* data, size_t n) {
        if (!ok) return;
        const size_t w = std::fwrite(data, 1, n, file);
        written += w;
        ok = w == n;
    });
    return static_cast<uint32_t>(written);
}

// Buffer stretches and blocks are replayed in turn, so each block gets a new position in this
// stream. The id tables are not merged: object records from the other stream keep the ids they
// were written with.
void oBinStream::Append(oBinStream& other) {
    // Put would otherwise copy from the very buffer it may be reallocating.
    if (&other == this) throw std::invalid_argument("a stream cannot append itself");
    // The other stream's empty blocks arrive as plain buffer bytes, so their size fields must be
    // carried over for GetByteCount to leave them out.
    m_inlineBlockBytes += other.m_inlineBlockBytes;
    uint32_t done = 0;
    const std::vector<Block> blocks = std::move(other.m_blocks);
    other.m_blocks.clear();
    for (const Block& b : blocks) {
        if (b.position > done) Put(other.m_buffer.data() + done, b.position - done);
        done = b.position;
        WriteBlock(b.data, b.size);
    }
    if (other.m_buffer.size() > done) Put(other.m_buffer.data() + done, other.m_buffer.size() - done);
}

bool oBinStream::WriteTo(const std::function<bool(const uint8_t* data, size_t size)>& sink) const {
    bool ok = true;
    Flatten([&](const uint8_t* data, size_t n) { ok = ok && sink(data, n); });
    return ok;
}

bool SaveStreamToFile(const oBinStream& stream, const std::string& path) {
    return WriteFileAtomically(path, [&](AtomicFileOutput& out) {
        return stream.WriteTo([&](const uint8_t* data, size_t n) { return out.Put(data, n); });
    });
}

// ---------------------------------------------------------------- iBinStream

iBinStream::iBinStream(kepLibrary* target, int32_t mode) : m_mode(mode), m_target(target) {}
iBinStream::~iBinStream() = default;

// Null data gives an empty stream whatever size says, and the result is then 0.
uint32_t iBinStream::SetBuffer(uint32_t size, const void* data) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_owned.assign(p, p + (data ? size : 0));
    m_data = m_owned.data();
    m_size = static_cast<uint32_t>(m_owned.size());
    m_pos = 0;
    return m_size;
}

uint32_t iBinStream::SetBorrowedBuffer(uint32_t size, const void* data) {
    m_owned.clear();
    m_owned.shrink_to_fit();
    m_data = static_cast<const uint8_t*>(data);
    m_size = data ? size : 0;
    m_pos = 0;
    return m_size;
}

// The old content is dropped first, so every failure leaves an empty stream. The whole file is
// read from its start, wherever the file position was.
bool iBinStream::LoadFile(FILE* file) {
    FreeBuffer();
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    if (size < 0 || static_cast<unsigned long>(size) > std::numeric_limits<uint32_t>::max() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    m_owned.resize(static_cast<size_t>(size));
    if (size > 0 && std::fread(m_owned.data(), 1, m_owned.size(), file) != m_owned.size()) {
        FreeBuffer();
        return false;
    }
    m_data = m_owned.data();
    m_size = static_cast<uint32_t>(m_owned.size());
    return true;
}

void iBinStream::FreeBuffer() {
    m_owned.clear();
    m_owned.shrink_to_fit();
    m_data = nullptr;
    m_size = 0;
    m_pos = 0;
}

void iBinStream::ThrowTruncated() { throw DamagedDataError("the data ends inside a record"); }

uint32_t iBinStream::ReadBytes(uint8_t* dest, uint32_t n) {
    Require(n);
    if (n) std::memcpy(dest, m_data + m_pos, n);
    m_pos += n;
    return n;
}

iBinStream& iBinStream::ReadBlock(std::vector<uint8_t>& data) {
    uint32_t size;
    ReadU32(size);
    // Checked before the copy, so a damaged size raises an error instead of a huge allocation.
    Require(size);
    data.assign(m_data + m_pos, m_data + m_pos + size);
    m_pos += size;
    return *this;
}

// The product is taken in 64 bits so that it cannot wrap. With 500 bytes left, a count of 1000
// items of at least 8 bytes needs 8000 and is refused, before a caller sizes anything by it. A
// minimum of 0 counts as 1, which keeps the check effective.
uint32_t iBinStream::ReadCount(uint32_t minItemBytes) {
    uint32_t count;
    ReadU32(count);
    if (minItemBytes == 0) minItemBytes = 1;
    if (uint64_t(count) * minItemBytes > Remaining()) {
        throw DamagedDataError("a count larger than the data can hold");
    }
    return count;
}

iBinStream& iBinStream::ReadWString(std::u16string& text) {
    uint32_t n;
    ReadU32(n);
    if (n == 0xFFFFFFFFu) {
        uint32_t units;
        ReadU32(units);
        // Widened first: 0x80000000 units times 2 would be 0 in 32 bits and pass the check.
        Require(uint64_t(units) * 2);
        std::u16string s;
        s.reserve(units);
        const uint8_t* p = m_data + m_pos;
        for (uint32_t i = 0; i < units; ++i) {
            const char16_t u = char16_t(p[2 * i] | p[2 * i + 1] << 8);
            if (u == 0) break;
            s.push_back(u);
        }
        // The position skips all stored units, also those behind a NUL that ended the text, so the
        // next field is read from the right place.
        m_pos += units * 2;
        text = std::move(s);
    } else {
        Require(n);
        const char* p = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += n;
        text = Cp1252ToUtf16(std::string_view(p, strnlen(p, n)));
    }
    return *this;
}

iBinStream& iBinStream::ReadString(std::string& text) {
    uint32_t n;
    ReadU32(n);
    if (n == 0xFFFFFFFFu) {
        // Steps back over the marker because ReadWString reads it again itself.
        m_pos -= 4;
        std::u16string wide;
        ReadWString(wide);
        text = Utf16ToUtf8(wide);
    } else {
        Require(n);
        const char* p = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += n;
        const size_t len = strnlen(p, n);
        if (IsAscii(p, len)) {
            text.assign(p, len);
        } else {
            text = Cp1252ToUtf8(std::string_view(p, len));
        }
    }
    return *this;
}

// ---- the id map

namespace {
// The smallest record of a new object: marker, stream id, reserved word and type code.
constexpr uint32_t kMinNewObjectBytes = 1 + 4 + 4 + 2;
}  // namespace

size_t iBinStream::IdMap::Home(uint32_t id) const {
    return static_cast<size_t>((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (m_sparse.size() - 1);
}

iBinStream::Entry* iBinStream::IdMap::Find(uint32_t id) {
    if (id < m_dense.size()) {
        if (m_dense[id].obj) return &m_dense[id];
    }
    // An id inside the array's range can still live in the table. Id 100 arriving first is too far
    // ahead (limit 64) and goes to the table; later ids may grow the array past 100 without moving
    // it.
    if (m_sparseCount == 0) return nullptr;
    const size_t mask = m_sparse.size() - 1;
    for (size_t i = Home(id);; i = (i + 1) & mask) {
        Slot& s = m_sparse[i];
        if (!s.used) return nullptr;
        if (s.id == id) return &s.entry;
    }
}

iBinStream::Entry& iBinStream::IdMap::Insert(uint32_t id, const Entry& entry, uint64_t recordLimit) {
    // The array grows by doubling, to ids not far beyond those it holds, and never past the ids a
    // stream of that many records can number densely.
    if (id >= m_dense.size() && uint64_t(id) < recordLimit && uint64_t(id) <= 2 * uint64_t(m_dense.size()) + 64) {
        // The record limit caps the doubling: a 100-byte stream has the limit 100 / 11 + 2 = 11,
        // so id 1 asks for 64 entries but gets 11.
        const uint64_t want = std::max<uint64_t>({uint64_t(id) + 1, 2 * uint64_t(m_dense.size()), 64});
        m_dense.resize(static_cast<size_t>(std::min<uint64_t>(want, std::max<uint64_t>(recordLimit, uint64_t(id) + 1))));
    }
    if (id < m_dense.size()) {
        m_dense[id] = entry;
        return m_dense[id];
    }
    // Kept at most half full, so that the probe loops here, in Find and in Erase always meet an
    // unused slot.
    if ((m_sparseCount + 1) * 2 > m_sparse.size()) {
        std::vector<Slot> old = std::move(m_sparse);
        m_sparse.assign(std::max<size_t>(16, old.size() * 2), Slot{0, false, Entry{}});
        for (const Slot& s : old) {
            if (!s.used) continue;
            size_t i = Home(s.id);
            while (m_sparse[i].used) i = (i + 1) & (m_sparse.size() - 1);
            m_sparse[i] = s;
        }
    }
    const size_t mask = m_sparse.size() - 1;
    size_t i = Home(id);
    while (m_sparse[i].used) i = (i + 1) & mask;
    m_sparse[i] = Slot{id, true, entry};
    ++m_sparseCount;
    return m_sparse[i].entry;
}

void iBinStream::IdMap::Erase(uint32_t id) {
    if (id < m_dense.size() && m_dense[id].obj) {
        m_dense[id] = Entry{};
        return;
    }
    if (m_sparseCount == 0) return;
    const size_t mask = m_sparse.size() - 1;
    size_t i = Home(id);
    while (m_sparse[i].used && m_sparse[i].id != id) i = (i + 1) & mask;
    if (!m_sparse[i].used) return;
    // Backward shift: later slots of the probe run move up so that no lookup stops early.
    for (size_t j = (i + 1) & mask; m_sparse[j].used; j = (j + 1) & mask) {
        const size_t home = Home(m_sparse[j].id);
        // The slot at j may move to i when its home does not lie cyclically in (i, j].
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_sparse[i] = m_sparse[j];
            i = j;
        }
    }
    m_sparse[i] = Slot{0, false, Entry{}};
    --m_sparseCount;
}

void iBinStream::IdMap::Clear() {
    // Assigning new vectors releases the memory, which clear() would keep.
    m_dense = std::vector<Entry>();
    m_sparse = std::vector<Slot>();
    m_sparseCount = 0;
}

// A marker of 0xFF is resolved through the id map; any other value starts a new record, whose
// object is created from its type code, registered, and then filled by its own Read. In mode 1 the
// finished object may be dropped in favour of the check library's object with the same unique id.
kepObj* iBinStream::ReadObjectRef() {
    uint8_t marker;
    uint32_t id, reserved;
    ReadByte(marker).ReadU32(id).ReadU32(reserved);

    if (marker == 0xFF) {
        const Entry* found = m_objects.Find(id);
        if (!found) throw DamagedDataError("a reference to an object that was never read");
        if (found->reading) throw DamagedDataError("an object that refers to itself");
        // Tells the object now being read that it depends on a new object, which rules out its own
        // reuse below.
        if (m_mode == 1 && found->isNew) m_pending.push_back(found->obj);
        return found->obj;
    }

    if (m_objects.Find(id)) throw DamagedDataError("two objects with the same stream id");
    if (m_depth >= kMaxNesting) throw DamagedDataError("objects nested too deeply");
    // The destructor restores the depth on every way out, also when a nested read throws.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_depth);

    uint64_t uniqueId = 0;
    if (m_mode == 1) ReadUniqueId(uniqueId);
    uint16_t code;
    ReadU16(code);
    std::unique_ptr<kepObj> obj = CreateObjectByType(code);
    if (!obj) throw DamagedDataError("an object of unknown type");
    obj->SetObjectId(static_cast<uint16_t>(id));

    // Every record of a new object holds at least kMinNewObjectBytes: the ids a stream of this
    // size numbers densely stay below this limit.
    m_objects.Insert(id, Entry{obj.get(), true, true}, uint64_t(m_size) / kMinNewObjectBytes + 2);
    // The entry is already in the map and marked as reading, so a reference to this object from
    // inside its own record is found and refused. On an exception the entry must go, because obj
    // is destroyed during unwinding and the map would keep a dangling pointer.
    try {
        if (m_mode == 1) m_pending.push_back(obj.get());
        obj->Read(*this);
    } catch (...) {
        m_objects.Erase(id);
        m_pending.clear();
        throw;
    }
    // The read may have added entries and moved this one.
    Entry& entry = *m_objects.Find(id);
    entry.reading = false;

    if (m_mode == 1) {
        // If this object is still last in m_pending, nothing it refers to is new, and an existing
        // twin can replace it. Suppose A holds B and the check library has both: B is reused and
        // removed, so A is last and is reused too. If B is new it stays behind A, so A is kept as
        // a new object; the loop below then drops B but leaves A to mark whatever holds A.
        if (!m_pending.empty() && m_pending.back() == obj.get()) {
            kepObj* existing = m_check ? m_check->FindByUniqueId(uniqueId) : nullptr;
            if (existing) {
                m_pending.pop_back();
                // Later back-references to this stream id now lead to the existing object, and
                // isNew = false keeps them from blocking reuse of their holders.
                entry = Entry{existing, false, false};
                return existing;  // the copy just read is destroyed
            }
        } else {
            while (!m_pending.empty() && m_pending.back() != obj.get()) m_pending.pop_back();
        }
    }

    // Another object with this id is found here only when reuse was ruled out by a new dependency.
    // It gives up the id before obj takes it, so the two do not share one.
    if (m_mode == 1 && m_check && m_target) {
        kepObj* other = m_check->FindByUniqueId(uniqueId);
        if (other == nullptr || !m_freshAliases) {
            if (other != nullptr) other->NewUniqueId();
            obj->SetUniqueId(uniqueId);
        }
    }
    kepObj* raw = obj.get();
    if (m_target) {
        m_target->Add(std::move(obj));
    } else {
        m_orphans.push_back(std::move(obj));
    }
    // Added only after Read has returned, so nested objects come before their holder in this list.
    m_created.push_back(raw);
    return raw;
}

void iBinStream::DiscardCreatedObjects() {
    std::unordered_set<kepObj*> created(m_created.begin(), m_created.end());
    std::vector<std::unique_ptr<kepObj>> owned;
    if (m_target) owned = m_target->RemoveObjects(created);
    for (std::unique_ptr<kepObj>& obj : m_orphans) owned.push_back(std::move(obj));
    m_orphans.clear();
    // Destroyed newest first, as they were created.
    std::unordered_map<kepObj*, std::unique_ptr<kepObj>*> byPointer;
    // The map points at elements of owned, so that vector must not change until the loop below is
    // done.
    for (std::unique_ptr<kepObj>& obj : owned) byPointer.emplace(obj.get(), &obj);
    // Walking backwards destroys a holder before the nested objects that were read for it.
    // Pointers that are not in owned are skipped.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) {
        auto found = byPointer.find(*it);
        if (found != byPointer.end()) found->second->reset();
    }
    owned.clear();
    m_created.clear();
    // The id map and the pending list may still point at destroyed objects, so they are emptied as
    // well.
    m_objects.Clear();
    m_pending.clear();
}

std::vector<std::unique_ptr<kepObj>> iBinStream::TakeOrphans() {
    std::vector<std::unique_ptr<kepObj>> out = std::move(m_orphans);
    m_orphans.clear();
    return out;
}

// ---------------------------------------------------------------- free functions

void WriteObjectRef(oBinStream& out, kepObj* obj) { out.WriteObjectRef(obj); }

// Version 2.90 itself still uses the bare ids; the reference protocol starts above it.
kepObj* ReadObjectRef(iBinStream& in) {
    if (in.CompareVersion(2, 90) > 0) return in.ReadObjectRef();
    uint16_t id;
    in.ReadU16(id);
    if (id == 0) return nullptr;
    kepObj* obj = in.GetTargetLibrary() ? in.GetTargetLibrary()->FindById(id) : nullptr;
    // Asked only after the library lookup has failed: an object the library already holds under
    // this id wins over the record being read.
    if (!obj && in.IsReadingLegacyId(id)) throw DamagedDataError("an object that refers to itself");
    return obj;
}

bool iBinStream::IsReadingLegacyId(uint16_t id) const {
    for (const kepObj* obj : m_legacyReading)
        if (obj->GetObjectId() == id) return true;
    return false;
}

// Only the object's own fields are written, without marker, stream id or type code, so whoever
// reads the bytes must know the type. ToVector copies deferred blocks, so the result no longer
// depends on obj. Shared objects written through WriteObjectRef along the way are renumbered from
// 1.
std::vector<uint8_t> SaveObjectToBuffer(kepObj& obj) {
    oBinStream out(0);
    obj.Write(out);
    return out.ToVector();
}
