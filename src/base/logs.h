// The two logs of the working folder, stderr.txt and stdout.txt: standard error and standard
// output are pointed at them, created or truncated, never through a link. Start-up opens
// them; a live reload opens them again when the demo's folder was made anew (the old ones
// went with the old folder). Beside the file layer, in base/.
#pragma once
#include <string>

std::string logs_folder();           // the working folder's path ("." when it has none any more)
bool logs_open(std::string& why);    // false and the reason when a log cannot be written; the old logs stay
