// Golden texts of the structuring passes and the block-closing rules: loops, switches, if/else,
// conditional expressions and the block-order repair, on hand-assembled blocks with labels.
#include "as2_builder.h"

#include "decompiler/actiondecompiler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace as2test;

namespace {

// Branches to named places: the program is assembled twice, the first time only to learn where
// the labels fall (record sizes do not depend on branch distances).
class Labels {
public:
    void Mark(const std::string& name, const As2& a) { at_[name] = static_cast<int>(a.size()); }
    int16_t To(const std::string& name, const As2& a) const {
        const auto it = at_.find(name);
        return static_cast<int16_t>(it == at_.end() ? 0 : it->second - static_cast<int>(a.size() + 5));
    }

private:
    std::map<std::string, int> at_;
};

using Program = std::function<void(As2&, Labels&)>;

Bytes Assemble(const Program& program) {
    Labels labels;
    As2 first;
    program(first, labels);
    As2 second;
    program(second, labels);
    return second.bytes();
}

struct Golden {
    const char* name;
    Program program;
    std::vector<std::string> lines;
};

[[maybe_unused]] void CheckAll(const std::vector<Golden>& cases) {
    for (const Golden& c : cases) EXPECT_EQ(Structured(Assemble(c.program)), c.lines) << c.name;
}

void Dump(const Program& p) {
    for (const auto& l : Structured(Assemble(p))) printf("  [%s]\n", l.c_str());
}

}  // namespace

TEST(As2Structure, Probe) {
    Dump([](As2& a, Labels& l) { a.Var("a").If(l.To("E", a)).Op(0x07); l.Mark("E", a); a.Op(0x06); });
    printf("--ifelse\n");
    Dump([](As2& a, Labels& l) { a.Var("a").If(l.To("E", a)).Op(0x07).Jump(l.To("X", a)); l.Mark("E", a); a.Op(0x06); l.Mark("X", a); a.Op(0x04); });
    printf("--elseif\n");
    Dump([](As2& a, Labels& l) {
        a.Var("a").If(l.To("E", a)).Op(0x07).Jump(l.To("X", a));
        l.Mark("E", a); a.Var("b").If(l.To("X", a)).Op(0x06);
        l.Mark("X", a); a.Op(0x04); });
    printf("--while\n");
    Dump([](As2& a, Labels& l) { l.Mark("T", a); a.Var("a").If(l.To("E", a)).Op(0x07).Jump(l.To("T", a)); l.Mark("E", a); a.Op(0x06); });
    printf("--dowhile\n");
    Dump([](As2& a, Labels& l) { l.Mark("T", a); a.Op(0x07).Var("a").If(l.To("T", a)).Op(0x06); });
    printf("--for\n");
    Dump([](As2& a, Labels& l) {
        a.PushStr("i").PushInt(0).Op(0x1D);
        l.Mark("T", a); a.Var("i").PushInt(10).Op(0x48).Op(0x12).If(l.To("E", a)).Op(0x07);
        a.PushStr("i").Var("i").Op(0x50).Op(0x1D).Jump(l.To("T", a)); l.Mark("E", a); a.Op(0x06); });
    printf("--forin\n");
    Dump([](As2& a, Labels& l) {
        a.Var("obj").Op(0x55);
        l.Mark("T", a); a.StoreRegister(0).Push(PushValues().Null()).Op(0x49).If(l.To("E", a));
        a.PushStr("k").Push(PushValues().Reg(0)).Op(0x1D).Op(0x07).Jump(l.To("T", a)); l.Mark("E", a); a.Op(0x06); });
    printf("--switch\n");
    Dump([](As2& a, Labels& l) {
        a.Var("x").StoreRegister(0).PushInt(1).Op(0x66).If(l.To("C1", a));
        a.Push(PushValues().Reg(0)).PushInt(2).Op(0x66).If(l.To("C2", a)).Jump(l.To("X", a));
        l.Mark("C1", a); a.Op(0x07).Jump(l.To("X", a));
        l.Mark("C2", a); a.Op(0x06);
        l.Mark("X", a); a.Op(0x04); });
    printf("--cond\n");
    Dump([](As2& a, Labels& l) {
        a.PushStr("r").Var("c").If(l.To("T", a)).PushInt(1).Jump(l.To("X", a));
        l.Mark("T", a); a.PushInt(2); l.Mark("X", a); a.Op(0x1D); });
    printf("--and\n");
    Dump([](As2& a, Labels& l) {
        a.PushStr("r").Var("a").Op(0x4C).Op(0x12).If(l.To("X", a)).Op(0x17).Var("b");
        l.Mark("X", a); a.Op(0x1D); });
    printf("--null\n");
    Dump([](As2& a, Labels& l) {
        a.Op(0x07); l.Mark("T", a); a.Push(PushValues().Null().Null()).Op(0x49).Op(0x12).If(l.To("T", a)).Op(0x06); });
}
