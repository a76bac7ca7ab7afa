// The downloads' platform half on WinINet, and the shell's "open".
#include <windows.h>
#include <wininet.h>
#include <shellapi.h>

#include "net.h"
#include "net_os.h"

// Turns WinINet and shell results into the plain values that portable callers test. A session is
// opened first, and requests or FTP transfers run on it; a request can then be asked for its
// status and length and is read until netos_Read gives 0. The caller closes sessions and requests
// with netos_Close, while netos_FtpFetch closes its own connection.
NetHandle netos_OpenSession(const char *agent)
{
    return InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

NetHandle netos_OpenUrl(NetHandle session, const char *url)
{
    // Always from the server: a cached copy would hide a newer file.
    return InternetOpenUrlA((HINTERNET)session, url, nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                            0);
}

u32 netos_Status(NetHandle request)
{
    DWORD status = 0, length = sizeof status;
    if (!HttpQueryInfoA((HINTERNET)request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr))
        return 0;
    return status;
}

i64 netos_Length(NetHandle request)
{
    char text[32];
    // One byte is held back for the terminator.
    DWORD length = sizeof text - 1;
    if (!HttpQueryInfoA((HINTERNET)request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr))
        return -1;
    text[length < sizeof text ? length : sizeof text - 1] = '\0';
    i64 value = 0;
    for (const char *p = text; *p; p++) {
        // The limit is tested before the multiplication, so value cannot overflow. Text that is
        // not a plain number counts as no announced length.
        if (*p < '0' || *p > '9' || value > ((i64)1 << 40))
            return -1;
        value = value * 10 + (*p - '0');
    }
    // Empty text also counts as not announced, rather than as a length of 0.
    return length ? value : -1;
}

i32 netos_Read(NetHandle request, void *buffer, u32 size)
{
    DWORD got = 0;
    // Success with no bytes read marks the end of the body.
    if (!InternetReadFile((HINTERNET)request, buffer, size, &got))
        return -1;
    return (i32)got;
}

void netos_Close(NetHandle handle)
{
    if (handle)
        InternetCloseHandle((HINTERNET)handle);
}

i32 netos_FtpFetch(NetHandle session, const char *host, u16 port, const char *user, const char *password,
                   const char *remotePath, const char *localFile)
{
    HINTERNET connection = InternetConnectA((HINTERNET)session, host, port, user, password, INTERNET_SERVICE_FTP,
                                            INTERNET_FLAG_PASSIVE, 0);
    if (!connection)
        return NET_FTP_NO_CONNECT;
    // FALSE lets the transfer overwrite a local file that already exists.
    BOOL ok = FtpGetFileA(connection, remotePath, localFile, FALSE, FILE_ATTRIBUTE_NORMAL,
                          FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD, 0);
    InternetCloseHandle(connection);
    return ok ? 0 : NET_FTP_TRANSFER;
}

i32 netos_ReplaceFile(const char *from, const char *to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) ? 0 : -1;
}

i32 ORQ_CALL netos_ShellOpen(const char *url)
{
    HINSTANCE r = ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success by a value above 32; the result is not a real handle.
    return (INT_PTR)r > 32 ? 0 : -1;
}
