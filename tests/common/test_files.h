// File helpers shared by the test programs: scratch folders and raw file
// access that does not go through the code under test.
#ifndef ORQ_TEST_FILES_H
#define ORQ_TEST_FILES_H

#include "orq_types.h"

#include <string>
#include <vector>

typedef std::vector<u8> Bytes;

// A fresh, empty folder ./scratch/<name> (relative to the test's folder).
std::string tst_Scratch(const std::string &name);
// Writes the bytes to the file; fails the test when it cannot.
void tst_WriteFile(const std::string &path, const Bytes &data);
// The file's bytes; empty when missing.
Bytes tst_ReadFile(const std::string &path);
bool tst_FileExists(const std::string &path);
// Copies a file byte for byte; false when either side fails.
bool tst_CopyFile(const std::string &from, const std::string &to);

#endif
