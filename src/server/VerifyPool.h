#pragma once
#include "service/Verifier.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace server {

// Replays are played in worker processes, one replay at a time each: the game keeps process-wide
// state, a crash or a runaway replay takes down only its worker, and a replay over its time budget is
// killed so it cannot hold a worker from the rest.
class VerifyPool final : public svc::Verifier {
  public:
    // `command` starts a worker (this program with --verify-worker).
    VerifyPool(std::vector<std::string> command, int workers, double budgetSeconds, int maxWaiting);
    ~VerifyPool() override;
    svc::Verdict verify(std::string_view replay) override;

  private:
    struct Worker {
        pid_t pid = -1;
        int in = -1, out = -1;
        bool busy = false;
    };
    void start(Worker& w);
    void stop(Worker& w);
    std::vector<std::string> command_;
    double budget_;
    int maxWaiting_;
    int waiting_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Worker> workers_;
};

// The worker's side: reads replays from stdin and answers each with one line of JSON, until stdin
// closes. `verify` plays one replay.
// `warm`, when given, runs first, before the first replay is read.
int runVerifyWorker(svc::Verdict (*verify)(std::string_view), void (*warm)() = nullptr);

std::string verdictToJson(const svc::Verdict& v);
svc::Verdict verdictFromJson(const std::string& line);

} // namespace server
