// Zip archives under the demo's folder, for the file layer (base/zfile). An archive "dir/a.zip"
// (or "dir/a.ZIP") reads as a folder "dir/a": its member b.tvk is opened as "dir/a/b.tvk".
// Each archive's directory is read once, at its first use, and kept with its file open until
// the next folder walk (a start reads each archive once, a live reload reads it again): the walk
// lists the members from it and every read of a member by name goes straight to its entry, so
// an archive of thousands of members reads in linear time. Every file handed to zziplib, an
// archive's own file included, is opened without blocking and only when it is a regular file.
// Members whose names would lead out of the archive ("../x.tvk", "/etc/x") are never read.
#pragma once
#include <zzip/zzip.h>

#include <cstddef>
#include <functional>
#include <string>

constexpr int kMaxOpenArchives = 16;   // archives kept open at once; the one used longest ago closes first

// The file a name opens: the file on disk of that name, or else a member of the archive that
// zziplib's rule picks (cut the name at its last "/", then the one before, ...: the first part
// that names a file with ".zip" or ".ZIP" added is the archive, the rest is the member).
ZZIP_FILE* zarchive_fopen(const std::string& path);      // null when there is no such file (or it is not a regular file)
bool zarchive_exists(const std::string& path);           // an archive holds a member by that name (the disk is not looked at)
// The name that stops path from being read because it is not a regular file: path itself when
// it is on disk, or else the archive it would be read from; empty when there is none.
std::string zarchive_irregular(const std::string& path);

// Calls visit for every member of the archive at path (a regular file named ".zip" or ".ZIP"),
// by the name it opens under and its name in the archive, in the archive's order. Folders are
// not members; members whose names leave the archive, repeat an earlier member or make too
// long a path are skipped with a warning, as is an archive whose directory is damaged.
void zarchive_members(const std::string& path, const std::function<void(const std::string& member, const char* name)>& visit);

std::string zarchive_stem(const std::string& path);      // "dir/a" for "dir/a.zip" or "dir/a.ZIP"; empty for another name

// Closes every archive kept open: the next use reads its directory again. The folder walk
// calls it first.
void zarchive_forget();

// A member name that stays inside its archive: relative, without "." or ".." parts or empty
// parts ("a//b"); a trailing "/" marks a folder.
bool zarchive_safeName(const std::string& name);
