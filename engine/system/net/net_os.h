// The platform halves of the downloads (win32/net_win32.cpp over WinINet
// and the shell, posix/net_posix.cpp where there is no internet library):
// sessions, requests and the file moves that net.cpp builds on.
#ifndef ORQ_NET_OS_H
#define ORQ_NET_OS_H

#include "orq_types.h"

typedef void *NetHandle;

// An internet session with the system's proxy settings; agent may be null.
NetHandle netos_OpenSession(const char *agent);
// A request for url on the session; null on failure.
NetHandle netos_OpenUrl(NetHandle session, const char *url);
// The request's HTTP status, 0 when it has none (not an HTTP request).
u32 netos_Status(NetHandle request);
// The announced body length, -1 when none was announced.
i64 netos_Length(NetHandle request);
// Reads up to size bytes: the count (0 at the end), -1 on failure.
i32 netos_Read(NetHandle request, void *buffer, u32 size);
void netos_Close(NetHandle handle);

// Logs in to host:port (passive FTP) and fetches remotePath into localFile
// as a binary transfer: 0, NET_FTP_NO_CONNECT or NET_FTP_TRANSFER.
i32 netos_FtpFetch(NetHandle session, const char *host, u16 port, const char *user, const char *password,
                   const char *remotePath, const char *localFile);

// Moves from over to, replacing it: 0 or -1.
i32 netos_ReplaceFile(const char *from, const char *to);
// The system's "open" of a URL in the browser: 0 or -1.
i32 ORQ_CALL netos_ShellOpen(const char *url);

#endif
