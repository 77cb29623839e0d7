// A test that crashes prints its stack before it dies, so a crash seen once in a loaded run can be
// read from the run's log instead of being guessed at. The sanitizer builds keep their own report.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

void writeText(const char* s) {
    ssize_t ignored = write(STDERR_FILENO, s, std::strlen(s));
    (void)ignored;
}

void crashed(int signal) {
    // Only async-signal-safe calls: backtrace() was warmed up at start so it does not allocate here.
    char line[96];
    std::snprintf(line, sizeof line, "\n*** signal %d (%s) in thread %ld; its stack:\n", signal,
                  sigdescr_np(signal), long(gettid()));
    writeText(line);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    raise(signal); // the handler was reset: the process dies of the signal as it would have
}

const bool installed = [] {
    void* warm[1];
    backtrace(warm, 1);
    static char altStack[64 * 1024]; // room to report a stack that overflowed
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = crashed;
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &sa, nullptr);
    return true;
}();

} // namespace
#endif
