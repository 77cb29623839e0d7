#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

TEST(CommandLine, ParsesEveryOptionAndRefusesBadOnes) {
    CommandLine c;
    EXPECT_FALSE(CommandLine::parse({"--headless", "--level", "5", "--vehicle", "2", "--seed", "9",
                                     "--frames", "10", "--seconds", "2.5", "--data-dir", "/tmp/x"},
                                    c));
    EXPECT_TRUE(c.headless);
    EXPECT_EQ(*c.level, 5);
    EXPECT_EQ(*c.vehicle, 2);
    EXPECT_EQ(*c.seed, 9u);
    EXPECT_EQ(*c.frames, 10);
    EXPECT_DOUBLE_EQ(*c.seconds, 2.5);
    EXPECT_EQ(*c.dataDir, "/tmp/x");
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},        {"--level"},           {"--level", "0"},   {"--level", "x"}, {"--vehicle", "5"},
        {"--frames", "-1"}, {"--seconds", "soon"}, {"--data-dir", ""}, {"--seed", "-3"}};
    for (const auto& args : bad) {
        CommandLine d;
        auto error = CommandLine::parse(args, d);
        ASSERT_TRUE(error.has_value()) << args[0];
        EXPECT_EQ(error->find('\n'), std::string::npos) << "one line";
    }
}

#ifdef OFFROAD_BINARY
namespace {
int exitCode(const std::string& args) {
    std::string cmd = std::string(OFFROAD_BINARY) + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(CommandLine, TheProgramExitsWithTwoOnBadArgumentsAndZeroOnHelp) {
    EXPECT_EQ(exitCode("--no-such-option"), 2);
    EXPECT_EQ(exitCode("--level"), 2);
    EXPECT_EQ(exitCode("--help"), 0);
    EXPECT_EQ(exitCode("--version"), 0);
}
#endif
