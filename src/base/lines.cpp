// Line reading over a file image, and the small parsers every text format shares.
#include "base/lines.h"

#include <cstdio>
#include <vector>

#include "base/report.h"
#include "base/zfile.h"

bool my_fgets(std::string& line, int size, TextCursor& in)
{
    line.clear();
    if (size <= 1) return true;
    const std::vector<unsigned char>& bytes = in.image.bytes;
    while (static_cast<int>(line.size()) < size - 1 && in.pos < bytes.size()) {
        const char c = static_cast<char>(bytes[in.pos++]);
        line.push_back(c);
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF, as editors on other systems save, is one line break, not two
            if (in.pos < bytes.size() && bytes[in.pos] == '\n') in.pos++;
            break;
        }
    }
    // a long script may be stopped part way, as while it was read
    zfile_progress(line.size());
    // nothing read: the end of the file
    return !line.empty();
}

void skipByteOrderMark(std::string& line)
{
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
}

void getKeyValue(const std::string& line, std::string& key, std::string& value)
{
    size_t i = 0, n = line.size();
    while (i < n && lines_isBlank(line[i])) i++;
    size_t k = i;
    while (i < n && !lines_isBlank(line[i]) && !lines_isEnd(line[i])) i++;
    key.assign(line, k, i - k);
    while (i < n && lines_isBlank(line[i])) i++;
    size_t v = i;
    while (i < n && !lines_isEnd(line[i])) i++;
    value.assign(line, v, i - v);
}

int getFloatVector(const char* text, float* out, int max)
{
    auto is_separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '{'; };
    auto is_number = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
    int count = 0;
    const char* p = text;
    for (;;) {
        while (is_separator(*p)) p++;
        if (!is_number(*p)) break;
        const char* run = p;
        while (is_number(*p)) p++;
        if (count == max) dkernel_error("Script: too many floats in vector '%s'", text);
        // a run that does not convert (a lone "-" or ".") still takes its slot, unchanged
        std::string number(run, p);
        float value;
        if (std::sscanf(number.c_str(), "%f", &value) == 1) out[count] = value;
        count++;
    }
    return count;
}
