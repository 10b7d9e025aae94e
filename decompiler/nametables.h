#pragma once
// Constant vocabularies of the decompilers: action names for the listing, movie-clip property
// names, ABC constant kinds, trait keywords and the ActionScript 3 opcode names.

#include <array>
#include <cstdint>
#include <string>

// Indexed by the action code; every code without a name is "_unknown".
extern const std::array<std::string, 256> AS2ActionNames;
// Indexed by the property number 0..21 of GetProperty and SetProperty.
extern const std::array<std::string, 22> MovieClipPropertyNames;
// Indexed by the ABC constant-kind byte 0..21.
extern const std::array<std::string, 22> ABCConstantKindNames;
// Indexed by the ABC trait kind 0..7.
extern const std::array<std::string, 8> TraitKindNames;

// One opcode of ActionScript 3 byte code. The routine that decompiles it belongs to the
// ActionScript 3 decompiler, which binds it by the same index.
struct AS3OpcodeEntry {
    std::string name;
    int32_t flag = 0;
};
extern const std::array<AS3OpcodeEntry, 256> AS3OpcodeTable;

// The property name, or the number in decimal for a number outside the table.
std::string MovieClipPropertyName(int32_t index);
