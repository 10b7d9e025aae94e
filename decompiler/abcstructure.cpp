// The general structuring step of the ActionScript 3 decompiler. The passes (abcpasses.cpp) know
// the compiler's patterns; a jump or branch none of them placed, or a lookupswitch none of them
// read, would print as a comment (and blocks of theirs that a layout they do not know crossed
// would close in the wrong order). Then the control flow is written again from its graph:
//
// - The passes' blocks that no such flow crosses (no way in but their start, no way out but their
//   end, nothing unplaced inside) stay as the passes made them. Around and between them the
//   statements are taken as the walk made them, before any pass (a second walk of the code), so
//   the branches and jumps are there again.
// - The blocks whose statements the walk alone knows (try and catch, with) and the for-in loops
//   stay as blocks; their bodies are written the same way, each on its own.
// - Each run of statements is cut into basic blocks. Where a loop is entered at more than one
//   place, a dispatch is put at its head: the ways in set a state variable and go there, and a
//   switch over the variable goes on to where each way in went. Then every loop has one head.
// - The blocks are put in an order that keeps each loop together and every other jump forward,
//   as close to the code's own order as that allows. A loop becomes "while (true)"; a jump to
//   its head a continue; a jump forward leaves a labelled block that ends where it goes (or the
//   loop that ends there).
// - The labelled blocks and loops are then read as if and else, while and do-while, and a table's
//   jumps to the ends of blocks nested one in the next as a switch with those blocks' code in its
//   cases, where their shape is that; a break or continue names its statement only when it must.
// When the step cannot write a body (flow out of the code or into a block the walk made, a way
// out of a try through its finally, nesting or work past its bounds) the passes' text stays.

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>

#include "decompiler/abcmethod.h"
#include "decompiler/textformatter.h"

namespace {

// Statement kinds as the printer groups them.
bool Opens(uint16_t k) { return CSWFStatement::IsPrintedOpener(k); }
bool Closes(uint16_t k) { return CSWFStatement::IsPrintedCloser(k); }

bool Reopens(uint16_t k) { return k == 0x8C || k == 0x8D; }

// A case's or default's opener, or the label line of a case that shares the next one's body.
bool IsCaseLabel(const CSWFStatement& s) {
    if (s.kind == 0xA2 || s.kind == 0xA4) return true;
    if (s.kind != 1 || s.actionCode != 0x09) return false;
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    if (!f.IsHtml()) return s.text.starts_with("case ") || s.text.starts_with("default:");
    const std::string text = f.StripSpans(std::string(s.text));
    return text.starts_with("case ") || text.starts_with("default:");
}

// A statement that prints nothing (consumed by the walk or a pass).
bool Silent(const CSWFStatement& s) { return s.kind == 0 || (s.kind == 1 && s.actionCode == 0); }

bool IsControl(const CSWFStatement& s) { return s.actionCode == 0x10 || s.actionCode == 0x1B || s.IsConditionalBranch(); }

// return, return with a value, throw: the code does not go on after them.
bool EndsFlow(uint16_t op) { return op == 0x47 || op == 0x48 || op == 0x03; }

// Deeper nesting than this (blocks, loops and bodies in all) is not written: the step leaves the
// body as the passes left it.
constexpr size_t kMostNesting = 200;

// The name of the state variable of the dispatches: no register is named so.
constexpr std::string_view kStateName = "_loc_state";

// Where a jump goes, seen from one run of statements (a level).
struct Where {
    enum Type : uint8_t { kPos, kUp, kBreak, kFail };
    Type type = kFail;
    int index = 0;       // kPos: the item it goes before (the level's size: its end); kBreak: the hard item
    int64_t target = 0;  // kUp: the code offset
};

// The part a walk statement plays for a jump that lands on it.
enum class Role : uint8_t {
    kStart,   // the item starts there
    kInside,  // inside a block kept whole: no way in
    kEnd,     // the end of a block the walk made (try, catch, with): where its bodies go on to
    kTest,    // the test of a for-in loop: its bodies go on with the next round
    kBad,     // no jump may land there (a catch's head, a for-in's variable)
};

struct Owner {
    int level = -1;
    int item = -1;
    Role role = Role::kStart;
};

// One step of a run of statements.
struct Item {
    enum Type : uint8_t { kPlain, kControl, kKept, kHard };
    Type type = kPlain;
    size_t walk = 0;             // kPlain, kControl: the walk's statement
    std::vector<size_t> kept;    // kKept: the passes' statements, in order
    int hard = -1;               // kHard: the block
    bool ends = false;           // kPlain: a return or throw
    bool branch = false;         // kControl: a conditional branch (else a jump or a table)
    bool table = false;          // kControl: a lookupswitch
    std::vector<int64_t> targets;  // kControl: where it goes (a table: the entries, then the default)
    std::vector<Where> succ;     // where it goes on to, resolved (see Structure::Successors)
    std::vector<int64_t> exits;  // kHard: where its bodies leave it for (succ[1], succ[2], ...)
};

// A block the walk made (try with its catches, with) or a for-in loop: it stays a block, its
// bodies written each on its own.
struct HardBlock {
    enum Kind : uint8_t { kTry, kLoop, kWith };
    Kind kind = kTry;
    int level = -1, item = -1;                // where it stands
    std::vector<std::vector<size_t>> parts;   // the passes' statements of the block, around its bodies
    std::vector<int> bodies;                  // the level of each body
    size_t opener = 0;                        // the statement that opens it
};

struct Level {
    int parent = -1;  // the level the hard block stands in (-1: the method's own statements)
    int hard = -1;    // the block whose body it is
    int body = 0;     // which body
    int depth = 0;    // bodies around it
    std::vector<Item> items;
    std::set<int64_t> up;  // targets it leaves for (written by the statements around)
};

// A block of the passes' list.
struct PBlock {
    size_t open = 0, close = 0;  // its opener and closer in the list
    size_t ext = 0;              // the first statement that goes with it (those before its opener)
    int parent = -1;
    std::vector<int> kids;
    uint16_t kind = 0;
    bool leftover = false;  // something unplaced inside
    bool leaves = false;    // a break or continue inside names a statement around it
    enum Fate : uint8_t { kFlat, kKept, kHard };
    Fate fate = kFlat;
    int last = -1;          // the last block of its group (a try's catches): itself when alone
    bool grouped = false;   // a catch or finally written with its try
};

// The statements as the general step writes them before they become the list: a tree.
struct G {
    enum Type : uint8_t { kStmt, kBlock, kLoop, kIf, kSwitch, kBreak, kContinue, kHard };
    Type type = kStmt;
    // kStmt: a statement the step made, a walk statement (its index), or the passes' statements
    // of a block kept whole (their indices); moved into the list only once all is written.
    std::unique_ptr<CSWFStatement> made;
    int64_t walk = -1;
    std::vector<size_t> kept;
    std::vector<G*> body;   // kBlock, kLoop: the body; kIf: the statements run when cond holds
    std::vector<G*> other;  // kIf: the else
    OpPtr cond;             // kIf; kLoop (null: true); kSwitch: the value switched over
    bool doWhile = false;
    struct Case {
        std::vector<std::string> labels;  // "case 1:", "default:"
        std::vector<G*> body;
    };
    std::vector<Case> cases;              // kSwitch
    std::vector<std::vector<G*>> bodies;  // kHard
    int hard = -1;                        // kHard
    G* target = nullptr;                  // kBreak, kContinue
    size_t breaks = 0, continues = 0;     // jumps naming it
    std::string label;
    int32_t offset = 0;
};

// A jump as a level resolves it for the bodies of a hard block in it.
struct JumpTo {
    G::Type type = G::kBreak;
    G* target = nullptr;
    int hard = -1;  // a break of this for-in loop, whose node its writer fills in
};

// Pairs (key, value) sorted by key, asked for the least and most value of a range of keys.
class RangeTable {
public:
    void Make(std::vector<std::pair<int64_t, int64_t>> pairs);
    // The least and most value of the keys in [from, to]; false when there is none.
    bool Spread(int64_t from, int64_t to, int64_t& least, int64_t& most) const;

private:
    std::vector<int64_t> keys;
    std::vector<std::vector<int64_t>> lo, hi;  // per power of two, the least and most of each run
};

class Structure {
public:
    Structure(AS3MethodRun& run, AS3MethodRun& again)
        : r(run), list(&run.statements), F(again.statements), walk(again), budget(run.statements.size() + 64) {}

    // Writes the new list into out; false when the step does not take the body.
    bool Make(std::vector<std::unique_ptr<CSWFStatement>>& out);
    // Whether a loop written tests an object's names or values (a for-in to read again).
    bool iterations = false;

private:
    AS3MethodRun& r;
    // The passes' list; the walk's own (F) when the passes' blocks do not nest as their kinds say
    // (flow they could not place crossed them): then only the walk's blocks stay blocks.
    std::vector<std::unique_ptr<CSWFStatement>>* list;
    bool walkOnly = false;
    std::vector<std::unique_ptr<CSWFStatement>>& F;  // the walk's list, made again
    AS3MethodRun& walk;
    AS3WorkBudget budget;
    // Per walk statement: where the try's way out and the handler of a finally block meet (the
    // walk's end of that handler), when the walk's list is read as the blocks.
    std::vector<uint8_t> finallyMeet;
    // Per walk statement: a jump that calls a finally block from its try (a return or break
    // leaving it), whose table comes back right after the jump: leaving the try runs the block.
    std::vector<uint8_t> finallyCall;

    std::vector<int64_t> pw;        // per statement of P: its walk index, or -1
    std::vector<int64_t> nextWalk;  // per statement of P: the first walk index at or after it
    std::vector<int64_t> prevWalk;  // per statement of P: the last walk index at or before it
    std::vector<PBlock> blocks;
    std::vector<int> roots;         // the blocks of the method's own statements
    std::vector<int> openerOf;      // per statement of P: the block it opens (-1)
    std::vector<int> groupAt;       // per statement of P: the group whose first statement it is (-1)
    // Where each walk statement's jumps go (code offsets), the switch entries' jumps taken
    // through to the case they name.
    std::vector<std::vector<int64_t>> targetsOf;
    // Every jump as (walk index of the jump, walk index it lands on), for the blocks' ways in and out.
    std::vector<std::pair<int64_t, int64_t>> edges;
    RangeTable bySource, byTarget;  // the jumps' targets by where they are, and where from by target
    std::vector<Owner> owner;       // per walk statement
    std::vector<Level> levels;
    std::vector<HardBlock> hards;
    std::vector<std::unique_ptr<G>> pool;
    int stateCount = 0;
    bool usesState = false;
    uint32_t labelCount = 0;

    // The walk index a jump to the code offset lands on.
    int64_t LandsOn(int64_t t) const {
        auto it = std::lower_bound(F.begin(), F.end(), t,
                                   [](const std::unique_ptr<CSWFStatement>& s, int64_t v) { return s->offset < v; });
        return it - F.begin();
    }
    bool ReadTargets();
    std::optional<int64_t> PushedBefore(int64_t at) const;
    bool ReadBlocks();
    bool ReadList();
    bool Decide(const std::vector<int>& kids);
    void WalkRange(int b, int64_t& k1, int64_t& k2) const;
    bool CrossedBy(int64_t k1, int64_t k2);
    bool Fill(int level, size_t from, size_t to);
    bool AddGroup(int level, int b, const std::vector<size_t>& preamble);
    int NewLevel(int parent, int hard, int body);
    Where Resolve(int level, int64_t t) const;
    bool Successors();
    bool IsWithin(int inner, int outer) const;

    // Writing a level.
    bool Write(int level, const std::map<int64_t, JumpTo>& exits, std::vector<G*>& out, size_t depth);
    G* New(G::Type type) {
        pool.push_back(std::make_unique<G>());
        pool.back()->type = type;
        return pool.back().get();
    }
    G* Jump(const JumpTo& j) {
        G* g = New(j.type);
        g->target = j.target;
        g->hard = j.hard;
        if (j.target == nullptr) return g;
        if (j.type == G::kBreak) ++j.target->breaks;
        if (j.type == G::kContinue) ++j.target->continues;
        return g;
    }
    G* Statement(std::string_view text, uint16_t opcode, int32_t offset) {
        G* g = New(G::kStmt);
        g->made = std::make_unique<CSWFStatement>(1, opcode, offset, text, 0);
        return g;
    }

    // Reading the tree as if, else and loops.
    void Tidy(std::vector<G*>& seq, size_t depth);
    // A switch each of whose cases is a jump to the end of a block around it, the blocks nested
    // one in the next, the code after each the case it goes to (seq[at] the outermost): the
    // switch with that code in its cases. Whether it was.
    bool SwitchCascade(std::vector<G*>& seq, size_t at);
    bool SwitchTakesTail(G* block);
    // The breaks of target in seq (past the budget or the nesting bound: more than there are).
    size_t BreaksTo(const std::vector<G*>& seq, const G* target, size_t depth);
    // Every break of `from` in seq (and what it holds) breaks `to`.
    void Retarget(std::vector<G*>& seq, G* from, G* to, size_t depth);
    // Drops the jump of the type to the target that ends seq (see the definition); whether any.
    bool TrimTail(std::vector<G*>& seq, G::Type type, const G* target, size_t depth);
    static void Drop(G* jump) {
        if (jump->type == G::kBreak && jump->target->breaks > 0) --jump->target->breaks;
        if (jump->type == G::kContinue && jump->target->continues > 0) --jump->target->continues;
    }
    bool IsJumpTo(const G* g, G::Type type, const G* target) const { return g->type == type && g->target == target; }
    // The condition negated: "!(a && b)" as "!a || !b" (and "||" so) where both sides turn.
    OpPtr Not(const CSWFOperand& c) { return Negate(r.Copy(c), 0); }
    OpPtr Negate(OpPtr c, int depth) {
        if ((c->op == kOpLogicalAnd || c->op == kOpLogicalOr) && c->child1 && c->child2 && depth < 16) {
            const uint8_t op = c->op == kOpLogicalAnd ? kOpLogicalOr : kOpLogicalAnd;
            return r.Compound(op, Negate(std::move(c->child2), depth + 1), Negate(std::move(c->child1), depth + 1));
        }
        return CSWFOperand::Normalized(CSWFOperand::Negated(std::move(c)));
    }

    // Writing the tree as statements.
    void Label(std::vector<G*>& seq, std::vector<const G*>& around);
    void Put(std::vector<G*>& seq, std::vector<std::unique_ptr<CSWFStatement>>& out, std::vector<const G*>& around);
    void Put(G* g, std::vector<std::unique_ptr<CSWFStatement>>& out, std::vector<const G*>& around);
    std::string JumpText(const G* g, const std::vector<const G*>& around) const;
    bool Breakable(const G* g) const { return g->type == G::kSwitch || IsLoop(g); }
    // Whether every statement the tree names is taken once.
    bool TakesEachOnce(const std::vector<G*>& tree) const;
    bool IsLoop(const G* g) const {
        return g->type == G::kLoop || (g->type == G::kHard && hards[static_cast<size_t>(g->hard)].kind == HardBlock::kLoop);
    }
};

// ---- reading the passes' list and the walk's ---------------------------------------------------

std::optional<int64_t> Structure::PushedBefore(int64_t at) const {
    // The instruction right before `at` pushes a whole number (pushbyte, pushshort, pushint: at
    // most six bytes).
    const std::vector<uint8_t>& code = walk.d.Code();
    for (int64_t len = 2; len <= 6 && len <= at; ++len) {
        const size_t from = static_cast<size_t>(at - len);
        if (code[from] != 0x24 && code[from] != 0x25 && code[from] != 0x2D) continue;
        if (AS3NextInstruction(code, from) != static_cast<size_t>(at)) continue;
        if (const std::optional<int64_t> v = walk.PushedInteger(static_cast<int64_t>(from))) return v;
    }
    return std::nullopt;
}

bool Structure::ReadTargets() {
    // The walk's list is in code order; a jump to code outside it is no flow the step writes.
    for (size_t k = 1; k < F.size(); ++k) {
        if (F[k]->offset < F[k - 1]->offset) return false;
    }
    if (!walk.outside.empty()) return false;
    const std::vector<uint8_t>& code = walk.d.Code();
    targetsOf.assign(F.size(), {});
    for (size_t k = 0; k < F.size(); ++k) {
        const CSWFStatement& f = *F[k];
        if (f.kind != 1 || !IsControl(f)) continue;
        if (!budget.Spend(4)) return false;
        if (f.actionCode == 0x1B) {
            const std::optional<AS3MethodRun::LookupTable> table = walk.ReadLookup(f);
            if (!table || f.operands.empty() || !f.operands[0]) return false;
            for (const int64_t t : table->targets) {
                if (t < 0 || t > static_cast<int64_t>(code.size())) return false;
            }
            if (!budget.Spend(table->targets.size())) return false;
            // The compiler's check that the value is a whole number, going to the default: a
            // switch's case values are whole, so the switch says it (and the value, which the
            // check copied, is read once).
            if (CSWFStatement* guard = walk.IntegerGuard(k, table->targets.back())) {
                guard->kind = 0;
                for (size_t g = k; g-- > 0;) {
                    if (F[g].get() == guard) targetsOf[g].clear();
                    if (F[g].get() == guard) break;
                }
            }
            // A switch over a number written out (the value of the path that runs into it) goes
            // to that entry.
            const CSWFOperand& index = *f.operands[0];
            const std::string digits = CSWFTextFormatter::Instance().StripSpans(std::string(index.text));
            if (index.op == kOpNone && !digits.empty() && digits.size() < 10 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const int64_t v = std::stoll(digits);
                const size_t n = table->targets.size() - 1;
                targetsOf[k] = {v < static_cast<int64_t>(n) ? table->targets[static_cast<size_t>(v)] : table->targets.back()};
                continue;
            }
            targetsOf[k] = table->targets;
            continue;
        }
        if (f.endOffset < 0 || f.endOffset > static_cast<int64_t>(code.size())) return false;
        targetsOf[k] = {f.endOffset};
    }
    // A jump to a lookupswitch after a push of the entry (the compiler's case table: each
    // comparison pushes its case's entry and jumps to the table) goes to that entry's case.
    for (size_t k = 0; k < F.size(); ++k) {
        const CSWFStatement& f = *F[k];
        if (f.kind != 1 || f.actionCode != 0x10) continue;
        const int64_t at = LandsOn(f.endOffset);
        if (at >= static_cast<int64_t>(F.size()) || F[static_cast<size_t>(at)]->actionCode != 0x1B ||
            F[static_cast<size_t>(at)]->kind != 1) {
            continue;
        }
        const std::optional<int64_t> entry = PushedBefore(f.offset);
        const std::optional<AS3MethodRun::LookupTable> table = walk.ReadLookup(*F[static_cast<size_t>(at)]);
        if (!entry || !table) continue;
        const size_t n = table->targets.size() - 1;
        targetsOf[k] = {*entry >= 0 && *entry < static_cast<int64_t>(n) ? table->targets[static_cast<size_t>(*entry)]
                                                                        : table->targets.back()};
    }
    for (size_t k = 0; k < F.size(); ++k) {
        for (const int64_t t : targetsOf[k]) edges.emplace_back(static_cast<int64_t>(k), LandsOn(t));
    }
    if (!budget.Spend(4 * edges.size() * (1 + static_cast<uint64_t>(std::bit_width(edges.size()))))) return false;
    bySource.Make(edges);
    std::vector<std::pair<int64_t, int64_t>> reversed;
    reversed.reserve(edges.size());
    for (const auto& [from, to] : edges) reversed.emplace_back(to, from);
    byTarget.Make(std::move(reversed));
    return true;
}

// The closer that ends a block the opener of this kind opens.
uint16_t Ending(uint16_t opener) {
    switch (opener) {
        case 0x80: return 0x81;
        case 0x82: return 0x83;
        case 0x84: return 0x85;
        case 0x86: case 0x87: return 0x88;
        case 0x8B: return 0x8E;
        case 0x92: return 0x95;
        case 0x93: return 0x96;
        case 0x94: return 0x97;
        case 0x9A: return 0x9B;
        case 0xA0: return 0xA1;
        case 0xA2: return 0xA3;
        case 0xA4: return 0xA5;
        default: return 0;
    }
}

bool Structure::ReadBlocks() {
    if (r.walked.size() != F.size()) return false;
    for (size_t k = 0; k < F.size(); ++k) {
        if (F[k]->offset != r.walked[k]->offset) return false;
    }
    if (!walkOnly && !ReadList()) {
        // The passes' blocks do not nest: the walk's list, its own blocks alone kept as blocks
        // (a for-in loop the passes found would be lost).
        for (const auto& s : *list) {
            if (s->kind == 0x87) return false;
        }
        walkOnly = true;
        list = &F;
        blocks.clear();
        roots.clear();
        // The walk opens a finally block at its handler, ends the handler where the try's way out
        // meets it, and leaves the table that goes on after the block: read as the block's parts,
        // the handler's statements and its end say nothing and the table ends the block.
        finallyMeet.assign(F.size(), 0);
        std::map<const CSWFStatement*, size_t> at;
        for (size_t k = 0; k < F.size(); ++k) at[F[k].get()] = k;
        for (const auto& [opener, lookup] : walk.FinallyDispatches()) {
            const size_t f = at[opener], t = at[lookup];
            size_t meet = f;
            for (size_t k = f + 1; k < t && meet == f; ++k) {
                if (!budget.Spend(1)) return false;
                if (F[k]->kind == 0x96) meet = k;
            }
            if (meet == f) return false;
            for (size_t k = f + 1; k <= meet; ++k) F[k]->kind = 0;
            finallyMeet[meet] = 1;
            F[t]->kind = 0x97;
            F[t]->text = "// end finally";
        }
        if (!ReadList()) return false;
    }
    return true;
}

bool Structure::ReadList() {
    // Each statement of the walk in the passes' list (the passes add, consume and mark, but keep
    // the walk's statements in their order).
    pw.assign(list->size(), -1);
    size_t c = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        if (walkOnly) {
            pw[i] = static_cast<int64_t>(c++);
        } else if (c < r.walked.size() && (*list)[i].get() == r.walked[c]) {
            pw[i] = static_cast<int64_t>(c++);
        }
    }
    if (c != F.size()) return false;
    nextWalk.assign(list->size() + 1, static_cast<int64_t>(F.size()));
    prevWalk.assign(list->size(), -1);
    for (size_t i = list->size(); i-- > 0;) nextWalk[i] = pw[i] >= 0 ? pw[i] : nextWalk[i + 1];
    for (size_t i = 0; i < list->size(); ++i) prevWalk[i] = pw[i] >= 0 ? pw[i] : (i > 0 ? prevWalk[i - 1] : -1);
    // The blocks, as the printer pairs their ends.
    openerOf.assign(list->size(), -1);
    groupAt.assign(list->size(), -1);
    std::vector<int> open;
    std::vector<int> enclosing(list->size(), -1);
    for (size_t i = 0; i < list->size(); ++i) {
        const uint16_t k = (*list)[i]->kind;
        if (!budget.Spend(1)) return false;
        enclosing[i] = open.empty() ? -1 : open.back();
        if (IsCaseLabel(*(*list)[i]) && (open.empty() || blocks[static_cast<size_t>(open.back())].kind != 0xA0)) {
            return false;
        }
        if (Opens(k)) {
            PBlock b;
            b.open = i;
            b.kind = k;
            b.parent = open.empty() ? -1 : open.back();
            const int id = static_cast<int>(blocks.size());
            blocks.push_back(b);
            (b.parent >= 0 ? blocks[static_cast<size_t>(b.parent)].kids : roots).push_back(id);
            openerOf[i] = id;
            open.push_back(id);
            if (open.size() > kMostNesting) return false;
        } else if (Reopens(k)) {
            if (open.empty() || blocks[static_cast<size_t>(open.back())].kind != 0x8B) return false;
        } else if (Closes(k)) {
            if (open.empty() || Ending(blocks[static_cast<size_t>(open.back())].kind) != k) return false;
            blocks[static_cast<size_t>(open.back())].close = i;
            open.pop_back();
        }
    }
    if (!open.empty()) return false;
    // What is unplaced: the jumps left as comments and the tables left as they are.
    const std::set<const CSWFStatement*> unplaced(r.unplaced.begin(), r.unplaced.end());
    for (size_t i = 0; i < list->size(); ++i) {
        const CSWFStatement& s = *(*list)[i];
        const bool left = (s.kind == 1 && s.actionCode == 0x1B) || (s.kind == 1 && IsControl(s)) ||
                          (s.kind == 0x89 && unplaced.count(&s) != 0);
        for (int b = left ? enclosing[i] : -1; b >= 0 && !blocks[static_cast<size_t>(b)].leftover;
             b = blocks[static_cast<size_t>(b)].parent) {
            blocks[static_cast<size_t>(b)].leftover = true;
        }
    }
    // The breaks and continues the passes placed: one that names (or, unnamed, leaves) a statement
    // outside a block ties it to that statement.
    std::map<std::string, int> labelled;
    for (size_t id = 0; id < blocks.size(); ++id) {
        const std::string_view text = (*list)[blocks[id].open]->text.view();
        size_t n = 5;
        if (!text.starts_with("label")) continue;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        if (n > 5 && n < text.size() && text[n] == ':') labelled[std::string(text.substr(0, n))] = static_cast<int>(id);
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const CSWFStatement& s = *(*list)[i];
        if ((s.kind != 0x89 && s.kind != 0x8A) || unplaced.count(&s) != 0) continue;
        const std::string text = CSWFTextFormatter::Instance().StripSpans(std::string(s.text));
        const bool isBreak = text.starts_with("break");
        const size_t space = text.find(' ');
        int target = -1;
        if (space != std::string::npos) {
            const std::string label = text.substr(space + 1, text.find(';') - space - 1);
            const auto it = labelled.find(label);
            if (it != labelled.end()) target = it->second;
        } else {
            for (int b = enclosing[i]; b >= 0 && target < 0; b = blocks[static_cast<size_t>(b)].parent) {
                const uint16_t k = blocks[static_cast<size_t>(b)].kind;
                if (k == 0x82 || k == 0x84 || k == 0x86 || k == 0x87 || (isBreak && k == 0xA0)) target = b;
            }
        }
        for (int b = enclosing[i]; b >= 0 && b != target; b = blocks[static_cast<size_t>(b)].parent) {
            if (!budget.Spend(1)) return false;
            blocks[static_cast<size_t>(b)].leaves = true;
        }
    }
    // The statements that go with a block: those a pass consumed for it just before its opener
    // (the copies a switch or a for-in loop reads, the first half of a joined condition) and the
    // declarations a pass put there.
    const std::string var = r.kwVar + " ";
    // (A block the walk made has none: what the walk consumed before it is nothing of it.)
    for (PBlock& b : blocks) {
        b.ext = b.open;
        if (b.kind == 0x92 || b.kind == 0x93 || b.kind == 0x94 || b.kind == 0x9A) continue;
        const size_t lowest = b.parent >= 0 ? blocks[static_cast<size_t>(b.parent)].open + 1 : 0;
        size_t j = b.open;
        while (j > lowest) {
            const CSWFStatement& s = *(*list)[j - 1];
            const int64_t w = pw[j - 1];
            // A branch consumed into the condition of the if it stands before (a joined
            // condition's first half) goes with it; no other jump does.
            const bool goes = w >= 0 ? Silent(s) && (!IsControl(*F[static_cast<size_t>(w)]) || b.kind == 0x8B)
                                     : s.kind == 1 && s.actionCode == 0x63 && s.text.starts_with(var);
            if (!goes) break;
            --j;
        }
        b.ext = j;
    }
    // A try goes with its catches (and a finally): the statements between them are the try's exit.
    auto group = [&](std::vector<int>& kids) {
        for (size_t n = 0; n < kids.size(); ++n) {
            PBlock& b = blocks[static_cast<size_t>(kids[n])];
            b.last = kids[n];
            if (b.kind != 0x92) continue;
            size_t m = n;
            while (m + 1 < kids.size()) {
                const PBlock& next = blocks[static_cast<size_t>(kids[m + 1])];
                if (next.kind != 0x93 && next.kind != 0x94) break;
                bool between = true;
                for (size_t i = blocks[static_cast<size_t>(kids[m])].close + 1; i < next.open && between; ++i) {
                    between = Silent(*(*list)[i]);
                }
                if (!between) break;
                ++m;
                blocks[static_cast<size_t>(kids[m])].grouped = true;
            }
            b.last = kids[m];
        }
    };
    group(roots);
    for (PBlock& b : blocks) group(b.kids);
    for (size_t id = 0; id < blocks.size(); ++id) {
        const PBlock& b = blocks[id];
        // A catch or finally parted from its try (a block of the passes opened between them):
        // the blocks do not nest as their kinds say.
        if ((b.kind == 0x93 || b.kind == 0x94) && !b.grouped) return false;
        if (!b.grouped) groupAt[b.ext] = static_cast<int>(id);
    }
    return true;
}

void Structure::WalkRange(int id, int64_t& k1, int64_t& k2) const {
    const PBlock& b = blocks[static_cast<size_t>(id)];
    const PBlock& last = blocks[static_cast<size_t>(b.last)];
    k1 = nextWalk[b.ext];
    k2 = std::max(k1, prevWalk[last.close] + 1);
}

void RangeTable::Make(std::vector<std::pair<int64_t, int64_t>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    keys.clear();
    lo.assign(1, {});
    hi.assign(1, {});
    for (const auto& [k, v] : pairs) {
        keys.push_back(k);
        lo[0].push_back(v);
        hi[0].push_back(v);
    }
    for (size_t span = 1; 2 * span <= keys.size(); span *= 2) {
        const std::vector<int64_t>& l = lo.back();
        const std::vector<int64_t>& h = hi.back();
        std::vector<int64_t> nl(keys.size() - 2 * span + 1), nh(nl.size());
        for (size_t i = 0; i < nl.size(); ++i) {
            nl[i] = std::min(l[i], l[i + span]);
            nh[i] = std::max(h[i], h[i + span]);
        }
        lo.push_back(std::move(nl));
        hi.push_back(std::move(nh));
    }
}

bool RangeTable::Spread(int64_t from, int64_t to, int64_t& least, int64_t& most) const {
    const size_t a = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), from) - keys.begin());
    const size_t b = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), to) - keys.begin());
    if (a >= b) return false;
    size_t level = 0;
    while ((size_t{2} << level) <= b - a) ++level;
    const size_t span = size_t{1} << level;
    least = std::min(lo[level][a], lo[level][b - span]);
    most = std::max(hi[level][a], hi[level][b - span]);
    return true;
}

bool Structure::CrossedBy(int64_t k1, int64_t k2) {
    // A way in past the start, or a way out to anywhere but the end.
    if (!budget.Spend(8)) return true;
    int64_t least = 0, most = 0;
    if (byTarget.Spread(k1 + 1, k2 - 1, least, most) && (least < k1 || most >= k2)) return true;
    if (bySource.Spread(k1, k2 - 1, least, most) && (least < k1 || most > k2)) return true;
    return false;
}

bool Structure::Decide(const std::vector<int>& kids) {
    for (const int id : kids) {
        PBlock& b = blocks[static_cast<size_t>(id)];
        if (b.grouped) continue;
        bool leftover = false;
        std::vector<int> group;
        for (size_t n = 0; n < kids.size(); ++n) {
            if (kids[n] != id) continue;
            for (size_t m = n; m < kids.size(); ++m) {
                group.push_back(kids[m]);
                leftover |= blocks[static_cast<size_t>(kids[m])].leftover || blocks[static_cast<size_t>(kids[m])].leaves;
                if (kids[m] == b.last) break;
            }
            break;
        }
        int64_t k1 = 0, k2 = 0;
        WalkRange(id, k1, k2);
        // (A case of a switch stays with its switch.)
        const bool isCase = b.kind == 0xA2 || b.kind == 0xA4;
        if (!r.structureAll && !walkOnly && !isCase && !leftover && !CrossedBy(k1, k2)) {
            b.fate = PBlock::kKept;
            continue;
        }
        switch (b.kind) {
            case 0x92:
                b.fate = PBlock::kHard;
                break;
            case 0x87:
            case 0x9A:
                b.fate = PBlock::kHard;
                break;
            case 0x80: case 0x82: case 0x84: case 0x86: case 0x8B: case 0xA0: case 0xA2: case 0xA4:
                b.fate = PBlock::kFlat;
                break;
            default:
                return false;
        }
        for (const int g : group) {
            if (!Decide(blocks[static_cast<size_t>(g)].kids)) return false;
        }
    }
    return true;
}

int Structure::NewLevel(int parent, int hard, int body) {
    Level l;
    l.parent = parent;
    l.hard = hard;
    l.body = body;
    l.depth = parent >= 0 ? levels[static_cast<size_t>(parent)].depth + 1 : 0;
    levels.push_back(std::move(l));
    return static_cast<int>(levels.size() - 1);
}

bool Structure::Fill(int level, size_t from, size_t to) {
    // The statements [from, to) of the passes' list as one run: the walk's own statements as the
    // walk made them, the blocks kept whole or written as blocks with bodies of their own.
    std::vector<int64_t> skipped;  // walk statements that land on the next item
    auto add = [&](Item item) {
        std::vector<Item>& items = levels[static_cast<size_t>(level)].items;
        for (const int64_t k : skipped) owner[static_cast<size_t>(k)] = {level, static_cast<int>(items.size()), Role::kStart};
        skipped.clear();
        items.push_back(std::move(item));
    };
    for (size_t i = from; i < to;) {
        if (!budget.Spend(1)) return false;
        int g = groupAt[i];
        if (g < 0 && openerOf[i] >= 0 && blocks[static_cast<size_t>(openerOf[i])].ext < from &&
            !blocks[static_cast<size_t>(openerOf[i])].grouped) {
            g = openerOf[i];  // its preamble went to the block around (a for-in's own statements)
        }
        if (g >= 0 && blocks[static_cast<size_t>(g)].fate != PBlock::kFlat) {
            const PBlock& b = blocks[static_cast<size_t>(g)];
            std::vector<size_t> preamble;
            for (size_t j = i; j < b.open; ++j) preamble.push_back(j);
            for (const int64_t k : skipped) {
                owner[static_cast<size_t>(k)] = {level, static_cast<int>(levels[static_cast<size_t>(level)].items.size()), Role::kStart};
            }
            skipped.clear();
            if (!AddGroup(level, g, preamble)) return false;
            i = blocks[static_cast<size_t>(b.last)].close + 1;
            continue;
        }
        const int64_t w = pw[i];
        ++i;
        if (w < 0) continue;  // the passes' own statement: the step writes its own
        const CSWFStatement& f = *F[static_cast<size_t>(w)];
        if (f.kind == 0 || (f.kind == 1 && f.actionCode == 0x09)) {
            skipped.push_back(w);
            continue;
        }
        if (f.kind != 1) return false;
        Item item;
        item.walk = static_cast<size_t>(w);
        if (IsControl(f) && static_cast<size_t>(w) < finallyCall.size() && finallyCall[static_cast<size_t>(w)]) {
            skipped.push_back(w);
            continue;
        }
        if (IsControl(f)) {
            item.type = Item::kControl;
            item.branch = f.IsConditionalBranch();
            item.targets = targetsOf[static_cast<size_t>(w)];
            // A table whose value is known is a jump.
            item.table = f.actionCode == 0x1B && item.targets.size() > 1;
            if (item.branch && (f.operands.empty() || !f.operands[0])) return false;
        } else {
            item.ends = EndsFlow(f.actionCode);
        }
        owner[static_cast<size_t>(w)] = {level, static_cast<int>(levels[static_cast<size_t>(level)].items.size()), Role::kStart};
        add(std::move(item));
    }
    const int end = static_cast<int>(levels[static_cast<size_t>(level)].items.size());
    for (const int64_t k : skipped) owner[static_cast<size_t>(k)] = {level, end, Role::kStart};
    return true;
}

bool Structure::AddGroup(int level, int id, const std::vector<size_t>& preamble) {
    const PBlock& b = blocks[static_cast<size_t>(id)];
    const int index = static_cast<int>(levels[static_cast<size_t>(level)].items.size());
    // The walk statements of the preamble: a jump lands on the first (the block's start).
    auto ownPreamble = [&](Role rest) {
        bool first = true;
        for (const size_t j : preamble) {
            if (pw[j] < 0) continue;
            owner[static_cast<size_t>(pw[j])] = {level, index, first ? Role::kStart : rest};
            first = false;
        }
        return first;  // none
    };
    Item item;
    if (b.fate == PBlock::kKept) {
        item.type = Item::kKept;
        item.kept = preamble;
        bool first = ownPreamble(Role::kInside);
        for (size_t j = b.open; j <= blocks[static_cast<size_t>(b.last)].close; ++j) {
            if (!budget.Spend(1)) return false;
            item.kept.push_back(j);
            if (pw[j] < 0) continue;
            owner[static_cast<size_t>(pw[j])] = {level, index, first ? Role::kStart : Role::kInside};
            first = false;
        }
        levels[static_cast<size_t>(level)].items.push_back(std::move(item));
        return true;
    }
    const int hardId = static_cast<int>(hards.size());
    hards.emplace_back();
    {
        HardBlock& h = hards.back();
        h.level = level;
        h.item = index;
        h.kind = b.kind == 0x92 ? HardBlock::kTry : b.kind == 0x87 ? HardBlock::kLoop : HardBlock::kWith;
    }
    item.type = Item::kHard;
    item.hard = hardId;
    levels[static_cast<size_t>(level)].items.push_back(std::move(item));
    ownPreamble(Role::kInside);
    auto own = [&](size_t j, Role role) {
        if (pw[j] >= 0) owner[static_cast<size_t>(pw[j])] = {level, index, role};
    };
    // The parts and bodies of the block.
    std::vector<std::pair<size_t, size_t>> ranges;  // the bodies, [from, to) of the list
    std::vector<std::vector<size_t>> parts(1, preamble);
    const bool noPreamble = std::none_of(preamble.begin(), preamble.end(), [&](size_t j) { return pw[j] >= 0; });
    parts[0].push_back(b.open);
    hards[static_cast<size_t>(hardId)].opener = b.open;
    own(b.open, noPreamble ? Role::kStart : Role::kInside);
    if (b.kind == 0x92) {
        size_t at = b.open;
        for (int g = id;;) {
            const PBlock& x = blocks[static_cast<size_t>(g)];
            if (g != id) {
                for (size_t j = at; j <= x.open; ++j) {
                    parts.back().push_back(j);
                    own(j, j == x.open ? Role::kBad : Role::kEnd);
                }
            }
            size_t bodyFrom = x.open + 1;
            if (x.kind == 0x94) {
                // A finally: the handler that keeps what was thrown, up to where the try's way out
                // and the handler meet (the walk's end of that handler), goes with its head; the
                // table that goes on after the block ends it. (The first end of a handler: the
                // block's own code may hold catches too.)
                size_t meet = x.open;
                for (size_t j = x.open + 1; j < x.close && meet == x.open; ++j) {
                    if (pw[j] < 0) continue;
                    const auto w = static_cast<size_t>(pw[j]);
                    if (F[w]->kind == 0x96 || (w < finallyMeet.size() && finallyMeet[w])) meet = j;
                }
                const int64_t table = pw[x.close];
                if (meet == x.open || table < 0 || pw[meet] < 0 || F[static_cast<size_t>(table)]->actionCode != 0x1B) {
                    return false;
                }
                // The table's entries: on after the block (its default, past it), back into the
                // handler to throw again, or back right after a jump of the try or its catches
                // to the block's code (a return or break leaving the try calls the block).
                const int64_t blockCode = F[static_cast<size_t>(pw[meet])]->offset;
                const int64_t handler = F[static_cast<size_t>(pw[x.open])]->offset;
                const std::vector<int64_t>& entries = targetsOf[static_cast<size_t>(table)];
                const std::vector<uint8_t>& code = walk.d.Code();
                std::vector<uint8_t> back(entries.size(), 0);
                std::vector<std::pair<int64_t, size_t>> byTarget;  // the entries by where they go
                for (size_t e = 0; e < entries.size(); ++e) byTarget.emplace_back(entries[e], e);
                std::sort(byTarget.begin(), byTarget.end());
                if (!budget.Spend(entries.size())) return false;
                if (finallyCall.size() != F.size()) finallyCall.assign(F.size(), 0);
                for (size_t j = b.open + 1; j < x.open; ++j) {
                    if (!budget.Spend(1)) return false;
                    if (pw[j] < 0) continue;
                    const CSWFStatement& call = *F[static_cast<size_t>(pw[j])];
                    if (call.kind != 1 || call.actionCode != 0x10 || call.endOffset != blockCode) continue;
                    size_t at = static_cast<size_t>(call.offset) + 4;
                    for (int n = 0; n < 8 && at < code.size() && (code[at] == 0x09 || code[at] == 0x29); ++n) ++at;
                    for (auto e = std::upper_bound(byTarget.begin(), byTarget.end(), std::make_pair(int64_t{call.offset}, SIZE_MAX));
                         e != byTarget.end() && e->first <= static_cast<int64_t>(at); ++e) {
                        if (!budget.Spend(1)) return false;
                        back[e->second] = 1;
                        finallyCall[static_cast<size_t>(pw[j])] = 1;
                    }
                }
                for (size_t e = 0; e < entries.size(); ++e) {
                    const int64_t t = entries[e];
                    if (!back[e] && !(t >= handler && t < blockCode) && t <= F[static_cast<size_t>(table)]->offset) {
                        return false;
                    }
                }
                for (size_t j = x.open + 1; j <= meet; ++j) {
                    parts.back().push_back(j);
                    own(j, Role::kBad);
                }
                bodyFrom = meet + 1;
            }
            ranges.emplace_back(bodyFrom, x.close);
            parts.emplace_back();
            at = x.close;
            if (g == b.last) break;
            // The next block of the group: the next sibling.
            const std::vector<int>& kids = x.parent >= 0 ? blocks[static_cast<size_t>(x.parent)].kids : roots;
            const auto it = std::find(kids.begin(), kids.end(), g);
            if (it == kids.end() || it + 1 == kids.end()) return false;
            g = *(it + 1);
        }
        parts.back().push_back(at);
        own(at, Role::kEnd);
    } else if (b.kind == 0x87) {
        // The loop's own statements at the start of its body (the store of its variable and the
        // parts of the variable worked out before it) stay with its head.
        size_t j = b.open + 1;
        while (j < b.close && ((pw[j] >= 0 && Silent(*(*list)[j]) && !IsControl(*F[static_cast<size_t>(pw[j])])) ||
                               ((*list)[j]->kind == 1 && (*list)[j]->actionCode == 0x09))) {
            parts[0].push_back(j);
            own(j, Role::kBad);
            ++j;
        }
        ranges.emplace_back(j, b.close);
        parts.emplace_back(1, b.close);
        own(b.close, Role::kTest);
    } else {
        ranges.emplace_back(b.open + 1, b.close);
        parts.emplace_back(1, b.close);
        own(b.close, Role::kEnd);
    }
    hards[static_cast<size_t>(hardId)].parts = std::move(parts);
    for (size_t n = 0; n < ranges.size(); ++n) {
        const int body = NewLevel(level, hardId, static_cast<int>(n));
        hards[static_cast<size_t>(hardId)].bodies.push_back(body);
        if (levels[static_cast<size_t>(body)].depth > static_cast<int>(kMostNesting)) return false;
        if (!Fill(body, ranges[n].first, ranges[n].second)) return false;
    }
    return true;
}

bool Structure::IsWithin(int inner, int outer) const {
    for (int l = inner; l >= 0; l = levels[static_cast<size_t>(l)].parent) {
        if (l == outer) return true;
    }
    return false;
}

Where Structure::Resolve(int level, int64_t t) const {
    const int64_t k = LandsOn(t);
    Owner o;
    if (k >= static_cast<int64_t>(F.size())) {
        o = {0, static_cast<int>(levels[0].items.size()), Role::kStart};
    } else {
        o = owner[static_cast<size_t>(k)];
    }
    Where w;
    if (o.level == level) {
        switch (o.role) {
            case Role::kStart: w = {Where::kPos, o.item, t}; break;
            case Role::kEnd: w = {Where::kPos, o.item + 1, t}; break;
            case Role::kTest: w = {Where::kPos, o.item, t}; break;
            default: break;
        }
        return w;
    }
    const Level& l = levels[static_cast<size_t>(level)];
    if (l.hard >= 0) {
        const HardBlock& h = hards[static_cast<size_t>(l.hard)];
        const int end = static_cast<int>(l.items.size());
        if (o.level == h.level && o.item == h.item) {
            switch (o.role) {
                case Role::kEnd: return {Where::kPos, end, t};
                case Role::kTest: return {Where::kPos, end, t};
                case Role::kStart:
                    if (h.kind == HardBlock::kTry && l.body == 0) return {Where::kPos, 0, t};
                    if (h.kind == HardBlock::kLoop) return {Where::kPos, end, t};
                    return {Where::kUp, 0, t};
                default: return w;
            }
        }
        if (o.level == h.level && o.item == h.item + 1 && o.role == Role::kStart) {
            if (h.kind == HardBlock::kLoop) return {Where::kBreak, l.hard, t};
            return {Where::kPos, end, t};
        }
    }
    if (IsWithin(o.level, level)) return w;  // into a body inside: no way in there
    return {Where::kUp, 0, t};
}

bool Structure::Successors() {
    // Innermost levels first: a body's ways out are ways out of its block in the level around.
    for (size_t n = levels.size(); n-- > 0;) {
        Level& l = levels[n];
        const int level = static_cast<int>(n);
        for (size_t i = 0; i < l.items.size(); ++i) {
            Item& item = l.items[i];
            if (!budget.Spend(1 + item.targets.size())) return false;
            const Where next{Where::kPos, static_cast<int>(i + 1), 0};
            item.succ.clear();
            switch (item.type) {
                case Item::kPlain:
                    if (!item.ends) item.succ.push_back(next);
                    break;
                case Item::kKept: item.succ.push_back(next); break;
                case Item::kControl:
                    for (const int64_t t : item.targets) item.succ.push_back(Resolve(level, t));
                    if (item.branch) item.succ.push_back(next);
                    break;
                case Item::kHard: {
                    item.succ.push_back(next);
                    std::set<int64_t> exits;
                    for (const int body : hards[static_cast<size_t>(item.hard)].bodies) {
                        const std::set<int64_t>& up = levels[static_cast<size_t>(body)].up;
                        exits.insert(up.begin(), up.end());
                    }
                    item.exits.assign(exits.begin(), exits.end());
                    for (const int64_t t : item.exits) item.succ.push_back(Resolve(level, t));
                    break;
                }
            }
            for (const Where& w : item.succ) {
                if (w.type == Where::kFail) return false;
                if (w.type == Where::kUp) {
                    if (l.hard < 0) return false;
                    l.up.insert(w.target);
                }
            }
        }
    }
    return true;
}

// ---- writing one level ---------------------------------------------------------------------------

// The graph of a level: its basic blocks between an entry and an end.
struct Node {
    enum Kind : uint8_t { kEntry, kBlock, kEnd, kSink, kSetter, kDispatch };
    Kind kind = kBlock;
    int first = 0, last = -1;  // kBlock: its items
    std::vector<int> succ;
    std::vector<int> pred;
    double prio = 0;           // where it stood in the code
    int loop = -1;             // the innermost loop
    int state = 0;             // kSetter: the value it sets
    std::vector<int> states;   // kDispatch: the value of each way on
    Where where;               // kSink: what it stands for
    bool live = true;
};

struct LoopInfo {
    int header = -1;
    int parent = -1;
    std::vector<int> kids;
    int first = -1, last = -1;  // positions in the order
    double prio = 0;
};

bool Structure::Write(int level, const std::map<int64_t, JumpTo>& exits, std::vector<G*>& out, size_t depth) {
    Level& lv = levels[static_cast<size_t>(level)];
    std::vector<Item>& items = lv.items;
    const int n = static_cast<int>(items.size());
    // Leaders: the first item, the targets, and what follows a jump, a return or a block left
    // from inside.
    std::vector<uint8_t> leader(static_cast<size_t>(n) + 1, 0);
    leader[0] = 1;
    for (int i = 0; i < n; ++i) {
        const Item& it = items[static_cast<size_t>(i)];
        for (const Where& w : it.succ) {
            if (w.type == Where::kPos) leader[static_cast<size_t>(w.index)] = 1;
        }
        if (it.type == Item::kControl || it.ends || (it.type == Item::kHard && it.succ.size() > 1)) {
            leader[static_cast<size_t>(i) + 1] = 1;
        }
    }
    std::vector<Node> nodes;
    auto node = [](Node::Kind kind, double prio) {
        Node x;
        x.kind = kind;
        x.prio = prio;
        return x;
    };
    nodes.push_back(node(Node::kEntry, -1));
    std::vector<int> blockOf(static_cast<size_t>(n) + 1, -1);
    for (int i = 0; i < n; ++i) {
        if (leader[static_cast<size_t>(i)]) {
            Node b;
            b.kind = Node::kBlock;
            b.first = i;
            b.prio = i;
            nodes.push_back(b);
        }
        nodes.back().last = i;
        blockOf[static_cast<size_t>(i)] = static_cast<int>(nodes.size() - 1);
    }
    const int endNode = static_cast<int>(nodes.size());
    nodes.push_back(node(Node::kEnd, n + 1));
    blockOf[static_cast<size_t>(n)] = endNode;
    std::map<std::pair<int, int64_t>, int> sinks;
    auto nodeOf = [&](const Where& w) -> int {
        if (w.type == Where::kPos) return blockOf[static_cast<size_t>(w.index)];
        const std::pair<int, int64_t> key(w.type, w.type == Where::kUp ? w.target : w.index);
        auto [it, made] = sinks.try_emplace(key, static_cast<int>(nodes.size()));
        if (made) {
            Node s;
            s.kind = Node::kSink;
            s.where = w;
            s.prio = n + 2;
            nodes.push_back(s);
        }
        return it->second;
    };
    nodes[0].succ.push_back(n > 0 ? blockOf[0] : endNode);
    for (size_t b = 1; b < static_cast<size_t>(endNode); ++b) {
        const Item& lastItem = items[static_cast<size_t>(nodes[b].last)];
        std::vector<int> succ;
        for (const Where& w : lastItem.succ) succ.push_back(nodeOf(w));
        nodes[b].succ = std::move(succ);
    }
    // A way on to a block that is only a jump goes where the jump goes.
    {
        auto through = [&](int v) {
            for (int steps = 0; steps < 64; ++steps) {
                const Node& x = nodes[static_cast<size_t>(v)];
                if (x.kind != Node::kBlock || x.first != x.last) return v;
                const Item& it = items[static_cast<size_t>(x.first)];
                if (it.type != Item::kControl || it.branch || it.table || x.succ.size() != 1 || x.succ[0] == v) return v;
                v = x.succ[0];
            }
            return v;
        };
        for (Node& x : nodes) {
            if (!budget.Spend(x.succ.size() + 1)) return false;
            for (int& v : x.succ) v = through(v);
        }
    }
    // Code that nothing reaches runs never: its ways into the code that runs say nothing (it stands
    // with the code before it, a jump of it there leaves nothing), its own flow is written as
    // any other, and a part of it that is only jumps says nothing at all.
    std::vector<uint8_t> reached(nodes.size(), 0);
    {
        std::vector<int> todo{0};
        reached[0] = 1;
        while (!todo.empty()) {
            const int u = todo.back();
            todo.pop_back();
            for (const int v : nodes[static_cast<size_t>(u)].succ) {
                if (!reached[static_cast<size_t>(v)]) {
                    reached[static_cast<size_t>(v)] = 1;
                    todo.push_back(v);
                }
            }
        }
        for (size_t b = 1; b < static_cast<size_t>(endNode); ++b) {
            if (reached[b]) continue;
            bool jumpsOnly = true;
            for (int i = nodes[b].first; i <= nodes[b].last; ++i) jumpsOnly &= items[static_cast<size_t>(i)].type == Item::kControl;
            nodes[b].live = !jumpsOnly;
        }
        for (size_t b = 1; b < static_cast<size_t>(endNode); ++b) {
            if (reached[b]) continue;
            for (int& v : nodes[b].succ) {
                if (reached[static_cast<size_t>(v)] || !nodes[static_cast<size_t>(v)].live) v = -1;
            }
        }
    }
    auto rebuildPreds = [&]() {
        for (Node& x : nodes) x.pred.clear();
        for (size_t u = 0; u < nodes.size(); ++u) {
            if (!nodes[u].live) continue;
            for (const int v : nodes[u].succ) {
                if (v < 0) continue;
                std::vector<int>& p = nodes[static_cast<size_t>(v)].pred;
                if (std::find(p.begin(), p.end(), static_cast<int>(u)) == p.end()) p.push_back(static_cast<int>(u));
            }
        }
    };
    rebuildPreds();

    // Loops: the strongly connected parts of the graph, each with one head (a dispatch where the
    // code enters one at more than one place), then the loops inside each without its head.
    std::vector<LoopInfo> loops;
    std::vector<int> tarjanIndex, tarjanLow;
    std::vector<uint8_t> onStack, inSet;
    bool ok = true;
    auto sccs = [&](const std::vector<int>& set) {
        std::vector<std::vector<int>> out;
        const size_t count = nodes.size();
        tarjanIndex.assign(count, -1);
        tarjanLow.assign(count, 0);
        onStack.assign(count, 0);
        inSet.assign(count, 0);
        for (const int v : set) inSet[static_cast<size_t>(v)] = 1;
        int counter = 0;
        std::vector<int> stack;
        struct Frame {
            int v;
            size_t next;
        };
        for (const int root : set) {
            if (tarjanIndex[static_cast<size_t>(root)] >= 0) continue;
            std::vector<Frame> frames{{root, 0}};
            tarjanIndex[static_cast<size_t>(root)] = tarjanLow[static_cast<size_t>(root)] = counter++;
            stack.push_back(root);
            onStack[static_cast<size_t>(root)] = 1;
            while (!frames.empty()) {
                if (!budget.Spend(1)) {
                    ok = false;
                    return out;
                }
                Frame& f = frames.back();
                const std::vector<int>& succ = nodes[static_cast<size_t>(f.v)].succ;
                if (f.next < succ.size()) {
                    const int w = succ[f.next++];
                    if (w < 0 || !inSet[static_cast<size_t>(w)]) continue;
                    if (tarjanIndex[static_cast<size_t>(w)] < 0) {
                        tarjanIndex[static_cast<size_t>(w)] = tarjanLow[static_cast<size_t>(w)] = counter++;
                        stack.push_back(w);
                        onStack[static_cast<size_t>(w)] = 1;
                        frames.push_back({w, 0});
                    } else if (onStack[static_cast<size_t>(w)]) {
                        tarjanLow[static_cast<size_t>(f.v)] =
                            std::min(tarjanLow[static_cast<size_t>(f.v)], tarjanIndex[static_cast<size_t>(w)]);
                    }
                    continue;
                }
                const int v = f.v;
                frames.pop_back();
                if (!frames.empty()) {
                    const int u = frames.back().v;
                    tarjanLow[static_cast<size_t>(u)] = std::min(tarjanLow[static_cast<size_t>(u)], tarjanLow[static_cast<size_t>(v)]);
                }
                if (tarjanLow[static_cast<size_t>(v)] == tarjanIndex[static_cast<size_t>(v)]) {
                    std::vector<int> comp;
                    int w = -1;
                    do {
                        w = stack.back();
                        stack.pop_back();
                        onStack[static_cast<size_t>(w)] = 0;
                        comp.push_back(w);
                    } while (w != v);
                    out.push_back(std::move(comp));
                }
            }
        }
        return out;
    };
    // The dispatch that becomes the one head of a loop entered at several places.
    auto dispatch = [&](std::vector<int>& comp, std::vector<int>& entries, int parentLoop, int loopId) {
        std::sort(entries.begin(), entries.end(), [&](int a, int b) {
            return nodes[static_cast<size_t>(a)].prio < nodes[static_cast<size_t>(b)].prio;
        });
        std::set<int> in(comp.begin(), comp.end());
        const int d = static_cast<int>(nodes.size());
        {
            Node x;
            x.kind = Node::kDispatch;
            x.prio = nodes[static_cast<size_t>(entries[0])].prio - 0.5;
            nodes.push_back(x);
        }
        usesState = true;
        for (const int e : entries) {
            const int state = ++stateCount;
            nodes[static_cast<size_t>(d)].succ.push_back(e);
            nodes[static_cast<size_t>(d)].states.push_back(state);
            const std::vector<int> preds = nodes[static_cast<size_t>(e)].pred;
            for (const int u : preds) {
                if (u == d || !nodes[static_cast<size_t>(u)].live) continue;
                const int s = static_cast<int>(nodes.size());
                Node x;
                x.kind = Node::kSetter;
                x.state = state;
                x.succ.push_back(d);
                x.prio = nodes[static_cast<size_t>(u)].prio + 0.25;
                x.loop = in.count(u) ? loopId : parentLoop;
                nodes.push_back(x);
                for (int& v : nodes[static_cast<size_t>(u)].succ) {
                    if (v == e) v = s;
                }
                if (in.count(u)) comp.push_back(s);
            }
        }
        comp.push_back(d);
        rebuildPreds();
        return d;
    };
    std::function<void(std::vector<int>, int, size_t)> findLoops = [&](std::vector<int> set, int parentLoop,
                                                                         size_t nesting) {
        if (depth + nesting > kMostNesting) {
            ok = false;
            return;
        }
        std::vector<std::vector<int>> comps = sccs(set);
        if (!ok) return;
        for (std::vector<int>& comp : comps) {
            const int v0 = comp[0];
            const std::vector<int>& s0 = nodes[static_cast<size_t>(v0)].succ;
            const bool cyclic = comp.size() > 1 || std::find(s0.begin(), s0.end(), v0) != s0.end();
            if (!cyclic) continue;
            if (loops.size() > 4 * nodes.size() + 64 || !budget.Spend(comp.size())) {
                ok = false;
                return;
            }
            std::set<int> in(comp.begin(), comp.end());
            std::vector<int> entries;
            for (const int v : comp) {
                for (const int u : nodes[static_cast<size_t>(v)].pred) {
                    if (!in.count(u)) {
                        entries.push_back(v);
                        break;
                    }
                }
            }
            if (entries.empty()) {
                entries.push_back(*std::min_element(comp.begin(), comp.end(), [&](int a, int b) {
                    return nodes[static_cast<size_t>(a)].prio < nodes[static_cast<size_t>(b)].prio;
                }));
            }
            const int id = static_cast<int>(loops.size());
            loops.push_back({});
            loops[static_cast<size_t>(id)].parent = parentLoop;
            if (parentLoop >= 0) loops[static_cast<size_t>(parentLoop)].kids.push_back(id);
            // (Each dispatch reads the graph again.)
            if (entries.size() > 1 && !budget.Spend(2 * nodes.size())) {
                ok = false;
                return;
            }
            const int header = entries.size() > 1 ? dispatch(comp, entries, parentLoop, id) : entries[0];
            loops[static_cast<size_t>(id)].header = header;
            double prio = nodes[static_cast<size_t>(header)].prio;
            for (const int v : comp) {
                nodes[static_cast<size_t>(v)].loop = id;
                prio = std::min(prio, nodes[static_cast<size_t>(v)].prio);
            }
            loops[static_cast<size_t>(id)].prio = prio;
            std::vector<int> inner;
            for (const int v : comp) {
                if (v != header) inner.push_back(v);
            }
            findLoops(std::move(inner), id, nesting + 1);
            if (!ok) return;
        }
    };
    {
        std::vector<int> all;
        for (size_t v = 0; v < nodes.size(); ++v) {
            if (nodes[v].live && nodes[v].kind != Node::kSink) all.push_back(static_cast<int>(v));
        }
        findLoops(all, -1, 0);
    }
    if (!ok) return false;
    // Code reached only from inside a loop that ends in a return or throw (or runs on into such
    // code) goes into the loop: written there it leaves the loop as the code does.
    {
        std::vector<uint8_t> isHeader(nodes.size(), 0);
        for (const LoopInfo& l : loops) isHeader[static_cast<size_t>(l.header)] = 1;
        auto within = [&](int l, int outer) {
            for (int x = l; x >= 0; x = loops[static_cast<size_t>(x)].parent) {
                if (x == outer) return true;
            }
            return outer < 0;
        };
        // (A few rounds: a longer run of such code stays after the loop.)
        bool changed = true;
        for (int round = 0; round < 8 && changed; ++round) {
            changed = false;
            for (size_t v = 0; v < nodes.size(); ++v) {
                Node& x = nodes[v];
                if (!x.live || x.kind != Node::kBlock) continue;
                if (!budget.Spend(x.pred.size() + x.succ.size() + 1)) return false;
                if (!reached[v] && v > 1) {
                    // Code nothing reaches stays with the code before it.
                    const Node& before = nodes[v - 1];
                    if (before.kind == Node::kBlock && before.loop != x.loop && before.loop >= 0) {
                        x.loop = before.loop;
                        changed = true;
                    }
                    continue;
                }
                if (x.pred.empty()) continue;
                if (isHeader[v]) continue;
                // The innermost loop around every way in.
                int l = nodes[static_cast<size_t>(x.pred[0])].loop;
                for (const int p : x.pred) {
                    while (l >= 0 && !within(nodes[static_cast<size_t>(p)].loop, l)) l = loops[static_cast<size_t>(l)].parent;
                }
                if (l < 0 || l == x.loop || !within(l, x.loop)) continue;
                // (Where the loop's test goes when it fails stays after the loop: it is the loop's
                // own way out.)
                const int head = loops[static_cast<size_t>(l)].header;
                if (std::find(x.pred.begin(), x.pred.end(), head) != x.pred.end()) continue;
                bool stays = true;
                for (const int w : x.succ) {
                    stays &= w < 0 || (nodes[static_cast<size_t>(w)].kind == Node::kBlock && within(nodes[static_cast<size_t>(w)].loop, l));
                }
                if (!stays) continue;
                x.loop = l;
                changed = true;
            }
        }
    }

    // A way on from code nothing reaches into a loop past its head says nothing: the code that
    // runs was parted into loops without it, and written it would enter the loop in its middle.
    {
        std::vector<int> loopDepth(loops.size(), 0);
        for (size_t l = 0; l < loops.size(); ++l) {
            const int p = loops[l].parent;
            loopDepth[l] = p >= 0 ? loopDepth[static_cast<size_t>(p)] + 1 : 1;  // (parents come first)
        }
        auto depthOf = [&](int l) { return l >= 0 ? loopDepth[static_cast<size_t>(l)] : 0; };
        for (size_t u = 1; u < static_cast<size_t>(endNode); ++u) {
            if (reached[u] || !nodes[u].live) continue;
            for (int& v : nodes[u].succ) {
                if (v < 0) continue;
                // The loops that hold v and not u: each must start at v.
                int a = nodes[static_cast<size_t>(v)].loop, b = nodes[u].loop;
                if (!budget.Spend(static_cast<uint64_t>(depthOf(a) + depthOf(b)) + 1)) return false;
                bool enters = false;
                while (depthOf(b) > depthOf(a)) b = loops[static_cast<size_t>(b)].parent;
                while (a != b) {
                    enters |= loops[static_cast<size_t>(a)].header != v;
                    if (depthOf(a) == depthOf(b)) b = loops[static_cast<size_t>(b)].parent;
                    a = loops[static_cast<size_t>(a)].parent;
                }
                if (enters) v = -1;
            }
        }
    }

    // The order: each loop together, its head first; every other way on forward; else the code's.
    auto loopChain = [&](int v, int within) {
        // The member of `within` (a node or a loop, loops as -2 - id) that holds v; -1: none.
        int l = nodes[static_cast<size_t>(v)].loop;
        if (l == within) return v;
        while (l >= 0 && loops[static_cast<size_t>(l)].parent != within) l = loops[static_cast<size_t>(l)].parent;
        return l >= 0 ? -2 - l : -1;
    };
    std::vector<int> order;
    // The nodes directly in each loop (index + 1; 0: in none), and each loop's loops.
    std::vector<std::vector<int>> direct(loops.size() + 1), kidsOf(loops.size() + 1);
    for (size_t v = 0; v < nodes.size(); ++v) {
        const Node& x = nodes[v];
        if (!x.live || x.kind == Node::kSink || x.kind == Node::kEnd) continue;
        direct[static_cast<size_t>(x.loop + 1)].push_back(static_cast<int>(v));
    }
    for (size_t l = 0; l < loops.size(); ++l) kidsOf[static_cast<size_t>(loops[l].parent + 1)].push_back(static_cast<int>(l));
    std::function<bool(int)> place = [&](int loop) {
        // The members: nodes directly in it, and its loops; and every node in it at any depth.
        std::vector<int> members = direct[static_cast<size_t>(loop + 1)];
        for (const int l : kidsOf[static_cast<size_t>(loop + 1)]) members.push_back(-2 - l);
        std::vector<int> all;
        for (std::vector<int> todo{loop}; !todo.empty();) {
            const int l = todo.back();
            todo.pop_back();
            const std::vector<int>& d = direct[static_cast<size_t>(l + 1)];
            all.insert(all.end(), d.begin(), d.end());
            for (const int k : kidsOf[static_cast<size_t>(l + 1)]) todo.push_back(k);
        }
        if (!budget.Spend(members.size() * 2 + all.size())) return false;
        std::map<int, size_t> slot;
        for (size_t m = 0; m < members.size(); ++m) slot[members[m]] = m;
        std::vector<std::vector<size_t>> next(members.size());
        std::vector<int> indegree(members.size(), 0);
        const int header = loop >= 0 ? loops[static_cast<size_t>(loop)].header : 0;
        for (const int v : all) {
            const Node& x = nodes[static_cast<size_t>(v)];
            const int from = loopChain(v, loop);
            if (from == -1) continue;
            for (const int w : x.succ) {
                if (!budget.Spend(1)) return false;
                if (w < 0 || w == header || nodes[static_cast<size_t>(w)].kind == Node::kSink ||
                    nodes[static_cast<size_t>(w)].kind == Node::kEnd) {
                    continue;
                }
                const int to = loopChain(w, loop);
                if (to == -1 || to == from) continue;
                const auto a = slot.find(from), b = slot.find(to);
                if (a == slot.end() || b == slot.end()) continue;
                next[a->second].push_back(b->second);
                ++indegree[b->second];
            }
        }
        auto prioOf = [&](size_t m) {
            const int x = members[m];
            return x >= 0 ? nodes[static_cast<size_t>(x)].prio : loops[static_cast<size_t>(-2 - x)].prio;
        };
        using Entry = std::pair<double, size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> ready;
        const auto head = slot.find(header);
        if (head == slot.end()) return false;
        const size_t headSlot = head->second;
        std::vector<uint8_t> done(members.size(), 0);
        ready.push({-1e18, headSlot});
        for (size_t m = 0; m < members.size(); ++m) {
            if (m != headSlot && indegree[m] == 0) ready.push({prioOf(m), m});
        }
        size_t placed = 0;
        while (!ready.empty()) {
            const size_t m = ready.top().second;
            ready.pop();
            if (done[m]) continue;
            done[m] = 1;
            ++placed;
            const int x = members[m];
            if (x >= 0) {
                order.push_back(x);
            } else if (!place(-2 - x)) {
                return false;
            }
            for (const size_t k : next[m]) {
                if (--indegree[k] == 0) ready.push({prioOf(k), k});
            }
        }
        return placed == members.size();
    };
    if (!place(-1)) return false;
    order.push_back(endNode);
    std::vector<int> pos(nodes.size(), -1);
    for (size_t p = 0; p < order.size(); ++p) pos[static_cast<size_t>(order[p])] = static_cast<int>(p);
    for (LoopInfo& l : loops) {
        l.first = pos[static_cast<size_t>(l.header)];
        l.last = l.first;
    }
    for (size_t v = 0; v < nodes.size(); ++v) {
        for (int l = nodes[v].loop; l >= 0 && pos[v] >= 0; l = loops[static_cast<size_t>(l)].parent) {
            loops[static_cast<size_t>(l)].last = std::max(loops[static_cast<size_t>(l)].last, pos[v]);
        }
    }
    auto inLoop = [&](int v, int l) {
        for (int x = nodes[static_cast<size_t>(v)].loop; x >= 0; x = loops[static_cast<size_t>(x)].parent) {
            if (x == l) return true;
        }
        return false;
    };
    for (size_t l = 0; l < loops.size(); ++l) {
        if (!budget.Spend(static_cast<uint64_t>(loops[l].last - loops[l].first) + 1)) return false;
        for (int p = loops[l].first; p <= loops[l].last; ++p) {
            if (!inLoop(order[static_cast<size_t>(p)], static_cast<int>(l))) return false;
        }
    }
    std::vector<int> loopHeaded(nodes.size(), -1);
    for (size_t l = 0; l < loops.size(); ++l) loopHeaded[static_cast<size_t>(loops[l].header)] = static_cast<int>(l);

    // Each way on: fall through, continue a loop, break a loop that ends right there, or break a
    // labelled block that ends there.
    struct Res {
        enum Type : uint8_t { kFall, kBreakLoop, kContinue, kBreakBlock, kExit, kNone };
        Type type = kFall;
        int index = 0;  // the loop, the node the block ends before, the sink
    };
    std::vector<int> blockStart(nodes.size(), INT32_MAX);
    auto resolve = [&](int u, int v, bool mustJump, bool& fine) -> Res {
        if (v < 0) return {Res::kNone, 0};  // from code nothing reaches into code that runs
        const Node& to = nodes[static_cast<size_t>(v)];
        if (to.kind == Node::kSink) return {Res::kExit, v};
        if (loopHeaded[static_cast<size_t>(v)] >= 0 && inLoop(u, loopHeaded[static_cast<size_t>(v)])) {
            return {Res::kContinue, loopHeaded[static_cast<size_t>(v)]};
        }
        const int pu = pos[static_cast<size_t>(u)], pv = pos[static_cast<size_t>(v)];
        if (pv <= pu) {
            fine = false;
            return {};
        }
        int outer = -1;
        for (int l = nodes[static_cast<size_t>(u)].loop; l >= 0; l = loops[static_cast<size_t>(l)].parent) {
            if (!inLoop(v, l)) outer = l;
        }
        if (outer >= 0) {
            if (pv == loops[static_cast<size_t>(outer)].last + 1) return {Res::kBreakLoop, outer};
            blockStart[static_cast<size_t>(v)] = std::min(blockStart[static_cast<size_t>(v)], loops[static_cast<size_t>(outer)].first);
            return {Res::kBreakBlock, v};
        }
        if (pv == pu + 1 && !mustJump) return {Res::kFall, 0};
        blockStart[static_cast<size_t>(v)] = std::min(blockStart[static_cast<size_t>(v)], pu);
        return {Res::kBreakBlock, v};
    };
    std::vector<std::vector<Res>> res(nodes.size());
    for (const int u : order) {
        bool fine = true;
        const Node& x = nodes[static_cast<size_t>(u)];
        // The ways out of a hard block's bodies (its successors after the first) are jumps from
        // inside it: none falls through.
        const bool hard = x.kind == Node::kBlock && items[static_cast<size_t>(x.last)].type == Item::kHard;
        for (size_t j = 0; j < x.succ.size(); ++j) {
            res[static_cast<size_t>(u)].push_back(resolve(u, x.succ[j], hard && j > 0, fine));
        }
        if (!fine) return false;
    }
    // The blocks nest with each other and with the loops: one that starts inside a loop and ends
    // past it starts at the loop; of two that overlap, the one ending later starts with the other.
    std::vector<std::pair<int, int>> spans;  // (end position, start position) of each block
    for (size_t v = 0; v < nodes.size(); ++v) {
        if (blockStart[v] != INT32_MAX) spans.emplace_back(pos[v], blockStart[v]);
    }
    std::sort(spans.begin(), spans.end());
    // The blocks so far that no other holds, left to right: (start, end). A new block ends after
    // all of them, so one it overlaps is the first of them that ends past its start.
    std::vector<std::pair<int, int>> outer;
    for (auto& [e, s] : spans) {
        for (bool changed = true; changed;) {
            changed = false;
            if (!budget.Spend(1)) return false;
            const auto it = std::upper_bound(outer.begin(), outer.end(), s,
                                             [](int x, const std::pair<int, int>& o) { return x < o.second; });
            if (it != outer.end() && it->first < s) {
                s = it->first;
                changed = true;
            }
            for (int l = nodes[static_cast<size_t>(order[static_cast<size_t>(s)])].loop; l >= 0;
                 l = loops[static_cast<size_t>(l)].parent) {
                if (!budget.Spend(1)) return false;
                const LoopInfo& x = loops[static_cast<size_t>(l)];
                if (x.first < s && x.last + 1 < e) {
                    s = x.first;
                    changed = true;
                }
            }
        }
        // A loop that starts inside the block ends inside it.
        if (static_cast<size_t>(e) < order.size()) {
            for (int l = nodes[static_cast<size_t>(order[static_cast<size_t>(e)])].loop; l >= 0;
                 l = loops[static_cast<size_t>(l)].parent) {
                if (loops[static_cast<size_t>(l)].first > s && loops[static_cast<size_t>(l)].first < e) return false;
            }
        }
        while (!outer.empty() && outer.back().first >= s) outer.pop_back();
        outer.emplace_back(s, e);
    }
    for (const auto& [e, s] : spans) blockStart[static_cast<size_t>(order[static_cast<size_t>(e)])] = s;

    // The constructs that open at each position, outermost first.
    struct Open {
        int end;     // the position it ends before
        bool loop;
        int index;   // the loop, or the node the block ends before
    };
    std::vector<std::vector<Open>> opens(order.size());
    for (size_t l = 0; l < loops.size(); ++l) {
        opens[static_cast<size_t>(loops[l].first)].push_back({loops[l].last + 1, true, static_cast<int>(l)});
    }
    for (const auto& [e, s] : spans) opens[static_cast<size_t>(s)].push_back({e, false, order[static_cast<size_t>(e)]});
    for (auto& o : opens) {
        std::sort(o.begin(), o.end(), [](const Open& a, const Open& b) {
            return a.end != b.end ? a.end > b.end : a.loop > b.loop;
        });
    }
    std::vector<G*> loopNode(loops.size(), nullptr);
    std::vector<G*> blockNode(nodes.size(), nullptr);
    std::vector<G*> switches;  // the switches being written (a way on inside one leaves it)
    bool missing = false;  // a way out the levels around did not resolve
    auto jump = [&](const Res& x, G* inSwitch) -> G* {
        switch (x.type) {
            case Res::kNone: return nullptr;
            case Res::kFall:
                if (inSwitch == nullptr) return nullptr;
                return Jump({G::kBreak, inSwitch});
            case Res::kBreakLoop: return Jump({G::kBreak, loopNode[static_cast<size_t>(x.index)]});
            case Res::kContinue: return Jump({G::kContinue, loopNode[static_cast<size_t>(x.index)]});
            case Res::kBreakBlock: return Jump({G::kBreak, blockNode[static_cast<size_t>(x.index)]});
            case Res::kExit: {
                const Where& w = nodes[static_cast<size_t>(x.index)].where;
                const auto it = w.type == Where::kUp ? exits.find(w.target) : exits.end();
                if (it != exits.end() && it->second.type == G::kStmt) return nullptr;  // never run
                if (it == exits.end() || (it->second.target == nullptr && it->second.hard < 0)) {
                    missing = true;
                    return nullptr;
                }
                return Jump(it->second);
            }
        }
        return nullptr;
    };
    std::vector<std::vector<G*>*> stack{&out};
    std::vector<int> ends;  // the position each open construct ends before
    std::map<int, G*> hardNodes;  // the hard blocks written in this level, by hard index
    for (size_t p = 0; p < order.size(); ++p) {
        for (const Open& o : opens[p]) {
            if (!ends.empty() && o.end > ends.back()) return false;  // (would not nest)
            G* g = New(o.loop ? G::kLoop : G::kBlock);
            if (o.loop) {
                loopNode[static_cast<size_t>(o.index)] = g;
            } else {
                blockNode[static_cast<size_t>(o.index)] = g;
            }
            stack.back()->push_back(g);
            stack.push_back(&g->body);
            ends.push_back(o.end);
            if (depth + ends.size() > kMostNesting) return false;
        }
        const int u = order[p];
        Node& x = nodes[static_cast<size_t>(u)];
        std::vector<G*>& seq = *stack.back();
        const std::vector<Res>& rs = res[static_cast<size_t>(u)];
        auto put = [&](G* g) {
            if (g != nullptr) seq.push_back(g);
        };
        auto exitJump = [&](const Res& rz, G* inSwitch) -> G* {
            if (rz.type == Res::kExit) {
                const Where& w = nodes[static_cast<size_t>(rz.index)].where;
                // A break of the for-in loop this is a body of: its writer fills in the loop.
                if (w.type == Where::kBreak) return Jump({G::kBreak, nullptr, w.index});
            }
            return jump(rz, inSwitch);
        };
        switch (x.kind) {
            case Node::kEntry:
            case Node::kSetter:
                if (x.kind == Node::kSetter) {
                    put(Statement(AS3Concat({kStateName, " = ", AS3NumberText(x.state)}), 0x63, 0));
                }
                if (!rs.empty()) put(exitJump(rs[0], nullptr));
                break;
            case Node::kEnd:
            case Node::kSink:
                break;
            case Node::kDispatch: {
                G* sw = New(G::kSwitch);
                auto index = r.Make(kStateName, kAS3Register, 7);
                sw->cond = std::move(index);
                for (size_t j = 0; j < rs.size(); ++j) {
                    G::Case c;
                    c.labels.push_back(KeywordToken("case") + " " + AS3NumberText(x.states[j]) + ":");
                    if (G* g = exitJump(rs[j], sw)) c.body.push_back(g);
                    sw->cases.push_back(std::move(c));
                }
                seq.push_back(sw);
                break;
            }
            case Node::kBlock: {
                for (int i = x.first; i <= x.last; ++i) {
                    Item& it = items[static_cast<size_t>(i)];
                    if (!budget.Spend(1)) return false;
                    if (it.type == Item::kPlain) {
                        G* g = New(G::kStmt);
                        g->offset = F[it.walk]->offset;
                        g->walk = static_cast<int64_t>(it.walk);
                        seq.push_back(g);
                    } else if (it.type == Item::kKept) {
                        G* g = New(G::kStmt);
                        g->kept = it.kept;
                        seq.push_back(g);
                    } else if (it.type == Item::kHard) {
                        G* g = New(G::kHard);
                        g->hard = it.hard;
                        hardNodes[it.hard] = g;
                        seq.push_back(g);
                        // The ways out of its bodies as this level goes on with them.
                        std::map<int64_t, JumpTo> inner;
                        const bool lastOfBlock = i == x.last;
                        for (size_t e = 0; e < it.exits.size(); ++e) {
                            if (!lastOfBlock) return false;
                            if (static_cast<size_t>(u) < reached.size() && !reached[static_cast<size_t>(u)]) {
                                // Never run: its ways out say nothing.
                                inner[it.exits[e]] = {G::kStmt, nullptr};
                                continue;
                            }
                            const Res& rz = rs[e + 1];
                            JumpTo j;
                            switch (rz.type) {
                                case Res::kBreakLoop: j = {G::kBreak, loopNode[static_cast<size_t>(rz.index)]}; break;
                                case Res::kContinue: j = {G::kContinue, loopNode[static_cast<size_t>(rz.index)]}; break;
                                case Res::kBreakBlock: j = {G::kBreak, blockNode[static_cast<size_t>(rz.index)]}; break;
                                case Res::kExit: {
                                    const Where& w = nodes[static_cast<size_t>(rz.index)].where;
                                    if (w.type == Where::kBreak) {
                                        j = {G::kBreak, nullptr, w.index};
                                        break;
                                    }
                                    if (w.type != Where::kUp || exits.count(w.target) == 0) return false;
                                    j = exits.at(w.target);
                                    break;
                                }
                                case Res::kFall: return false;  // a block's way out is never its own end
                                case Res::kNone: return false;
                            }
                            // (A way out to where code never run goes: never taken either.)
                            if (j.target == nullptr && j.hard < 0 && j.type != G::kStmt) return false;
                            inner[it.exits[e]] = j;
                        }
                        const HardBlock& h = hards[static_cast<size_t>(it.hard)];
                        g->bodies.resize(h.bodies.size());
                        for (size_t b = 0; b < h.bodies.size(); ++b) {
                            if (!Write(h.bodies[b], inner, g->bodies[b], depth + ends.size() + 1)) return false;
                        }
                        // A for-in loop's bodies break it.
                        std::vector<std::vector<G*>*> todo;
                        for (auto& body : g->bodies) todo.push_back(&body);
                        while (!todo.empty()) {
                            std::vector<G*>* s = todo.back();
                            todo.pop_back();
                            if (!budget.Spend(s->size() + 1)) return false;
                            for (G* k : *s) {
                                if (k->type == G::kBreak && k->target == nullptr && k->hard == it.hard) {
                                    k->target = g;
                                    ++g->breaks;
                                }
                                todo.push_back(&k->body);
                                todo.push_back(&k->other);
                                for (G::Case& c : k->cases) todo.push_back(&c.body);
                                if (k->type != G::kHard) continue;
                                for (auto& body : k->bodies) todo.push_back(&body);
                            }
                        }
                    }
                }
                const Item& lastItem = items[static_cast<size_t>(x.last)];
                if (rs.empty()) {
                    // Code nothing reaches (or that ends in a return): nothing after it.
                } else if (lastItem.type == Item::kControl) {
                    const CSWFStatement& f = *F[lastItem.walk];
                    if (lastItem.table) {
                        G* sw = New(G::kSwitch);
                        sw->cond = r.Copy(*f.operands[0]);
                        sw->offset = f.offset;
                        const size_t count = rs.size();
                        std::map<std::pair<int, int>, size_t> caseOf;  // a way on and the case that takes it
                        for (size_t j = 0; j < count; ++j) {
                            const std::string label = j + 1 == count ? KeywordToken("default") + ":"
                                                                     : KeywordToken("case") + " " + AS3NumberText(j) + ":";
                            const std::pair<int, int> key(rs[j].type, rs[j].index);
                            const auto found = caseOf.find(key);
                            if (found != caseOf.end() && rs[j].type != Res::kFall) {
                                sw->cases[found->second].labels.push_back(label);
                                continue;
                            }
                            G::Case c;
                            c.labels.push_back(label);
                            if (G* g = exitJump(rs[j], sw)) c.body.push_back(g);
                            caseOf[key] = sw->cases.size();
                            sw->cases.push_back(std::move(c));
                        }
                        seq.push_back(sw);
                    } else if (lastItem.branch) {
                        G* taken = exitJump(rs[0], nullptr);
                        G* fall = exitJump(rs[1], nullptr);
                        if (taken != nullptr || fall != nullptr) {
                            G* g = New(G::kIf);
                            g->offset = f.offset;
                            if (taken != nullptr) {
                                g->cond = CSWFOperand::Normalized(r.Copy(*f.operands[0]));
                                g->body.push_back(taken);
                                seq.push_back(g);
                                put(fall);
                            } else {
                                g->cond = Not(*f.operands[0]);
                                g->body.push_back(fall);
                                seq.push_back(g);
                            }
                        }
                    } else {
                        put(exitJump(rs[0], nullptr));
                    }
                } else if (!rs.empty()) {
                    put(exitJump(rs[0], nullptr));
                }
                break;
            }
        }
        if (missing) return false;
        while (!ends.empty() && ends.back() == static_cast<int>(p) + 1) {
            ends.pop_back();
            stack.pop_back();
        }
    }
    return ends.empty();
}

// ---- reading the tree as if, else and loops ------------------------------------------------------

// Whether working the condition out does nothing but give its value: literals and registers
// compared and joined.
bool Pure(const CSWFOperand& o, int depth = 0) {
    if (depth > 32 || (o.flags & kAS3CallResult)) return false;
    switch (o.op) {
        case kOpNone: {
            if (o.flags & kAS3Register) return true;
            const std::string t = CSWFTextFormatter::Instance().StripSpans(std::string(o.text));
            return !t.empty() && (std::all_of(t.begin() + (t[0] == '-' ? 1 : 0), t.end(),
                                              [](char c) { return c >= '0' && c <= '9'; }) ||
                                  t == "true" || t == "false" || t == "null" || t == "undefined");
        }
        case kOpNot: return o.child1 && Pure(*o.child1, depth + 1);
        case kOpAdd: case kOpSubtract: case kOpMultiply: case kOpLess: case kOpLessEqual: case kOpGreater:
        case kOpGreaterEqual: case kOpEqual: case kOpNotEqual: case kOpStrictEqual: case kOpStrictNotEqual:
        case kOpLogicalAnd: case kOpLogicalOr:
            return o.child1 && o.child2 && Pure(*o.child1, depth + 1) && Pure(*o.child2, depth + 1);
        default: return false;
    }
}

// The text of an operand without the parentheses around the whole (a few pairs at most).
std::string Bare(const CSWFOperand& o) {
    std::string t = CSWFTextFormatter::Instance().StripSpans(std::string(o.text));
    for (int pairs = 0; pairs < 4 && t.size() >= 2 && t.front() == '(' && t.back() == ')'; ++pairs) {
        int open = 0;
        bool whole = true;
        for (size_t n = 0; n + 1 < t.size() && whole; ++n) {
            open += t[n] == '(' ? 1 : t[n] == ')' ? -1 : 0;
            whole = open > 0;
        }
        if (!whole) break;
        t = t.substr(1, t.size() - 2);
    }
    return t;
}

// Whether the condition weighs nothing but the value against itself and literals (the range or
// whole-number check a compiler puts before a table over that value).
bool ChecksOnly(const CSWFOperand& o, const std::string& value, int depth = 0) {
    if (depth > 32 || value.empty()) return false;
    switch (o.op) {
        case kOpNot: return o.child1 && ChecksOnly(*o.child1, value, depth + 1);
        case kOpLogicalAnd: case kOpLogicalOr:
            return o.child1 && o.child2 && ChecksOnly(*o.child1, value, depth + 1) && ChecksOnly(*o.child2, value, depth + 1);
        case kOpLess: case kOpLessEqual: case kOpGreater: case kOpGreaterEqual: case kOpEqual: case kOpNotEqual:
        case kOpStrictEqual: case kOpStrictNotEqual: {
            if (!o.child1 || !o.child2) return false;
            const bool v1 = Bare(*o.child1) == value, v2 = Bare(*o.child2) == value;
            auto literal = [](const CSWFOperand& c) { return c.op == kOpNone && !(c.flags & kAS3Register) && Pure(c); };
            return (v1 || v2) && (v1 || literal(*o.child1)) && (v2 || literal(*o.child2));
        }
        default: return false;
    }
}

bool Structure::TrimTail(std::vector<G*>& seq, G::Type type, const G* target, size_t depth) {
    // The jump to where the code goes on anyway at the end of a statement list (and at the ends
    // of the ifs and unnamed-away blocks that end it) says nothing.
    if (seq.empty() || depth > kMostNesting) return false;
    G* last = seq.back();
    if (IsJumpTo(last, type, target)) {
        Drop(last);
        seq.pop_back();
        TrimTail(seq, type, target, depth + 1);
        return true;
    }
    bool trimmed = false;
    if (last->type == G::kIf) {
        trimmed |= TrimTail(last->body, type, target, depth + 1);
        trimmed |= TrimTail(last->other, type, target, depth + 1);
        if (last->body.empty() && last->other.empty() && Pure(*last->cond)) {
            seq.pop_back();
            TrimTail(seq, type, target, depth + 1);
            return true;
        }
    } else if (last->type == G::kBlock) {
        trimmed |= TrimTail(last->body, type, target, depth + 1);
    }
    return trimmed;
}

void Structure::Retarget(std::vector<G*>& seq, G* from, G* to, size_t depth) {
    if (depth > kMostNesting + 8) return;
    for (G* g : seq) {
        if (g->type == G::kBreak && g->target == from) {
            g->target = to;
            --from->breaks;
            ++to->breaks;
            continue;
        }
        Retarget(g->body, from, to, depth + 1);
        Retarget(g->other, from, to, depth + 1);
        for (G::Case& c : g->cases) Retarget(c.body, from, to, depth + 1);
        for (auto& b : g->bodies) Retarget(b, from, to, depth + 1);
    }
}

bool Structure::SwitchCascade(std::vector<G*>& seq, size_t at) {
    // The blocks from seq[at] in, each the first block or switch of the one around it after plain
    // statements (those run before the switch), down to the switch.
    std::vector<G*> chain;       // outermost first
    std::vector<size_t> within;  // where the next one stands in each one's body
    G* sw = nullptr;
    for (G* g = seq[at]; sw == nullptr;) {
        if (chain.size() >= kMostNesting) return false;
        chain.push_back(g);
        G* next = nullptr;
        size_t k = 0;
        for (; k < g->body.size() && next == nullptr; ++k) {
            const G::Type t = g->body[k]->type;
            if (t == G::kBlock || t == G::kSwitch) next = g->body[k];
            else if (t != G::kStmt) return false;
        }
        if (next == nullptr) return false;
        within.push_back(k - 1);
        if (next->type == G::kSwitch) sw = next;
        g = next;
    }
    // Each case is a jump, or code of its own that ends in one (the code the table reaches first
    // is often written right in its case): such a case stays as it is, its jump out of the blocks
    // now a break of the switch.
    auto jumpOnly = [](const G::Case& c) {
        return c.body.size() == 1 && (c.body[0]->type == G::kBreak || c.body[0]->type == G::kContinue);
    };
    // The last case may run out of the switch at its end instead: its code comes right before the
    // code after the switch.
    const G::Case* fallsOut = nullptr;
    for (size_t k = 0; k < sw->cases.size(); ++k) {
        const G::Case& c = sw->cases[k];
        if (!c.body.empty() && (c.body.back()->type == G::kBreak || c.body.back()->type == G::kContinue)) continue;
        // (A case that returns or throws at its end runs on nowhere.)
        const G* end = c.body.empty() ? nullptr : c.body.back();
        if (end != nullptr && end->type == G::kStmt && !end->made && end->kept.empty() && end->walk >= 0 &&
            static_cast<size_t>(end->walk) < F.size() && F[static_cast<size_t>(end->walk)]->kind == 1 &&
            EndsFlow(F[static_cast<size_t>(end->walk)]->actionCode)) {
            continue;
        }
        if (k + 1 != sw->cases.size()) return false;
        fallsOut = &c;
    }
    // inner[0]: the block right around the switch. The code after the switch in inner[0] is the
    // way on of a break of the switch; the code after inner[j] in inner[j + 1] that of a break
    // of inner[j]; a break of inner[top] (the outermost one a case names) leaves the new switch.
    const size_t depth = chain.size();
    std::vector<G*> inner(chain.rbegin(), chain.rend());
    auto levelOf = [&](const G* t) {
        for (size_t j = 0; j < depth; ++j) {
            if (inner[j] == t) return static_cast<int>(j);
        }
        return t == sw ? -1 : -2;
    };
    int top = -1;
    std::map<const G*, size_t> jumpsTo;
    for (const G::Case& c : sw->cases) {
        if (!jumpOnly(c) || c.body[0]->type != G::kBreak) continue;
        ++jumpsTo[c.body[0]->target];
        top = std::max(top, levelOf(c.body[0]->target));
    }
    if (top < 0) return false;
    // (Values without a case go on after the switch too, unless its default is a case.)
    if (fallsOut != nullptr) {
        const std::string defaultWord = KeywordToken("default") + ":";
        bool hasDefault = false;
        for (const G::Case& c : sw->cases) {
            hasDefault |= std::find(c.labels.begin(), c.labels.end(), defaultWord) != c.labels.end();
        }
        if (!hasDefault) return false;
    }
    // The switch's own breaks are the cases that are one: none stands within a case's code.
    size_t ownBreaks = 0;
    for (const G::Case& c : sw->cases) ownBreaks += jumpOnly(c) && IsJumpTo(c.body[0], G::kBreak, sw) ? 1 : 0;
    if (ownBreaks != sw->breaks) return false;
    // Nothing else comes into the code of a case but the switch and the case before it.
    for (int j = 0; j < top; ++j) {
        if (inner[static_cast<size_t>(j)]->breaks != jumpsTo[inner[static_cast<size_t>(j)]]) return false;
    }
    // The code of each way on: group 0 after the switch, group j + 1 after inner[j].
    std::vector<std::vector<G*>> code(static_cast<size_t>(top) + 1);
    for (int j = 0; j <= top; ++j) {
        G* holder = inner[static_cast<size_t>(j)];
        const size_t from = within[depth - 1 - static_cast<size_t>(j)] + 1;
        code[static_cast<size_t>(j)].assign(holder->body.begin() + static_cast<std::ptrdiff_t>(from), holder->body.end());
    }
    const std::string defaultLabel = KeywordToken("default") + ":";
    std::vector<std::vector<std::string>> labels(code.size());
    std::vector<std::string> leavingLabels;
    std::vector<G::Case> elsewhere;
    bool defaultLeaves = false;
    for (const G::Case& c : sw->cases) {
        if (&c == fallsOut) continue;
        const G* j = c.body[0];
        const int level = jumpOnly(c) && j->type == G::kBreak ? levelOf(j->target) : -2;
        if (level == -2 || level > top) {
            elsewhere.push_back({c.labels, c.body});
        } else if (level == top) {
            for (const std::string& l : c.labels) defaultLeaves |= l == defaultLabel;
            leavingLabels.insert(leavingLabels.end(), c.labels.begin(), c.labels.end());
        } else {
            std::vector<std::string>& to = labels[static_cast<size_t>(level + 1)];
            to.insert(to.end(), c.labels.begin(), c.labels.end());
        }
    }
    // The code no case names is reached from the code before it alone; the first code is the
    // switch's own way on and must be named.
    if (labels[0].empty() && !code[0].empty() && fallsOut == nullptr) return false;
    // The new switch: the cases that go elsewhere, the values that leave (unless the default
    // does), then each code in turn, running on into the next.
    G* out = New(G::kSwitch);
    out->cond = std::move(sw->cond);
    out->offset = sw->offset;
    for (const G::Case& c : sw->cases) {
        const int level = jumpOnly(c) && c.body[0]->type == G::kBreak ? levelOf(c.body[0]->target) : -2;
        if (level != -2 && level <= top) Drop(c.body[0]);
    }
    std::optional<G::Case> last;
    if (fallsOut != nullptr) last = *fallsOut;
    out->cases = std::move(elsewhere);
    if (!defaultLeaves && !leavingLabels.empty()) {
        G* brk = New(G::kBreak);
        brk->target = out;
        ++out->breaks;
        out->cases.push_back({leavingLabels, {brk}});
    }
    for (size_t k = 0; k < code.size(); ++k) {
        if (k == 0 && last) out->cases.push_back(std::move(*last));
        if (labels[k].empty()) {
            if (out->cases.empty()) continue;  // (k = 0: nothing there)
            out->cases.back().body.insert(out->cases.back().body.end(), code[k].begin(), code[k].end());
            continue;
        }
        out->cases.push_back({labels[k], code[k]});
    }
    G* leaving = inner[static_cast<size_t>(top)];
    for (G::Case& c : out->cases) Retarget(c.body, leaving, out, 0);
    // The statements before the switch inside the leaving block, outermost first, then the switch,
    // in the leaving block's place.
    std::vector<G*> made;
    for (size_t c = depth - 1 - static_cast<size_t>(top); c < depth; ++c) {
        made.insert(made.end(), chain[c]->body.begin(), chain[c]->body.begin() + static_cast<std::ptrdiff_t>(within[c]));
    }
    made.push_back(out);
    if (static_cast<size_t>(top) + 1 == depth) {
        seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(at));
        seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(at), made.begin(), made.end());
        return true;
    }
    G* holder = inner[static_cast<size_t>(top) + 1];
    const size_t where = within[depth - 2 - static_cast<size_t>(top)];
    std::vector<G*> tail(holder->body.begin() + static_cast<std::ptrdiff_t>(where) + 1, holder->body.end());
    holder->body.resize(where);
    holder->body.insert(holder->body.end(), made.begin(), made.end());
    holder->body.insert(holder->body.end(), tail.begin(), tail.end());
    return true;
}

size_t Structure::BreaksTo(const std::vector<G*>& seq, const G* target, size_t depth) {
    constexpr size_t kTooMany = SIZE_MAX / 4;
    if (depth > kMostNesting + 8 || !budget.Spend(seq.size())) return kTooMany;
    size_t n = 0;
    for (const G* g : seq) {
        if (g->type == G::kBreak && g->target == target) {
            ++n;
            continue;
        }
        auto add = [&](const std::vector<G*>& inner) {
            n = std::min(kTooMany, n + BreaksTo(inner, target, depth + 1));
            return n < kTooMany;
        };
        if (!add(g->body) || !add(g->other)) return kTooMany;
        for (const G::Case& c : g->cases) {
            if (!add(c.body)) return kTooMany;
        }
        for (const auto& b : g->bodies) {
            if (!add(b)) return kTooMany;
        }
    }
    return n;
}

bool Structure::SwitchTakesTail(G* block) {
    // { ...; switch (v) { ... } tail } where the cases leave the block (not the switch alone) and
    // a value without a case runs on into the tail: the tail is the switch's default, and the
    // cases' ways out its breaks.
    std::vector<G*>& body = block->body;
    size_t k = body.size();
    while (k-- > 0 && body[k]->type != G::kSwitch) {
    }
    if (k >= body.size() || k + 1 >= body.size()) return false;
    G* sw = body[k];
    if (sw->breaks != 0 || sw->cases.empty()) return false;
    const std::string defaultLabel = KeywordToken("default") + ":";
    for (const G::Case& c : sw->cases) {
        if (std::find(c.labels.begin(), c.labels.end(), defaultLabel) != c.labels.end()) return false;
    }
    std::vector<G*> tail(body.begin() + static_cast<std::ptrdiff_t>(k) + 1, body.end());
    size_t inside = BreaksTo(tail, block, 0);
    for (const G::Case& c : sw->cases) inside += BreaksTo(c.body, block, 0);
    if (inside != block->breaks) return false;
    body.resize(k + 1);
    sw->cases.push_back({{defaultLabel}, std::move(tail)});
    for (G::Case& c : sw->cases) Retarget(c.body, block, sw, 0);
    return block->breaks == 0;
}

void Structure::Tidy(std::vector<G*>& seq, size_t depth) {
    if (depth > kMostNesting + 8) return;
    for (G* g : seq) {
        Tidy(g->body, depth + 1);
        Tidy(g->other, depth + 1);
        for (G::Case& c : g->cases) Tidy(c.body, depth + 1);
        for (auto& b : g->bodies) Tidy(b, depth + 1);
    }
    auto lastIs = [&](const std::vector<G*>& s, G::Type type, const G* target) {
        return !s.empty() && IsJumpTo(s.back(), type, target);
    };
    // Each statement in turn, again while a rule changes it (a block whose statements take its
    // place is read from its first).
    for (size_t i = 0; i < seq.size();) {
        if (!budget.Spend(1)) return;
        G* g = seq[i];
        // A break of a block at its end, a continue of a loop at the end of its body.
        if (g->type == G::kBlock && g->breaks > 0 && TrimTail(g->body, G::kBreak, g, 0)) continue;
        if (g->type == G::kLoop && g->continues > 0 && TrimTail(g->body, G::kContinue, g, 0)) continue;
        if (g->type == G::kLoop && g->cond == nullptr && !g->doWhile) {
            // while (true) { if (c) break; ... } is while (!c) { ... }.
            if (!g->body.empty() && g->body[0]->type == G::kIf && g->body[0]->other.empty() &&
                g->body[0]->body.size() == 1 && IsJumpTo(g->body[0]->body[0], G::kBreak, g)) {
                Drop(g->body[0]->body[0]);
                g->cond = Not(*g->body[0]->cond);
                g->body.erase(g->body.begin());
                continue;
            }
            // while (true) { ...; if (c) continue; break; } with no other continue: do-while.
            const size_t m = g->body.size();
            if (m >= 2 && IsJumpTo(g->body[m - 1], G::kBreak, g) && g->body[m - 2]->type == G::kIf &&
                g->body[m - 2]->other.empty() && g->body[m - 2]->body.size() == 1 &&
                IsJumpTo(g->body[m - 2]->body[0], G::kContinue, g) && g->continues == 1) {
                Drop(g->body[m - 1]);
                Drop(g->body[m - 2]->body[0]);
                g->cond = std::move(g->body[m - 2]->cond);
                g->doWhile = true;
                g->body.resize(m - 2);
                continue;
            }
            // A loop that breaks itself at the end of its body and never goes round again is a
            // block.
            if (lastIs(g->body, G::kBreak, g) && g->continues == 0) {
                Drop(g->body.back());
                g->body.pop_back();
                g->type = G::kBlock;
                continue;
            }
        }
        if (g->type == G::kBlock && SwitchCascade(seq, i)) continue;
        if (g->type == G::kBlock && g->breaks > 0 && SwitchTakesTail(g)) continue;
        if (g->type == G::kBlock && g->breaks == 0) {
            // Nothing leaves it: its statements stand in its place.
            std::vector<G*> inner = std::move(g->body);
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i));
            seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i), inner.begin(), inner.end());
            continue;
        }
        if (g->type == G::kBlock && g->breaks == 1) {
            // Its one break ends one side of an if in it: the code after the if is the other side.
            bool made = false;
            for (size_t k = 0; k < g->body.size() && !made; ++k) {
                G* f = g->body[k];
                if (f->type != G::kIf) continue;
                const bool inThen = lastIs(f->body, G::kBreak, g);
                const bool inElse = lastIs(f->other, G::kBreak, g);
                if (!inThen && !inElse) continue;
                std::vector<G*>& leaving = inThen ? f->body : f->other;
                std::vector<G*>& staying = inThen ? f->other : f->body;
                Drop(leaving.back());
                leaving.pop_back();
                staying.insert(staying.end(), g->body.begin() + static_cast<std::ptrdiff_t>(k) + 1, g->body.end());
                g->body.resize(k + 1);
                made = true;
            }
            if (made) continue;
        }
        if (g->type == G::kIf && g->other.empty() && g->body.size() == 1 && i + 1 < seq.size() &&
            seq[i + 1]->type == G::kSwitch && Pure(*g->cond)) {
            // A test before a switch that goes where the switch's default goes (the range
            // checked before a table) says nothing the switch does not.
            const G* j = g->body[0];
            const std::string defaultLabel = KeywordToken("default") + ":";
            bool same = false;
            for (const G::Case& c : seq[i + 1]->cases) {
                if (std::find(c.labels.begin(), c.labels.end(), defaultLabel) == c.labels.end()) continue;
                same = c.body.size() == 1 && (j->type == G::kBreak || j->type == G::kContinue) &&
                       IsJumpTo(c.body[0], j->type, j->target);
            }
            // (Only the check of the switch's own value: another test joined to it stays.)
            const std::string value = same && seq[i + 1]->cond ? Bare(*seq[i + 1]->cond) : std::string();
            if (same && ChecksOnly(*g->cond, value)) {
                Drop(g->body[0]);
                seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // (child2 is the left side of the ||, the test joined before the check.)
            if (same && g->cond->op == kOpLogicalOr && g->cond->child1 && g->cond->child2 &&
                ChecksOnly(*g->cond->child1, value)) {
                g->cond = std::move(g->cond->child2);
                continue;
            }
        }
        if (g->type == G::kIf && g->other.empty() && g->body.size() == 1 && i + 1 < seq.size()) {
            // if (a) jump; if (b) jump; (the same jump) is if (a || b) jump.
            G* h = seq[i + 1];
            const G* j = g->body[0];
            if (h->type == G::kIf && h->other.empty() && h->body.size() == 1 && (j->type == G::kBreak || j->type == G::kContinue) &&
                IsJumpTo(h->body[0], j->type, j->target)) {
                g->cond = r.Compound(kOpLogicalOr, std::move(g->cond), std::move(h->cond));
                Drop(h->body[0]);
                seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                continue;
            }
        }
        if (g->type == G::kIf && g->other.empty() && g->body.size() == 1 && g->body[0]->type == G::kIf &&
            g->body[0]->other.empty()) {
            // if (a) { if (b) { ... } } is if (a && b) { ... }.
            G* h = g->body[0];
            g->cond = r.Compound(kOpLogicalAnd, std::move(g->cond), std::move(h->cond));
            g->body = std::move(h->body);
            continue;
        }
        if (g->type == G::kIf && g->body.empty() && !g->other.empty()) {
            // if (c) {} else { ... } is if (!c) { ... }.
            g->cond = Not(*g->cond);
            g->body = std::move(g->other);
            g->other.clear();
            continue;
        }
        ++i;
    }
}

// ---- writing the tree as statements --------------------------------------------------------------

std::string Structure::JumpText(const G* g, const std::vector<const G*>& around) const {
    // Unnamed, a break leaves the innermost loop or switch and a continue goes on with the
    // innermost loop; anything further is named by its label.
    const bool isBreak = g->type == G::kBreak;
    const G* nearest = nullptr;
    for (auto it = around.rbegin(); it != around.rend() && nearest == nullptr; ++it) {
        if (isBreak ? Breakable(*it) : IsLoop(*it)) nearest = *it;
    }
    std::string text = KeywordToken(isBreak ? "break" : "continue");
    if (nearest != g->target) text.append(" ").append(g->target->label);
    return text + ";";
}

void Structure::Label(std::vector<G*>& seq, std::vector<const G*>& around) {
    // The statements a jump names get their labels, in the order they open.
    for (G* g : seq) {
        if (g->type == G::kBreak || g->type == G::kContinue) {
            const bool isBreak = g->type == G::kBreak;
            const G* nearest = nullptr;
            for (auto it = around.rbegin(); it != around.rend() && nearest == nullptr; ++it) {
                if (isBreak ? Breakable(*it) : IsLoop(*it)) nearest = *it;
            }
            if (nearest != g->target && g->target->label.empty()) g->target->label = "?";
            continue;
        }
        around.push_back(g);
        Label(g->body, around);
        Label(g->other, around);
        for (G::Case& c : g->cases) Label(c.body, around);
        for (auto& b : g->bodies) Label(b, around);
        around.pop_back();
    }
}

void Structure::Put(std::vector<G*>& seq, std::vector<std::unique_ptr<CSWFStatement>>& out,
                    std::vector<const G*>& around) {
    for (G* g : seq) Put(g, out, around);
}

void Structure::Put(G* g, std::vector<std::unique_ptr<CSWFStatement>>& out, std::vector<const G*>& around) {
    auto add = [&](uint16_t kind, uint16_t opcode, std::string_view text) {
        out.push_back(std::make_unique<CSWFStatement>(kind, opcode, g->offset, std::string_view(), 0));
        out.back()->text = CNodeText(text);
    };
    std::string label;
    if (!g->label.empty()) {
        if (g->label == "?") g->label = "label" + AS3NumberText(++labelCount);
        label = g->label + ": ";
    }
    switch (g->type) {
        case G::kStmt:
            if (g->made) out.push_back(std::move(g->made));
            if (g->walk >= 0) out.push_back(std::move(F[static_cast<size_t>(g->walk)]));
            for (const size_t j : g->kept) out.push_back(std::move((*list)[j]));
            return;
        case G::kBreak:
        case G::kContinue:
            add(g->type == G::kBreak ? 0x89 : 0x8A, 0x10, JumpText(g, around));
            return;
        case G::kBlock:
            if (label.empty()) {
                Put(g->body, out, around);
                return;
            }
            add(0x80, 0x09, g->label + ":");
            around.push_back(g);
            Put(g->body, out, around);
            around.pop_back();
            add(0x81, 0x09, "// end label");
            return;
        case G::kLoop: {
            const std::string cond = g->cond ? std::string(g->cond->text) : KeywordToken("true");
            const std::string head = KeywordToken("while") + " (" + cond + ")";
            add(g->doWhile ? 0x82 : 0x84, 0x10, label + (g->doWhile ? KeywordToken("do") : head));
            CSWFStatement* opener = out.back().get();
            around.push_back(g);
            Put(g->body, out, around);
            around.pop_back();
            if (g->doWhile) {
                add(0x83, 0x10, head);
            } else {
                add(0x85, 0x10, "// end while");
                // A loop over an object's names or values keeps its test and its end, so that
                // the iteration pass can read it as one once the whole body is written.
                const CSWFOperand* c = g->cond.get();
                if (c != nullptr && c->op == kOpIn && c->child1 && c->child2 && (c->child1->flags & kAS3Register) &&
                    (c->child2->flags & kAS3Register)) {
                    opener->operands.push_back(r.Copy(*c));
                    opener->closer = out.back().get();
                    iterations = true;
                }
            }
            return;
        }
        case G::kIf: {
            G* at = g;
            add(0x8B, 0x09, r.kwIf + " (" + std::string(at->cond->text) + ")");
            for (;;) {
                around.push_back(at);
                Put(at->body, out, around);
                around.pop_back();
                if (at->other.empty()) break;
                if (at->other.size() == 1 && at->other[0]->type == G::kIf && at->other[0]->label.empty()) {
                    at = at->other[0];
                    add(0x8D, 0x09, KeywordToken("else") + " " + r.kwIf + " (" + std::string(at->cond->text) + ")");
                    continue;
                }
                add(0x8C, 0x09, KeywordToken("else"));
                around.push_back(at);
                Put(at->other, out, around);
                around.pop_back();
                break;
            }
            add(0x8E, 0x09, "// end if");
            return;
        }
        case G::kSwitch: {
            add(0xA0, 0x09, label + KeywordToken("switch") + "(" + std::string(g->cond->text) + ")");
            around.push_back(g);
            const std::string defaultLabel = KeywordToken("default") + ":";
            for (G::Case& c : g->cases) {
                for (size_t k = 0; k + 1 < c.labels.size(); ++k) add(1, 0x09, c.labels[k]);
                const bool isDefault = c.labels.back() == defaultLabel;
                add(isDefault ? 0xA4 : 0xA2, 0x09, c.labels.back());
                Put(c.body, out, around);
                add(isDefault ? 0xA5 : 0xA3, 0x09, isDefault ? "// end default" : "// end case");
            }
            around.pop_back();
            add(0xA1, 0x09, "// end switch");
            return;
        }
        case G::kHard: {
            HardBlock& h = hards[static_cast<size_t>(g->hard)];
            around.push_back(g);
            for (size_t n = 0; n < h.parts.size(); ++n) {
                for (const size_t j : h.parts[n]) {
                    std::unique_ptr<CSWFStatement>& s = (*list)[j];
                    if (j == h.opener && !label.empty()) s->text = AS3Concat({label, s->text});
                    out.push_back(std::move(s));
                }
                if (n < g->bodies.size()) Put(g->bodies[n], out, around);
            }
            around.pop_back();
            return;
        }
    }
}

bool Structure::Make(std::vector<std::unique_ptr<CSWFStatement>>& out) {
    if (!ReadTargets() || !ReadBlocks()) return false;
    if (!Decide(roots)) return false;
    owner.assign(F.size(), {});
    const int top = NewLevel(-1, -1, 0);
    if (!Fill(top, 0, list->size())) return false;
    for (const Owner& o : owner) {
        if (o.level < 0) return false;
    }
    if (!Successors()) return false;
    std::vector<G*> tree;
    if (!Write(top, {}, tree, 0)) return false;
    // (A second round reads what the first put side by side.)
    Tidy(tree, 0);
    Tidy(tree, 0);
    // The labels given by the passes to blocks kept whole stay theirs.
    labelCount = walkOnly ? 0 : r.labelCount;
    std::vector<const G*> around;
    Label(tree, around);
    if (usesState) {
        out.push_back(std::make_unique<CSWFStatement>(
            1, 0x63, 0, AS3Concat({r.kwVar, " ", kStateName, ":int = 0"}), 0));
    }
    if (!TakesEachOnce(tree)) return false;
    Put(tree, out, around);
    return true;
}

bool Structure::TakesEachOnce(const std::vector<G*>& tree) const {
    std::vector<uint8_t> fromP(list->size(), 0), fromWalk(F.size(), 0);
    std::vector<uint8_t>& fromF = walkOnly ? fromP : fromWalk;
    bool once = true;
    auto take = [&](std::vector<uint8_t>& used, const std::vector<std::unique_ptr<CSWFStatement>>& list, size_t j) {
        if (j >= used.size() || used[j] || !list[j]) {
            once = false;
            return;
        }
        used[j] = 1;
    };
    std::vector<const std::vector<G*>*> todo{&tree};
    while (!todo.empty() && once) {
        const std::vector<G*>* seq = todo.back();
        todo.pop_back();
        for (const G* g : *seq) {
            if (g->walk >= 0) take(fromF, F, static_cast<size_t>(g->walk));
            for (const size_t j : g->kept) take(fromP, *list, j);
            if (g->type == G::kHard) {
                for (const auto& part : hards[static_cast<size_t>(g->hard)].parts) {
                    for (const size_t j : part) take(fromP, *list, j);
                }
            }
            if ((g->type == G::kBreak || g->type == G::kContinue) && g->target == nullptr) once = false;
            todo.push_back(&g->body);
            todo.push_back(&g->other);
            for (const G::Case& c : g->cases) todo.push_back(&c.body);
            for (const auto& b : g->bodies) todo.push_back(&b);
        }
    }
    return once;
}

}  // namespace

bool AS3MethodRun::BlocksNest() const {
    std::vector<uint16_t> open;
    for (const auto& s : statements) {
        const uint16_t k = s->kind;
        if (k == 1) {
            if (s->actionCode == 0x1B) return false;  // a table left as it is
            if (s->actionCode != 0x09) continue;
        }
        // A case stands right in its switch.
        if ((k == 1 || k == 0xA2 || k == 0xA4) && IsCaseLabel(*s) && (open.empty() || open.back() != 0xA0)) return false;
        if (Opens(k)) {
            open.push_back(k);
        } else if (Reopens(k)) {
            if (open.empty() || open.back() != 0x8B) return false;
        } else if (Closes(k)) {
            if (open.empty() || Ending(open.back()) != k) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

bool AS3MethodRun::StructureLeftovers() {
    if (unplaced.empty() && !structureAll && BlocksNest()) return false;
    if (method == nullptr || d.m_run.get() != this) return false;
    // The code walked again, as the walk alone leaves it, in a run of its own.
    walkedAgain = std::make_unique<AS3MethodRun>(d);
    {
        struct Swap {
            CAS3Decompiler& d;
            AS3MethodRun* self;
            Swap(CAS3Decompiler& dec, AS3MethodRun* other) : d(dec), self(dec.m_run.release()) { d.m_run.reset(other); }
            ~Swap() {
                (void)d.m_run.release();
                d.m_run.reset(self);
            }
        } swap(d, walkedAgain.get());
        const CNodeTextArena::Scope open(walkedAgain->texts);
        walkedAgain->InitLocals(cls, *method);
        walkedAgain->Walk();
    }
    Structure step(*this, *walkedAgain);
    std::vector<std::unique_ptr<CSWFStatement>> out;
    // Nothing of either list moves before the step knows it can write the whole body.
    if (!step.Make(out)) return false;
    statements = std::move(out);
    if (step.iterations) ForInPass();
    return true;
}
