// The configuration variables a script sets: one table of the 29 names, their types and the
// fields they write (in the shared record, the window driver and the texture loader).
#pragma once
#include <array>

enum class VarType { Int, Float, String };
struct ScriptCommand {
    const char* name;
    VarType type;
    void* target;                // int*, float* or std::string*
};
constexpr int kScriptCommands = 29;
extern const std::array<ScriptCommand, kScriptCommands> scriptCommand;   // the 29 variables, searched in order

void dkernel_defaultVariables();   // every demo variable back to the value a demo without it gets
