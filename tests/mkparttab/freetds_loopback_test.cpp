// With the FreeTDS driver and a server entry on a loopback port where nothing listens, the tool
// reports the failed connection through the default error handler and ends with status 1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_files.h"

namespace {

// A 127.0.0.1 port that refuses connections, checked by connecting to it; 0 when none is found.
int closed_loopback_port() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(s, (sockaddr*)&addr, sizeof addr) != 0 || getsockname(s, (sockaddr*)&addr, &len) != 0) {
            close(s);
            continue;
        }
        close(s);
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        int rc = connect(probe, (sockaddr*)&addr, sizeof addr);
        int err = errno;
        close(probe);
        if (rc != 0 && err == ECONNREFUSED) return ntohs(addr.sin_port);
    }
    return 0;
}

TEST(FreetdsDriver, ConnectionFailureGoesThroughTheDefaultHandler) {
    int port = closed_loopback_port();
    ASSERT_NE(0, port);
    testfiles::TempDir temp("freetds_loopback_");
    const std::string& dir = temp.path;
    std::ofstream(dir + "/freetds.conf") << "[LOOPSRV]\n\thost = 127.0.0.1\n\tport = " << port
                                         << "\n\ttds version = 5.0\n";
    std::string command = "cd " + dir + " && env QREL_DBLIB=freetds FREETDSCONF=" + dir +
                          "/freetds.conf MIRN_SERVER_2=LOOPSRV MIRN_DB=mirn_ops " MKPARTTAB_EXE " out.fits 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << out;
    EXPECT_NE(std::string::npos, out.find("QREL_DEFAULT_ERROR_HANDLER has been entered.")) << out;
    EXPECT_NE(std::string::npos, out.find("(20009) Unable to connect")) << out;
    EXPECT_NE(std::string::npos, out.find("Couldn't connect with server <LOOPSRV>")) << out;
    EXPECT_NE(std::string::npos, out.find("Program will be terminated due to DB error.")) << out;
}

}  // namespace
