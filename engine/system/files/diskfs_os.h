// The disk driver's platform halves (win32/diskfs_win32.cpp,
// posix/diskfs_posix.cpp): the raw transfers that diskfs.cpp builds the
// driver's item, character and line reads and writes on. Only the disk
// driver calls these.
#ifndef ORQ_DISKFS_OS_H
#define ORQ_DISKFS_OS_H

#include "fileio.h"

// Moves up to bytes bytes; returns how many moved (short at the end of the
// file or on an error).
u32 diskos_Read(FileHandle h, void *buffer, u32 bytes);
u32 diskos_Write(FileHandle h, const void *buffer, u32 bytes);

#endif
