#pragma once
// Text forms of an ABC block that need no decompiling: the commented structural dump (header,
// constant pool, method infos, metadata, classes, scripts, method bodies; every line a comment)
// and the instruction listing of each method body, plain with labels or with each
// instruction's bytes. Every line ends with "\r\n".
//
// Thread safety: not thread-safe; a writer and the tables it writes belong to one thread (its const
// dump functions fill a name cache and spend a budget).

#include <cstdint>
#include <string>
#include <vector>

#include "decompiler/abcfile.h"
#include "decompiler/abcnames.h"

class AS3AbcFile;

class AS3AbcWriter {
public:
    struct Options {
        bool comments = true;
        int32_t braceStyle = 0;  // 0: the opening brace on a line of its own
        int32_t indentWidth = 4;
    };
    // mode 2: listings with line numbers and labels; 3: listings with the bytes of each instruction.
    AS3AbcWriter(AS3AbcTables& abc, int32_t mode, Options options);

    // One entry per section; when the block is damaged a last entry says where reading stopped.
    std::vector<std::string> Dump();
    // Every method body as a function whose body is its listing.
    std::string ListBodies();

    std::string DumpConstantPool() const;
    std::string DumpMethodInfo(const AS3MethodInfo& method) const;
    std::string DumpMetadataItems(const AS3MetadataInfo& metadata) const;
    std::string DumpInstance(const AS3ClassInfo& cls) const;
    std::string DumpClass(const AS3ClassInfo& cls) const;
    std::string DumpScripts() const;
    std::string DumpBodies() const;
    std::string DumpTraits(const std::vector<AS3Trait>& traits) const;

    // One method, function or accessor; its body is listed in the writer's mode.
    std::string WriteMethod(uint8_t level, const AS3MethodInfo& method, const std::string& name,
                            const std::string& prefix, bool newlineFirst);

    const std::string& GetIndent(uint8_t level);

private:
    std::string OpenBrace(uint8_t level);
    // WriteMethod appended to o.
    void PutMethod(std::string& o, uint8_t level, const AS3MethodInfo& method, const std::string& name,
                   const std::string& prefix, bool newlineFirst);
    // The Dump* texts, appended to o.
    void PutMethodInfo(std::string& o, const AS3MethodInfo& method) const;
    void PutMetadataItems(std::string& o, const AS3MetadataInfo& metadata) const;
    void PutInstance(std::string& o, const AS3ClassInfo& cls) const;
    void PutClass(std::string& o, const AS3ClassInfo& cls) const;
    void PutTraits(std::string& o, const std::vector<AS3Trait>& traits) const;

    AS3AbcTables& m_abc;
    int32_t m_mode;
    Options m_options;
    std::vector<std::string> m_indents;
    std::vector<uint32_t> m_writing;  // methods being written, outermost first
    uint64_t m_nestedBudget = 0;      // code bytes nested functions may still list
    uint64_t m_textBudget = 0;        // listing text the writer may still produce
    mutable uint64_t m_dumpBudget = 0;  // trait text the dump may still produce
    mutable AS3FullNameCache m_names;   // over the writer's life the pool does not change
};

// Parse the block the SWF layer holds and dump it: withBytes selects listing mode 3. The file's
// options and writer mode are used and set.
std::vector<std::string> DumpAbcFile(AS3AbcFile& file, bool withBytes);
// The listings of every method body of the block.
std::string ListAbcFile(AS3AbcFile& file, bool withBytes);
