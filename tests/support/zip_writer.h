// Zip archives for the tests of the file layer, which reads scripts, splines, models and music
// from inside them.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The bytes of a zip archive of members (name, data), with an archive comment; the members are
// stored as they are, or deflated (small archives that inflate to large files).
enum class ZipMethod { Store, Deflate };
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members, const std::string& comment = "",
                        ZipMethod method = ZipMethod::Store);
