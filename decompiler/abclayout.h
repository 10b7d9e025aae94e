#pragma once
// A body's basic blocks written again in an order read from its control-flow graph: for code
// whose blocks stand in an order no compiler writes (an obfuscator's shuffle), so that the
// decompiler reads the flow in the order a compiler would have laid it out.
// Thread safety: free functions over their arguments only; calls on different data may run on
// several threads at once.

#include <cstdint>
#include <optional>
#include <vector>

#include "decompiler/abcfile.h"

struct AS3Relaid {
    std::vector<uint8_t> code;
    std::vector<AS3ExceptionInfo> exceptions;
};

// The code with its blocks in graph order: the entry first; each block after the blocks that
// branch forward to it; a loop's blocks before the code its exits lead to; each exception range
// kept together, its handlers after it. Branches are inverted or jumps added where a block no
// longer runs on into the block it ran on into. Nothing when the order is already that, or the
// code holds what this does not move (an instruction it cannot read, exception ranges that
// overlap without nesting, a lookupswitch, more blocks or exception records than it takes).
std::optional<AS3Relaid> AS3RelayBlocks(const std::vector<uint8_t>& code, const std::vector<AS3ExceptionInfo>& exceptions);
