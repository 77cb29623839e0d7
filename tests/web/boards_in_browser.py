#!/usr/bin/python3
"""The public boards in a real browser: Debian's Chromium, headless, driven through chromedriver.

Usage: boards_in_browser.py --server OFFROAD_SERVER --game OFFROAD [--screenshots DIR] [--docs DIR]
Screenshots go to --screenshots, or to --docs (the README's copies) with OFFROAD_SCREENSHOTS=1.
Exits 77 (a skip for CTest) when Chromium or its driver is not installed.
"""
import argparse
import base64
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

if not (os.access(CHROMIUM, os.X_OK) and os.access(DRIVER, os.X_OK)):
    print("SKIPPED: the browser tests need Debian's chromium and chromium-driver (tools/setup.sh installs them)")
    sys.exit(77)

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

ARGS = None
DEADLINE = 90  # seconds any one condition may take on a loaded machine


def browser(tmp, javascript=True, width=1280, height=900, phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                "--user-data-dir=" + tempfile.mkdtemp(dir=tmp), f"--window-size={width},{height}"]:
        options.add_argument(arg)
    if os.geteuid() == 0:  # Chromium's sandbox refuses to start as root
        options.add_argument("--no-sandbox")
    if phone:  # a phone's screen: its width in CSS pixels and a touch screen
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": 1, "touch": True}})
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(DEADLINE)
    return driver


def wait(driver, condition, what):
    # The page redraws its board by itself: a row read while it is replaced is a "not yet".
    return WebDriverWait(driver, DEADLINE, poll_frequency=0.2,
                         ignored_exceptions=(StaleElementReferenceException,)).until(lambda d: condition(d), what)


class Server:
    """offroad-server on a free port, on a database of its own."""

    def __init__(self, tmp):
        self.dir = os.path.join(tmp, "server")
        env = dict(os.environ, OFFROAD_TOKEN_HASH_OPS="1", OFFROAD_TOKEN_HASH_MEM="8192")
        self.log = open(os.path.join(tmp, "server.log"), "w")
        self.process = subprocess.Popen(
            [ARGS.server, "--port", "0", "--data-dir", self.dir, "--workers", "2", "--accept-autopilot",
             "--address-rate", "100000"],
            stdout=subprocess.PIPE, stderr=self.log, env=env, text=True)
        line = self.process.stdout.readline()  # "listening on 127.0.0.1:PORT (...)"
        if not line.startswith("listening on "):
            raise RuntimeError("offroad-server did not start: " + line)
        self.url = "http://127.0.0.1:" + line.split(":")[1].split(" ")[0]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=DEADLINE)
        self.process.stdout.close()
        self.log.close()

    def api(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url + path, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(request, timeout=DEADLINE) as answer:
            return json.loads(answer.read())


def game(tmp, *args, data=None):
    """The game, headless, with its own data folder unless given one; returns what it printed."""
    data = data or tempfile.mkdtemp(dir=tmp)
    env = dict(os.environ, OFFROAD_TOKEN_HASH_OPS="1", OFFROAD_TOKEN_HASH_MEM="8192")
    run = subprocess.run([ARGS.game, "--headless", "--data-dir", data, *args], capture_output=True, text=True,
                         env=env, timeout=600)
    if run.returncode != 0:
        raise AssertionError(f"offroad {' '.join(args)} exited {run.returncode}:\n{run.stdout}{run.stderr}")
    return run.stdout


def won_on_server(tmp, server, name, level=1, vehicle=0, data=None):
    out = game(tmp, "--level", str(level), "--vehicle", str(vehicle), "--server", server.url, "--player", name,
               data=data)
    if f"Score accepted: level {level}" not in out:
        raise AssertionError("the win was not accepted:\n" + out)
    return out


class BoardsInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="boards_in_browser_")
        cls.server = Server(cls.tmp)
        cls.driver = browser(cls.tmp)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def cell_texts(self, driver, css):
        # The page swaps in its refreshed rows by itself: rows found just before a swap are read again.
        end = time.monotonic() + DEADLINE
        while True:
            try:
                return [e.text for e in driver.find_elements(By.CSS_SELECTOR, css)]
            except StaleElementReferenceException:
                if time.monotonic() > end:
                    raise

    def test_a_headless_win_shows_on_the_levels_page_and_on_the_players_page(self):
        won_on_server(self.tmp, self.server, "Ridge Pilot", level=1, vehicle=0)
        d = self.driver
        d.get(self.server.url + "/boards/1")
        self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, "Level 1")
        wait(d, lambda d: "Ridge Pilot" in self.cell_texts(d, "#board td.name"), "the win on the board")
        row = [r for r in d.find_elements(By.CSS_SELECTOR, "#board tbody tr") if "Ridge Pilot" in r.text][0]
        # Level 1's limit is 45 s: a win is shown as minutes, seconds and hundredths under it.
        self.assertRegex(row.find_element(By.CSS_SELECTOR, "td.time").text, r"^0:[0-4]\d\.\d\d$")
        replay = row.find_element(By.CSS_SELECTOR, "td.replay a").get_attribute("href")
        self.assertRegex(replay, r"/runs/\d+\.orr$")
        with urllib.request.urlopen(replay, timeout=DEADLINE) as answer:
            self.assertEqual(answer.read()[:8], b"ORTRPLAY")
        # Through the row's link to the player's page: the level's rank and time, and an achievement.
        row.find_element(By.CSS_SELECTOR, "td.name a").click()
        wait(d, lambda d: d.find_element(By.TAG_NAME, "h1").text == "Ridge Pilot", "the player's page")
        self.assertRegex(d.current_url, r"/players/\d+$")
        level = [r for r in d.find_elements(By.CSS_SELECTOR, "tbody tr") if r.text.startswith("Level 1 ")][0]
        self.assertRegex(level.find_element(By.CSS_SELECTOR, "td.rank").text, r"^\d+ of \d+$")
        self.assertEqual(level.find_element(By.CSS_SELECTOR, "td.replay a").get_attribute("href"), replay)
        unlocked = self.cell_texts(d, ".achievements li.unlocked .title")
        self.assertIn("First finish", unlocked)

    def test_a_name_full_of_markup_shows_as_text_and_runs_nothing(self):
        # The service's own names hold no markup; one that got into the database some other way must
        # still be only text.
        markup = "<script>window.ran=1</script><img src=x onerror=\"window.ran=2\"><b>bold</b>\"'&amp;"
        account = self.server.api("POST", "/v1/accounts", {"name": "Plain Name"})
        with sqlite3.connect(os.path.join(self.server.dir, "service.db"), timeout=DEADLINE) as db:
            db.execute("UPDATE players SET name = ? WHERE id = ?", (markup, account["player"]))
        recorded = os.path.join(self.tmp, "level2.orr")
        game(self.tmp, "--level", "2", "--record", recorded)
        with open(recorded, "rb") as f:
            replay = base64.b64encode(f.read()).decode()
        self.server.api("POST", "/v1/scores", {"replay": replay}, account["token"])

        d = self.driver
        pages = [self.server.url + "/boards/2", self.server.url + "/players/%d" % account["player"]]
        for page in pages:
            with self.subTest(page=page):
                d.get(page)
                names = self.cell_texts(d, "td.name") + [d.find_element(By.TAG_NAME, "h1").text]
                self.assertIn(markup, names)
                self.assertFalse(d.find_elements(By.CSS_SELECTOR, "main img[src='x'], main b"))
                self.assertIsNone(d.execute_script("return window.ran"))
                self.assertEqual(len(d.find_elements(By.TAG_NAME, "script")), 1 if "/boards/" in page else 0)
                with self.assertRaises(NoAlertPresentException):
                    d.switch_to.alert.text
        # The search box echoes what was typed as text too (the box takes 32 characters).
        search = "<b>b</b><script>ran=3</script>"
        d.get(self.server.url + "/players")
        d.find_element(By.CSS_SELECTOR, "form.search input[name=name]").send_keys(search)
        d.find_element(By.CSS_SELECTOR, "form.search button").click()
        wait(d, lambda d: "/players?name=" in d.current_url, "the search's page")
        self.assertIn(search, d.find_element(By.CSS_SELECTOR, "main .note").text)
        self.assertEqual(d.find_element(By.CSS_SELECTOR, "form.search input[name=name]").get_attribute("value"),
                         search)
        self.assertFalse(d.find_elements(By.CSS_SELECTOR, "main b"))
        self.assertIsNone(d.execute_script("return window.ran"))

    def test_a_board_refreshes_by_itself_after_a_new_best(self):
        won_on_server(self.tmp, self.server, "Early Bird", level=3, vehicle=0)
        d = self.driver
        d.get(self.server.url + "/boards/3")
        wait(d, lambda d: "Early Bird" in self.cell_texts(d, "#board td.name"), "the first run on the board")
        d.execute_script("window.sameLoad = true")  # gone if the page were loaded again
        won_on_server(self.tmp, self.server, "Late Comer", level=3, vehicle=1)
        wait(d, lambda d: "Late Comer" in self.cell_texts(d, "#board td.name"), "the new best, unasked")
        self.assertTrue(d.execute_script("return window.sameLoad === true"), "the page was reloaded")
        self.assertIn("2 players", d.find_element(By.CSS_SELECTOR, "#board .count").text)

    def test_the_pages_work_with_javascript_off(self):
        won_on_server(self.tmp, self.server, "No Script", level=4, vehicle=0)
        d = browser(self.tmp, javascript=False)
        try:
            d.get(self.server.url + "/")
            self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, "All levels")
            d.find_element(By.LINK_TEXT, "4").click()
            wait(d, lambda d: d.find_element(By.TAG_NAME, "h1").text == "Level 4", "level 4's board")
            d.find_element(By.LINK_TEXT, "This week").click()
            wait(d, lambda d: d.current_url.endswith("/boards/4?period=week"), "this week's board")
            self.assertIn("No Script", self.cell_texts(d, "#board td.name"))
            d.find_element(By.LINK_TEXT, "No Script").click()
            wait(d, lambda d: d.find_element(By.TAG_NAME, "h1").text == "No Script", "the player's page")
            d.find_element(By.CSS_SELECTOR, "form.search input[name=name]").send_keys("no scr")
            d.find_element(By.CSS_SELECTOR, "form.search button").click()
            wait(d, lambda d: "/players?name=" in d.current_url, "the search's page")
            self.assertIn("No Script", self.cell_texts(d, ".found li"))
        finally:
            d.quit()

    def test_zz_screenshots_of_a_board_and_a_player_on_a_desktop_and_a_phone(self):
        if not ARGS.screenshots:
            self.skipTest("no --screenshots folder")
        for name, vehicle in [("Gravel King", 2), ("Muddy Boots", 3), ("Axle Grease", 4)]:
            won_on_server(self.tmp, self.server, name, level=1, vehicle=vehicle)
        hopper = tempfile.mkdtemp(dir=self.tmp)  # one player, signed in once, winning three levels
        for level, vehicle in [(1, 1), (5, 0), (6, 0)]:
            won_on_server(self.tmp, self.server, "Dune Hopper", level=level, vehicle=vehicle, data=hopper)
        d = self.driver
        d.get(self.server.url + "/boards/1")
        wait(d, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#board tbody tr")) >= 5, "five rows")
        d.save_screenshot(os.path.join(ARGS.screenshots, "web_board.png"))
        d.find_element(By.LINK_TEXT, "Dune Hopper").click()
        wait(d, lambda d: d.find_element(By.TAG_NAME, "h1").text == "Dune Hopper", "the player's page")
        chrome = d.execute_script("return window.outerHeight - window.innerHeight")
        d.set_window_size(1280, d.execute_script("return document.documentElement.scrollHeight") + chrome)
        d.save_screenshot(os.path.join(ARGS.screenshots, "web_player.png"))
        d.set_window_size(1280, 900)
        phone = browser(self.tmp, width=390, height=844, phone=True)
        try:
            phone.get(self.server.url + "/boards/1")
            phone.save_screenshot(os.path.join(ARGS.screenshots, "web_board_phone.png"))
        finally:
            phone.quit()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--docs")
    ARGS, rest = parser.parse_known_args()
    if os.environ.get("OFFROAD_SCREENSHOTS", "0") not in ("", "0") and ARGS.docs:
        ARGS.screenshots = ARGS.docs
    if ARGS.screenshots:
        os.makedirs(ARGS.screenshots, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
