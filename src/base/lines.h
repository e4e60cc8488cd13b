// The line readers shared by every text format (scripts, splines, render layers): lines of a
// file image, the byte order mark, "key value" splitting and number lists. They depend on
// nothing but reporting, so every text reader can sit on them.
#pragma once
#include <cstddef>
#include <string>

struct FileImage;

constexpr int kLineSize = 256;        // a line holds at most 255 characters

// A reading position in a file image.
struct TextCursor {
    const FileImage& image;
    size_t pos = 0;
};

bool my_fgets(std::string& line, int size, TextCursor& in);   // one line (<= size-1 chars, end kept); false at end of file

// The number of the line a read belongs to, as an editor shows it: the rest of a line longer
// than one read (255 characters) keeps the number of its line.
struct LineNumber {
    int line = 0;
    bool atStart = true;
    int next(const std::string& read)   // the number of this read's line
    {
        if (atStart) line++;
        atStart = !read.empty() && (read.back() == '\n' || read.back() == '\r');
        return line;
    }
};
void skipByteOrderMark(std::string& line);                     // drop a UTF-8 byte order mark that opens a file's first line
void getKeyValue(const std::string& line, std::string& key, std::string& value);  // split "key value"
int getFloatVector(const char* text, float* out, int max);     // numbers of a line; fatal past max

inline bool lines_isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool lines_isEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }
