#pragma once
// Where the program finds its own files and where it keeps the survey data.
// Every path is built with '/' here; file names keep their given spelling.
#include <string>

namespace platform {

// Full path of the running executable. Tests point it into a temporary folder so
// that "beside the program" files (settings, languages, profiles) land there.
std::string ProgramPath();
void SetProgramPath(const std::string& path);

// Folder of the executable, ending in '/'.
std::string ProgramDir();
// A file or folder beside the program.
std::string BesideProgram(const std::string& name);

// The user's home folder ($HOME), ending in '/'.
std::string HomeDir();
// The data root that takes the place of the Windows drive root: ~/QJD/
std::string DataRoot();

// Joins two path pieces with exactly one '/'.
std::string JoinPath(const std::string& a, const std::string& b);

bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
// Whether nothing is at path: no file of any kind, or a link to nothing. A folder,
// a loop of links or a path that cannot be looked into is something.
bool NothingAt(const std::string& path);
// Creates a folder and all missing parents; true when the folder exists afterwards.
bool MakeDirs(const std::string& path);
// Creates one folder level; true when it exists afterwards.
bool MakeDir(const std::string& path);

// The path with its extension replaced by ext (ext includes the dot). A path
// without an extension gets ext appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileDir(const std::string& path); // without trailing '/'

// The path of an existing file in the same folder whose name differs from the
// given one in letter case only, else the path as given: two writers that spell
// one file differently (".ini" and ".INI") then read and write the same file.
std::string OneSpelling(const std::string& path);

// The settings file: the program's path with the extension ".INI". One helper
// decides the spelling so that ".ini" and ".INI" name the same file.
std::string SettingsFileName();

} // namespace platform
