#!/usr/bin/python3
"""The page from disk in three browser engines, the same checks in each.

usage: page_test.py PAGE SMALL_MEMORY_PAGE HASH_PAGE [ENGINE...] [-k PART_OF_A_TEST_NAME]

PAGE is dist's mirtolk-VERSION.html; SMALL_MEMORY_PAGE is the same program
linked with too little memory for the table; HASH_PAGE is the test build that
hashes the table in the browser. ENGINE is Chromium, Firefox or WebKitGTK
(default: all three), each a test class, so each test's name carries its
engine. Debian's browsers, started once per engine; no server, no network:

  Chromium   chromium through Debian's chromedriver and python3-selenium
  Firefox    firefox-esr through puppeteer-core (npm) and WebDriver BiDi, in
             Debian's node: firefox_bridge.mjs
  WebKitGTK  MiniBrowser through Debian's WebKitWebDriver and python3-selenium,
             on an Xvfb display of its own

axe-core (npm) audits the page in each.
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = pathlib.Path(__file__).resolve().parent
PAGE = SMALL_MEMORY_PAGE = HASH_PAGE = None
AXE = HERE / "node_modules" / "axe-core" / "axe.min.js"
# Debian's node, whatever node comes first on the PATH.
NODE = "/usr/bin/node"
TABLE_SHA256 = "10eaf4dea5dcc596d066eb06385638675edf1652ce81de2e8e107f8d2b52f3ca"

# The controls at their twips (Left, Top, Width, Height), 15 twips to a CSS pixel.
LAYOUT = {
    "Text1": (1680, 690, 1215, 495),
    "Text2": (1680, 1260, 1215, 495),
    "Command1": (1680, 1830, 1215, 495),
    "Text3": (1680, 2475, 1215, 495),
    "Label1_0": (660, 855, 720, 255),
    "Label1_1": (660, 1320, 720, 255),
}
TAB_ORDER = ["Text1", "Text2", "Command1", "Text3"]
# Each control's accessible name and role.
NAMES = {"Text1": ("White", "textbox"), "Text2": ("Black", "textbox"),
         "Text3": ("Answer", "textbox"), "Command1": ("Calc", "button")}

# The end-to-end queries of the desktop windows (tests/window_e2e.sh).
QUERIES = [
    ("10", "3", "7.279720"),
    ("3", "10", "0.000000"),
    ("5000", "5000", "36.900218"),
    ("abc", "3", "Error"),
    ("5001", "0", "Error"),
]

# Texts no keyboard types, put into the boxes as a paste would, as UTF-16 code
# units: each answers Error or its cell, as on Linux.
BAD_TEXTS = [
    ("blanks around the count", [0x20, 0x09] + [ord(c) for c in "10"] + [0x20], "3", "7.279720"),
    ("a NUL after the count", [ord(c) for c in "10"] + [0], "3", "Error"),
    ("a NUL alone", [0], "3", "Error"),
    ("control characters", [0x01, 0x1B, 0x7F] + [ord(c) for c in "10"], "3", "Error"),
    ("a lone high surrogate", [0xD800], "3", "Error"),
    ("a lone low surrogate after the count", [ord(c) for c in "10"] + [0xDC00], "3", "Error"),
    ("a right-to-left mark before the count", [0x200F] + [ord(c) for c in "10"], "3", "Error"),
    ("a right-to-left override around the count", [0x202E] + [ord(c) for c in "10"] + [0x202C], "3", "Error"),
    ("Arabic-Indic digits", [0x0661, 0x0660], "3", "Error"),
    ("100,000 leading zeros", [0x30] * 100000 + [ord(c) for c in "10"], "3", "7.279720"),
    ("100,000 digits", [0x31] * 100000, "3", "Error"),
]

# Pages that cannot start, each the page with one edit: the page must say why.
BROKEN_PAGES = [
    ("a browser without WebAssembly", "<head>", "<head><script>delete window.WebAssembly</script>",
     "this browser has no WebAssembly"),
    ("WebAssembly that does not compile", r'(id="mirtolk-wasm">)[^<]*', r"\1AGFzbQEAAAAB",
     "this browser cannot compile its WebAssembly"),
    ("JavaScript that does not parse", r"var mirtolkWeb\s*=", "var mirtolkWeb = ) +",
     "this browser cannot run its JavaScript"),
]

# axe-core's rule sets: WCAG 2.0 and 2.1, A and AA, and its best practices.
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]

# Records, before the page's own script runs, every request the page's policy
# refused (where the engine can add a script to a document before its own).
RECORD_REFUSALS = ("window.mirtolkRefused = [];"
                   "document.addEventListener('securitypolicyviolation', function(e) {"
                   " window.mirtolkRefused.push(e.blockedURI + ' (' + e.violatedDirective + ')'); });")


# --- The engines: one small adapter each over what its driver offers. -------

class SeleniumEngine:
    """Chromium and WebKitGTK, through Debian's python3-selenium."""
    KEYS = {"Tab": Keys.TAB, "Enter": Keys.ENTER, "Escape": Keys.ESCAPE, "Space": Keys.SPACE}

    def quit(self):
        self.driver.quit()

    def version(self):
        return self.driver.capabilities.get("browserVersion")

    def open(self, url):
        self.driver.get(url)

    def js(self, body, *args):
        return self.driver.execute_script(body, *args)

    def js_await(self, body, *args):
        """The value the body's promise gives; its rejection raises."""
        result = self.driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "Promise.resolve((function() {" + body + "\n}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))"
            ".then(function(v) { done({value: v}); }, function(e) { done({rejected: String(e)}); });", *args)
        if "rejected" in result:
            raise RuntimeError(result["rejected"])
        return result["value"]

    def keys(self, keys):
        chain = webdriver.ActionChains(self.driver)
        for k in keys:
            if k == "Shift+Tab":
                chain.key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT)
            else:
                chain.send_keys(self.KEYS.get(k, k))
        chain.perform()

    def type(self, id, text):
        self.driver.find_element(By.ID, id).send_keys(text)

    def click(self, id):
        self.driver.find_element(By.ID, id).click()

    def has_accessible_name(self, id, name, role):
        return self.driver.find_element(By.ID, id).accessible_name == name


class Chromium(SeleniumEngine):
    def __init__(self):
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        self.profile = tempfile.mkdtemp(prefix="mirtolk-chromium-")
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage", "--user-data-dir=" + self.profile):
            options.add_argument(flag)
        # Every request the page makes, from the browser's own network log.
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        from selenium.webdriver.chrome.service import Service
        service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(120)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_REFUSALS})

    def quit(self):
        super().quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def paste(self, id, text):
        """A real paste: the text on Chromium's clipboard, then Ctrl+V in the
        box. Chromium lets the driver write the clipboard only just after
        granting it (a page from disk has no origin to keep the grant), and
        a key sent through the DevTools protocol carries its editing command,
        as Linux Chromium binds none."""
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        written = self.driver.execute_cdp_cmd("Runtime.evaluate", {
            "expression": "navigator.clipboard.writeText(%s).then(function() { return 'written'; }, String)" % json.dumps(text),
            "userGesture": True, "awaitPromise": True})
        if written["result"].get("value") != "written":
            raise RuntimeError("Chromium's clipboard: %s" % written)
        self.click(id)
        for kind in ("keyDown", "keyUp"):
            self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": kind, "modifiers": 2, "key": "v", "code": "KeyV", "windowsVirtualKeyCode": 86,
                "commands": ["paste"] if kind == "keyDown" else []})

    def requests(self, page):
        """Every URL the page's document asked for since the last call,
        from Chromium's network log, and its console's errors."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if (message["method"] == "Network.requestWillBeSent"
                    and message["params"].get("documentURL") == page):
                urls.append(message["params"]["request"]["url"])
        errors = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        return urls, errors

    def color_scheme(self, scheme):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})


class WebKitGTK(SeleniumEngine):
    MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

    def __init__(self):
        # An Xvfb display of its own; Xvfb picks a free number and says which.
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        display = b""
        while not display.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            display += chunk
        os.close(read)
        os.environ["DISPLAY"] = ":" + display.decode().strip()
        from selenium.webdriver.webkitgtk.options import Options
        options = Options()
        options.binary_location = self.MINIBROWSER
        options.add_argument("--automation")
        try:
            try:  # Selenium 4.10 and later (Debian 13)
                from selenium.webdriver.webkitgtk.service import Service
                self.driver = webdriver.WebKitGTK(options=options, service=Service(executable_path="/usr/bin/WebKitWebDriver"))
            except TypeError:  # Selenium 4.8 (Debian 12)
                self.driver = webdriver.WebKitGTK(options=options, executable_path="/usr/bin/WebKitWebDriver")
        except BaseException:
            self.xvfb.terminate()
            raise
        self.driver.set_script_timeout(120)

    def quit(self):
        try:
            super().quit()
        finally:
            self.xvfb.terminate()
            self.xvfb.wait()

    def paste(self, id, text):
        """A real paste: the text on the X display's clipboard (xclip holds
        it), then Ctrl+V in the box."""
        holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            holder.stdin.write(text.encode())
            holder.stdin.close()
            # xclip owns the clipboard once it has read everything.
            self.click(id)
            for _ in range(200):
                if subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                  capture_output=True).returncode == 0:
                    break
                time.sleep(0.05)
            webdriver.ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL).perform()
        finally:
            holder.kill()
            holder.wait()

    def requests(self, page):
        """WebKitWebDriver has no network log and no console: what the page
        loaded is in its resource timing, and what the policy refused cannot
        be seen, as no script can run before the page's own."""
        return self.js("return performance.getEntriesByType('resource').map(function(e) { return e.name; })"), []

    def color_scheme(self, scheme):
        raise unittest.SkipTest("WebKitWebDriver cannot emulate prefers-color-scheme")


class Firefox:
    """Firefox ESR through firefox_bridge.mjs (puppeteer-core over WebDriver BiDi)."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="mirtolk-firefox-")
        env = dict(os.environ, PUPPETEER_SKIP_DOWNLOAD="1", MOZ_CRASHREPORTER_DISABLE="1")
        self.bridge = subprocess.Popen([NODE, str(HERE / "firefox_bridge.mjs"), self.profile], env=env,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.call("preload", source=RECORD_REFUSALS)

    def call(self, op, **args):
        self.bridge.stdin.write(json.dumps(dict(args, op=op)) + "\n")
        self.bridge.stdin.flush()
        line = self.bridge.stdout.readline()
        if not line:
            raise RuntimeError("the Firefox bridge ended")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError("Firefox: " + answer["error"])
        return answer["value"]

    def quit(self):
        try:
            self.bridge.stdin.write(json.dumps({"op": "quit"}) + "\n")
            self.bridge.stdin.close()
            self.bridge.wait(60)
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def version(self):
        return self.call("version")

    def open(self, url):
        self.call("open", url=url)

    def js(self, body, *args):
        return self.call("js", body=body, args=list(args))

    js_await = js

    def keys(self, keys):
        self.call("keys", keys=list(keys))

    def type(self, id, text):
        self.call("type", id=id, text=text)

    def click(self, id):
        self.call("click", id=id)

    def has_accessible_name(self, id, name, role):
        return self.call("named", name=name, role=role) == [id]

    def paste(self, id, text):
        """A real paste: the text on Firefox's clipboard, then Ctrl+V in the box."""
        self.click(id)
        self.call("paste", text=text)

    def requests(self, page):
        """Every URL the page asked for since the last call (BiDi's network
        events) and its console's errors."""
        log = self.call("log")
        return [u for u in log["requests"] if u != page], log["errors"]

    def color_scheme(self, scheme):
        raise unittest.SkipTest("WebDriver BiDi in Firefox ESR cannot emulate prefers-color-scheme")


# --- The checks, the same in every engine. -----------------------------------

class PageTests:
    engine_class = None

    @classmethod
    def setUpClass(cls):
        if not AXE.exists():
            raise RuntimeError(f"{AXE} is missing: bash scripts/install-deps web")
        cls.axe_source = AXE.read_text(encoding="utf-8")
        cls.engine = cls.engine_class()

    @classmethod
    def tearDownClass(cls):
        cls.engine.quit()

    def open(self, page=None):
        """Loads the page afresh and waits for the form, or for a message."""
        self.engine.open(pathlib.Path(page or PAGE).resolve().as_uri())
        self.engine.js_await(
            "return new Promise(function(shown, failed) {"
            " var end = Date.now() + 60000;"
            " (function look() {"
            "  var f = document.getElementById('frmTovix');"
            "  if ((f && !f.hidden) || document.getElementById('mirtolk-message').open) shown(true);"
            "  else if (Date.now() > end) failed('neither the form nor a message in 60 s');"
            "  else setTimeout(look, 20);"
            " })(); });")

    def js(self, body, *args):
        return self.engine.js(body, *args)

    def value(self, id):
        return self.js("return document.getElementById(arguments[0]).value", id)

    def focused(self):
        return self.js("return document.activeElement && document.activeElement.id")

    def focus(self, id):
        self.js("document.getElementById(arguments[0]).focus()", id)

    def clear(self, id):
        self.js("var b = document.getElementById(arguments[0]); b.value = '';"
                "b.dispatchEvent(new Event('input', {bubbles: true}));", id)

    def put(self, id, units):
        """Puts the code units into the box as the user's edit would."""
        self.js("var box = document.getElementById(arguments[0]), u = arguments[1], s = '';"
                "for (var i = 0; i < u.length; i += 8192) s += String.fromCharCode.apply(null, u.slice(i, i + 8192));"
                "box.value = s; box.dispatchEvent(new Event('input', {bubbles: true}));", id, units)

    def message(self):
        return self.js(
            "var d = document.getElementById('mirtolk-message');"
            "return d.open ? [document.getElementById('mirtolk-message-title').textContent,"
            " document.getElementById('mirtolk-message-text').textContent] : null;")

    def audit(self, tags=AXE_TAGS, rules=None):
        """axe-core's violations on the page as it is, as 'rule: elements'.
        The driver's script is not the page's, so the page's policy does not
        refuse it."""
        if not self.js("return typeof axe == 'object'"):
            self.js(self.axe_source + "\nreturn typeof axe == 'object';")
        run_only = {"type": "rule", "values": rules} if rules else {"type": "tag", "values": tags}
        result = self.engine.js_await(
            "return axe.run(document, {runOnly: arguments[0], resultTypes: ['violations']}).then(function(r) {"
            " return r.violations.map(function(v) {"
            "  return v.id + ': ' + v.nodes.map(function(n) { return n.target.join(' '); }).join(', '); }); });",
            run_only)
        self.assertNotIsInstance(result, dict, result)
        return result

    def test_layout_title_and_icon(self):
        self.open()
        self.assertEqual(self.js("return document.title"), "Mirtolk")
        rects = self.js(
            "var out = {};"
            "arguments[0].forEach(function(id) { var r = document.getElementById(id).getBoundingClientRect();"
            " out[id] = [r.left, r.top, r.width, r.height]; });"
            "return out;", ["frmTovix"] + list(LAYOUT))
        form = rects["frmTovix"]
        self.assertEqual((form[2], form[3]), (4560 / 15, 3030 / 15))
        # Where it always was: nothing the page adds for screen readers moves it.
        self.assertEqual((form[0], form[1]), (16, 16))
        for id, twips in LAYOUT.items():
            with self.subTest(control=id):
                r = rects[id]
                self.assertEqual((r[0] - form[0], r[1] - form[1], r[2], r[3]), tuple(t / 15 for t in twips))
        self.assertEqual(self.js("return ['Command1', 'Label1_0', 'Label1_1'].map(function(id) {"
                                 " return document.getElementById(id).textContent; })"),
                         ["Calc", "White", "Black"])
        self.assertEqual([self.value(n) for n in ("Text1", "Text2", "Text3")], ["", "", ""])
        icons = self.js("return Array.from(document.querySelectorAll('link[rel=icon]'), function(l) { return l.href; });")
        self.assertTrue(icons and all(i.startswith("data:image/") for i in icons), icons)

    def test_queries_typed_key_by_key(self):
        for white, black, answer in QUERIES:
            with self.subTest(white=white, black=black):
                self.open()
                self.assertEqual(self.focused(), "Text1")
                # As a person would: type, Tab, type, Tab, Space on Calc, Tab to the answer.
                self.engine.keys(list(white) + ["Tab"] + list(black) + ["Tab", "Space", "Tab"])
                self.assertEqual(self.focused(), "Text3")
                self.assertEqual(self.value("Text3"), answer)

    def test_click_answers_and_replaces_the_answer_box(self):
        self.open()
        self.engine.type("Text1", "26")
        self.engine.type("Text2", "26")
        self.engine.click("Command1")
        self.assertEqual(self.value("Text3"), "2.624476")
        # The answer box is editable; the next Calc replaces whatever it holds.
        self.engine.type("Text3", " typed")
        self.assertEqual(self.value("Text3"), "2.624476 typed")
        self.clear("Text1")
        self.engine.type("Text1", "x")
        self.engine.click("Command1")
        self.assertEqual(self.value("Text3"), "Error")

    def test_tab_order_both_ways(self):
        self.open()
        self.assertEqual(self.focused(), "Text1")
        for key, order in (("Tab", TAB_ORDER[1:] + TAB_ORDER[:1]), ("Shift+Tab", TAB_ORDER[::-1])):
            seen = []
            for _ in order:
                self.engine.keys([key])
                seen.append(self.focused())
            with self.subTest(key=key):
                self.assertEqual(seen, order)

    def test_enter_and_esc_press_nothing(self):
        self.open()
        self.engine.type("Text1", "10")
        self.engine.type("Text2", "3")
        for id in ("Text1", "Text2", "Command1"):
            for key in ("Enter", "Escape"):
                with self.subTest(control=id, key=key):
                    self.focus(id)
                    self.engine.keys([key])
                    self.assertEqual(self.value("Text3"), "")
        # Space on the focused button does press it.
        self.engine.keys(["Space"])
        self.assertEqual(self.value("Text3"), "7.279720")

    def test_accessible_names(self):
        # As the engine's own accessibility code computes them.
        self.open()
        for id, (name, role) in NAMES.items():
            with self.subTest(control=id):
                self.assertTrue(self.engine.has_accessible_name(id, name, role), (id, name, role))
        # The window and its caption, as the page's level-one heading, in its main landmark.
        self.assertEqual(self.js(
            "var h = document.querySelector('main h1'), f = document.querySelector('main #frmTovix');"
            "return [h && h.textContent, !!f];"), ["Mirtolk", True])

    def test_no_network_request(self):
        page = pathlib.Path(PAGE).resolve().as_uri()
        self.engine.requests(page)
        self.open()
        self.engine.type("Text1", "10")
        self.engine.type("Text2", "3")
        self.engine.click("Command1")
        self.assertEqual(self.value("Text3"), "7.279720")
        urls, errors = self.engine.requests(page)
        # The browser's own load of the tab's icon, from the page's data: URL, is no request of the page's.
        icons = self.js("return Array.from(document.querySelectorAll('link[rel=icon]'), function(l) { return l.href; });")
        self.assertEqual([u for u in urls if u != page and u not in icons], [])
        # Nor anything the page's policy had to refuse, nor any other error.
        self.assertEqual(errors, [])
        self.assertEqual(self.js("return window.mirtolkRefused || []"), [])

    def test_bad_input_answers_error_or_its_cell(self):
        self.open()
        for what, white, black, answer in BAD_TEXTS:
            with self.subTest(what=what):
                self.put("Text1", white)
                self.put("Text2", [ord(c) for c in black])
                self.engine.click("Command1")
                self.assertEqual(self.value("Text3"), answer)

    def test_a_million_characters_pasted(self):
        self.open()
        for text, answer in (("0" * 999998 + "10", "7.279720"), ("1" * 1000000, "Error")):
            with self.subTest(answer=answer):
                self.clear("Text1")
                self.engine.paste("Text1", text)
                held = self.js("return document.getElementById('Text1').value.length")
                if isinstance(self.engine, WebKitGTK) and held == WEBKIT_TEXT_FIELD_MAX:
                    # WebKit's text fields hold at most 524,288 characters, its
                    # own limit for typing, pasting and scripts alike, which no
                    # page can lift: the box holds the paste's start, and Calc
                    # answers for that.
                    self.assertTrue(self.js("return arguments[0].startsWith(document.getElementById('Text1').value)", text))
                    answer = "Error" if text.startswith("1") else self.answer_for("0", "3")
                else:
                    self.assertEqual(held, len(text))
                    self.assertTrue(self.js("return document.getElementById('Text1').value === arguments[0]", text))
                self.clear("Text2")
                self.engine.type("Text2", "3")
                self.engine.click("Command1")
                self.assertEqual(self.value("Text3"), answer)

    def answer_for(self, white, black):
        """The answer to a query typed afresh, the boxes' texts kept."""
        kept = self.js("return [document.getElementById('Text1').value, document.getElementById('Text2').value]")
        self.put("Text1", [ord(c) for c in white])
        self.put("Text2", [ord(c) for c in black])
        self.engine.click("Command1")
        answer = self.value("Text3")
        self.put("Text1", [ord(c) for c in kept[0]])
        self.put("Text2", [ord(c) for c in kept[1]])
        return answer

    def test_run_time_error_ends_the_program(self):
        self.open()
        self.engine.type("Text2", "3")
        # A box that is gone: reading it is a run-time error.
        self.js("document.getElementById('Text1').remove()")
        self.engine.click("Command1")
        self.assertEqual(self.message(),
                         ["Mirtolk", "Run-time error 2: Text1 is gone, reading the text of Text1"])
        self.assertEqual(self.value("Text3"), "Error")
        # The program has ended: the form takes no input, and even a click sent
        # to the button past the browser is not answered.
        self.assertTrue(self.js("return document.getElementById('frmTovix').inert"))
        self.js("document.getElementById('Text3').value = '';"
                "document.getElementById('Command1').click();")
        self.assertEqual(self.value("Text3"), "")
        self.engine.click("mirtolk-message-ok")
        self.assertIsNone(self.message())

    def test_too_little_memory_shows_the_size_and_no_form(self):
        self.open(SMALL_MEMORY_PAGE)
        title, text = self.message()
        self.assertEqual(title, "Mirtolk")
        self.assertIn("102246656 bytes (98 MiB)", text)
        self.assertFalse(self.js("var f = document.getElementById('frmTovix'); return !!f && !f.hidden;"))

    def test_a_page_that_cannot_start_says_why(self):
        page = pathlib.Path(PAGE).read_text()
        with tempfile.TemporaryDirectory() as folder:
            for what, pattern, edit, why in BROKEN_PAGES:
                with self.subTest(what=what):
                    broken = pathlib.Path(folder, "broken.html")
                    broken.write_text(re.sub(pattern, edit, page, count=1))
                    self.open(broken)
                    title, text = self.message()
                    self.assertEqual(title, "Mirtolk")
                    self.assertTrue(text.startswith("Mirtolk cannot start: " + why), text)

    def test_table_hashed_in_this_engine(self):
        # This engine's own WebAssembly compiler, every path the build has.
        self.engine.open(pathlib.Path(HASH_PAGE).resolve().as_uri())
        lines = self.engine.js_await(
            "return new Promise(function(done, failed) {"
            " var end = Date.now() + 120000;"
            " (function look() {"
            "  var out = document.getElementById('sha256');"
            "  if (out.dataset.done) done(out.textContent);"
            "  else if (Date.now() > end) failed('no hash in 120 s: ' + out.textContent);"
            "  else setTimeout(look, 50);"
            " })(); });").split("\n")
        hashes = dict(line.split(" ") for line in lines if line)
        print(f"\n  {type(self.engine).__name__} {self.engine.version()}: {hashes}", file=sys.stderr)
        self.assertIn("Portable", hashes)
        for path, got in hashes.items():
            with self.subTest(path=path):
                self.assertEqual(got, TABLE_SHA256)

    def test_audit_finds_no_violation(self):
        self.open()
        with self.subTest(moment="the window just shown"):
            self.assertEqual(self.audit(), [])
        self.engine.type("Text1", "10")
        self.engine.type("Text2", "3")
        self.engine.click("Command1")
        self.assertEqual(self.value("Text3"), "7.279720")
        with self.subTest(moment="after a Calc"):
            self.assertEqual(self.audit(), [])
        self.js("document.getElementById('Text1').remove()")
        self.engine.click("Command1")
        self.assertIsNotNone(self.message())
        with self.subTest(moment="the run-time error's message open"):
            self.assertEqual(self.audit(), [])

    def test_colour_schemes(self):
        colours = ("var s = function(id, p) { return getComputedStyle(id ? document.getElementById(id) : document.body)[p]; };"
                   "return {page: s(null, 'backgroundColor'), text: s('Label1_0', 'color'),"
                   " box: s('Text1', 'backgroundColor'), boxText: s('Text1', 'color'),"
                   " button: s('Command1', 'backgroundColor'), buttonText: s('Command1', 'color')};")
        try:
            self.engine.color_scheme("dark")
            self.open()
            dark = self.js(colours)
            dark_violations = self.audit(rules=["color-contrast"])
        finally:
            self.engine.color_scheme("light")
        self.open()
        light = self.js(colours)
        # The light scheme as the page has always looked.
        self.assertEqual(light, {"page": "rgb(240, 240, 240)", "text": "rgb(0, 0, 0)",
                                 "box": "rgb(255, 255, 255)", "boxText": "rgb(0, 0, 0)",
                                 "button": "rgb(225, 225, 225)", "buttonText": "rgb(0, 0, 0)"})
        self.assertEqual(self.audit(rules=["color-contrast"]), [])
        # Dark: dark grounds, light text, and still legible to axe.
        for ground, text in (("page", "text"), ("box", "boxText"), ("button", "buttonText")):
            with self.subTest(part=ground):
                self.assertLess(luminance(dark[ground]), 0.2, dark)
                self.assertGreater(luminance(dark[text]), 0.5, dark)
        self.assertEqual(dark_violations, [])


WEBKIT_TEXT_FIELD_MAX = 524288


def luminance(rgb):
    """WCAG's relative luminance of a computed 'rgb(r, g, b)'."""
    channels = [int(c) / 255 for c in rgb[rgb.index("(") + 1:rgb.index(")")].split(",")[:3]]
    lin = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


class ChromiumPage(PageTests, unittest.TestCase):
    engine_class = Chromium


class FirefoxPage(PageTests, unittest.TestCase):
    engine_class = Firefox


class WebKitGTKPage(PageTests, unittest.TestCase):
    engine_class = WebKitGTK


ENGINES = {"Chromium": ChromiumPage, "Firefox": FirefoxPage, "WebKitGTK": WebKitGTKPage}

if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PAGE, SMALL_MEMORY_PAGE, HASH_PAGE = sys.argv[1:4]
    rest = sys.argv[4:]
    engines = [a for a in rest if a in ENGINES] or list(ENGINES)
    options = [a for a in rest if a not in ENGINES]
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(ENGINES[e]) for e in engines)
    if "-k" in options:
        pattern = options[options.index("-k") + 1]
        suite = unittest.TestSuite(t for s in suite for t in s if pattern in t.id())
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
