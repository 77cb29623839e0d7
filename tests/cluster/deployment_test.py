#!/usr/bin/python3
"""The games service as deployed: three instances behind HAProxy on a PostgreSQL primary and its
streaming replica, started by tools/cluster.sh in a private folder and stopped after.

Usage: deployment_test.py --build BUILD_DIR
Exits 77 (a skip for CTest) when haproxy or PostgreSQL's server binaries are not installed.
"""
import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLUSTER = os.path.join(ROOT, "tools", "cluster.sh")
DEADLINE = 600  # seconds any one condition may take on a loaded machine


def call(url, method="GET", body=None, token=None, timeout=120):
    """(status, parsed JSON or text); a connection that fails is status 0."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            status, text = r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        status, text = e.code, e.read().decode()
    except (urllib.error.URLError, ConnectionError, TimeoutError, OSError):
        return 0, None
    try:
        return status, json.loads(text)
    except ValueError:
        return status, text


def wait_until(what, check):
    end = time.monotonic() + DEADLINE
    while True:
        got = check()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError("gave up waiting: " + what)
        time.sleep(0.1)


def metric(url, name, labels=""):
    status, text = call(url + "/metrics")
    if status != 200:
        return None
    for line in text.splitlines():
        if line.startswith(name + ("{" + labels + "}" if labels else " ")):
            return float(line.rsplit(" ", 1)[1])
    return 0.0


def account(url, name):
    status, body = wait_until("an account for " + name,
                              lambda: (lambda r: r if r[0] in (201, 409) else None)(
                                  call(url + "/v1/accounts", "POST", {"name": name})))
    assert status == 201, body
    return body


def on_board(url, board, name):
    status, body = call(url + "/v1/boards/%d" % board)
    return status == 200 and any(row["name"] == name for row in body["top"])


class Deployment:
    def __init__(self, build, folder):
        self.build, self.folder = build, folder
        env = dict(os.environ, OFFROAD_BUILD=build, OFFROAD_TOKEN_HASH_OPS="1", OFFROAD_TOKEN_HASH_MEM="8192")
        subprocess.run([CLUSTER, "start", folder, "--", "--workers", "2", "--accept-autopilot",
                        "--address-rate", "1000000", "--submit-rate", "1000"], env=env, check=True)
        self.env = {}
        with open(os.path.join(folder, "cluster.env")) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                self.env[key] = value
        self.url = self.env["URL"]
        self.instances = [self.env["INSTANCE%d_URL" % i] for i in (1, 2, 3)]
        for u in self.instances:
            wait_until("instance ready", lambda: call(u + "/readyz")[0] == 200)

    def replica(self, what):
        subprocess.run([CLUSTER, "replica-" + what, self.folder], check=True)

    def stop(self):
        subprocess.run([CLUSTER, "stop", self.folder], check=False)


def record(build, folder, level):
    path = os.path.join(folder, "level%d.replay" % level)
    subprocess.run([os.path.join(build, "offroad"), "--headless", "--level", str(level), "--record", path,
                    "--data-dir", os.path.join(folder, "rec%d" % level)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


def a_win_from_the_game_is_verified_and_shown(d, build, folder):
    game = subprocess.run([os.path.join(build, "offroad"), "--headless", "--level", "1", "--server", d.url,
                           "--player", "Winner", "--data-dir", os.path.join(folder, "game")],
                          capture_output=True, text=True)
    assert game.returncode == 0, game.stdout + game.stderr
    wait_until("the game's win on board 1", lambda: on_board(d.url, 1, "Winner"))


def revoked_token_is_refused_everywhere_at_once(d):
    me = account(d.instances[0], "Revoker")
    for u in d.instances:  # each instance has checked, and so kept, the token
        assert call(u + "/v1/me", token=me["token"])[0] == 200
    status, _ = call(d.instances[0] + "/v1/tokens/revoke", "POST", token=me["token"])
    assert status == 200
    for u in d.instances[1:]:
        status, _ = call(u + "/v1/me", token=me["token"])
        assert status == 401, "instance %s still took a revoked token" % u
    # A rotated one too: the old token is refused by the others, the new one taken.
    other = account(d.instances[1], "Rotator")
    for u in d.instances:
        assert call(u + "/v1/me", token=other["token"])[0] == 200
    status, new = call(d.instances[1] + "/v1/tokens/rotate", "POST", token=other["token"])
    assert status == 200
    for u in (d.instances[0], d.instances[2]):
        assert call(u + "/v1/me", token=other["token"])[0] == 401
        assert call(u + "/v1/me", token=new["token"])[0] == 200


def killed_instance_loses_no_accepted_run(d, replays):
    players = {level: account(d.url, "Burst%d" % level) for level in replays}
    accepted, refused = {}, {}
    started = threading.Event()

    def submit(level):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            started.set()
            status, body = call(d.url + "/v1/scores", "POST", {"replay": replays[level]},
                                token=players[level]["token"])
            if status == 200:
                accepted[level] = body
                return
            if status not in (0, 202, 502, 503, 504):  # 202: kept, and its answer comes to the run sent again
                refused[level] = (status, body)
                return
            time.sleep(0.2)  # the balancer takes the dead instance out; try again through the others

    threads = [threading.Thread(target=submit, args=(level,)) for level in replays]
    for t in threads:
        t.start()
    victim = d.instances[1]
    started.wait(DEADLINE)
    # Killed while it verifies some of the burst.
    wait_until("the instance busy verifying",
               lambda: (metric(victim, "offroad_verify_workers_busy") or 0) > 0 or len(accepted) == len(replays))
    os.kill(int(d.env["INSTANCE2_PID"]), 9)
    for t in threads:
        t.join()
    assert not refused, refused
    assert sorted(accepted) == sorted(replays), "the burst did not go on: %s" % sorted(accepted)
    for level, body in accepted.items():
        name = "Burst%d" % level
        wait_until("%s on board %d" % (name, level), lambda: on_board(d.url, level, name))


def sql(d, statement):
    out = subprocess.run(["psql", d.env["PRIMARY_URL"], "-Atc", statement], capture_output=True, text=True,
                         check=True)
    return out.stdout.strip()


def runs_kept_by_a_killed_instance_are_played_by_the_others(d, replays):
    """Runs sent to one instance, which is killed while it plays them: never sent again, each is taken
    from the database's queue by another instance (those it was playing once their leases run out)."""
    victim = d.instances[2]
    players = {level: account(d.instances[0], "Kept%d" % level) for level in replays}
    # The victim's verify workers are held still, so it is killed while it holds runs however fast the
    # machine plays them; the instance itself takes runs and keeps their leases as ever.
    victim_pid = int(d.env["INSTANCE3_PID"])
    workers = [int(p) for p in subprocess.run(["pgrep", "-P", str(victim_pid)], capture_output=True,
                                              text=True).stdout.split()]
    assert workers, "the instance has no verify workers"
    for pid in workers:
        os.kill(pid, signal.SIGSTOP)
    answers = {}
    senders = [threading.Thread(target=lambda n=level: answers.__setitem__(n, call(
        victim + "/v1/scores", "POST", {"replay": replays[n]}, token=players[n]["token"])[0])) for level in replays]
    for t in senders:
        t.start()
    kept = "FROM submissions s JOIN players p ON p.id = s.player_id WHERE p.name LIKE 'Kept%'"
    wait_until("every run kept", lambda: int(sql(d, "SELECT COUNT(*) " + kept)) == len(replays))
    wait_until("the instance playing one of them", lambda: (metric(victim, "offroad_verify_workers_busy") or 0) > 0)
    os.kill(victim_pid, signal.SIGKILL)
    for pid in workers:
        os.kill(pid, signal.SIGKILL)
    left = int(sql(d, "SELECT COUNT(*) " + kept + " AND s.state <> 'done'"))
    for t in senders:
        t.join()
    assert left > 0, "all were played before the instance was killed"
    for level in replays:
        name = "Kept%d" % level
        wait_until("%s on board %d" % (name, level), lambda: on_board(d.instances[0], level, name))
    assert sql(d, "SELECT COUNT(*) " + kept + " AND (s.state <> 'done' OR s.status <> 200)") == "0"
    print("   %d of %d runs were left to the others when the instance was killed; answers it sent: %s"
          % (left, len(replays), sorted(answers.values())))


def boards_fall_back_to_the_primary_and_come_back(d, replay):
    u = d.instances[0]
    wait_until("board reads on the replica", lambda: call(u + "/v1/boards/1")[0] == 200 and
               metric(u, "offroad_replica_up") == 1)
    d.replica("stop")
    before = metric(u, "offroad_board_reads_total", 'db="primary"')
    # Still answered, from the primary, and a new best shows at once.
    who = account(u, "Fallback")
    status, body = call(u + "/v1/scores", "POST", {"replay": replay}, token=who["token"])
    assert status == 200, body
    assert on_board(u, body["level"], "Fallback")
    assert metric(u, "offroad_board_reads_total", 'db="primary"') > before
    assert metric(u, "offroad_replica_up") == 0
    d.replica("start")
    wait_until("board reads back on the replica",
               lambda: call(u + "/v1/boards/1")[0] == 200 and metric(u, "offroad_replica_up") == 1)
    reads = metric(u, "offroad_board_reads_total", 'db="replica"')
    assert call(u + "/v1/boards/1")[0] == 200
    assert metric(u, "offroad_board_reads_total", 'db="replica"') > reads


def operations(d):
    for u in d.instances:
        assert call(u + "/healthz")[0] == 200
        assert call(u + "/readyz")[0] == 200
    req = urllib.request.Request(d.url + "/v1/boards/1", headers={"X-Request-Id": "trace-me-42"})
    with urllib.request.urlopen(req, timeout=60) as r:
        assert r.headers["X-Request-Id"] == "trace-me-42"
    with urllib.request.urlopen(d.url + "/v1/boards/2", timeout=60) as r:
        given = r.headers["X-Request-Id"]
        assert given and len(given) >= 16  # the balancer's own id
    # What a player claims of its own address is replaced by the balancer with the one it saw.
    req = urllib.request.Request(d.url + "/v1/boards/1", headers={"X-Request-Id": "spoofed-43",
                                                                  "X-Forwarded-For": "203.0.113.9"})
    with urllib.request.urlopen(req, timeout=60) as r:
        assert r.status == 200
    logs = lambda: "".join(open(os.path.join(d.folder, "server%d.log" % i)).read() for i in (1, 2, 3))
    wait_until("the request's id in a log line", lambda: "id=trace-me-42" in logs() and "id=" + given in logs()
               and "id=spoofed-43" in logs())
    spoofed = [line for line in logs().splitlines() if line.endswith("id=spoofed-43")]
    assert spoofed and spoofed[0].startswith("127.0.0.1 "), spoofed
    # The game's win was verified by one of them.
    text = ""
    for u in d.instances:
        status, body = call(u + "/metrics")
        assert status == 200
        text += body
    assert 'offroad_verdicts_total{reason="accepted"}' in text
    for name in ("offroad_requests_total{", "offroad_request_seconds_bucket{", "offroad_verify_queue_depth ",
                 "offroad_verify_queue_oldest_seconds ", "offroad_verdicts_total{", "offroad_db_connections{"):
        assert name in text, name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    check = subprocess.run([CLUSTER, "check"], capture_output=True, text=True)
    if check.returncode == 77:
        print("SKIPPED: the deployment test needs haproxy and PostgreSQL: " + check.stdout.strip())
        sys.exit(77)
    folder = tempfile.mkdtemp(prefix="offroad-cluster-")
    recordings = tempfile.mkdtemp(prefix="offroad-replays-")
    d = None
    try:
        replays = {}
        recorders = [threading.Thread(target=lambda n=n: replays.__setitem__(n, record(args.build, recordings, n)))
                     for n in range(2, 8)]
        for t in recorders:
            t.start()
        d = Deployment(args.build, folder)
        for t in recorders:
            t.join()
        assert sorted(replays) == list(range(2, 8)), "recording failed"
        steps = [("a win from the game through the balancer is verified and shown",
                  lambda: a_win_from_the_game_is_verified_and_shown(d, args.build, recordings)),
                 ("a revoked or rotated token is refused by every instance at once",
                  lambda: revoked_token_is_refused_everywhere_at_once(d)),
                 ("operations: health, readiness, request ids and metrics", lambda: operations(d)),
                 ("boards fall back to the primary while the replica is down, and come back",
                  lambda: boards_fall_back_to_the_primary_and_come_back(d, replays.pop(7))),
                 ("an instance killed during a burst loses no accepted run",
                  lambda: killed_instance_loses_no_accepted_run(d, replays)),
                 ("runs kept by an instance killed while it plays them are played by the others",
                  lambda: runs_kept_by_a_killed_instance_are_played_by_the_others(d, replays))]
        for name, step in steps:
            print("--", name, flush=True)
            step()
        print("all passed")
    finally:
        if d:
            d.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(recordings, ignore_errors=True)


if __name__ == "__main__":
    main()
