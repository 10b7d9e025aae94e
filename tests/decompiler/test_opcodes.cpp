// The named action codes and opcodes against the codes of the published formats, and the names
// the listings print for them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decompiler/nametables.h"

namespace {

// One row ties an enumerator to its expected byte and expected listing name, so a wrong enum value
// and a misplaced name table entry show up as separate failures.
struct As2Case {
    As2Op op;
    uint8_t code;      // as the file format documentation lists the action
    const char* name;  // the listing's name
};

// A sample of rows, far fewer than the 102 named codes, in ascending code order. The listing name
// does not always follow the enumerator: PushDuplicate prints as _dup, DefineLocal as _var, and If
// as "_if true" with a space in it. So the name has to be written out in the row and cannot be
// derived from the enumerator.
const As2Case kActions[] = {
    {As2Op::NextFrame, 0x04, "_nextFrame"},   {As2Op::Play, 0x06, "_play"},
    {As2Op::Stop, 0x07, "_stop"},             {As2Op::Add, 0x0A, "_add"},
    {As2Op::Not, 0x12, "_not"},               {As2Op::Pop, 0x17, "_pop"},
    {As2Op::GetVariable, 0x1C, "_getVariable"}, {As2Op::SetVariable, 0x1D, "_setVariable"},
    {As2Op::StringAdd, 0x21, "_stringAdd"},   {As2Op::GetProperty, 0x22, "_getProperty"},
    {As2Op::Trace, 0x26, "_trace"},           {As2Op::Throw, 0x2A, "_throw"},
    {As2Op::CastOp, 0x2B, "_cast"},           {As2Op::ImplementsOp, 0x2C, "_implements"},
    {As2Op::DefineLocal, 0x3C, "_var"},       {As2Op::CallFunction, 0x3D, "_callFunction"},
    {As2Op::Return, 0x3E, "_return"},         {As2Op::NewObject, 0x40, "_new"},
    {As2Op::DefineLocal2, 0x41, "_var2"},     {As2Op::InitObject, 0x43, "_initObject"},
    {As2Op::Enumerate, 0x46, "_enumerate"},   {As2Op::Add2, 0x47, "_add2"},
    {As2Op::Less2, 0x48, "_less2"},           {As2Op::Equals2, 0x49, "_equals2"},
    {As2Op::PushDuplicate, 0x4C, "_dup"},     {As2Op::StackSwap, 0x4D, "_swap"},
    {As2Op::GetMember, 0x4E, "_getMember"},   {As2Op::SetMember, 0x4F, "_setMember"},
    {As2Op::CallMethod, 0x52, "_callMethod"}, {As2Op::InstanceOf, 0x54, "_instanceof"},
    {As2Op::Enumerate2, 0x55, "_enumerate2"}, {As2Op::BitURShift, 0x65, "_shiftRight2"},
    {As2Op::StrictEquals, 0x66, "_strictEquals"}, {As2Op::Extends, 0x69, "_extends"},
    {As2Op::GotoFrame, 0x81, "_gotoFrame"},   {As2Op::GetURL, 0x83, "_getURL"},
    {As2Op::StoreRegister, 0x87, "_storeRegister"}, {As2Op::ConstantPool, 0x88, "_constantPool"},
    {As2Op::GoToLabel, 0x8C, "_gotoLabel"},   {As2Op::DefineFunction2, 0x8E, "_defineFunction2"},
    {As2Op::Try, 0x8F, "_try"},               {As2Op::With, 0x94, "_with"},
    {As2Op::Push, 0x96, "_push"},             {As2Op::Jump, 0x99, "_jump"},
    {As2Op::GetURL2, 0x9A, "_getURL2"},       {As2Op::DefineFunction, 0x9B, "_defineFunction"},
    {As2Op::If, 0x9D, "_if true"},            {As2Op::Call, 0x9E, "_call"},
    {As2Op::GotoFrame2, 0x9F, "_gotoFrame2"},
};

// Same layout as As2Case, but name is compared with the name field of an AS3OpcodeEntry, because
// that table holds structs and not plain strings.
struct AbcCase {
    AbcOp op;
    uint8_t code;      // as the virtual machine's instruction reference lists it
    const char* name;  // the listing's name
};

// Also a sample in ascending order. The one-byte register forms carry their register in the name:
// 0xD3 lists as "_as3_getlocal <3>", while the general form 0x62 is plain "_as3_getlocal". A new
// row needs the exact spacing and brackets, since the comparison is on the whole string.
const AbcCase kOpcodes[] = {
    {AbcOp::Throw, 0x03, "_as3_throw"},            {AbcOp::GetSuper, 0x04, "_as3_getsuper"},
    {AbcOp::Kill, 0x08, "_as3_kill"},              {AbcOp::Label, 0x09, "_as3_label"},
    {AbcOp::IfNlt, 0x0C, "_as3_ifnlt"},            {AbcOp::Jump, 0x10, "_as3_jump"},
    {AbcOp::IfTrue, 0x11, "_as3_iftrue"},          {AbcOp::IfFalse, 0x12, "_as3_iffalse"},
    {AbcOp::IfStrictNe, 0x1A, "_as3_ifstrictne"},  {AbcOp::LookupSwitch, 0x1B, "_as3_lookupswitch"},
    {AbcOp::PushWith, 0x1C, "_as3_pushwith"},      {AbcOp::PopScope, 0x1D, "_as3_popscope"},
    {AbcOp::NextName, 0x1E, "_as3_nextname"},      {AbcOp::HasNext, 0x1F, "_as3_hasnext"},
    {AbcOp::PushNull, 0x20, "_as3_pushnull"},      {AbcOp::PushByte, 0x24, "_as3_pushbyte"},
    {AbcOp::PushString, 0x2C, "_as3_pushstring"},  {AbcOp::PushDouble, 0x2F, "_as3_pushdouble"},
    {AbcOp::PushScope, 0x30, "_as3_pushscope"},    {AbcOp::HasNext2, 0x32, "_as3_hasnext2"},
    {AbcOp::NewFunction, 0x40, "_as3_newfunction"}, {AbcOp::CallProperty, 0x46, "_as3_callproperty"},
    {AbcOp::ReturnVoid, 0x47, "_as3_returnvoid"},  {AbcOp::ReturnValue, 0x48, "_as3_returnvalue"},
    {AbcOp::ConstructSuper, 0x49, "_as3_constructsuper"}, {AbcOp::ConstructProp, 0x4A, "_as3_constructprop"},
    {AbcOp::CallPropLex, 0x4C, "_as3_callproplex"}, {AbcOp::CallSuperVoid, 0x4E, "_as3_callsupervoid"},
    {AbcOp::CallPropVoid, 0x4F, "_as3_callpropvoid"}, {AbcOp::NewObject, 0x55, "_as3_newobject"},
    {AbcOp::NewArray, 0x56, "_as3_newarray"},      {AbcOp::NewClass, 0x58, "_as3_newclass"},
    {AbcOp::NewCatch, 0x5A, "_as3_newcatch"},      {AbcOp::FindPropStrict, 0x5D, "_as3_findpropstrict"},
    {AbcOp::GetLex, 0x60, "_as3_getlex"},          {AbcOp::SetProperty, 0x61, "_as3_setproperty"},
    {AbcOp::GetLocal, 0x62, "_as3_getlocal"},      {AbcOp::SetLocal, 0x63, "_as3_setlocal"},
    {AbcOp::GetScopeObject, 0x65, "_as3_getscopeobject"}, {AbcOp::GetProperty, 0x66, "_as3_getproperty"},
    {AbcOp::InitProperty, 0x68, "_as3_initproperty"}, {AbcOp::GetSlot, 0x6C, "_as3_getslot"},
    {AbcOp::ConvertS, 0x70, "_as3_convert_s"},     {AbcOp::Coerce, 0x80, "_as3_coerce"},
    {AbcOp::CoerceS, 0x85, "_as3_coerce_s"},       {AbcOp::AsTypeLate, 0x87, "_as3_astypelate"},
    {AbcOp::Negate, 0x90, "_as3_negate"},          {AbcOp::IncLocal, 0x92, "_as3_inclocal"},
    {AbcOp::TypeOf, 0x95, "_as3_typeof"},          {AbcOp::Add, 0xA0, "_as3_add"},
    {AbcOp::URShift, 0xA7, "_as3_urshift"},        {AbcOp::StrictEquals, 0xAC, "_as3_strictequals"},
    {AbcOp::GreaterEquals, 0xB0, "_as3_greaterequals"}, {AbcOp::IsTypeLate, 0xB3, "_as3_istypelate"},
    {AbcOp::In, 0xB4, "_as3_in"},                  {AbcOp::IncrementI, 0xC0, "_as3_increment_i"},
    {AbcOp::MultiplyI, 0xC7, "_as3_multiply_i"},   {AbcOp::GetLocal0, 0xD0, "_as3_getlocal <0>"},
    {AbcOp::GetLocal3, 0xD3, "_as3_getlocal <3>"}, {AbcOp::SetLocal0, 0xD4, "_as3_setlocal <0>"},
    {AbcOp::SetLocal3, 0xD7, "_as3_setlocal <3>"}, {AbcOp::Debug, 0xEF, "_as3_debug"},
    {AbcOp::DebugLine, 0xF0, "_as3_debugline"},    {AbcOp::DebugFile, 0xF1, "_as3_debugfile"},
};

// Checks each sampled row in two steps and then counts the whole table, so an entry added or lost
// outside the sample is noticed too.
TEST(DecompilerOpcodes, ActionCodesAreTheFormatsCodes) {
    for (const As2Case& c : kActions) {
        // The loop reports many rows from the same source lines; the trace adds the row's name to
        // a failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpCode(c.op), c.code);
        // The lookup goes through the enumerator's own code, not the expected one. For Stop that
        // is entry 0x07, which must read _stop. The table is therefore indexed directly by action
        // code, and inserting an entry in the middle would shift the names after it.
        EXPECT_EQ(AS2ActionNames[OpCode(c.op)], c.name);
    }
    // The name table names as many codes as As2Op does (102), AS3OpcodeTable as many as AbcOp (170).
    size_t named = 0;
    // The comparison gives a bool, which adds 1 for a real name and 0 for the "_unknown"
    // placeholder that fills unassigned codes.
    for (const std::string& n : AS2ActionNames) named += n != "_unknown";
    // Naming one more action, or dropping one, changes this total, so the number has to be updated
    // together with the table.
    EXPECT_EQ(named, 102u);
}

// The same two steps as for the actions, with the name read from a struct entry.
TEST(DecompilerOpcodes, AbcOpcodesAreTheMachinesCodes) {
    for (const AbcCase& c : kOpcodes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpCode(c.op), c.code);
        // For ReturnVoid this reads entry 0x47 and expects _as3_returnvoid. Like the action table,
        // this one depends on position.
        EXPECT_EQ(AS3OpcodeTable[OpCode(c.op)].name, c.name);
    }
    size_t named = 0;
    // rfind with start position 0 can match only at the beginning, so it works as a prefix test:
    // it returns 0 for a placeholder such as a name starting with _as3_OP_0x, and npos for a real
    // name. Only the latter is counted.
    for (const AS3OpcodeEntry& e : AS3OpcodeTable) named += e.name.rfind("_as3_OP_0x", 0) != 0;
    // The total covers the opcodes missing from kOpcodes as well; it must move with each opcode
    // named or removed.
    EXPECT_EQ(named, 170u);
}

}  // namespace
