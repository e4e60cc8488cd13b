// Script files: the folder walk, the parser of ".tvk" scripts, and the name tables shared by
// the text formats (render layers). The line readers are in base/lines.h.
#pragma once
#include <string>
#include <vector>

#include "base/lines.h"

struct FileImage;

void recurseDirectories(const std::string& folder);     // walk the tree, parse every script found
void loadScriptFile(const std::string& path);           // read one script through the file layer, then parse it
void parser_parseScript(const FileImage& script);       // parse a script's bytes; messages name script.name

// A faulty script line, for a reader that goes on after it.
struct ScriptProblem {
    std::string path;
    int line = 0;
    std::string message;
};
// Parse a script's bytes, collecting every faulty line into problems instead of stopping at the
// first; the lines of a section whose type is unknown are read into no section.
void parser_parseScript(const FileImage& script, std::vector<ScriptProblem>& problems);
// Once every script is read: the times written in beats or bars ("start 8b", "end 4:2", a
// spline's "8b") in seconds at the final bpm and beats_per_bar. Fatal at the first faulty
// time, or each one collected into problems.
void parser_resolveTimes(std::vector<ScriptProblem>* problems);
// Once every script is read: sections written in a way that parses but is surely not what
// was meant (no end, so it never plays; a spline line before the end, so the spline lasts
// no time; the end before the start; a start after the demo's end), each at the line to mend.
std::vector<ScriptProblem> parser_sectionWarnings();

struct NameCode {
    const char* name;
    int code;
};
int getCodeByName(const char* name, const NameCode* table, int rows);   // case-insensitive, -1 when absent
int getBlendCodeByName(const char* name);        // GL blend factor or -1
int getAlphaCodeByName(const char* name);        // GL comparison or -1
int getRenderModeByName(const char* name);       // render mode 1..11 or -1
