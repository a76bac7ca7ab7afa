// The downloads' platform half where there is no internet library (the
// native test build): sessions never open; files move with rename.
#include <stdio.h>

#include "net.h"
#include "net_os.h"

NetHandle netos_OpenSession(const char *) { return nullptr; }
NetHandle netos_OpenUrl(NetHandle, const char *) { return nullptr; }
u32 netos_Status(NetHandle) { return 0; }
i64 netos_Length(NetHandle) { return -1; }
i32 netos_Read(NetHandle, void *, u32) { return -1; }
void netos_Close(NetHandle) {}

i32 netos_FtpFetch(NetHandle, const char *, u16, const char *, const char *, const char *, const char *)
{
    return NET_FTP_NO_CONNECT;
}

i32 netos_ReplaceFile(const char *from, const char *to) { return rename(from, to) == 0 ? 0 : -1; }
i32 ORQ_CALL netos_ShellOpen(const char *) { return -1; }
