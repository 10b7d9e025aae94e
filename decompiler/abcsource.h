#pragma once
// ActionScript 3 source text of an ABC block: every script's initialiser as a function, every
// script trait (classes, functions, variables) as a declaration, every class with its head,
// fields, constructor, methods and static code; method bodies through the method decompiler and
// its structuring passes. Also the class-record writers that put one class into a file of its own
// with its package and imports. Every line ends with "\r\n".
// Thread safety: not thread-safe; a writer and the tables it writes belong to one thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcdump.h"
#include "decompiler/abcfile.h"
#include "decompiler/textsink.h"

class AS3AbcFile;

class AS3SourceWriter {
public:
    using Options = AS3AbcWriter::Options;
    using StatementList = std::vector<std::unique_ptr<CSWFStatement>>;

    // mode 1: bodies as source; 2: listings with labels; 3: listings with each instruction's bytes.
    AS3SourceWriter(AS3AbcTables& abc, int32_t mode, Options options);
    ~AS3SourceWriter();

    // The whole block: "//script count: n", then each script.
    std::string WriteSource();
    void WriteSource(std::string& out);  // appended to out
    void WriteScript(std::string& out, uint32_t script, uint8_t level);
    // init: the class initialiser's statements while a class's slots are written, else null.
    void WriteTrait(std::string& out, uint8_t level, const AS3Trait& trait, StatementList* init);
    void WriteClass(std::string& out, uint8_t level, AS3ClassInfo& cls);
    void WriteMethod(std::string& out, uint8_t level, const AS3MethodInfo& method, const std::string& name,
                     const std::string& prefix, bool newlineFirst);
    // A decompiled body's statements at the level.
    void PrintStatements(std::string& out, CAS3Decompiler& d, uint8_t level);

    // The import lines of a class ("import " package ".*;"), packages holding "as$" or ":" left out.
    std::string WriteImports(AS3ClassInfo& cls, uint8_t level, int32_t mode, Options options);
    // One class as a source file: package, imports, the class and the file-private classes it uses.
    std::string WritePackageFile(AS3ClassInfo& cls, uint8_t level, int32_t mode, Options options);
    // The same with text written after the imports instead of the file-private classes.
    std::string WritePackageFile(AS3ClassInfo& cls, uint8_t level, int32_t mode, Options options,
                                 const std::string& text);

    const std::string& Indent(uint32_t level);
    // True once the writer's output budget is spent (bodies are then written empty).
    bool Exhausted() const { return m_exhausted; }

private:
    std::string OpenBrace(uint32_t level);
    void AppendOpenBrace(std::string& out, uint32_t level);
    void SetMode(int32_t mode, Options options);
    // The text and its suffix into m_lines, with each nested function mark written out as that
    // function (m_lines then goes to out first, and the function straight after it).
    void PrintText(std::string& out, std::string_view text, std::string_view suffix, uint32_t level);
    std::string PackageOf(const AS3ClassInfo& cls);
    // The name a trait is declared by.
    std::string DeclaredName(const AS3Trait& t);
    // The type a slot is declared with.
    std::string DeclaredType(uint32_t multiname, int depth);
    std::string ImportLines(const AS3ClassInfo& cls, uint32_t level, bool keywordToken);

    AS3AbcTables& m_abc;
    int32_t m_mode;
    Options m_options;
    std::vector<std::string> m_indents;
    std::vector<uint32_t> m_writingMethods;   // methods being written, outermost first
    std::vector<uint32_t> m_writingClasses;   // classes being written
    std::set<uint32_t> m_writtenClasses;      // each class is written once per WriteSource
    uint64_t m_nestedBudget = 0;              // code bytes nested functions may still decompile
    uint64_t m_outputBudget = 0;              // text the writer may still produce
    size_t m_written = 0;                     // text produced so far (estimate of the current output)
    bool m_exhausted = false;
    std::unique_ptr<AS3AbcWriter> m_lister;    // the listing modes' method writer
    CTextSink m_lines;  // the lines of the body being printed, not yet in the output
};

// Parses the block the SWF layer holds and writes its source; the file's options are used and its
// writer mode set to 1. One entry: the whole text.
std::vector<std::string> WriteAbcSource(AS3AbcFile& file);
// The same text appended to out (what was written stays there if writing fails part way).
void WriteAbcSource(AS3AbcFile& file, std::string& out);
