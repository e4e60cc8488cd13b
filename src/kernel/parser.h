// Script files: the folder walk, the parser of ".tvk" scripts, and the line readers and
// name tables shared by every text format (splines, render layers).
#pragma once
#include <string>

class ZFile;

constexpr int kLineSize = 256;        // a line holds at most 255 characters

void recurseDirectories(const std::string& folder);     // walk the tree, parse every script found
void loadScriptFile(const std::string& path);           // parse one script
bool my_fgets(std::string& line, int size, ZFile& file);   // one line (<= size-1 chars, end kept); false at end of file
void skipByteOrderMark(std::string& line);                 // drop a UTF-8 byte order mark that opens a file's first line
void getKeyValue(const std::string& line, std::string& key, std::string& value);  // split "key value"
int getFloatVector(const char* text, float* out, int max);   // numbers of a line; fatal past max

struct NameCode {
    const char* name;
    int code;
};
int getCodeByName(const char* name, const NameCode* table, int rows);   // case-insensitive, -1 when absent
int getBlendCodeByName(const char* name);        // GL blend factor or -1
int getAlphaCodeByName(const char* name);        // GL comparison or -1
int getRenderModeByName(const char* name);       // render mode 1..11 or -1
