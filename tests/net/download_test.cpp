// Every download outcome against the loopback servers that with-servers.sh
// starts (ports in ORQ_HTTP_PORT and ORQ_FTP_PORT).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "net.h"
#include "test_files.h"

namespace {

// Downloads over HTTP and FTP from loopback servers, checking both the result code and what is
// left on disk. The fixture puts a known file at the target before each test, so a success has to
// replace it and a failure has to leave it byte for byte, with no part file beside it. The port
// numbers come from the environment.
std::string Port(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "";
}

std::string Http(const std::string &path) { return "http://127.0.0.1:" + Port("ORQ_HTTP_PORT") + path; }
std::string Ftp(const std::string &path) { return "ftp://127.0.0.1:" + Port("ORQ_FTP_PORT") + path; }

// Byte i is (i * 7 + 3) mod 256: 3, 10, 17, and 255 at i = 36, then 6. It has to match the body
// the HTTP server sends for /bytes/n; neighbouring bytes differ, so a lost or shifted byte shows.
Bytes Pattern(u32 n)
{
    Bytes b(n);
    for (u32 i = 0; i < n; i++)
        b[i] = (u8)((i * 7 + 3) & 255);
    return b;
}

// Longer than the 3000-byte body fetched over it, so an old tail left behind would fail the
// comparison.
const Bytes k_previous(5000, 'p');

class Downloads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_FALSE(Port("ORQ_HTTP_PORT").empty()) << "run through with-servers.sh";
        dir = tst_Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        target = dir + "/target.bin";
        tst_WriteFile(target, k_previous);
    }
    // The target as it was, and no part file beside it.
    void ExpectUntouched()
    {
        EXPECT_EQ(tst_ReadFile(target), k_previous);
        EXPECT_FALSE(tst_FileExists(target + ".part"));
    }
    std::string dir, target;
};

TEST_F(Downloads, HttpReplacesALongerFileWithExactlyTheBody)
{
    ASSERT_EQ(net_HttpGet(Http("/bytes/3000").c_str(), target.c_str()), 0);
    EXPECT_EQ(tst_ReadFile(target), Pattern(3000));
    EXPECT_FALSE(tst_FileExists(target + ".part"));
    // A new file, and an empty body.
    std::string fresh = dir + "/fresh.bin";
    ASSERT_EQ(net_HttpGet(Http("/bytes/0").c_str(), fresh.c_str()), 0);
    EXPECT_TRUE(tst_FileExists(fresh));
    EXPECT_TRUE(tst_ReadFile(fresh).empty());
}

TEST_F(Downloads, HttpSendsItsAgentName)
{
    ASSERT_EQ(net_HttpGet(Http("/agent").c_str(), target.c_str()), 0);
    Bytes agent = tst_ReadFile(target);
    EXPECT_EQ(std::string(agent.begin(), agent.end()), "InetURL/1.0");
}

TEST_F(Downloads, HttpFailuresLeaveThePreviousFile)
{
    EXPECT_EQ(net_HttpGet(Http("/nothing-here").c_str(), target.c_str()), -1); // 404
    ExpectUntouched();
    // Bytes did arrive here, but a body cut short must count as a failure and not replace the
    // target.
    EXPECT_EQ(net_HttpGet(Http("/short").c_str(), target.c_str()), -1); // 100 of 1000 bytes
    ExpectUntouched();
    EXPECT_EQ(net_HttpGet("http://127.0.0.1:1/closed", target.c_str()), -1); // nothing listens
    ExpectUntouched();
    std::string noFolder = dir + "/missing-folder/target.bin";
    // The server can deliver this body; the failure comes from the local path.
    EXPECT_EQ(net_HttpGet(Http("/bytes/10").c_str(), noFolder.c_str()), -1);
    EXPECT_FALSE(tst_FileExists(noFolder));
}

TEST_F(Downloads, FtpFetchesAnonymouslyAndTheUpdateFileReads)
{
    ASSERT_EQ(net_FtpGet(Ftp("/update.xsa").c_str(), target.c_str(), nullptr, nullptr), NET_FTP_OK);
    // A relative path, so the test must run from the folder that holds ftproot.
    EXPECT_EQ(tst_ReadFile(target), tst_ReadFile("ftproot/update.xsa"));
    EXPECT_FALSE(tst_FileExists(target + ".part"));
    UpdateInfo info = {};
    ASSERT_EQ(update_Parse(target.c_str(), "halcyra", &info), 0);
    EXPECT_STREQ(info.version, "2.5.1");
    EXPECT_STREQ(info.changes, "Faster star field");
    // A named user with the right password.
    tst_WriteFile(target, k_previous);
    ASSERT_EQ(net_FtpGet(Ftp("/update.xsa").c_str(), target.c_str(), "halcyra", "secret"), NET_FTP_OK);
    EXPECT_EQ(tst_ReadFile(target), tst_ReadFile("ftproot/update.xsa"));
}

TEST_F(Downloads, FtpFailuresReportAndLeaveThePreviousFile)
{
    // A refused login gives the same code as an unreachable server; a missing file after login
    // gives NET_FTP_TRANSFER.
    EXPECT_EQ(net_FtpGet(Ftp("/update.xsa").c_str(), target.c_str(), "halcyra", "wrong"), NET_FTP_NO_CONNECT);
    ExpectUntouched();
    EXPECT_EQ(net_FtpGet(Ftp("/no-such-file.xsa").c_str(), target.c_str(), nullptr, nullptr), NET_FTP_TRANSFER);
    ExpectUntouched();
    EXPECT_EQ(net_FtpGet("ftp://127.0.0.1:1/update.xsa", target.c_str(), nullptr, nullptr), NET_FTP_NO_CONNECT);
    ExpectUntouched();
}

} // namespace
