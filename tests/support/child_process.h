// Checks that must run in a process of their own: under a resource limit, as an ordinary user
// (CI runs as root, who writes everywhere), or to be killed part-way.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace rupa_test {

// Runs body in a child process, so that limits and identities it takes on stay there; the
// child's exit status is body's result, -1 when it did not exit by itself.
template <typename Body>
int in_child(Body body) {
    // Nothing buffered before the fork is printed twice; what the child prints is not lost.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        const int result = body();
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The superuser writes everywhere; a child that must meet the permissions gives it up.
inline bool become_ordinary_user() {
    constexpr uid_t nobody = 65534;
    if (geteuid() != 0) return true;
    return setgid(nobody) == 0 && setuid(nobody) == 0;
}

// The exit status of a child whose body ran GoogleTest checks: 0 when none of them failed in
// the child (their messages are printed there).
inline int child_checks_result() {
    return ::testing::Test::HasFailure() ? 1 : 0;
}

}  // namespace rupa_test
