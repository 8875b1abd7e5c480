// SPDX-License-Identifier: MIT
// Starts each PROGRAM in turn, RUNS times, and prints a line per start: the program's
// number, the microseconds from the start until it says its window is shown and until it
// has painted its first frame, until it has ended, and its peak memory in kilobytes.
//   tavrel_startup_timer RUNS PROGRAM...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One start: false if it could not be made or did not tell both moments.
bool Run(int number, char* program) {
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    char* arguments[] = {program, nullptr};
    pid_t child = 0;
    const long long started = Now();
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const long long ended = Now();
    long long shown = 0;
    long long painted = 0;
    if (std::sscanf(said.c_str(), "shown %lld\npainted %lld", &shown, &painted) != 2 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    std::printf("%d %lld %lld %lld %ld\n", number, (shown - started) / 1000,
                (painted - started) / 1000, (ended - started) / 1000, usage.ru_maxrss);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tavrel_startup_timer RUNS PROGRAM...\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    for (int i = 0; i < runs; ++i) {
        for (int program = 2; program < argc; ++program) {
            if (!Run(program - 2, argv[program])) {
                std::fprintf(stderr, "tavrel_startup_timer: %s did not start and paint\n",
                             argv[program]);
                return 1;
            }
        }
    }
    return 0;
}
