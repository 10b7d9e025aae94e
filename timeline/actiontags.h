#pragma once
// The action-tag model: a small tree of high-level script commands (play, stop, go to a frame,
// get a URL, ...) grouped under event handlers. Documents of version 1.0 stored frame and button
// actions in this form; they are read, kept inside kepAction, printed as script text, copied and
// turned into SWF action records. Objects are made only by reading a stream and by cloning.
//
// Stream forms: a leaf writes its u32 record count, then its own fields; a composite writes a
// u32 child count, each child as its u8 class code and its stream, then its own fields.
//
// Thread safety: a tag tree is used by one thread at a time; const functions may run on several
// threads at once. Different trees are independent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class oBinStream;
class iBinStream;
class FActionRecord;

using ActionRecordList = std::vector<std::unique_ptr<FActionRecord>>;

class CSWFActionTag {
public:
    enum Code : uint8_t {
        kActionList = 1,
        kComposite = 2,
        kAssign = 3,
        kFSCommand = 4,
        kGetURL = 5,
        kGotoFrame = 6,
        kJavaScript = 7,
        kLoadImgMovie = 8,
        kMailto = 9,
        kPlay = 10,
        kStartDrag = 11,
        kStop = 12,
        kStopAllSounds = 13,
        kStopDrag = 14,
        kTransform = 15,
        kIfFrameLoaded = 16,
        kSetTarget = 17,
    };

    virtual ~CSWFActionTag() = default;
    CSWFActionTag(const CSWFActionTag&) = delete;
    CSWFActionTag& operator=(const CSWFActionTag&) = delete;

    // A new tag of the class a code names; null for a code outside 1 to 17.
    static std::unique_ptr<CSWFActionTag> Create(uint8_t code);

    virtual void Write(oBinStream& out) const;
    // Raises DamagedDataError on truncated or too deeply nested input.
    virtual void Read(iBinStream& in);
    virtual void WriteOwn(oBinStream&) const {}
    virtual void ReadOwn(iBinStream&) {}
    // -1 for a null target (or one of another class); 1 after copying.
    virtual int32_t CopyTo(CSWFActionTag* target) const;
    std::unique_ptr<CSWFActionTag> Clone() const;
    // The script text of the tag.
    virtual std::string GetText() const { return {}; }
    void GetText(std::string& out) const { out = GetText(); }
    // Appends the tag's SWF action records and sets the record count to how many it appended.
    virtual void ToSwfActions(ActionRecordList& out);
    virtual bool IsComposite() const { return false; }

    uint8_t GetClassCode() const { return m_code; }
    uint32_t recordCount = 0;

protected:
    explicit CSWFActionTag(uint8_t code) : m_code(code) {}

private:
    uint8_t m_code;
};

class CCompositeActionTag : public CSWFActionTag {
public:
    CCompositeActionTag() : CSWFActionTag(kComposite) {}
    void Write(oBinStream& out) const override;
    void Read(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    bool IsComposite() const override { return true; }
    void ToSwfActions(ActionRecordList&) override { recordCount = 0; }

    void InsertChild(std::unique_ptr<CSWFActionTag> child, bool atFront = false);
    // Inserts after the given child (at the end when it is not a child of this tag).
    void InsertChildAfter(const CSWFActionTag* position, std::unique_ptr<CSWFActionTag> child);
    // The removed child, or null when it is not a child of this tag.
    std::unique_ptr<CSWFActionTag> RemoveChild(const CSWFActionTag* child);
    const std::vector<std::unique_ptr<CSWFActionTag>>& Children() const { return m_children; }

protected:
    explicit CCompositeActionTag(uint8_t code) : CSWFActionTag(code) {}
    // Appends every child's records; returns how many.
    uint32_t ChildActions(ActionRecordList& out);

private:
    std::vector<std::unique_ptr<CSWFActionTag>> m_children;
};

class CSWFActionList : public CCompositeActionTag {
public:
    CSWFActionList() : CCompositeActionTag(kActionList) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;

    int32_t eventKind = 1;  // 1 frame, 2 button events, 3 clip events
    uint8_t keyCode = 0;
    std::vector<uint32_t> events;
};

class CActionSetTarget : public CCompositeActionTag {
public:
    CActionSetTarget() : CCompositeActionTag(kSetTarget) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string target;
};

class CActionIfFrameLoaded : public CCompositeActionTag {
public:
    CActionIfFrameLoaded() : CCompositeActionTag(kIfFrameLoaded) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    int32_t frame = 0;
    int32_t mode = 0;  // 0 frame number, 1 label
    std::string label, scene, third;
};

// The leaves without fields.
class CActionSimple : public CSWFActionTag {
public:
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

protected:
    explicit CActionSimple(uint8_t code) : CSWFActionTag(code) {}
};
class CActionPlay : public CActionSimple {
public:
    CActionPlay() : CActionSimple(kPlay) {}
};
class CActionStop : public CActionSimple {
public:
    CActionStop() : CActionSimple(kStop) {}
};
class CActionStopAllSounds : public CActionSimple {
public:
    CActionStopAllSounds() : CActionSimple(kStopAllSounds) {}
};
class CActionStopDrag : public CActionSimple {
public:
    CActionStopDrag() : CActionSimple(kStopDrag) {}
};

class CActionStartDrag : public CSWFActionTag {
public:
    CActionStartDrag() : CSWFActionTag(kStartDrag) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string target;
    bool lockCentre = false;
    bool constrain = false;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class CActionGotoFrame : public CSWFActionTag {
public:
    CActionGotoFrame() : CSWFActionTag(kGotoFrame) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    int32_t mode = 0;  // 0 frame number, 1 label, 2 next frame, 3 previous frame
    int32_t frame = 0;
    bool play = false;
    std::string label, scene, third;
};

class CActionTransform : public CSWFActionTag {
public:
    struct Item {
        int32_t property = 0;
        int32_t operation = 0;  // 0 none, 1 set, 2 add, 3 subtract, 4 multiply, 5 divide
        double value = 0;
        bool operator==(const Item&) const = default;
    };
    CActionTransform() : CSWFActionTag(kTransform) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string target;
    std::vector<Item> items;
};

class CActionAssign : public CSWFActionTag {
public:
    CActionAssign() : CSWFActionTag(kAssign) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string name;         // not part of the stream
    uint32_t valueType = 0;   // 0 text, 1 float, 5 bool, 6 double, 7 i32; others carry no value
    std::u16string text;
    double number = 0;        // types 1 and 6 (type 1 holds a float's value)
    bool flag = false;
    int32_t integer = 0;
};

class CActionGetURL : public CSWFActionTag {
public:
    CActionGetURL() : CSWFActionTag(kGetURL) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string url, window;
    uint8_t method = 0;

protected:
    explicit CActionGetURL(uint8_t code) : CSWFActionTag(code) {}
    // One GetURL record of url and window; the record count becomes 1.
    void AppendGetURL(ActionRecordList& out, const std::string& u, const std::string& w);
};

class CActionMailto : public CActionGetURL {
public:
    CActionMailto() : CActionGetURL(kMailto) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string address, cc, subject, body;
};

class CActionJavaScript : public CActionGetURL {
public:
    CActionJavaScript() : CActionGetURL(kJavaScript) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string code;
};

class CActionLoadImgMovie : public CActionGetURL {
public:
    CActionLoadImgMovie() : CActionGetURL(kLoadImgMovie) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    uint16_t level = 0;
    bool unload = false;
    bool byLevel = false;
};

class CActionFSCommand : public CActionGetURL {
public:
    CActionFSCommand() : CActionGetURL(kFSCommand) {}
    void WriteOwn(oBinStream& out) const override;
    void ReadOwn(iBinStream& in) override;
    int32_t CopyTo(CSWFActionTag* target) const override;
    std::string GetText() const override;
    void ToSwfActions(ActionRecordList& out) override;

    std::string command, arguments;
};

// The pretty-printed text of a tag at an indent of n tabs: a leaf as its text and ";\r\n", a
// composite as its text, "\r\n", "{\r\n", its children one tab deeper, "}\r\n".
std::string PrettyPrintActionTag(const CSWFActionTag* tag, int n);
