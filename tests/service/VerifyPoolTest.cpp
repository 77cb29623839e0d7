// How the verify pool judges a worker that ends while it holds a replay: killed from outside it is the
// verifier's trouble (try again), whether or not the replay had been read; any other end is the
// replay's.
#include "server/VerifyPool.h"

#include <gtest/gtest.h>
#include <string>

using svc::Verdict;

TEST(VerifyPool, AWorkerKilledFromOutsideIsUnavailableAndOneEndedByTheReplayRefusesIt) {
    struct Case {
        const char* what;
        const char* worker; // a shell's lines: stdin is the replay, stdout the answer
        Verdict::Kind kind;
    };
    const Case cases[] = {
        {"killed before it read the replay", "kill -KILL $$", Verdict::Kind::Overloaded},
        {"killed after it read the replay", "head -c 8 >/dev/null; kill -KILL $$", Verdict::Kind::Overloaded},
        {"crashed on the replay", "ulimit -c 0; head -c 8 >/dev/null; kill -SEGV $$", Verdict::Kind::Refused},
        {"gave up on the replay", "head -c 8 >/dev/null; exit 3", Verdict::Kind::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server::VerifyPool pool{{"/bin/sh", "-c", c.worker}, 1, 60.0, 4};
        // Twice: the worker is started again after each end, and judged the same way.
        for (int i = 0; i < 2; ++i) {
            const Verdict v = pool.verify("a replay of some length");
            EXPECT_EQ(v.kind, c.kind) << v.reason;
        }
    }
}
