/*
 * Checks that a log's echo to stderr is filtered by level while its buffer is not, by writing one
 * line at each of four levels and comparing the captured output.
 */
#include "platform/core/Log.h"

#include <gtest/gtest.h>

using eng::Log;
using eng::LogLevel;

// A player's terminal shows what went wrong; the buffer keeps every line whatever its level.
TEST(Log, EchoShowsLinesFromItsLevelUpAndTheBufferKeepsAll) {
    struct Case {
        LogLevel from;
        const char* echoed;
    } cases[] = {
        {LogLevel::Debug, "debug\ninfo\nwarning\nerror\n"},
        {LogLevel::Info, "info\nwarning\nerror\n"},
        {LogLevel::Warning, "warning\nerror\n"},
        {LogLevel::Error, "error\n"},
    };
    for (const Case& c : cases) {
        // A new log per case keeps the buffer count at four; a shared one would grow to 8, 12 and
        // 16.
        Log log;
        log.setEcho(true, c.from);
        testing::internal::CaptureStderr();
        log.debug("debug");
        log.write("info");
        log.warn("warning");
        log.error("error");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.echoed) << int(c.from);
        EXPECT_EQ(log.lines().size(), 4u);
    }
    Log quiet;
    testing::internal::CaptureStderr();
    quiet.error("error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "echo is off by default";
}
