// The menu's two network actions: the download of the comet and
// minor-planet element files into the user's comet catalogue, and the check
// for a newer release through the update-information file; with the
// version compare and the bounded text of the newer-release notice.
#ifndef HALCYRA_MENU_ACTIONS_H
#define HALCYRA_MENU_ACTIONS_H

#include "net.h"
#include "orq_types.h"

// The program's own version, compared with the update file's.
#define MENU_VERSION "1.51"
// Size of the local path buffers of the two actions.
#define MENU_PATH_SIZE 256

// Downloads both element files into the temporary folder, converts them
// into the per-user comets.xml and reloads the comet catalogue; the
// temporary files are deleted in every case. 0, or the first failing code:
// a download's result, -1 when a path or an address does not fit, or the
// conversion's result. The old comets.xml stays unless both downloads and
// the conversion succeed.
i32 menu_DownloadElements(void);

// Fetches the update-information file by anonymous FTP and compares its
// version for the product "halcyra" with the program's: 1 newer release,
// 0 none, -1 the download failed (or a path does not fit, or an old file
// could not be removed), -2 the file is unreadable or names no such product.
// The file is deleted afterwards; its texts stay in menu_UpdateInfo().
i32 menu_CheckUpdate(void);
const UpdateInfo *menu_UpdateInfo(void);

// 1 when the remote version text is newer than the built-in one: the five
// bytes of "1.51" with its terminating zero against the remote text's first
// five, as unsigned bytes, the first difference deciding (a remote text
// ends at its terminator). Else 0.
i32 menu_IsNewerVersion(const char *remote);

// The newer-release notice: format (the language entry) with the remote
// version, the release date and the changes, written with bounds into out.
// The entry is used only when its conversions are exactly three "%s" (and
// any "%%"); otherwise the three texts are shown one after another.
void menu_FormatUpdateNotice(char *out, u32 size, const char *format, const UpdateInfo *info);

#endif
