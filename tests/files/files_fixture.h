// Shared helpers of the file tests: scratch folders, raw file access that
// does not go through the code under test, archive images built with the
// format helpers, and a record of log lines.
#ifndef FILES_FIXTURE_H
#define FILES_FIXTURE_H

#include "orq_types.h"

#include <string>
#include <utility>
#include <vector>

typedef std::vector<u8> Bytes;
typedef std::vector<std::pair<std::string, Bytes>> EntryList;

// A fresh, empty folder ./scratch/<name> (relative to the test's folder).
std::string files_Scratch(const std::string &name);
void files_Write(const std::string &path, const Bytes &data);
Bytes files_Read(const std::string &path);   // empty when missing
bool files_Exists(const std::string &path);
Bytes files_Text(const std::string &text);
// Deterministic bytes: mixed text-like runs and noise, so they compress a little.
Bytes files_Pattern(size_t size, u32 seed);

// An archive image of the entries in order, header word as given.
Bytes files_Archive(const EntryList &entries, u32 headerWord = 0);
// The same image ended by its length word, after host.
Bytes files_Appended(const Bytes &host, const Bytes &archive);

// Log lines written through sys_Log since the last clear.
std::vector<std::string> &files_Logs();
bool files_LogHas(const char *part);

#endif
