// FTP and HTTP downloads into a local file, and opening web pages. Every
// download lands in a temporary file beside its target and is moved into
// place only when it is complete, so the previous file survives a failure.
#include "net.h"

#include <stdio.h>
#include <string.h>

#include "fileio.h"
#include "net_os.h"
#include "orq_log.h"
#include "orq_string.h"

static char s_anonymousPassword[128] = "halcyra@localhost";
static NetShellOpen s_shellOpen = netos_ShellOpen;

void net_SetAnonymousPassword(const char *password)
{
    str_CopyCut(s_anonymousPassword, password, sizeof s_anonymousPassword);
}

const char *net_GetAnonymousPassword(void) { return s_anonymousPassword; }

NetShellOpen net_SetShellOpen(NetShellOpen open)
{
    NetShellOpen previous = s_shellOpen;
    s_shellOpen = open ? open : netos_ShellOpen;
    return previous;
}

// The temporary name beside a target: the target's name with ".part"; -1
// when it would not fit.
static i32 net_PartName(char *part, const char *localFile)
{
    if (!localFile || !*localFile)
        return -1;
    i32 n = snprintf(part, ORQ_MAX_PATH, "%s.part", localFile);
    return n > 0 && n < ORQ_MAX_PATH ? 0 : -1;
}

// Splits "ftp://host[:port]/path" (the scheme's 6 characters are skipped as
// they are): 0, or -1 when there is no '/' after the host, the host or path
// is too long, or the port is not a number from 1 to 65535.
static i32 net_SplitFtpUrl(const char *url, char *host, u16 *port, char *path)
{
    if (!url || strlen(url) < 6)
        return -1;
    const char *start = url + 6;
    const char *slash = strchr(start, '/');
    if (!slash)
        return -1;
    size_t hostLength = (size_t)(slash - start);
    size_t pathLength = strlen(slash);
    if (hostLength > NET_FTP_MAX_HOST || pathLength > NET_FTP_MAX_PATH)
        return -1;
    memcpy(host, start, hostLength);
    host[hostLength] = '\0';
    memcpy(path, slash, pathLength + 1);
    *port = 21;
    char *colon = strchr(host, ':');
    if (colon) {
        *colon = '\0';
        u32 value = 0;
        const char *p = colon + 1;
        if (!*p)
            return -1;
        for (; *p; p++) {
            if (*p < '0' || *p > '9' || (value = value * 10 + (u32)(*p - '0')) > 65535)
                return -1;
        }
        if (value == 0)
            return -1;
        *port = (u16)value;
    }
    return *host ? 0 : -1;
}

// Moves the finished part file over the target; on failure the part file
// goes and the target stays as it was.
static i32 net_Commit(const char *part, const char *localFile)
{
    if (netos_ReplaceFile(part, localFile) == 0)
        return 0;
    diskfs_Remove(part);
    sys_Log("Download: cannot replace %s", localFile);
    return -1;
}

i32 net_FtpGet(const char *url, const char *localFile, const char *user, const char *password)
{
    char host[NET_FTP_MAX_HOST + 1], path[NET_FTP_MAX_PATH + 1], part[ORQ_MAX_PATH];
    u16 port;
    if (net_SplitFtpUrl(url, host, &port, path) != 0) {
        sys_Log("FTP: bad URL");
        return NET_FTP_BAD_URL;
    }
    if (net_PartName(part, localFile) != 0)
        return NET_FTP_LOCAL;
    NetHandle session = netos_OpenSession(nullptr);
    if (!session) {
        sys_Log("FTP: no internet session");
        return NET_FTP_NO_SESSION;
    }
    i32 r = netos_FtpFetch(session, host, port, user ? user : "anonymous", password ? password : s_anonymousPassword,
                           path, part);
    netos_Close(session);
    if (r != 0) {
        diskfs_Remove(part);
        sys_Log(r == NET_FTP_NO_CONNECT ? "FTP: cannot log in to %s" : "FTP: cannot fetch %s",
                r == NET_FTP_NO_CONNECT ? host : path);
        return r;
    }
    return net_Commit(part, localFile) == 0 ? NET_FTP_OK : NET_FTP_LOCAL;
}

// Copies the request's body into the open part file: 0 when every announced
// byte arrived and was written, else -1.
static i32 net_CopyBody(NetHandle request, FileHandle file)
{
    i64 announced = netos_Length(request);
    i64 total = 0;
    char buffer[1024];
    for (;;) {
        i32 n = netos_Read(request, buffer, sizeof buffer);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (diskfs_Write(buffer, 1, (u32)n, file) != (u32)n)
            return -1;
        total += n;
    }
    return announced < 0 || total == announced ? 0 : -1;
}

i32 net_HttpGet(const char *url, const char *localFile)
{
    char part[ORQ_MAX_PATH];
    if (!url || net_PartName(part, localFile) != 0)
        return -1;
    NetHandle session = netos_OpenSession("InetURL/1.0");
    if (!session)
        return -1;
    NetHandle request = netos_OpenUrl(session, url);
    if (!request) {
        netos_Close(session);
        return -1;
    }
    u32 status = netos_Status(request);
    i32 r = -1;
    if (status == 0 || (status >= 200 && status < 300)) {
        FileHandle file = diskfs_Open(part, "wb");
        if (file) {
            r = net_CopyBody(request, file);
            diskfs_Close(file);
            if (r != 0)
                diskfs_Remove(part);
        }
    } else {
        sys_Log("HTTP: status %u for %s", status, url);
    }
    netos_Close(request);
    netos_Close(session);
    if (r == 0)
        r = net_Commit(part, localFile);
    return r;
}

i32 net_OpenUrl(const char *url)
{
    // The URL may come from a downloaded file: only web pages go to the
    // shell, never a program, a file or another handler.
    if (!url || (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0)) {
        sys_Log("Refused to open URL: %s", url ? url : "(null)");
        return -1;
    }
    return s_shellOpen(url) == 0 ? 0 : -1;
}
