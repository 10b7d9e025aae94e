#pragma once
// The SWF file reader: holds one whole movie in memory (header and uncompressed body) and parses
// its tag stream into the tag model of swf/swftags.h. Tag objects refer to their bytes in the
// reader's buffer, which lives as long as the reader.
//
// Entry points never throw for bad input: damaged files make ParseFile / ParseMemory return false
// (the partial tree is discarded) with an "ERROR: " line in the dump and in errors(). A record
// that runs past the end of its tag is noted and the parse resumes at the tag's end.
//
// Thread safety: a reader is used by one thread at a time. Readers of different movies may run on
// different threads at once while no dump asks for decompiled actions (those go through the
// process-wide decompiler, see swf/actionsegment.h).

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "swf/actionsegment.h"
#include "swf/swfrecords.h"
#include "swf/swftags.h"

// Largest uncompressed movie the reader holds, whatever the header declares.
inline constexpr uint64_t kMaxSwfImageSize = uint64_t{256} << 20;
// Deepest nesting of DefineSprite tags the reader follows (real files never nest them).
inline constexpr uint32_t kMaxSpriteDepth = 8;

enum class SwfParseStatus {
    kNotRun,
    kOk,
    kCannotOpen,
    kNoHeader,        // fewer than 8 bytes
    kNotSwf,          // unknown signature
    kLzmaUnsupported, // "ZWS": a form this reader does not read
    kTooShort,        // header length below 21
    kDamaged,         // the compressed body or the tag stream is unreadable
    kCancelled,
};

class CSWFBaseParse {
public:
    CSWFBaseParse() = default;
    virtual ~CSWFBaseParse() = default;
    CSWFBaseParse(const CSWFBaseParse&) = delete;
    CSWFBaseParse& operator=(const CSWFBaseParse&) = delete;

    // Reads the file (UTF-8 path). A name ending in "exe" (any case) is probed for a movie at
    // the fixed offsets where projectors keep it.
    bool ParseFile(const std::string& path, bool headerOnly = false);
    // The same over a file image in memory (copied).
    bool ParseMemory(const uint8_t* data, size_t size, bool headerOnly = false);
    // ParseFile, then the buffer is freed (the model's byte references are then dangling: only
    // the extracted values may be used).
    bool ParseAndRelease(const std::string& path);
    bool ScanHeaderTags();

    // Character-id registry.
    bool AddUsedId(uint16_t id, bool refuseDuplicate);
    uint16_t FirstFreeId() const;
    uint16_t MaxUsedId() const;
    const std::vector<uint16_t>& CollectUsedIds() const { return usedIds; }

    // printf-style output to the dump or the listing stream (nothing when the stream is null or
    // its switch is off).
    void Log(FILE* stream, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Dump and listing lines of the basic records.
    void LogRect(const SwfRect& r, const char* indent);
    void LogMatrix(const SwfMatrix& m, const char* indent);
    void LogCxform(const SwfCxform& c, const char* indent);
    void LogColor(uint32_t argb, bool withAlpha);

    SwfParseStatus status() const { return status_; }
    // The "ERROR: " lines of the last parse, whether or not a dump stream is attached.
    const std::vector<std::string>& errors() const { return errors_; }
    // Records that ran past their tag's end (noted in the dump; the parse went on).
    uint32_t damagedRecords() const { return damagedRecords_; }

    const std::vector<uint8_t>& buffer() const { return buffer_; }

    std::string fileName;
    std::vector<uint16_t> usedIds;

    // Header.
    uint8_t requiredVersion = 6;
    uint8_t headerVersion = 0;
    uint32_t headerVersion32 = 0;
    int32_t frameWidth = 8000, frameHeight = 8000;  // pixels
    uint32_t frameCount = 1;
    uint32_t fileLength = 0;
    uint32_t background = 0xFFFFFF;
    bool compressed = false;
    float frameRate = 12.0f;
    SwfRect frameRect{0, 8000, 0, 0};

    // Listing switches and streams.
    bool listingEnabled = true;
    bool dumpEnabled = true;
    bool spareSwitch = false;
    bool decompileInDump = false;
    uint32_t recordDetails = 1;
    uint32_t soundWalking = 0;
    uint32_t soundDetail = 0;
    FILE* listing = nullptr;
    FILE* dump = nullptr;
    std::string listingFolder;

    // Progress: (0, range) once, then (1, read position) before each tag.
    void (*progress)(int kind, uint32_t value) = nullptr;
    // Checked before every tag; when set the parse stops and fails.
    bool cancel = false;

protected:
    virtual bool ParseTags(bool inSprite, uint32_t depth, size_t endPosition);
    virtual void ResetModel() {}
    virtual void FinishParse() {}
    // An "ERROR: " line: kept in errors() and written to the dump.
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A record that ran past its tag end.
    void NoteDamaged(const char* what);
    bool LoadImage(const uint8_t* data, size_t size, size_t movieStart);
    // Reads the tag header at the cursor: the code, with the tag bounds in the members below;
    // a tag that passes limit is read as End ending at limit.
    SwfTag ReadTagHeader(size_t limit);

    std::vector<uint8_t> buffer_;
    SwfCursor in_;
    size_t firstTag_ = 0;
    size_t headerStart_ = 0, tagStart_ = 0, tagEnd_ = 0;
    SwfParseStatus status_ = SwfParseStatus::kNotRun;
    std::vector<std::string> errors_;
    uint32_t damagedRecords_ = 0;
};

// The code table of one font: glyph index to character code.
struct SwfFontCodes {
    bool wide = false;
    uint32_t glyphCount = 0;
    std::vector<uint16_t> codes;
};

class CSWFParse : public CSWFBaseParse {
public:
    CSWFParse();
    ~CSWFParse() override;

    CSWFSpriteTag& Root() { return *root_; }
    const CSWFSpriteTag& Root() const { return *root_; }
    // Looks a character up among the definitions (the root's children).
    CSWFTag* FindCharacter(uint16_t id) const;

    uint8_t scriptGeneration = 1;
    const std::vector<std::string>& FrameLabels() const { return frameLabels_; }
    const std::vector<uint32_t>& NamedPlacementFrames() const { return namedFrames_; }
    const std::vector<std::unique_ptr<AS3AbcFile>>& AbcFiles() const { return abcFiles_; }
    const std::map<uint16_t, SwfFontCodes>& FontCodes() const { return fontCodes_; }
    CSWFTag* JpegTables() const { return jpegTables_; }
    CSWFTag* RootSoundStreamHead() const { return rootStreamHead_; }
    CSWFTag* RootVideoStream() const { return rootVideoStream_; }
    // The movie's strings as UTF-8 (Windows-1252 in movies before version 6).
    std::string MovieString(std::string_view bytes) const;

    // The bitmap of a DefineBits (JPEG, joined with the movie's tables), DefineBitsJPEG2 (JPEG),
    // DefineBitsJPEG3/4 (PNG with the alpha plane), DefineBitsLossless (BMP) or
    // DefineBitsLossless2 (PNG) tag. False for other tags and unreadable data.
    bool GetImageBytes(const CSWFTag& tag, std::vector<uint8_t>& out) const;
    // The sound of a DefineSound tag or of a SoundStreamHead with its blocks: a WAV image, or
    // MP3 bytes (isMp3). False for other tags and unreadable data.
    bool GetSoundBytes(const CSWFTag& tag, std::vector<uint8_t>& out, bool& isMp3) const;

protected:
    bool ParseTags(bool inSprite, uint32_t depth, size_t endPosition) override;
    void ResetModel() override;
    void FinishParse() override;

private:
    struct Timeline;
    void ReadTag(SwfTag code, Timeline& tl, uint32_t depth);
    void CloseFrame(Timeline& tl, size_t recordStart, size_t recordEnd);
    CSWFTag* AddRootTag(std::unique_ptr<CSWFTag> tag);
    CSWFTag* MakeTag(uint16_t id, SwfTag code, uint16_t serial);
    // Records `used` as a dependency of `user`; userValue goes into the used tag's users.
    CSWFTag* AddDependency(CSWFTag* user, uint16_t usedId, uint32_t userValue);
    uint32_t UserValue(const CSWFTag* t) const { return uint32_t{t->id} | uint32_t{TagCodeNumber(t->code)} << 16; }
    void GrowBounds(CSWFTag* timeline, const CSWFCharacterVal& v);
    uint16_t Count(int kind) { return static_cast<uint16_t>(counters_[kind]++); }

    void ReadShape(SwfTag code);
    void AddShapeBitmaps(CSWFTag* t);
    void ReadMorphShape(SwfTag code);
    void ReadBitmap(SwfTag code);
    void ReadLossless(SwfTag code);
    void ReadFont(SwfTag code);
    void ReadFont2(SwfTag code);
    void ReadFontInfo(SwfTag code);
    void ReadText(SwfTag code);
    void ReadEditText();
    void ReadSound();
    void ReadSoundStreamHead(SwfTag code, Timeline& tl);
    void ReadButton(SwfTag code, Timeline& tl);
    void ReadPlace(SwfTag code, Timeline& tl);
    void ReadPlace1(Timeline& tl);
    void ReadSprite(Timeline& tl, uint32_t depth);
    bool RunSprite(Timeline& tl, uint32_t depth, size_t end);
    void ReadVideoStream(Timeline& tl);
    void ReadExport(Timeline& tl);
    void ReadImport(SwfTag code);

    std::unique_ptr<CSWFSpriteTag> root_;
    std::vector<std::unique_ptr<CSWFTag>> owned_;  // every definition tag
    uint32_t counters_[14] = {};
    std::map<uint16_t, SwfFontCodes> fontCodes_;
    std::vector<std::string> frameLabels_;
    std::vector<uint32_t> namedFrames_;
    std::vector<std::unique_ptr<AS3AbcFile>> abcFiles_;
    std::map<CSWFTag*, uint16_t> lastExported_;
    CSWFTag* jpegTables_ = nullptr;
    CSWFTag* rootStreamHead_ = nullptr;
    CSWFTag* rootVideoStream_ = nullptr;
    CSWFTag* currentText_ = nullptr;
    uint32_t initActionCount_ = 0;
    // Fonts by lower-cased name, the first definition of each name (DefineFont2/3/4, DefineFontName).
    std::map<std::string, uint16_t> fontsByName_;
    uint64_t snapshotWork_ = 0;     // display-list entries walked at frame ends
    uint64_t snapshotEntries_ = 0;  // entries kept in frames
};

// Display-list entries the reader walks at frame ends, and keeps in frames, over a whole movie.
inline constexpr uint64_t kMaxSnapshotWork = uint64_t{1} << 26;
inline constexpr uint64_t kMaxSnapshotEntries = uint64_t{1} << 22;
