/*
 * Reads the bytes of an ABC block into the tables of AS3AbcTables in a single forward pass. The
 * Read functions share one Reader and its position, so they must run in the stored order: pool,
 * methods, metadata, classes, scripts, bodies. Later sections also write into the method table:
 * traits give a method its name and static mark, and bodies add their index to it. A field that
 * does not fit raises DamagedDataError, which Parse catches, keeping what was read and noting
 * where and why it stopped. The lookups at the end work on the filled tables.
 */
#include "decompiler/abcfile.h"

#include <cstring>

#include "platform/errors.h"
#include "swf/actionsegment.h"

// Each byte carries seven bits, lowest group first, and its top bit says that another follows:
// 0xAC 0x02 gives 44 + 2 * 128 = 300. The result is the number of bytes used, or 0 if the input
// ends first, in which case value holds only part of the number.
size_t ReadAbcVarInt(const uint8_t* p, size_t left, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < 5; ++i) {
        if (i >= left) return 0;
        const uint8_t b = p[i];
        // The fifth byte is shifted by 28, so only its low four bits fit into the result and the
        // others drop out.
        value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return i + 1;
    }
    // The fifth byte ends the number even when its top bit is set.
    return 5;
}

// Reads little-endian fields from the block; running past the end raises DamagedDataError.
class AS3AbcTables::Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t pos() const { return at_; }
    // at_ never passes n_, because each advance is checked first; this subtraction relies on that
    // and would wrap otherwise.
    size_t left() const { return n_ - at_; }
    uint8_t u8() {
        Need(1);
        return p_[at_++];
    }
    uint16_t u16() {
        Need(2);
        const uint16_t v = static_cast<uint16_t>(p_[at_] | p_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    uint32_t u32() {
        Need(4);
        uint32_t v = 0;
        // Starting from the last byte leaves the first one lowest, whatever the byte order of the
        // machine.
        for (int i = 3; i >= 0; --i) v = v << 8 | p_[at_ + static_cast<size_t>(i)];
        at_ += 4;
        return v;
    }
    uint32_t var() {
        uint32_t v = 0;
        const size_t used = ReadAbcVarInt(p_ + at_, left(), v);
        // at_ has not moved yet, so the position reported after damage is the start of the number
        // that was cut off.
        if (used == 0) throw DamagedDataError("variable-length integer runs past the end");
        at_ += used;
        return v;
    }
    double f64() {
        Need(8);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | p_[at_ + static_cast<size_t>(i)];
        at_ += 8;
        double d;
        // The bits are copied and not converted, which keeps the stored value exact, NaN patterns
        // and the sign of zero included.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string str() {
        const uint32_t len = var();
        Need(len);
        const char* s = reinterpret_cast<const char*>(p_ + at_);
        // The text ends at the first zero byte, but the position still moves by the full stored
        // length so that the next field lines up. Five bytes holding ab, a zero and cd give the
        // string ab.
        const void* zero = std::memchr(s, 0, len);
        std::string out(s, zero ? static_cast<size_t>(static_cast<const char*>(zero) - s) : len);
        at_ += len;
        return out;
    }
    // Only moves past the text; the caller takes it from the positions before and after. Without a
    // zero byte u8 raises the error at the end of the block, which ends the loop.
    void cstr() {
        while (u8() != 0) {
        }
    }
    // The pointer leads into the block itself, so a caller that keeps the bytes has to copy them.
    const uint8_t* take(size_t k) {
        Need(k);
        at_ += k;
        return p_ + at_ - k;
    }
    // A count of entries that each take at least minBytes: more than the bytes left can hold is
    // damage, so no table is ever sized beyond the block.
    uint32_t count(size_t minBytes, const char* what) {
        const uint32_t c = var();
        // The product is formed in 64 bits so that a large count cannot wrap to a small one. A
        // count of 10 with 4 bytes each needs at least 40 bytes left.
        if (static_cast<uint64_t>(c) * minBytes > left()) {
            throw DamagedDataError(std::string(what) + " count " + std::to_string(c) + " exceeds the bytes left");
        }
        return c;
    }

private:
    void Need(size_t k) const {
        // Comparing with the bytes left, rather than adding k to the position, cannot overflow for
        // a huge k.
        if (k > left()) throw DamagedDataError("field runs past the end of the block");
    }
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

bool AS3AbcTables::Parse(const AS3AbcFile& file, bool poolOnly) {
    return Parse(file.Bytes().data(), file.Bytes().size(), file.TagCode(), poolOnly);
}

// Clears earlier results first, so one object can parse several blocks. Returns false on damage,
// but the tables then still hold what was read before it. With poolOnly the pool alone decides
// whether the block counts as complete.
bool AS3AbcTables::Parse(const uint8_t* bytes, size_t length, SwfTag tagCode, bool poolOnly) {
    *this = AS3AbcTables();
    m_length = length;
    m_tagCode = tagCode;
    static const uint8_t kEmpty = 0;
    // A null pointer becomes an empty block, so the first read raises the usual error and nothing
    // is dereferenced.
    Reader r(bytes ? bytes : &kEmpty, bytes ? length : 0);
    try {
        // Only this tag puts a flags word and a zero-terminated name ahead of the version numbers.
        if (tagCode == SwfTag::DoABC2) {
            doabcFlags = r.u32();
            const size_t start = r.pos();
            r.cstr();
            // The position is already past the terminating zero, and the 1 leaves that zero out of
            // the name.
            doabcName.assign(reinterpret_cast<const char*>(bytes) + start, r.pos() - start - 1);
        }
        minorVersion = r.u16();
        majorVersion = r.u16();
        ReadPool(r);
        if (!poolOnly) {
            ReadMethods(r);
            ReadMetadata(r);
            ReadClasses(r);
            ReadScripts(r);
            ReadBodies(r);
        }
        m_complete = true;
    } catch (const DamagedDataError& e) {
        m_complete = false;
        m_stopReason = e.detail();
    }
    // The reader lives outside the try block so that its position can be recorded after an error
    // as well as after success.
    m_stop = r.pos();
    return m_complete;
}

void AS3AbcTables::ReadPool(Reader& r) {
    // Each table: a count, entries 1 .. count-1 (entry 0 is the default).
    auto entries = [&](size_t minBytes, const char* what) -> uint32_t {
        // The stored count includes the default entry, so 5 means that four entries follow, while
        // 0 and 1 both mean none. Reader::count would demand bytes for the entry that is not
        // stored.
        const uint32_t c = r.var();
        if (c <= 1) return 0;
        if (static_cast<uint64_t>(c - 1) * minBytes > r.left()) {
            throw DamagedDataError(std::string(what) + " count " + std::to_string(c) + " exceeds the bytes left");
        }
        return c - 1;
    };
    uint32_t n = entries(1, "integer");
    for (uint32_t i = 0; i < n; ++i) pool.integers.push_back(static_cast<int32_t>(r.var()));
    n = entries(1, "unsigned integer");
    for (uint32_t i = 0; i < n; ++i) pool.uintegers.push_back(r.var());
    n = entries(8, "double");
    for (uint32_t i = 0; i < n; ++i) pool.doubles.push_back(r.f64());
    n = entries(1, "string");
    for (uint32_t i = 0; i < n; ++i) {
        pool.strings.push_back(r.str());
        const std::string& s = pool.strings.back();
        if (s == "Application") {
            m_sawApplication = true;
        } else if (s == "UIComponentDescriptor") {
            m_sawDescriptor = true;
        }
    }
    n = entries(2, "namespace");
    for (uint32_t i = 0; i < n; ++i) {
        AS3Namespace ns;
        ns.kind = r.u8();
        ns.name = r.var();
        pool.namespaces.push_back(ns);
    }
    n = entries(1, "namespace set");
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t members = r.count(1, "namespace set member");
        std::vector<uint32_t> set;
        set.reserve(members);
        for (uint32_t k = 0; k < members; ++k) set.push_back(r.var());
        pool.nsSets.push_back(std::move(set));
    }
    n = entries(1, "multiname");
    for (uint32_t i = 0; i < n; ++i) {
        AS3Multiname m;
        m.kind = r.u8();
        // Entries carry no length, so the kind alone tells how many fields follow. Reading one too
        // many or too few would shift everything after it.
        switch (m.kind) {
            case 0x07:
            case 0x0D:
                m.ns = r.var();
                m.name = r.var();
                m.flags = kMnQualified;
                break;
            case 0x0F:
            case 0x10:
                m.name = r.var();
                m.flags = kMnQualified | kMnRuntimeNamespace;
                break;
            case 0x11:
            case 0x12:
                m.flags = kMnQualified | kMnRuntimeNamespace | kMnRuntimeName;
                break;
            case 0x09:
            case 0x0E:
                m.name = r.var();
                m.nsSet = r.var();
                break;
            case 0x1B:
            case 0x1C:
                m.nsSet = r.var();
                m.flags = kMnRuntimeName;
                break;
            case 0x1D:
                m.typeBase = r.var();
                r.var();  // the parameter count: one parameter is read whatever it says
                m.typeParam = r.var();
                m.flags = kMnTypeName;
                break;
            default:
                break;
        }
        // These are the attribute forms of the kinds above: each is handled in the same case as
        // its plain partner, such as 0x0D with 0x07, and differs only by this flag.
        if (m.kind == 0x0D || m.kind == 0x0E || m.kind == 0x10 || m.kind == 0x12 || m.kind == 0x1C) {
            m.flags |= kMnAttribute;
        }
        pool.multinames.push_back(m);
    }
}

void AS3AbcTables::ReadMethods(Reader& r) {
    // The least a method can take is four bytes: parameter count, return type, name and flags.
    const uint32_t n = r.count(4, "method");
    methods.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        AS3MethodInfo m;
        m.index = i;
        // The parameter count comes before the return type, and the types themselves after it.
        const uint32_t params = r.count(1, "parameter");
        m.returnType = r.var();
        m.paramTypes.reserve(params);
        for (uint32_t k = 0; k < params; ++k) m.paramTypes.push_back(r.var());
        m.name = r.var();
        m.flags = r.u8();
        if (m.flags & kMethodHasOptional) {
            const uint32_t options = r.count(2, "option");
            m.options.reserve(options);
            for (uint32_t k = 0; k < options; ++k) {
                AS3OptionValue o;
                o.value = r.var();
                o.kind = r.u8();
                m.options.push_back(o);
            }
        }
        if (m.flags & kMethodHasParamNames) {
            // The names have no count of their own; there is one for each parameter.
            for (uint32_t k = 0; k < params; ++k) m.paramNames.push_back(r.var());
        }
        methods.push_back(std::move(m));
    }
}

void AS3AbcTables::ReadMetadata(Reader& r) {
    const uint32_t n = r.count(2, "metadata");
    metadata.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        AS3MetadataInfo md;
        md.name = r.var();
        const uint32_t items = r.count(2, "metadata item");
        md.keys.reserve(items);
        md.values.reserve(items);
        // All keys are stored first and then all values, so two loops are needed; key k belongs to
        // value k.
        for (uint32_t k = 0; k < items; ++k) md.keys.push_back(r.var());
        for (uint32_t k = 0; k < items; ++k) md.values.push_back(r.var());
        metadata.push_back(std::move(md));
    }
}

void AS3AbcTables::ReadClasses(Reader& r) {
    // Instance halves take at least six bytes, class halves two more.
    const uint32_t n = r.count(8, "class");
    // All records are made at once because the second loop fills them again by index. After damage
    // the table therefore has its full size, with defaults in the classes not reached.
    classes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        AS3ClassInfo& c = classes[i];
        c.index = i;
        c.name = r.var();
        c.superName = r.var();
        c.flags = r.u8();
        if (c.flags & 0x08) c.protectedNs = r.var();
        const uint32_t interfaces = r.count(1, "interface");
        c.interfaces.reserve(interfaces);
        for (uint32_t k = 0; k < interfaces; ++k) c.interfaces.push_back(r.var());
        c.iinit = r.var();
        ReadTraits(r, c.instanceTraits, false);
        // This looks the class name up in the pool, which is why the pool must have been read
        // already.
        c.filePrivate = NamespaceKindOf(c.name) == 0x05;
    }
    // The class halves follow as a block after all the instance halves, in the same order, and
    // cannot be read in the first loop.
    for (uint32_t i = 0; i < n; ++i) {
        AS3ClassInfo& c = classes[i];
        c.cinit = r.var();
        ReadTraits(r, c.classTraits, true);
    }
}

void AS3AbcTables::ReadScripts(Reader& r) {
    const uint32_t n = r.count(2, "script");
    scripts.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The record is added before it is filled, so a script cut off by damage stays in the
        // table with the fields read so far. A method, by contrast, is added only when complete.
        scripts.emplace_back();
        scripts.back().init = r.var();
        ReadTraits(r, scripts.back().traits, false);
    }
}

void AS3AbcTables::ReadBodies(Reader& r) {
    // Five numbers, the code length, the exception count and the trait count take at least one
    // byte each, which makes eight.
    const uint32_t n = r.count(8, "method body");
    bodies.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        bodies.emplace_back();
        AS3MethodBody& b = bodies.back();
        b.method = r.var();
        b.maxStack = r.var();
        b.localCount = r.var();
        b.initScopeDepth = r.var();
        b.maxScopeDepth = r.var();
        const uint32_t codeLength = r.count(1, "code byte");
        // The offset counts from the start of the bytes given to Parse, so it includes the flags
        // and name that a DoABC2 tag puts in front.
        b.codeOffset = static_cast<int32_t>(r.pos());
        // Links the method to this body by position in the table. A method index out of range is
        // skipped and the body is kept without an owner.
        if (AS3MethodInfo* m = MethodAt(b.method)) m->bodies.push_back(i);
        const uint8_t* code = r.take(codeLength);
        b.code.assign(code, code + codeLength);
        const uint32_t exceptions = r.count(5, "exception");
        b.exceptions.reserve(exceptions);
        for (uint32_t k = 0; k < exceptions; ++k) {
            AS3ExceptionInfo e;
            e.from = r.var();
            e.to = r.var();
            e.target = r.var();
            e.excType = r.var();
            e.varName = r.var();
            b.exceptions.push_back(e);
        }
        ReadTraits(r, b.traits, false);
    }
}

void AS3AbcTables::ReadTraits(Reader& r, std::vector<AS3Trait>& traits, bool isStatic) {
    const uint32_t n = r.count(2, "trait");
    traits.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        traits.emplace_back();
        AS3Trait& t = traits.back();
        t.isStatic = isStatic;
        t.name = r.var();
        t.kind = r.u8();
        // The low four bits give the layout; the upper bits are flags, of which 0x40 is tested
        // below.
        switch (t.kind & 0x0F) {
            case 0:
            case 6:
                t.slotId = r.var();
                t.typeName = r.var();
                t.valueIndex = r.var();
                // The kind byte is present only when the value index is not zero; reading it
                // regardless would take the first byte of the next field.
                if (t.valueIndex != 0) t.valueKind = r.u8();
                break;
            case 1:
            case 2:
            case 3:
                t.dispId = r.var();
                t.method = r.var();
                LinkMethod(t);
                break;
            case 4:
                t.slotId = r.var();
                t.classIndex = r.var();
                break;
            case 5:
                t.slotId = r.var();
                t.method = r.var();
                LinkMethod(t);
                break;
            default:
                break;
        }
        // The metadata list follows the fields of the layout, so this test has to come after the
        // switch.
        if (t.kind & 0x40) {
            const uint32_t count = r.count(1, "trait metadata");
            t.metadata.reserve(count);
            for (uint32_t k = 0; k < count; ++k) t.metadata.push_back(r.var());
        }
    }
}

// Copies the trait's name and static mark to its method, which is what lets a listing name the
// function. If several traits refer to one method, the last one read wins; an index outside the
// table is ignored.
void AS3AbcTables::LinkMethod(const AS3Trait& t) {
    if (AS3MethodInfo* m = MethodAt(t.method)) {
        m->isStatic = t.isStatic;
        m->traitName = t.name;
    }
}

// Accepts null, so a lookup that found no method can be passed straight in. Of several bodies the
// first one read is returned. The pointer leads into the bodies table and is no longer valid after
// another Parse.
const AS3MethodBody* AS3AbcTables::GetBody(const AS3MethodInfo* method) const {
    if (method == nullptr || method->bodies.empty()) return nullptr;
    const uint32_t b = method->bodies.front();
    return b < bodies.size() ? &bodies[b] : nullptr;
}

uint8_t AS3AbcTables::NamespaceKindOf(uint32_t multiname) const {
    const AS3Multiname& m = MultinameAt(multiname);
    // A name without this flag, such as one with a namespace set, has no single namespace, and 0
    // is returned for it.
    if ((m.flags & kMnQualified) == 0) return 0;
    return NamespaceAt(m.ns).kind;
}
