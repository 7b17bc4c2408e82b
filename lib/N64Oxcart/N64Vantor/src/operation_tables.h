#pragma once

// The four tables of the function translation: for each instruction that computes, compares,
// loads, stores or branches on a condition, the operation record handed to the emitter.

#include "N64Vantor/generator.h"
#include "N64Vantor/mips.h"

namespace N64Vantor {

struct BinaryEntry {
    BinaryOperation operation;
    bool check_float_mode = false;
    bool check_float_value = false;
};

struct UnaryEntry {
    UnaryOperation operation;
    bool check_float_mode = false;
    bool check_float_value = false;
};

struct BranchEntry {
    BranchCondition condition;
    bool link = false;    // also a call, like bltzal
    bool likely = false;  // the delay slot runs only when taken
};

// Null for an instruction the table does not hold.
const BinaryEntry* find_binary_operation(InstrId id);
const UnaryEntry* find_unary_operation(InstrId id);
const BranchEntry* find_branch_condition(InstrId id);
const StoreOperation* find_store_operation(InstrId id);

}  // namespace N64Vantor
