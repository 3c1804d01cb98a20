// A second user for the tests of access rights: work run in a forked child that drops to uid/gid
// 65534 with no supplementary groups, its text and exit status brought back to the parent.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testusers {

constexpr uid_t kOtherUser = 65534;
// The child's exit status when it could not drop its privileges (not root, or no such rights).
constexpr int kCannotSwitch = 77;

struct ChildReport {
    int status = -1;  // the child's exit status; -1 when it did not exit normally
    std::string text;  // what body returned (nothing when body ended the process itself)
};

// Runs body in a forked child as uid/gid 65534; body's text comes back through a pipe and the child
// exits 0 (a body may also end the child itself with its own status).  Status kCannotSwitch when the
// child could not drop privileges.
inline ChildReport as_other_user(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(kCannotSwitch);
        const std::string text = body();
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
            if (n <= 0) ::_exit(1);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildReport report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return {-1, "fork or wait failed"};
    report.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return report;
}

}  // namespace testusers
