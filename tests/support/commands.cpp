/*
 * Runs a program in a forked child and collects its standard output through a pipe, and quotes
 * text for use in a shell line.
 */
#include "support/commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rupa_test {

bool run_command(const std::vector<std::string>& arguments, std::string* output) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return false;
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 is not 0, so the caller gets false.
        _exit(127);
    }
    // Without this the parent would hold a write end itself and read would never see the end of
    // the output.
    close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    // Read before waiting: a child that fills the pipe would otherwise block and never exit.
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    // A single quote closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace rupa_test
