// The two logs of the working folder, stderr.txt and stdout.txt: standard error and standard
// output are pointed at them, created or truncated, never through a link. Start-up opens
// them; a live reload opens them again when the demo's folder was made anew (the old ones
// went with the old folder). Beside the file layer, in base/.
#pragma once
#include <string>

std::string logs_folder();           // the working folder's path ("." when it has none any more)
// false and the reason when a log cannot be written; the old logs stay. A part of an export
// (--part K/N) keeps its own logs beside the others': the name "-partK" adds to each.
bool logs_open(std::string& why, const std::string& suffix = "");
std::string logs_errorName();        // "stderr.txt", or "stderr-partK.txt" for a part
