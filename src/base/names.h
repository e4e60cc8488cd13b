// Names that nearly match: the suggestion an unknown section type or variable gets ("did you
// mean efxGlow?"). Pure string work for the parser's messages.
#pragma once
#include <string>
#include <vector>

int names_distance(const std::string& a, const std::string& b);     // edits (insert, delete, change, swap two neighbours) between two names, ignoring case
std::string names_nearest(const std::string& name, const std::vector<std::string>& known);   // the closest known name, or "" when none is close
std::string names_hint(const std::string& name, const std::vector<std::string>& known);      // ", did you mean X?" or ""
