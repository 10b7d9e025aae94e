#include "decompiler/statement.h"

#include "decompiler/textformatter.h"

#include <cmath>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define PL_NODE_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test needs an #if of its own: a preprocessor without __has_feature would reject the
// call even behind a defined() check on the same line.
#define PL_NODE_POOL_ASAN 1
#endif
#endif
#ifdef PL_NODE_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A per-thread free list of blocks of one size. Freed blocks are kept (up to kKeep) and handed out
// again; the rest go back to the global allocator, and so does the list when the thread ends.
// Under AddressSanitizer a kept block stays poisoned past its link word, so a use after free is
// still reported; the link stays readable, so LeakSanitizer follows the list from its head and
// finds every kept block reachable (it reads no poisoned memory).
// Blocks go back through the unsized global delete: clang declares the sized one only with
// -fsized-deallocation, and the unsized one is right for every block ::operator new gave.
template <std::size_t Size>
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        while (head_ != nullptr) {
            Free* f = head_;
            Unpoison(f);
            head_ = f->next;
            ::operator delete(static_cast<void*>(f));
        }
        // A plain bool has no destructor, so it stays readable after the pool is destroyed. Get
        // and Put test it before they call Instance, which would otherwise return the dead pool.
        s_gone = true;
    }

    // Pops the head of this thread's list, or asks the global allocator when the list is empty or
    // already gone. The block is raw memory, and a reused one still holds old bytes, so the
    // constructor has to set each field.
    static void* Get() {
        if (s_gone) return ::operator new(Size);
        NodePool& pool = Instance();
        Free* f = pool.head_;
        if (f == nullptr) return ::operator new(Size);
        Unpoison(f);
        pool.head_ = f->next;
        --pool.count_;
        return f;
    }

    // Pushes the block onto the list of the thread that frees it, which need not be the thread
    // that took it. That works because each block came from the global operator new, whichever
    // list it passes through.
    static void Put(void* p) noexcept {
        if (p == nullptr) return;
        if (s_gone) {
            ::operator delete(p);
            return;
        }
        NodePool& pool = Instance();
        if (pool.count_ >= kKeep) {
            ::operator delete(p);
            return;
        }
        Free* f = static_cast<Free*>(p);
        // The link is written before the poisoning below, which starts just past it.
        f->next = pool.head_;
        pool.head_ = f;
        ++pool.count_;
#ifdef PL_NODE_POOL_ASAN
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(Free), Size - sizeof(Free));
#endif
    }

private:
    struct Free {
        Free* next;
    };
    // A kept block stores its link in its own first bytes, so it must be large enough to hold one.
    static_assert(Size >= sizeof(Free));
    // Limit per block size and per thread: with 4096 blocks kept, the next one freed goes straight
    // to the global allocator.
    static constexpr std::size_t kKeep = 4096;

    static NodePool& Instance() {
        // Built on a thread's first use, so each thread has its own list and no lock is needed.
        static thread_local NodePool pool;
        return pool;
    }
    static void Unpoison([[maybe_unused]] Free* f) {
#ifdef PL_NODE_POOL_ASAN
        ASAN_UNPOISON_MEMORY_REGION(f, Size);
#endif
    }

    Free* head_ = nullptr;
    std::size_t count_ = 0;
    // Set once the thread's list is gone (nodes freed by later destructors of the thread).
    static thread_local bool s_gone;
};

template <std::size_t Size>
thread_local bool NodePool<Size>::s_gone = false;

using OperandPool = NodePool<sizeof(CSWFOperand)>;
using StatementPool = NodePool<sizeof(CSWFStatement)>;

struct OperatorInfo {
    const char* text;
    // A lower number binds tighter: "*" is 3 and "+" is 4, so a sum inside a product gets
    // brackets.
    int precedence;
};

// Indexed by operator code, so the order of the rows must match the kOp constants. Precedence also
// picks the layout in Render: up to 2 is unary, 3 to 13 binary, 14 the conditional; the 255 of "="
// matches none of them, so Render leaves such a node's text alone.
constexpr OperatorInfo kOperators[kOperatorCount] = {
    {"", 0},         {"++", 1},  {"--", 1},  {"!", 2},    {"*", 3},    {"/", 3},    {"%", 3},
    {"+", 4},        {"-", 4},   {"<<", 5},  {">>", 5},   {">>>", 5},  {"<", 6},    {"<=", 6},
    {">", 6},        {">=", 6},  {"==", 8},  {"!=", 8},   {"&", 9},    {"^", 10},   {"|", 11},
    {"&&", 12},      {"||", 13}, {"?:", 14}, {"===", 8},  {"!==", 8},  {"instanceof", 7},
    {"=", 255},      {"add", 4}, {"eq", 8},  {"ne", 8},   {"gt", 6},   {"ge", 6},   {"lt", 6},
    {"le", 6},       {"is", 7},  {"in", 7},  {"~", 2},    {"as", 7},   {"typeof", 7},
};

// Levels 6 and 8 hold the relational and equality operators, both the symbolic and the word forms.
// Level 7 between them ("instanceof", "is", "in", "as", "typeof") is left out because those cannot
// be mirrored or negated by changing the operator.
bool IsComparisonPrecedence(int p) { return p == 6 || p == 8; }

}  // namespace

const char* OperatorText(uint8_t op) { return op < kOperatorCount ? kOperators[op].text : ""; }

int OperatorPrecedence(uint8_t op) { return op < kOperatorCount ? kOperators[op].precedence : 0; }

// The pool serves blocks of exactly this size; an object of a larger derived class goes to the
// global allocator. operator delete must make the same size test, or a block of the wrong size
// would enter the list.
void* CSWFOperand::operator new(std::size_t size) {
    return size == sizeof(CSWFOperand) ? OperandPool::Get() : ::operator new(size);
}

void CSWFOperand::operator delete(void* p, std::size_t size) noexcept {
    if (size == sizeof(CSWFOperand)) {
        OperandPool::Put(p);
    } else {
        ::operator delete(p);
    }
}

void* CSWFStatement::operator new(std::size_t size) {
    return size == sizeof(CSWFStatement) ? StatementPool::Get() : ::operator new(size);
}

void CSWFStatement::operator delete(void* p, std::size_t size) noexcept {
    if (size == sizeof(CSWFStatement)) {
        StatementPool::Put(p);
    } else {
        ::operator delete(p);
    }
}

CSWFOperand::~CSWFOperand() {
    // Leaves (most operands, and every node below the one being deleted) need no work list.
    if (!child1 && !child2 && !child3 && items.empty()) return;
    // Shallow trees (nearly all) are taken apart through a small stack of their own; a tree
    // wider than it spills into a list, so any depth and width is safe.
    constexpr size_t kInline = 16;
    // Holds owning raw pointers: release() below hands the node over, and reset() in the loop
    // takes it back into a unique_ptr.
    CSWFOperand* stack[kInline];
    size_t depth = 0;
    std::vector<std::unique_ptr<CSWFOperand>> pending;
    // Strips a node of its children before it is destroyed. Its own destructor then finds nothing
    // left and returns at once, which is what keeps the teardown from recursing.
    auto take = [&](CSWFOperand& op) {
        for (std::unique_ptr<CSWFOperand>* slot : {&op.child1, &op.child2, &op.child3}) {
            if (!*slot) continue;
            if (depth < kInline) {
                stack[depth++] = slot->release();
            } else {
                pending.push_back(std::move(*slot));
            }
        }
        for (auto& item : op.items) {
            if (item) pending.push_back(std::move(item));
        }
        op.items.clear();
    };
    take(*this);
    while (depth > 0 || !pending.empty()) {
        std::unique_ptr<CSWFOperand> node;
        if (depth > 0) {
            node.reset(stack[--depth]);
        } else {
            node = std::move(pending.back());
            pending.pop_back();
        }
        take(*node);
    }
}

// Copies the node's own values only. The children are left to the caller, and items is not
// touched.
void CSWFOperand::CopyFieldsFrom(const CSWFOperand& other) {
    flags = other.flags;
    text = other.text;
    type = other.type;
    number = other.number;
    prefix = other.prefix;
    op = other.op;
    tag = other.tag;
    unrewritten = other.unrewritten;
    typeName = other.typeName;
}

std::unique_ptr<CSWFOperand> CSWFOperand::Clone() const {
    auto root = std::make_unique<CSWFOperand>();
    root->CopyFieldsFrom(*this);
    if (!child1 && !child2 && !child3) return root;
    // Nodes whose children are still to copy: a small stack of their own first, then a list.
    using Job = std::pair<const CSWFOperand*, CSWFOperand*>;
    constexpr size_t kInline = 16;
    Job stack[kInline];
    size_t depth = 0;
    std::vector<Job> more;
    // The raw target pointer stays valid when its unique_ptr is later moved into the parent, since
    // the move changes the owner and not the node's address.
    stack[depth++] = {this, root.get()};
    while (depth > 0 || !more.empty()) {
        Job job;
        if (depth > 0) {
            job = stack[--depth];
        } else {
            job = more.back();
            more.pop_back();
        }
        auto [src, dst] = job;
        const std::unique_ptr<CSWFOperand> CSWFOperand::*slots[] = {&CSWFOperand::child1, &CSWFOperand::child2,
                                                                    &CSWFOperand::child3};
        for (auto slot : slots) {
            const CSWFOperand* child = (src->*slot).get();
            if (!child) continue;
            auto copy = std::make_unique<CSWFOperand>();
            copy->CopyFieldsFrom(*child);
            // Leaves are complete once their fields are copied, so only nodes with children are
            // queued.
            if (child->child1 || child->child2 || child->child3) {
                if (depth < kInline) {
                    stack[depth++] = {child, copy.get()};
                } else {
                    more.emplace_back(child, copy.get());
                }
            }
            // The constness comes only from the member pointer type, which lets one array serve
            // both trees; the target node itself is not const, so writing to it is well defined.
            const_cast<std::unique_ptr<CSWFOperand>&>(dst->*slot) = std::move(copy);
        }
    }
    return root;
}

void CSWFOperand::Assign(const CSWFOperand& other) {
    if (&other == this) return;
    // The copy is made before anything here is released, because other may lie inside this node's
    // own tree, as in replacing a node by its child. In that case the reference is dead once this
    // returns.
    std::unique_ptr<CSWFOperand> copy = other.Clone();
    // Children go through the iterative destructor of a holder, never through recursion.
    CSWFOperand old;
    old.child1 = std::move(child1);
    old.child2 = std::move(child2);
    old.child3 = std::move(child3);
    CopyFieldsFrom(*copy);
    child1 = std::move(copy->child1);
    child2 = std::move(copy->child2);
    child3 = std::move(copy->child3);
}

// Compares two trees node by node through a list of pairs, in which both pointers are non-null.
// typeName and items take no part in the result.
bool CSWFOperand::Equals(const CSWFOperand& other) const {
    std::vector<std::pair<const CSWFOperand*, const CSWFOperand*>> work{{this, &other}};
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a->flags != b->flags || a->text != b->text || a->type != b->type || a->prefix != b->prefix ||
            a->op != b->op || a->tag != b->tag || a->unrewritten != b->unrewritten) {
            return false;
        }
        // NaN differs from itself under ==, so two NaN constants are matched explicitly; otherwise
        // a node holding one would not even equal its own clone.
        if (!(a->number == b->number || (std::isnan(a->number) && std::isnan(b->number)))) return false;
        const CSWFOperand* pa[] = {a->child1.get(), a->child2.get(), a->child3.get()};
        const CSWFOperand* pb[] = {b->child1.get(), b->child2.get(), b->child3.get()};
        for (int i = 0; i < 3; ++i) {
            if ((pa[i] == nullptr) != (pb[i] == nullptr)) return false;
            if (pa[i]) work.emplace_back(pa[i], pb[i]);
        }
    }
    return true;
}

// Looks below operator nodes only; any other node is judged by its own type and number, and its
// children are not searched. Register numbers are kept as doubles, which represent each int32_t
// exactly.
bool CSWFOperand::UsesRegister(int32_t r) const {
    std::vector<const CSWFOperand*> work{this};
    while (!work.empty()) {
        const CSWFOperand* node = work.back();
        work.pop_back();
        if (node->flags & kFlagOperator) {
            for (const CSWFOperand* c : {node->child1.get(), node->child2.get(), node->child3.get()}) {
                if (c) work.push_back(c);
            }
        } else if (node->type == kTypeRegister && node->number == static_cast<double>(r)) {
            return true;
        }
    }
    return false;
}

// Drops the first and last character, the quotes, of a plain string literal: "abc" with its quotes
// has 5 characters and gives the 3 between them. Text of two characters or fewer comes back as it
// is, and so does text carrying span markup, whose outer characters are not the quotes.
std::string CSWFOperand::ValueText() const {
    if (flags == 0 && type == kTypeString && text.size() > 2) {
        if (text.find("span") != std::string::npos && text.find("class") != std::string::npos &&
            text.find("/span") != std::string::npos) {
            return text;
        }
        return text.substr(1, text.size() - 2);
    }
    return text;
}

namespace {
// The range is tested before the cast because converting an out-of-range double or a NaN to
// int32_t is undefined behaviour.
int32_t Saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);  // truncates toward zero
}
}  // namespace

int32_t CSWFOperand::IntValue() const {
    if (flags != 0) return 0;
    switch (type) {
        // Reads an optional sign and the leading decimal digits, then stops: "12px" gives 12, "-5"
        // gives -5, and text without a digit after the sign gives 0.
        case kTypeString: {
            const std::string v = ValueText();
            size_t i = 0;
            bool negative = false;
            if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
            int64_t value = 0;
            bool any = false;
            while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
                any = true;
                // Digits stop counting once the value reaches 2^32, so value cannot overflow, yet
                // it is already large enough to saturate. For "99999999999" the eleventh digit is
                // skipped and the result is 2147483647.
                if (value < (int64_t{1} << 32)) value = value * 10 + (v[i] - '0');
                ++i;
            }
            if (!any) return 0;
            return Saturate(static_cast<double>(negative ? -value : value));
        }
        case kTypeFloat:
        case kTypeDouble:
        case kTypeInteger:
            return Saturate(number);
        case kTypeBoolean:
            return number != 0 ? 1 : 0;
        default:
            return 0;
    }
}

// Tests the first character only, and only ASCII letters, "_" and "$" pass.
bool CSWFOperand::StartsLikeIdentifier(std::string_view t) {
    if (t.empty()) return false;
    const char c = t[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool CSWFOperand::IsIdentifierLiteral() const {
    if (flags != 0 || type != kTypeString) return false;
    // Searched in the whole text, quotes included, so the double quote must stay out of this set
    // or each double-quoted literal would fail. Text that ValueText returns whole for its markup
    // contains "/" and is refused here.
    static constexpr std::string_view kForbidden = "~!@^&*()+-={}|[];'<>?,.\\/` ";
    if (text.find_first_of(kForbidden) != std::string::npos) return false;
    return StartsLikeIdentifier(ValueText());
}

// A literal names the variable directly, so "x" gives x. A name or an operator result is known
// only at run time and becomes eval(...).
std::string CSWFOperand::NameText() const {
    std::string v = ValueText();
    if (flags & (kFlagName | kFlagOperator)) return "eval(" + v + ")";
    return v;
}

void CSWFOperand::MakeNameReference() {
    // NameText reads the flags, so the text must be taken before they are overwritten. Afterwards
    // the operator flag is gone and Render no longer touches this text. A second call on the same
    // node wraps it: x becomes eval(x).
    text = NameText();
    flags = kFlagName;
}

// Brackets a looser operand, and on the right side also one of equal precedence: in a - (b - c)
// both levels are 4, and without brackets the value would change.
std::string CSWFOperand::WrapText(int parentPrecedence, bool rightSide) const {
    if (flags == 0) return text;
    const int p = OperatorPrecedence(op);
    if (p > parentPrecedence || (p == parentPrecedence && rightSide)) return "(" + text + ")";
    return text;
}

// Rebuilds this node's text from its children's current texts without rendering them first. When a
// needed child is missing the old text stays.
void CSWFOperand::Render() {
    if (!(flags & kFlagOperator)) return;
    const int p = OperatorPrecedence(op);
    // The operands' texts bracketed as WrapText brackets them, joined in one piece.
    auto wrapped = [](const CSWFOperand& o, int parentPrecedence, bool rightSide) {
        if (o.flags == 0) return false;
        const int q = OperatorPrecedence(o.op);
        return q > parentPrecedence || (q == parentPrecedence && rightSide);
    };
    if (p <= 2) {
        if (!child1) return;
        const bool w = wrapped(*child1, p, false);
        if (prefix == 1) {
            text = CNodeText::Concat({OperatorText(op), w ? "(" : "", child1->text, w ? ")" : ""});
        } else {
            text = CNodeText::Concat({w ? "(" : "", child1->text, w ? ")" : "", OperatorText(op)});
        }
    } else if (p <= 13) {
        // child2 is the left operand and child1 the right one, which is why child1 gets the
        // right-side rule. With child2 "a" and child1 "b - c" under "-", the result is "a - (b -
        // c)".
        if (!child1 || !child2) return;
        const bool w2 = wrapped(*child2, p, false);
        const bool w1 = wrapped(*child1, p, true);
        text = CNodeText::Concat({w2 ? "(" : "", child2->text, w2 ? ")" : "", " ", OperatorText(op), " ",
                                  w1 ? "(" : "", child1->text, w1 ? ")" : ""});
    } else if (p == 14) {
        if (!child1 || !child2 || !child3) return;
        text = CNodeText::Concat({child1->text, " ? ", child2->text, " : ", child3->text});
    }
}

// The operator to use once the two operands change places: a < b becomes b > a. Equality operators
// read the same both ways and come back unchanged.
uint8_t CSWFOperand::MirrorOperator(uint8_t op) {
    switch (op) {
        case kOpLess: return kOpGreater;
        case kOpGreater: return kOpLess;
        case kOpLessEqual: return kOpGreaterEqual;
        case kOpGreaterEqual: return kOpLessEqual;
        case kOpStringGt: return kOpStringLt;
        case kOpStringLt: return kOpStringGt;
        case kOpStringGe: return kOpStringLe;
        case kOpStringLe: return kOpStringGe;
        default: return op;
    }
}

// The operator for the opposite outcome. Normalized drops a "!" on the strength of the precedence
// alone, so an operator given level 6 or 8 in the table needs a case here, or the negation would
// be lost.
uint8_t CSWFOperand::NegateOperator(uint8_t op) {
    switch (op) {
        case kOpLess: return kOpGreaterEqual;
        case kOpGreaterEqual: return kOpLess;
        case kOpLessEqual: return kOpGreater;
        case kOpGreater: return kOpLessEqual;
        case kOpEqual: return kOpNotEqual;
        case kOpNotEqual: return kOpEqual;
        case kOpStrictEqual: return kOpStrictNotEqual;
        case kOpStrictNotEqual: return kOpStrictEqual;
        case kOpStringEq: return kOpStringNe;
        case kOpStringNe: return kOpStringEq;
        case kOpStringGt: return kOpStringLe;
        case kOpStringLe: return kOpStringGt;
        case kOpStringGe: return kOpStringLt;
        case kOpStringLt: return kOpStringGe;
        default: return op;
    }
}

// Consumes the operand and returns its logical opposite: an existing "!" is taken off, a Boolean
// constant is flipped, and anything else is put under a new "!" node.
std::unique_ptr<CSWFOperand> CSWFOperand::Negated(std::unique_ptr<CSWFOperand> self) {
    if (self->child1 && self->op == kOpNot) {
        return std::move(self->child1);
    }
    if (!self->child1 && self->type == kTypeBoolean) {
        const std::string kTrue = KeywordToken("true");
        const std::string kFalse = KeywordToken("false");
        // The keyword may be stored plain or as the token formatter writes it, so both spellings
        // are accepted. Text and number must agree; if they do not, the constant gets a "!" like
        // other operands.
        if ((self->text == "true" || self->text == kTrue) && self->number == 1) {
            self->number = 0;
            self->text = kFalse;
            return self;
        }
        if ((self->text == "false" || self->text == kFalse) && self->number == 0) {
            self->number = 1;
            self->text = kTrue;
            return self;
        }
    }
    auto result = std::make_unique<CSWFOperand>();
    result->op = kOpNot;
    result->flags = kFlagOperator;
    // "!" and the operand's text, bracketed as WrapText brackets it, sized once.
    const bool wrap = self->flags != 0 && OperatorPrecedence(self->op) > 2;
    result->text.reserve(self->text.size() + (wrap ? 3 : 1));
    result->text += '!';
    if (wrap) result->text += '(';
    result->text += self->text;
    if (wrap) result->text += ')';
    result->child1 = std::move(self);
    return result;
}

// Consumes the operand and returns a simpler equivalent: a literal on the left of a comparison
// moves to the right, a double "!" vanishes, and a negated comparison takes the opposite operator.
// Each rewrite clears unrewritten, so IsEqualityBranch no longer accepts the node.
std::unique_ptr<CSWFOperand> CSWFOperand::Normalized(std::unique_ptr<CSWFOperand> self) {
    if (self->op != kOpNot) {
        // Literals have flags 0, and child2 is the left side, so 5 < x is swapped and mirrored
        // into x > 5. Two literals, or a literal already on the right, stay as they are.
        if (IsComparisonPrecedence(OperatorPrecedence(self->op)) && self->child1 && self->child2 &&
            self->child1->flags != 0 && self->child2->flags == 0) {
            std::swap(self->child1, self->child2);
            self->op = MirrorOperator(self->op);
            self->Render();
            self->unrewritten = 0;
        }
        return self;
    }
    CSWFOperand* child = self->child1.get();
    if (!child) return self;
    if (child->op == kOpNot && child->child1) {
        std::unique_ptr<CSWFOperand> grandchild = std::move(child->child1);
        grandchild->Render();
        grandchild->unrewritten = 0;
        return grandchild;
    }
    if (IsComparisonPrecedence(OperatorPrecedence(child->op))) {
        child->op = NegateOperator(child->op);
        std::unique_ptr<CSWFOperand> detached = std::move(self->child1);
        // The operator is a comparison by now, so this call goes one level deep and only places
        // the literal: !(5 < x) turns into 5 >= x and then x <= 5.
        detached = Normalized(std::move(detached));
        // Needed when no swap took place, since the text would still show the operator from before
        // the negation.
        detached->Render();
        detached->unrewritten = 0;
        return detached;
    }
    return self;
}

// An operator's result type is not worked out and is given as "*", as is any type code not listed.
// typeName is read for code 14 alone.
std::string CSWFOperand::TypeName() const {
    if (flags & kFlagOperator) return "*";
    switch (type) {
        case 0: case 2: return "String";
        case 3: case 6: return "Number";
        case 5: return "Boolean";
        case 7: return "int";
        case 10: return "uint";
        case 12: return "Array";
        case 14: return typeName;
        default: return "*";
    }
}

CSWFStatement::CSWFStatement(uint16_t kind_, uint16_t actionCode_, int32_t offset_, std::string_view text_,
                             int32_t endOffset_)
    : kind(kind_), actionCode(actionCode_), offset(offset_), text(text_), endOffset(endOffset_) {}

// Kind 1 is neither an opener nor a closer in the tables below, so such a statement leaves the
// block structure alone.
CSWFStatement::CSWFStatement(uint16_t actionCode_, int32_t offset_, std::string_view text_, int32_t endOffset_)
    : CSWFStatement(1, actionCode_, offset_, text_, endOffset_) {}

// Code 0x10 lies between the two ranges and is deliberately not matched.
bool CSWFStatement::IsConditionalBranch() const {
    return (actionCode >= 0x0C && actionCode <= 0x0F) || (actionCode >= 0x11 && actionCode <= 0x1A);
}

bool CSWFStatement::IsEqualityBranch() const {
    // This 0x9D is an action code; the 0x9D in the block tables below is a statement kind, a
    // separate numbering.
    if (actionCode != 0x9D || operands.empty() || !operands[0]) return false;
    const CSWFOperand& c = *operands[0];
    return (c.flags & kFlagOperator) && c.unrewritten == 1 && (c.op == kOpEqual || c.op == kOpStrictEqual);
}

// Kinds 0x8C and 0x8D are in both this set and IsCloser: they end one section of a block and begin
// the next. Along 0x8B, 0x8C, 0x8D, 0x8E the depth thus goes up once, holds twice and comes down
// once.
bool CSWFStatement::IsOpener(uint16_t k) {
    switch (k) {
        case 0x80: case 0x82: case 0x84: case 0x86: case 0x87: case 0x8B: case 0x8C: case 0x8D: case 0x8F:
        case 0x90: case 0x92: case 0x93: case 0x94: case 0x98: case 0x9A: case 0x9C: case 0x9E: case 0xA0:
        case 0xA2: case 0xA4:
            return true;
        default:
            return false;
    }
}

bool CSWFStatement::IsCloser(uint16_t k) {
    switch (k) {
        case 0x81: case 0x83: case 0x85: case 0x88: case 0x8C: case 0x8D: case 0x8E: case 0x91: case 0x95:
        case 0x96: case 0x97: case 0x99: case 0x9B: case 0x9D: case 0x9F: case 0xA1: case 0xA3: case 0xA5:
            return true;
        default:
            return false;
    }
}

// The openers without 0x8C, 0x8D and 0x90. Unlike the structural sets, the two printed sets share
// no kind.
bool CSWFStatement::IsPrintedOpener(uint16_t k) {
    switch (k) {
        case 0x80: case 0x82: case 0x84: case 0x86: case 0x87: case 0x8B: case 0x8F: case 0x92: case 0x93:
        case 0x94: case 0x98: case 0x9A: case 0x9C: case 0x9E: case 0xA0: case 0xA2: case 0xA4:
            return true;
        default:
            return false;
    }
}

// The closers without 0x8C and 0x8D; each value CloserOf returns, other than 0, is in this set.
bool CSWFStatement::IsPrintedCloser(uint16_t k) {
    switch (k) {
        case 0x81: case 0x83: case 0x85: case 0x88: case 0x8E: case 0x91: case 0x95: case 0x96: case 0x97:
        case 0x99: case 0x9B: case 0x9D: case 0x9F: case 0xA1: case 0xA3: case 0xA5:
            return true;
        default:
            return false;
    }
}

// Gives the kind that finally ends a block, with 0 for a kind that opens none. The closer is not
// simply the next number: 0x92 ends with 0x95, and 0x8B, 0x8C and 0x8D share 0x8E. A kind added to
// IsOpener needs a case here as well.
uint16_t CSWFStatement::CloserOf(uint16_t k) {
    switch (k) {
        case 0x80: return 0x81;
        case 0x82: return 0x83;
        case 0x84: return 0x85;
        case 0x86: case 0x87: return 0x88;
        case 0x8B: case 0x8C: case 0x8D: return 0x8E;
        case 0x8F: case 0x90: return 0x91;
        case 0x92: return 0x95;
        case 0x93: return 0x96;
        case 0x94: return 0x97;
        case 0x98: return 0x99;
        case 0x9A: return 0x9B;
        case 0x9C: return 0x9D;
        case 0x9E: return 0x9F;
        case 0xA0: return 0xA1;
        case 0xA2: return 0xA3;
        case 0xA4: return 0xA5;
        default: return 0;
    }
}
