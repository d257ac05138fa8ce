#!/usr/bin/python3
"""The page in headless Chromium, driven through Selenium, opened from disk.

usage: page_test.py PAGE SMALL_MEMORY_PAGE

PAGE is dist's mirtolk-VERSION.html; SMALL_MEMORY_PAGE is the same program
linked with too little memory for the table. Debian's chromium, chromedriver
and python3-selenium; no server, no network.
"""
import json
import pathlib
import re
import shutil
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = SMALL_MEMORY_PAGE = None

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


def chromium():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="mirtolk-chromium-")
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Every request the page makes, from the browser's own network log.
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(60)
    return driver, profile


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver, cls.profile = chromium()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def open(self, page=None):
        """Loads the page afresh and waits for the form, or for a message."""
        self.driver.get(pathlib.Path(page or PAGE).resolve().as_uri())
        WebDriverWait(self.driver, 60).until(lambda d: d.execute_script(
            "var f = document.getElementById('frmTovix');"
            "return (f && !f.hidden) || document.getElementById('mirtolk-message').open;"))

    def box(self, name):
        return self.driver.find_element(By.ID, name)

    def value(self, name):
        return self.box(name).get_property("value")

    def focused(self):
        return self.driver.switch_to.active_element.get_attribute("id")

    def put(self, name, units):
        """Puts the code units into the box as the user's edit would."""
        self.driver.execute_script(
            "var box = document.getElementById(arguments[0]), u = arguments[1], s = '';"
            "for (var i = 0; i < u.length; i += 8192) s += String.fromCharCode.apply(null, u.slice(i, i + 8192));"
            "box.value = s; box.dispatchEvent(new Event('input', {bubbles: true}));", name, units)

    def message(self):
        return self.driver.execute_script(
            "var d = document.getElementById('mirtolk-message');"
            "return d.open ? [document.getElementById('mirtolk-message-title').textContent,"
            " document.getElementById('mirtolk-message-text').textContent] : null;")

    def requests(self, document):
        """The URLs of every request the document made since the last call
        (the browser's own pages, chrome://, load their own)."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if (message["method"] == "Network.requestWillBeSent"
                    and message["params"].get("documentURL") == document):
                urls.append(message["params"]["request"]["url"])
        return urls

    def test_layout_title_and_icon(self):
        self.open()
        d = self.driver
        self.assertEqual(d.title, "Mirtolk")
        form = self.box("frmTovix").rect
        self.assertEqual((form["width"], form["height"]), (4560 / 15, 3030 / 15))
        # Where it always was: nothing the page adds for screen readers moves it.
        self.assertEqual((form["x"], form["y"]), (16, 16))
        for name, twips in LAYOUT.items():
            with self.subTest(control=name):
                r = self.box(name).rect
                got = (r["x"] - form["x"], r["y"] - form["y"], r["width"], r["height"])
                self.assertEqual(got, tuple(t / 15 for t in twips))
        self.assertEqual(self.box("Command1").text, "Calc")
        self.assertEqual([self.box(n).text for n in ("Label1_0", "Label1_1")], ["White", "Black"])
        self.assertEqual([self.value(n) for n in ("Text1", "Text2", "Text3")], ["", "", ""])
        icons = d.execute_script(
            "return Array.from(document.querySelectorAll('link[rel=icon]'), l => l.href);")
        self.assertTrue(icons and all(i.startswith("data:image/") for i in icons), icons)

    def test_queries_typed_key_by_key(self):
        for white, black, answer in QUERIES:
            with self.subTest(white=white, black=black):
                self.open()
                self.assertEqual(self.focused(), "Text1")
                # As a person would: type, Tab, type, Tab, Space on Calc, Tab to the answer.
                chain = webdriver.ActionChains(self.driver)
                for key in list(white) + [Keys.TAB] + list(black) + [Keys.TAB, Keys.SPACE, Keys.TAB]:
                    chain.send_keys(key)
                chain.perform()
                self.assertEqual(self.focused(), "Text3")
                self.assertEqual(self.value("Text3"), answer)

    def test_click_answers_and_replaces_the_answer_box(self):
        self.open()
        self.box("Text1").send_keys("26")
        self.box("Text2").send_keys("26")
        self.box("Command1").click()
        self.assertEqual(self.value("Text3"), "2.624476")
        # The answer box is editable; the next Calc replaces whatever it holds.
        self.box("Text3").send_keys(" typed")
        self.assertEqual(self.value("Text3"), "2.624476 typed")
        self.box("Text1").clear()
        self.box("Text1").send_keys("x")
        self.box("Command1").click()
        self.assertEqual(self.value("Text3"), "Error")

    def test_tab_order_both_ways(self):
        self.open()
        self.assertEqual(self.focused(), "Text1")
        for shift, order in ((False, TAB_ORDER[1:] + TAB_ORDER[:1]), (True, TAB_ORDER[::-1])):
            seen = []
            for _ in order:
                chain = webdriver.ActionChains(self.driver)
                if shift:
                    chain.key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT)
                else:
                    chain.send_keys(Keys.TAB)
                chain.perform()
                seen.append(self.focused())
            with self.subTest(key="Shift+Tab" if shift else "Tab"):
                self.assertEqual(seen, order)

    def test_enter_and_esc_press_nothing(self):
        self.open()
        self.box("Text1").send_keys("10")
        self.box("Text2").send_keys("3")
        for name in ("Text1", "Text2", "Command1"):
            for key, label in ((Keys.ENTER, "Enter"), (Keys.ESCAPE, "Esc")):
                with self.subTest(control=name, key=label):
                    self.driver.execute_script("arguments[0].focus()", self.box(name))
                    webdriver.ActionChains(self.driver).send_keys(key).perform()
                    self.assertEqual(self.value("Text3"), "")
        # Space on the focused button does press it.
        webdriver.ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        self.assertEqual(self.value("Text3"), "7.279720")

    def test_accessible_names(self):
        self.open()
        names = {"Text1": "White", "Text2": "Black", "Text3": "Answer", "Command1": "Calc"}
        for name, wanted in names.items():
            with self.subTest(control=name):
                self.assertEqual(self.box(name).accessible_name, wanted)
        # The window and its caption, as the page's level-one heading, in its main landmark.
        self.assertEqual(self.driver.execute_script(
            "var h = document.querySelector('main h1'), f = document.querySelector('main #frmTovix');"
            "return [h && h.textContent, !!f];"), ["Mirtolk", True])

    def test_no_network_request(self):
        page = pathlib.Path(PAGE).resolve().as_uri()
        self.requests(page)
        self.driver.get_log("browser")
        self.open()
        self.box("Text1").send_keys("10")
        self.box("Text2").send_keys("3")
        self.box("Command1").click()
        self.assertEqual(self.value("Text3"), "7.279720")
        self.assertEqual([u for u in self.requests(page) if u != page], [])
        # Nor anything the page's policy had to refuse, nor any other error.
        self.assertEqual([e["message"] for e in self.driver.get_log("browser")
                          if e["level"] == "SEVERE"], [])

    def test_bad_input_answers_error_or_its_cell(self):
        self.open()
        for what, white, black, answer in BAD_TEXTS:
            with self.subTest(what=what):
                self.put("Text1", white)
                self.put("Text2", [ord(c) for c in black])
                self.box("Command1").click()
                self.assertEqual(self.value("Text3"), answer)

    def test_a_million_characters_pasted(self):
        self.open()
        # A real paste's way into the box: the browser's own text insertion.
        for text, answer in (("0" * 999998 + "10", "7.279720"), ("1" * 1000000, "Error")):
            with self.subTest(answer=answer):
                self.box("Text1").clear()
                self.box("Text1").click()
                self.driver.execute_cdp_cmd("Input.insertText", {"text": text})
                self.assertEqual(self.driver.execute_script(
                    "return document.getElementById('Text1').value.length"), len(text))
                self.box("Text2").clear()
                self.box("Text2").send_keys("3")
                self.box("Command1").click()
                self.assertEqual(self.value("Text3"), answer)

    def test_run_time_error_ends_the_program(self):
        self.open()
        self.box("Text2").send_keys("3")
        # A box that is gone: reading it is a run-time error.
        self.driver.execute_script("document.getElementById('Text1').remove()")
        self.box("Command1").click()
        self.assertEqual(self.message(),
                         ["Mirtolk", "Run-time error 2: Text1 is gone, reading the text of Text1"])
        self.assertEqual(self.value("Text3"), "Error")
        # The program has ended: the form takes no input, and even a click sent
        # to the button past the browser is not answered.
        self.assertTrue(self.driver.execute_script("return document.getElementById('frmTovix').inert"))
        self.driver.execute_script(
            "document.getElementById('Text3').value = '';"
            "document.getElementById('Command1').click();")
        self.assertEqual(self.value("Text3"), "")
        self.driver.find_element(By.ID, "mirtolk-message-ok").click()
        self.assertIsNone(self.message())

    def test_too_little_memory_shows_the_size_and_no_form(self):
        self.open(SMALL_MEMORY_PAGE)
        title, text = self.message()
        self.assertEqual(title, "Mirtolk")
        self.assertIn("102246656 bytes (98 MiB)", text)
        self.assertFalse(self.driver.execute_script(
            "var f = document.getElementById('frmTovix'); return !!f && !f.hidden;"))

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


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE, SMALL_MEMORY_PAGE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
