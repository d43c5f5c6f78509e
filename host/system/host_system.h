// The few host-system calls the command makes for itself (not the plug-in's, which go through
// the platform layer): loading the plug-in library, the program's own folder, temporary files
// and binary standard streams. Implemented once per host system (system/posix/, system/win32/).
#pragma once

#include <string>

namespace host {

// A library's file name on this host: "libkvrend01.so" or "kvrend01.dll" for "kvrend01".
std::string LibraryFileName(const std::string& stem);
// The plug-in library's file name on this host.
std::string PluginFileName();

// What ends a program's file name on this host ("", ".exe"), and what separates the parts of
// a host path ("/", "\\/").
const char* ProgramSuffix();
const char* HostPathSeparators();

// A library loaded by path, its exports by name; null with *error set when it cannot be loaded.
void* OpenLibrary(const std::string& path, std::string* error);
void* LibraryExport(void* library, const char* name);
void CloseLibrary(void* library);

// The folder of the running program, with a trailing separator; empty when unknown.
std::string ProgramFolder();

// The folder temporary files are made in (TMPDIR, or the system's), as messages name it.
std::string TemporaryFolder();

// A new empty file in the temporary folder, named "kvrend-STEM-XXXXXX" + suffix with a fresh
// part; false when none can be made.
bool MakeTemporaryFile(const std::string& stem, const std::string& suffix, std::string* path);

// A new empty folder of this user's only, "parent/.kvrend-STEM-XXXXXX" with a fresh part; false
// (errno set) when none can be made.
bool MakePrivateFolder(const std::string& parent, const std::string& stem, std::string* path);

// Standard input and output carry bytes exactly (no line-end translation).
void UseBinaryStandardStreams();

}  // namespace host
