// The operand model: parenthesizing, negation, normalisation and the value helpers; random trees
// rendered and parsed back; deep and bushy trees copied, compared and freed without recursion;
// nodes freed on another thread than the one that made them.
#include "decompiler/statement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes a leaf that counts as a name and not as a literal. Its text is set directly, so no Render
// call is needed.
std::unique_ptr<CSWFOperand> Name(const std::string& n) {
    auto o = std::make_unique<CSWFOperand>();
    o->type = kTypeExpression;
    o->flags = kFlagName;
    o->text = n;
    return o;
}

// The text is stored as given, so a string literal needs its quotes inside it, as in "\"ab\"". The
// number is not taken from the text: Lit("5", kTypeInteger) has the text 5 but the number 0 unless
// it is passed too.
std::unique_ptr<CSWFOperand> Lit(const std::string& text, uint8_t type = kTypeString, double number = 0) {
    auto o = std::make_unique<CSWFOperand>();
    o->type = type;
    o->text = text;
    o->number = number;
    return o;
}

// Mind the order of the children: the left operand goes into child2 and the right one into child1.
// Swapping them would turn "a - b" into "b - a". Render comes last because the text depends on the
// operator and both children.
std::unique_ptr<CSWFOperand> Bin(uint8_t op, std::unique_ptr<CSWFOperand> left, std::unique_ptr<CSWFOperand> right) {
    auto o = std::make_unique<CSWFOperand>();
    o->op = op;
    o->flags = kFlagOperator;
    o->child2 = std::move(left);
    o->child1 = std::move(right);
    o->Render();
    return o;
}

// The only operand sits in child1 and child2 stays null. With prefix false the operator follows
// its operand, as in "i++".
std::unique_ptr<CSWFOperand> Un(uint8_t op, std::unique_ptr<CSWFOperand> x, bool prefix = true) {
    auto o = std::make_unique<CSWFOperand>();
    o->op = op;
    o->flags = kFlagOperator;
    o->prefix = prefix ? 1 : 0;
    o->child1 = std::move(x);
    o->Render();
    return o;
}

// ---- a precedence parser for the rendered texts ------------------------------------------------

struct Node {
    std::string leaf;  // empty for an operator node
    std::string op;
    std::vector<Node> kids;
    // Compares leaf, operator and kids all the way down, so two nodes are equal only when the
    // trees have the same shape. Parentheses are not stored, which lets a text with needless ones
    // equal a text without them.
    bool operator==(const Node&) const = default;
};

// Maps an operator's text to its level, where a smaller number binds tighter. It is built once, on
// first use, from the same functions the renderer's operators are described by, so the parser
// follows any change in their levels.
const std::map<std::string, int>& BinaryPrecedence() {
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> t;
        // The counter is a uint8_t, so the loop can end only while kOperatorCount is at most 255.
        for (uint8_t op = 0; op < kOperatorCount; ++op) {
            const int p = OperatorPrecedence(op);
            // Keeps the binary levels. Levels up to 2 are treated as unary by ToNode, 0 is what a
            // code without a level gives, and assignment has 255. If two codes share a text, the
            // later one's level stays in the map.
            if (p >= 3 && p <= 13) t[OperatorText(op)] = p;
        }
        return t;
    }();
    return table;
}

// Splits the text into tokens on construction and then reads them by precedence climbing. An
// object serves for one Parse call, because the read position is not reset.
class Parser {
public:
    // The text may hold only words, spaces, parentheses, "!", "~" and the operator characters
    // listed in the last branch. Another character, such as "?" or a quote, would leave i where it
    // is, so conditional and quoted texts are not input for this parser.
    explicit Parser(const std::string& text) {
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ') {
                ++i;
            } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                // A word operator such as instanceof is also cut here as a plain word; only the
                // lookup in BinaryPrecedence later tells it from a name.
                size_t j = i;
                while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
                tokens_.push_back(text.substr(i, j - i));
                i = j;
            } else if (c == '(' || c == ')' || c == '!' || c == '~') {
                // "!=" and "!==" are operators, "!" alone is the unary not.
                if (c == '!' && i + 1 < text.size() && text[i + 1] == '=') {
                    // Takes the longer operator first: "!==" gives 3 characters and "!=" gives 2.
                    // Without the look at the third character "!==" would break into "!=" and "=".
                    const size_t n = i + 2 < text.size() && text[i + 2] == '=' ? 3 : 2;
                    tokens_.push_back(text.substr(i, n));
                    i += n;
                } else {
                    tokens_.push_back(std::string(1, c));
                    ++i;
                }
            } else {
                // The whole run of operator characters becomes one token, so ">>>" is not read as
                // three. This relies on a space or another kind of character between two
                // neighbouring operators.
                size_t j = i;
                while (j < text.size() && std::string("*/%+-<>=&|^").find(text[j]) != std::string::npos) ++j;
                tokens_.push_back(text.substr(i, j - i));
                i = j;
            }
        }
    }
    // Starts at 13, the loosest binary level. Tokens left over mean failure, so "a ) b" is refused
    // although its beginning is a complete expression.
    bool Parse(Node& out) {
        if (!Expression(13, out)) return false;
        return at_ == tokens_.size();
    }

private:
    // Reads one operand and then joins on operators whose level is at most maxPrecedence. For "a +
    // b * c" the right side of + is read at a tighter limit that still admits *, which gives a +
    // (b * c).
    bool Expression(int maxPrecedence, Node& out) {
        if (!Unary(out)) return false;
        while (at_ < tokens_.size()) {
            auto it = BinaryPrecedence().find(tokens_[at_]);
            // Stops without consuming the token: a looser operator belongs to a caller, and a
            // closing parenthesis is not in the map and ends the loop the same way.
            if (it == BinaryPrecedence().end() || it->second > maxPrecedence) break;
            const int p = it->second;
            const std::string op = tokens_[at_++];
            Node right;
            // The limit of p - 1 makes operators of equal level group to the left. In "a - b - c"
            // the right side of the first minus is just b, and the loop then joins (a - b) with c.
            if (!Expression(p - 1, right)) return false;
            Node joined;
            joined.op = op;
            // The tree read so far is copied in as the left kid before out is overwritten, so left
            // operand first is the order ToNode has to match.
            joined.kids = {out, right};
            out = joined;
        }
        return true;
    }
    // Reads a prefix operator, a parenthesized expression or a single word. On failure the
    // position is not put back, so a false result ends the whole parse.
    bool Unary(Node& out) {
        if (at_ >= tokens_.size()) return false;
        const std::string t = tokens_[at_];
        if (t == "!" || t == "~") {
            ++at_;
            Node inner;
            // The operand is again a unary and not a full expression, so "!a + b" reads as (!a) +
            // b. This is why "!(a + b)" needs its parentheses.
            if (!Unary(inner)) return false;
            out = Node{"", t, {inner}};
            return true;
        }
        if (t == "(") {
            ++at_;
            // Inside parentheses every binary level is allowed again. The result goes straight
            // into out, leaving no trace of the pair.
            if (!Expression(13, out)) return false;
            if (at_ >= tokens_.size() || tokens_[at_] != ")") return false;
            ++at_;
            return true;
        }
        // An operator or a closing parenthesis where an operand must stand is an error, which
        // refuses "()" and "a + * b".
        if (BinaryPrecedence().count(t) || t == ")") return false;
        ++at_;
        out = Node{t, "", {}};
        return true;
    }
    std::vector<std::string> tokens_;
    size_t at_ = 0;
};

// Gives an operand tree the form the parser produces, with child2 before child1 as left and right.
// Operators are compared by text, since the code cannot be recovered from rendered text.
// Conditional operators are not handled: child3 is not read.
Node ToNode(const CSWFOperand& o) {
    if (!(o.flags & kFlagOperator)) return Node{o.text, "", {}};
    if (OperatorPrecedence(o.op) <= 2) return Node{"", OperatorText(o.op), {ToNode(*o.child1)}};
    return Node{"", OperatorText(o.op), {ToNode(*o.child2), ToNode(*o.child1)}};
}

// Grows a tree of at most depth operator levels. The codes in kBinary need a level from 3 to 13,
// or the parser would not know them as binary operators.
std::unique_ptr<CSWFOperand> RandomTree(std::mt19937& rng, int depth) {
    static const uint8_t kBinary[] = {4, 5, 6, 7, 8, 28, 9, 10, 11, 12, 13, 14, 15, 31, 32, 33, 34, 26,
                                      16, 17, 24, 25, 29, 30, 18, 19, 20, 21, 22};
    std::uniform_int_distribution<int> pick(0, 9);
    // Below the depth limit a leaf still comes up in 2 of 10 draws, so the trees are uneven.
    // Leaves are v0 to v9, and names can repeat within a tree.
    if (depth == 0 || pick(rng) < 2) return Name(std::string("v") + std::to_string(pick(rng)));
    // One draw in ten makes a unary node, split evenly between the two operators.
    if (pick(rng) == 0) return Un(pick(rng) < 5 ? kOpNot : kOpBitNot, RandomTree(rng, depth - 1));
    const uint8_t op = kBinary[std::uniform_int_distribution<size_t>(0, std::size(kBinary) - 1)(rng)];
    // C++ does not fix which argument is evaluated first, so the same seed can give other trees
    // under another compiler. No test may depend on one particular tree.
    return Bin(op, RandomTree(rng, depth - 1), RandomTree(rng, depth - 1));
}

}  // namespace

TEST(Operand, RenderingUsesTheFewestParentheses) {
    // Equal levels group to the left, so only a right operand of the same level needs parentheses;
    // the next line shows the left one going without.
    EXPECT_EQ(Bin(kOpSubtract, Name("a"), Bin(kOpSubtract, Name("b"), Name("c")))->text, "a - (b - c)");
    EXPECT_EQ(Bin(kOpSubtract, Bin(kOpSubtract, Name("a"), Name("b")), Name("c"))->text, "a - b - c");
    EXPECT_EQ(Bin(kOpMultiply, Name("a"), Bin(kOpAdd, Name("b"), Name("c")))->text, "a * (b + c)");
    EXPECT_EQ(Bin(kOpAdd, Name("a"), Bin(kOpMultiply, Name("b"), Name("c")))->text, "a + b * c");
    EXPECT_EQ(Bin(kOpEqual, Bin(kOpInstanceOf, Name("a"), Name("b")), Name("c"))->text, "a instanceof b == c");
    // Without parentheses here, < and instanceof must share a level. The line before shows
    // instanceof binding tighter than ==.
    EXPECT_EQ(Bin(kOpInstanceOf, Bin(kOpLess, Name("a"), Name("b")), Name("c"))->text, "a < b instanceof c");
    EXPECT_EQ(Un(kOpNot, Bin(kOpAdd, Name("a"), Name("b")))->text, "!(a + b)");
    EXPECT_EQ(Un(kOpIncrement, Name("i"), false)->text, "i++");
    // Built by hand because neither helper fills child3. The children are condition, true value
    // and false value in that order, unlike the reversed pair of a binary node.
    auto cond = std::make_unique<CSWFOperand>();
    cond->op = kOpConditional;
    cond->flags = kFlagOperator;
    cond->child1 = Name("c");
    cond->child2 = Bin(kOpAdd, Name("a"), Name("b"));
    cond->child3 = Name("d");
    cond->Render();
    EXPECT_EQ(cond->text, "c ? a + b : d");
    EXPECT_EQ(OperatorPrecedence(kOpAssign), 255);
    EXPECT_EQ(OperatorPrecedence(40), 0);
}

// Checks both directions: the text must read back as the same tree, and taking out any one pair of
// parentheses must change the tree or break the text. The first half finds missing parentheses,
// the second needless ones.
TEST(Operand, RandomTreesReadBackAndEveryParenthesisMatters) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        auto tree = RandomTree(rng, 5);
        const Node expected = ToNode(*tree);
        Node parsed;
        ASSERT_TRUE(Parser(tree->text).Parse(parsed)) << tree->text;
        ASSERT_EQ(parsed, expected) << tree->text;
        const std::string& t = tree->text;
        for (size_t open = 0; open < t.size(); ++open) {
            if (t[open] != '(') continue;
            int level = 0;
            size_t close = open;
            // Counts nesting to find the partner of this opening parenthesis; the parse above has
            // shown that the pairs match.
            for (; close < t.size(); ++close) {
                if (t[close] == '(') ++level;
                if (t[close] == ')' && --level == 0) break;
            }
            std::string stripped = t;
            // The closing one goes first. Erasing the opening one first would move the closing one
            // down by a position.
            stripped.erase(close, 1);
            stripped.erase(open, 1);
            Node other;
            const bool ok = Parser(stripped).Parse(other);
            // For "a - (b - c)" the stripped text reads as (a - b) - c, a different tree, so that
            // pair was needed.
            EXPECT_TRUE(!ok || !(other == expected)) << t << " without a pair: " << stripped;
        }
    }
}

// Negated and Normalized take the tree by unique_ptr and hand back the result, so the caller's
// pointer is empty afterwards.
TEST(Operand, NegationAndNormalisation) {
    auto notX = Un(kOpNot, Name("x"));
    EXPECT_EQ(CSWFOperand::Negated(std::move(notX))->text, "x");

    auto t = Lit("true", kTypeBoolean, 1);
    // The address is kept because t is null after the move. The same node must come back, with
    // both text and number flipped, since IntValue of a Boolean reads the number.
    CSWFOperand* raw = t.get();
    auto negated = CSWFOperand::Negated(std::move(t));
    EXPECT_EQ(negated.get(), raw);
    EXPECT_EQ(negated->text, "false");
    EXPECT_EQ(negated->number, 0);

    // Negated only wraps a comparison; folding "!(a < b)" into "a >= b" is left to Normalized,
    // which also clears unrewritten.
    auto less = CSWFOperand::Negated(Bin(kOpLess, Name("a"), Name("b")));
    EXPECT_EQ(less->text, "!(a < b)");
    auto normal = CSWFOperand::Normalized(std::move(less));
    EXPECT_EQ(normal->text, "a >= b");
    EXPECT_EQ(normal->unrewritten, 0);

    // A literal on the left changes sides with an expression on the right. Equality keeps its
    // operator, while in the next case "5 < a + b" must become "a + b > 5" to keep its meaning.
    auto swapped = CSWFOperand::Normalized(Bin(kOpEqual, Lit("1", kTypeInteger, 1), Bin(kOpAdd, Name("x"), Lit("1", kTypeInteger, 1))));
    EXPECT_EQ(swapped->text, "x + 1 == 1");
    auto mirrored = CSWFOperand::Normalized(Bin(kOpLess, Lit("5", kTypeInteger, 5), Bin(kOpAdd, Name("a"), Name("b"))));
    EXPECT_EQ(mirrored->text, "a + b > 5");
    // Both sides literal, or both expressions: left alone.
    auto literals = CSWFOperand::Normalized(Bin(kOpLess, Lit("1", kTypeInteger), Lit("2", kTypeInteger)));
    EXPECT_EQ(literals->text, "1 < 2");
    // The flag stays 1 when there was nothing to rewrite.
    EXPECT_EQ(literals->unrewritten, 1);
    auto names = CSWFOperand::Normalized(Bin(kOpLess, Name("a"), Name("b")));
    EXPECT_EQ(names->text, "a < b");
    auto doubleNot = CSWFOperand::Normalized(Un(kOpNot, Un(kOpNot, Name("y"))));
    EXPECT_EQ(doubleNot->text, "y");

    // Mirroring is for swapped sides, negating for the opposite result: greater becomes less in
    // the first and less-or-equal in the second. An operator without an opposite comes back
    // unchanged.
    EXPECT_EQ(CSWFOperand::MirrorOperator(kOpStringGt), kOpStringLt);
    EXPECT_EQ(CSWFOperand::NegateOperator(kOpStringGt), kOpStringLe);
    EXPECT_EQ(CSWFOperand::NegateOperator(kOpStrictEqual), kOpStrictNotEqual);
    EXPECT_EQ(CSWFOperand::NegateOperator(kOpAdd), kOpAdd);
}

TEST(Operand, ValueTextIntValueAndIdentifiers) {
    EXPECT_EQ(Lit("\"ab\"")->ValueText(), "ab");
    // The empty literal keeps its quotes, unlike "ab" above. In the next case the text does not
    // begin with a quote, so nothing is stripped.
    EXPECT_EQ(Lit("\"\"")->ValueText(), "\"\"");
    EXPECT_EQ(Lit("<span class=\"brown\">\"x\"</span>")->ValueText(), "<span class=\"brown\">\"x\"</span>");
    // Reads the number at the start of the string and ignores the rest; without one the result is
    // 0.
    EXPECT_EQ(Lit("\"42abc\"")->IntValue(), 42);
    EXPECT_EQ(Lit("\"-7\"")->IntValue(), -7);
    EXPECT_EQ(Lit("\"x\"")->IntValue(), 0);
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Values too large for int
    // stop at 2147483647, and NaN gives 0.
    EXPECT_EQ(Lit("2.9", kTypeDouble, 2.9)->IntValue(), 2);
    EXPECT_EQ(Lit("-2.9", kTypeFloat, -2.9)->IntValue(), -2);
    EXPECT_EQ(Lit("1e300", kTypeDouble, 1e300)->IntValue(), 2147483647);
    EXPECT_EQ(Lit("nan", kTypeDouble, std::nan(""))->IntValue(), 0);
    EXPECT_EQ(Lit("true", kTypeBoolean, 1)->IntValue(), 1);
    // A register's number names the register and is not its value, so the result is 0. Operator
    // nodes are not computed either: 1 + 2 also gives 0.
    EXPECT_EQ(Lit("5", kTypeRegister, 5)->IntValue(), 0);
    EXPECT_EQ(Bin(kOpAdd, Lit("1", kTypeInteger, 1), Lit("2", kTypeInteger, 2))->IntValue(), 0);

    EXPECT_FALSE(Lit("\"my var\"")->IsIdentifierLiteral());
    EXPECT_FALSE(Lit("\"9lives\"")->IsIdentifierLiteral());
    EXPECT_FALSE(Lit("\"a.b\"")->IsIdentifierLiteral());
    EXPECT_TRUE(Lit("\"_x\"")->IsIdentifierLiteral());
    EXPECT_TRUE(Lit("\"$v\"")->IsIdentifierLiteral());
    EXPECT_FALSE(Name("x")->IsIdentifierLiteral());

    auto n = Name("a.b");
    // A name with a dot is not a plain identifier and comes out wrapped in eval.
    EXPECT_EQ(n->NameText(), "eval(a.b)");
    auto l = Lit("\"p\"");
    // Changes the node in place: the quotes go and the flags become exactly kFlagName.
    l->MakeNameReference();
    EXPECT_EQ(l->text, "p");
    EXPECT_EQ(l->flags, kFlagName);
}

TEST(Operand, TypeNameAndRegisterUse) {
    EXPECT_EQ(Lit("x", 0)->TypeName(), "String");
    EXPECT_EQ(Lit("x", 2)->TypeName(), "String");
    EXPECT_EQ(Lit("x", 3)->TypeName(), "Number");
    EXPECT_EQ(Lit("x", 6)->TypeName(), "Number");
    EXPECT_EQ(Lit("x", 5)->TypeName(), "Boolean");
    EXPECT_EQ(Lit("x", 7)->TypeName(), "int");
    EXPECT_EQ(Lit("x", 10)->TypeName(), "uint");
    EXPECT_EQ(Lit("x", 12)->TypeName(), "Array");
    // Type 14 takes its answer from typeName, where the types above have fixed names. Types
    // without a name, and operator nodes, fall back to "*".
    auto typed = Lit("x", 14);
    typed->typeName = "flash.geom.Point";
    EXPECT_EQ(typed->TypeName(), "flash.geom.Point");
    EXPECT_EQ(Lit("x", 1)->TypeName(), "*");
    EXPECT_EQ(Bin(kOpAdd, Name("a"), Name("b"))->TypeName(), "*");
    auto tree = Bin(kOpAdd, Name("a"), Lit("_loc3", kTypeRegister, 3));
    EXPECT_TRUE(tree->UsesRegister(3));
    EXPECT_FALSE(tree->UsesRegister(2));
}

TEST(Operand, CloneAssignEquals) {
    auto a = Bin(kOpAdd, Name("a"), Un(kOpNot, Name("b")));
    auto b = a->Clone();
    EXPECT_TRUE(a->Equals(*b));
    // Only the left child's text changes and the root is not rendered again, so both roots still
    // have the same text. Equals has to look at the children to see the difference.
    b->child2->text = "z";
    EXPECT_FALSE(a->Equals(*b));
    CSWFOperand c;
    c.Assign(*a);
    EXPECT_TRUE(c.Equals(*a));
    // Assign makes its own children; sharing them would give one node two owners.
    EXPECT_NE(c.child1.get(), a->child1.get());
    auto nan1 = Lit("n", kTypeDouble, std::nan(""));
    // NaN is unequal to itself in a plain comparison, so Equals needs to treat two NaN numbers as
    // the same for a clone to match.
    EXPECT_TRUE(nan1->Equals(*nan1->Clone()));
}

// With 200000 levels, one call frame per level could exhaust the thread's stack, so cloning,
// comparing, searching and freeing must all run in loops.
TEST(Operand, DeepTreeIsCopiedComparedAndFreedWithoutRecursion) {
    auto root = Name("x");
    for (int i = 0; i < 200000; ++i) {
        auto next = std::make_unique<CSWFOperand>();
        next->op = (i & 1) ? kOpAdd : kOpNot;
        next->flags = kFlagOperator;
        next->child1 = std::move(root);
        // Odd levels have two children and even ones a single child, so both shapes occur along
        // the chain. Nothing is rendered, as the texts would grow with each level.
        if (i & 1) next->child2 = Name("y");
        root = std::move(next);
    }
    auto copy = root->Clone();
    EXPECT_TRUE(root->Equals(*copy));
    // No node uses a register, so the search cannot stop early and has to visit the whole tree.
    EXPECT_FALSE(root->UsesRegister(1));
    CSWFOperand assigned;
    assigned.Assign(*copy);
    copy.reset();
    root.reset();
}

// A full tree deeper than the copy's and the destructor's own small stacks, with items below it.
std::unique_ptr<CSWFOperand> FullTree(int depth, int& count) {
    // Numbers the nodes parent first, then the child2 side. Since the number ends up in the leaf's
    // name, each leaf has its own text and a mixed-up copy is noticed.
    ++count;
    if (depth == 0) {
        auto leaf = Name(std::string("v").append(std::to_string(count)));
        if (count % 7 == 0) leaf->items.push_back(Name("item"));
        return leaf;
    }
    auto node = std::make_unique<CSWFOperand>();  // not rendered: the texts stay short
    node->op = depth % 2 ? kOpAdd : kOpMultiply;
    node->flags = kFlagOperator;
    node->child2 = FullTree(depth - 1, count);
    node->child1 = FullTree(depth - 1, count);
    return node;
}

TEST(Operand, BushyTreeIsCopiedAndFreedPastTheSmallStacks) {
    int count = 0;
    // Depth 17 gives 2^18 - 1 = 262143 nodes. The leftmost leaf is the 18th one made, so its text
    // is v18.
    auto root = FullTree(17, count);
    auto copy = root->Clone();
    EXPECT_TRUE(root->Equals(*copy));
    // The deepest left leaf came over with its text; items are not copied.
    const CSWFOperand* a = root.get();
    const CSWFOperand* b = copy.get();
    while (a->child2) {
        a = a->child2.get();
        b = b->child2.get();
    }
    EXPECT_EQ(a->text, b->text);
    copy.reset();
    root.reset();
}

TEST(Operand, NodesOutliveTheThreadThatMadeThem) {
    // Nodes come from a per-thread free list: one thread's nodes are freed on another, also
    // after the thread that made them has ended.
    std::vector<std::unique_ptr<CSWFOperand>> made;
    std::vector<std::unique_ptr<CSWFStatement>> statements;
    // The lambda fills the vectors by reference without a lock. That is sound because the main
    // thread does not touch them before join.
    std::thread maker([&] {
        for (int i = 0; i < 5000; ++i) {
            made.push_back(Bin(kOpAdd, Name("a"), Name(std::string("b").append(std::to_string(i)))));
            statements.push_back(std::make_unique<CSWFStatement>(1, 0x10, i, "s", 0));
        }
        // Leaves indices 2000 to 4999 filled, so the check on made[4999] below still has a node to
        // read.
        for (int i = 0; i < 2000; ++i) made[static_cast<size_t>(i)].reset();  // back to the maker's list
    });
    maker.join();
    EXPECT_EQ(made[4999]->text, "a + b4999");
    EXPECT_EQ(statements[4999]->offset, 4999);
    std::vector<std::unique_ptr<CSWFOperand>> here;
    // These nodes come from the main thread and are freed by freer, so memory crosses threads in
    // this direction too. Making another node afterwards checks that the main thread can still
    // allocate.
    for (int i = 0; i < 100; ++i) here.push_back(Name("h"));
    std::thread freer([&] {
        made.clear();
        here.clear();
        statements.clear();
    });
    freer.join();
    auto again = Name("again");
    EXPECT_EQ(again->text, "again");
}

TEST(Statement, KindsAndBranches) {
    // A zero from CloserOf means the kind opens nothing with a fixed closer. The reverse does not
    // hold, so the loop checks only kinds that have one.
    for (uint16_t k = 0; k < 0x100; ++k) {
        const uint16_t closer = CSWFStatement::CloserOf(k);
        if (closer != 0) {
            EXPECT_TRUE(CSWFStatement::IsOpener(k)) << k;
            EXPECT_TRUE(CSWFStatement::IsCloser(closer)) << k;
        }
    }
    EXPECT_TRUE(CSWFStatement::IsOpener(0x8C) && CSWFStatement::IsCloser(0x8C));
    EXPECT_EQ(CSWFStatement::CloserOf(0x87), 0x88);
    EXPECT_EQ(CSWFStatement::CloserOf(0x01), 0);
    CSWFStatement s(0x9D, 10, "if", 20);
    EXPECT_EQ(s.kind, 1);
    // Forward because the target 20 lies past the statement's own offset 10.
    EXPECT_TRUE(s.IsForwardJump());
    EXPECT_FALSE(s.IsBackwardJump());
    // Asked while there are no operands yet, so an empty list must give false and not be read.
    EXPECT_FALSE(s.IsEqualityBranch());
    s.operands.push_back(Bin(kOpEqual, Name("a"), Lit("1", kTypeInteger)));
    EXPECT_TRUE(s.IsEqualityBranch());
    // Clearing unrewritten is enough to turn the answer to false, although the operator is still
    // an equality.
    s.operands[0]->unrewritten = 0;
    EXPECT_FALSE(s.IsEqualityBranch());
    CSWFStatement a3(1, 0x13, 0, "", 0);
    EXPECT_TRUE(a3.IsConditionalBranch());
    CSWFStatement a3b(1, 0x10, 0, "", 0);
    EXPECT_FALSE(a3b.IsConditionalBranch());
}
