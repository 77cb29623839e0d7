#pragma once
#include "service/Verifier.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace server {

// Replays are played in worker processes, one replay at a time each: the game keeps process-wide
// state, a crash or a runaway replay takes down only its worker, and a replay over its time budget is
// killed so it cannot hold a worker from the rest.
//
// Each worker is a child process with its own two pipes, owned by the pool alone: a worker that dies,
// answers nonsense or runs over its budget is killed, reaped and started again, and until one starts
// its slot hands out nothing (its submissions are told the verifier is unavailable). A closed pipe's
// number is forgotten at once, so a descriptor the process reuses for something else is never read.
//
// Waiting submissions are served in turn between submitters: each submitter's runs queue on their own
// and the next free worker takes the oldest run of the submitter served least recently, so one
// submitter's flood delays another's run by at most one run per worker. A submitter has at most
// `perSubmitter` runs waiting or playing, and at most `maxWaiting` wait in all (a submitter with none
// waiting or playing gets in up to twice that); past either the run is turned away at once
// (Overloaded).
class VerifyPool final : public svc::Verifier {
  public:
    // `command` starts a worker (this program with --verify-worker).
    VerifyPool(std::vector<std::string> command, int workers, double budgetSeconds, int maxWaiting,
               int perSubmitter = 4);
    ~VerifyPool() override;
    svc::Verdict verify(std::string_view replay) override;
    svc::Verdict verifyFor(std::string_view replay, const std::string& submitter) override;
    std::string identify(std::string_view replay) override;
    // The workers' process ids (0 for a slot without one): for tests and the operator's logs.
    std::vector<pid_t> workerPids();
    struct QueueState {
        int waiting = 0, busy = 0, workers = 0;
        double oldestSeconds = 0; // how long the longest-waiting run has waited
    };
    QueueState queueState();

  private:
    struct Worker {
        pid_t pid = -1;
        int in = -1, out = -1;
        bool busy = false;
    };
    struct Ticket;
    bool start(Worker& w);
    static void stop(Worker& w);
    svc::Verdict play(Worker& w, std::string_view replay);
    void dispatch();
    std::vector<std::string> command_;
    double budget_;
    int maxWaiting_;
    int perSubmitter_;
    int waiting_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Worker> workers_;
    std::map<std::string, std::deque<Ticket*>> queues_; // by submitter
    std::deque<std::string> turn_;                      // submitters with runs waiting, next first
    std::map<std::string, int> inFlight_;               // by submitter
};

// The worker's side: reads replays from stdin and answers each with one line of JSON, until stdin
// closes. `verify` plays one replay.
// `warm`, when given, runs first, before the first replay is read.
int runVerifyWorker(svc::Verdict (*verify)(std::string_view), void (*warm)() = nullptr);

std::string verdictToJson(const svc::Verdict& v);
svc::Verdict verdictFromJson(const std::string& line);

} // namespace server
