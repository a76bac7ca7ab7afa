// Downloads over the platform's internet library (one file by FTP, one URL
// over HTTP), opening a web page in the user's browser, and the reader of
// the update-information file that names the latest release of each
// product.
#ifndef ORQ_NET_H
#define ORQ_NET_H

#include "orq_types.h"

// What the update-information file says about one product; owned by the
// caller. Each text is cut to its field and always terminated.
struct UpdateInfo {
    char changes[512];
    char infoUrl[256];
    char version[32];
    char lastRelease[16];
};

ORQ_CHECK_SIZE(UpdateInfo, 816);

// Results of net_FtpGet.
enum NetFtpResult : i32 {
    NET_FTP_OK = 0,
    NET_FTP_BAD_URL = -1,    // not "ftp://host[:port]/path", or a part too long
    NET_FTP_NO_SESSION = -2, // the internet handle could not be opened
    NET_FTP_NO_CONNECT = -3, // the host refused the connection or the login
    NET_FTP_TRANSFER = -4,   // the file was missing or the transfer broke off
    NET_FTP_LOCAL = -5,      // the local file could not be written or moved into place
};

// Longest FTP host and path texts (without the terminating NUL).
#define NET_FTP_MAX_HOST 259
#define NET_FTP_MAX_PATH 851

// Fetches url ("ftp://host[:port]/path", port 21 when omitted) by a passive
// binary transfer into localFile, logging in as user (null: "anonymous")
// with password (null: the anonymous password). The file arrives beside
// localFile under a temporary name and replaces it only when complete, so a
// failure leaves the previous file untouched. 0 or a NetFtpResult.
i32 net_FtpGet(const char *url, const char *localFile, const char *user, const char *password);

// Fetches url into localFile with the agent name "InetURL/1.0". -1 when the
// session, the request or the local file fails, on a status other than 2xx,
// or when the body is shorter than its announced length; the previous file
// is then left untouched. 0 when localFile holds exactly the body.
i32 net_HttpGet(const char *url, const char *localFile);

// Asks the shell to open an "http://" or "https://" URL in the browser: 0.
// Any other URL is refused and logged: -1.
i32 net_OpenUrl(const char *url);

// The shell call behind net_OpenUrl (0 on success); tests put their own in
// place. Null restores the system's. Returns the previous one.
typedef i32(ORQ_CALL *NetShellOpen)(const char *url);
NetShellOpen net_SetShellOpen(NetShellOpen open);

// The password of anonymous logins (by convention an e-mail address); the
// text is copied, cut to 127 characters.
void net_SetAnonymousPassword(const char *password);
const char *net_GetAnonymousPassword(void);

// Reads the update file at path (current file system) and copies the texts
// of the product whose id equals productId exactly into info; fields whose
// elements are missing keep their contents. 0 found; -1 not found (or no
// root); -2 a missing or empty file.
i32 update_Parse(const char *path, const char *productId, UpdateInfo *info);

#endif
