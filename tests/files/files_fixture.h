// Shared helpers of the file tests: archive images built with the format
// helpers, test data and a record of log lines (scratch folders and raw
// file access come from test_files.h).
#ifndef FILES_FIXTURE_H
#define FILES_FIXTURE_H

#include "orq_types.h"
#include "test_files.h"

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, Bytes>> EntryList;

// The text's characters as bytes.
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
