// The configuration variables a script sets: one table of the 31 names, their types and the
// fields they write (in the shared record, the window driver and the texture loader).
#pragma once
#include <array>
#include <string>

enum class VarType { Int, Float, String };
struct ScriptCommand {
    const char* name;
    VarType type;
    void* target;                // int*, float* or std::string*
};
constexpr int kScriptCommands = 31;
extern const std::array<ScriptCommand, kScriptCommands> scriptCommand;   // the 31 variables, searched in order

void dkernel_defaultVariables();   // every demo variable back to the value a demo without it gets, and no place known

// Where a script set each variable last (its row in scriptCommand), for messages about its
// value; an empty file when no script set it (the default, or only the command line).
struct VariablePlace {
    std::string file;
    int line = 0;
};
extern std::array<VariablePlace, kScriptCommands> variablePlace;   // written by the parser
int variable_row(const char* name);                                // its row in scriptCommand, or -1

// A variable's value, whatever its type: a live reload compares and puts back what a script
// changed that only a new start can take.
struct VariableValue {
    int i = 0;
    float f = 0;
    std::string s;
    bool operator==(const VariableValue&) const = default;
};
VariableValue variable_get(const ScriptCommand& row);
void variable_set(const ScriptCommand& row, const VariableValue& value);
std::string variable_text(const ScriptCommand& row, const VariableValue& value);   // as a script would write it
