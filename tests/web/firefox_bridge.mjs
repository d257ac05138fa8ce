// Firefox ESR for the page's tests, driven by puppeteer-core through WebDriver
// BiDi (Debian has no geckodriver): one headless browser, one page, and one
// command a line on standard input, answered by one JSON line on standard
// output, {"value": ...} or {"error": "..."}. page_test.py's Firefox engine
// is the other end. Nothing is downloaded: the browser is Debian's.
//   usage: node firefox_bridge.mjs PROFILE_DIRECTORY
import fs from 'node:fs';
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

const browser = await puppeteer.launch({
  browser: 'firefox',
  executablePath: process.env.MIRTOLK_FIREFOX || '/usr/bin/firefox-esr',
  headless: true,
  userDataDir: process.argv[2],
  protocolTimeout: 120000,
});
const page = await browser.newPage();
page.setDefaultTimeout(120000);

// What the page asked of the network, and what it logged as an error, since
// the last `log` command.
let requests = [], errors = [];
page.on('request', (r) => requests.push(r.url()));
page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
page.on('pageerror', (e) => errors.push(String(e)));

// Puppeteer's names for the suite's keys.
const KEYS = {Tab: 'Tab', Enter: 'Enter', Escape: 'Escape', Space: ' '};

async function keys(list) {
  for (const k of list) {
    if (k === 'Shift+Tab') {
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
    } else if (k in KEYS) {
      await page.keyboard.press(KEYS[k]);
    } else {
      await page.keyboard.type(k);
    }
  }
}

const commands = {
  version: async () => browser.version(),
  preload: async ({source}) => { await page.evaluateOnNewDocument(source); },
  open: async ({url}) => { await page.goto(url, {waitUntil: 'load'}); },
  // A function body with arguments; a promise it returns is awaited.
  js: async ({body, args}) =>
    page.evaluate(`(function() {${body}\n}).apply(null, ${JSON.stringify(args)})`),
  keys: async ({keys: list}) => keys(list),
  // Focused as a click would, the caret at the end, then typed key by key.
  type: async ({id, text}) => {
    await page.focus('#' + id);
    await page.evaluate((id) => { const b = document.getElementById(id); b.setSelectionRange(b.value.length, b.value.length); }, id);
    await page.keyboard.type(text);
  },
  click: async ({id}) => { await page.click('#' + id); },
  // The ids of the elements of that role whose accessible name Firefox's
  // accessibility tree gives as `name` (BiDi's locateNodes).
  named: async ({name, role}) => {
    const found = await page.$$(`::-p-aria([name=${JSON.stringify(name)}][role=${JSON.stringify(role)}])`);
    return Promise.all(found.map((e) => e.evaluate((n) => n.id)));
  },
  // A real paste: the text on Firefox's clipboard (the script runs with the
  // user's activation, as BiDi allows), then Ctrl+V in the focused box.
  paste: async ({text}) => {
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await page.keyboard.down('Control');
    await page.keyboard.press('v');
    await page.keyboard.up('Control');
  },
  log: async () => { const got = {requests, errors}; requests = []; errors = []; return got; },
};

const lines = readline.createInterface({input: process.stdin});
for await (const line of lines) {
  const command = JSON.parse(line);
  if (command.op === 'quit') break;
  let answer;
  try {
    answer = {value: (await commands[command.op](command)) ?? null};
  } catch (e) {
    answer = {error: String(e && e.stack || e)};
  }
  fs.writeSync(1, JSON.stringify(answer) + '\n');
}
await browser.close();
