// The pages of the web build in headless Chromium, served by a plain static
// server (python3 -m http.server, no special headers): each program's page
// gets typed a key script, and at each {shot NAME} its canvas must show,
// pixel for pixel, the picture the native replay tool shot there. Also: the
// page has focus and the title of the window program, F12 downloads the
// picture, it stays responsive (a
// timer keeps firing) while the program computes, a stored screen is still
// in the catalogue after a reload, and a second tab of the suite is refused.
//
// usage: node web_page_test.js SITE_DIR NATIVE_REPLAY DATA_DIR
// (NODE_PATH must find puppeteer-core; Chromium is /usr/bin/chromium)
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");

const [site, replay, data] = process.argv.slice(2).map((p) => path.resolve(p));

// program, keys: characters, {enter}, {shot NAME}, {title GLOB} (the page
// only: wait until document.title matches), as in the window tests, and
// {reload} (the page only: the page is loaded again; the native replay
// starts again in the same directory), {save NAME} (the page only: F12, and
// the picture it downloads must show the native shot NAME).
const scenarios = [
  ["selvar", " m{enter}{enter}xxsy{shot stored}{reload} r n11{enter}s{shot entry11}"],
  ["selvar", " m{enter}{enter}x{shot picture}{save picture}x{shot options}"],
  // The end of the menu: the page says so and lets another tab have the files.
  ["selvar", " e  {ended}"],
  ["quorin", " bg7{enter}{title quorin - gallery of Julia sets - y or n*}y{shot gallery}"],
  // Levels of preimages up to files of 1.5 MB, each written through to the
  // browser's storage: the page must stay responsive meanwhile.
  [
    "quorin",
    " bc0{enter}0{enter}{title quorin - choice of c - y or n*}y{shot start}p1{enter}" +
      "{title quorin - Julia set by preimages - y or n*}y{shot level1}" +
      "y{shot level2}y{shot level3}y{shot level4}y{shot level5}y{shot level6}y{shot level7}y{shot level8}y{shot level9}y{shot level10}y{shot level11}y{shot level12}y{shot level13}y{shot level14}y{shot level15}y{shot level16}",
  ],
  ["tamblet", " 14{enter}i2{enter} {shot level1}y{shot level2}"],
  ["drovane", " s{enter}a10{enter}0{enter} {shot initiator}y{shot level1}"],
  ["plinsk", " g{enter}{enter}n{shot level1}y{shot level2}"],
];

// The native shots, as RGB: the PNG decoded with its palette.
function png_rgb(file) {
  const d = fs.readFileSync(file);
  let pos = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (pos < d.length) {
    const len = d.readUInt32BE(pos), type = d.toString("latin1", pos + 4, pos + 8);
    const body = d.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") (width = body.readUInt32BE(0)), (height = body.readUInt32BE(4));
    if (type === "PLTE") palette = body;
    if (type === "IDAT") idat.push(body);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const row = (width + 1) >> 1, rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const b = raw[y * (row + 1) + 1 + (x >> 1)], i = x & 1 ? b & 15 : b >> 4;
      palette.copy(rgb, (y * width + x) * 3, i * 3, i * 3 + 3);
    }
  return { width, height, rgb };
}

function tokens(keys) {
  const out = [];
  for (let i = 0; i < keys.length; ++i) {
    if (keys[i] !== "{") {
      out.push({ key: keys[i] });
      continue;
    }
    const end = keys.indexOf("}", i), word = keys.slice(i + 1, end);
    i = end;
    if (word === "enter") out.push({ key: "Enter" });
    else if (word.startsWith("shot ")) out.push({ shot: word.slice(5) });
    else if (word.startsWith("title ")) out.push({ title: word.slice(6) });
    else if (word === "reload") out.push({ reload: true });
    else if (word.startsWith("save ")) out.push({ save: word.slice(5) });
    else if (word === "ended") out.push({ ended: true });
  }
  return out;
}

// The native runs: one per part between reloads, in one directory.
function native_runs(keys) {
  return keys.replace(/\{(title|save) [^}]*\}|\{ended\}/g, "").split("{reload}");
}

async function wait_until(what, test, ms, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const r = await test();
    if (r === true) return;
    if (Date.now() > end) throw new Error(what + (typeof r === "string" ? ": " + r : ""));
    await new Promise((res) => setTimeout(res, every));
  }
}

async function main() {
  const port = 20000 + (process.pid % 20000);
  const server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1", "--directory", site], {
    stdio: "ignore",
  });
  // The server answers once it listens.
  await wait_until(
    "the static server starts",
    () =>
      new Promise((resolve) =>
        http.get(`http://127.0.0.1:${port}/index.html`, (r) => {
          r.resume();
          resolve(r.statusCode === 200);
        }).on("error", () => resolve(false))
      ),
    10000
  );
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu"],
  });
  let failed = 0;
  try {
    for (const [program, keys] of scenarios) {
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-"));
      for (const f of fs.readdirSync(data)) fs.copyFileSync(path.join(data, f), path.join(scratch, f));
      for (const run of native_runs(keys))
        try {
          execFileSync(replay, [program, run], { cwd: scratch, stdio: "ignore" });
        } catch (e) {
          if (e.status !== 2) throw e;
        }
      // A context of its own: the browser's storage starts empty.
      const context = await browser.createBrowserContext();
      let ended = false;
      const page = await context.newPage();
      const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-downloads-"));
      const cdp = await page.createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", {
        behavior: "allow",
        downloadPath: downloads,
        browserContextId: context.id,
      });
      try {
        // Every page starts with the shipped files only.
        await page.goto(`http://127.0.0.1:${port}/${program}.html`);
        await wait_until("the page has focus", () => page.evaluate(() => document.activeElement.id === "screen"), 5000);
        // The native shots go to the page first, so that comparing takes
        // the page a few milliseconds; then a timer that must keep firing
        // while the program computes.
        const prepare = async () => {
          for (const t of tokens(keys).filter((t) => t.shot)) {
            const want = png_rgb(path.join(scratch, t.shot + ".png"));
            await page.evaluate(
              (name, width, height, b64) => {
                window.suiteWant = window.suiteWant || {};
                window.suiteWant[name] = { width, height, rgb: Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)) };
              },
              t.shot, want.width, want.height, want.rgb.toString("base64")
            );
          }
          // (A comparison of the test's restarts the count where it ends.)
          await page.evaluate(() => {
            window.suiteGaps = [];
            window.suiteLast = performance.now();
            setInterval(() => {
              const now = performance.now();
              window.suiteGaps.push(now - window.suiteLast);
              window.suiteLast = now;
            }, 10);
          });
        };
        await prepare();
        for (const t of tokens(keys)) {
          if (t.reload) {
            await page.reload();
            await wait_until("the page has focus again", () => page.evaluate(() => document.activeElement.id === "screen"), 5000);
            await prepare();
          } else if (t.ended) {
            await wait_until(`${program}: the page says the program ended`, () => page.evaluate(() => !!document.getElementById("ended")), 10000);
            const other = await context.newPage();
            await other.goto(`http://127.0.0.1:${port}/quorin.html`);
            await wait_until(`${program}: another tab starts once the program ended`, () =>
                other.evaluate(() => !document.getElementById("refused") && document.title.startsWith("quorin - ")), 10000);
            await other.close();
            console.log(`${program}: ended; another tab then starts`);
            ended = true;
          } else if (t.save) {
            await page.keyboard.press("F12");
            const file = path.join(downloads, `${program}-001.png`);
            await wait_until(`${program}: F12 downloads ${program}-001.png`, () => fs.existsSync(file), 10000);
            const want = png_rgb(path.join(scratch, t.save + ".png"));
            await wait_until(`${program}: the download is whole`, () => {
              try {
                return png_rgb(file).rgb.equals(want.rgb) || "its pixels differ from the native shot";
              } catch (e) {
                return e.message;
              }
            }, 5000);
            console.log(`${program}: F12 downloaded ${program}-001.png, the native shot ${t.save}`);
          } else if (t.key) {
            await page.keyboard.press(t.key);
            await new Promise((res) => setTimeout(res, 30));
          } else if (t.title) {
            const re = new RegExp("^" + t.title.replace(/[.+?^${}()|[\]\\]/g, "\\$&").replace(/\*/g, ".*") + "$");
            await wait_until(`${program}: title "${t.title}"`, async () => re.test(await page.title()), 20000);
          } else if (t.shot) {
            await wait_until(
              `${program}: shot ${t.shot}`,
              () =>
                page.evaluate((name) => {
                  const want = window.suiteWant[name], c = document.getElementById("screen");
                  if (c.width !== want.width || c.height !== want.height)
                    return `canvas ${c.width} x ${c.height}, shot ${want.width} x ${want.height}`;
                  const got = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
                  let wrong = 0;
                  for (let i = 0; i < want.width * want.height; ++i)
                    for (let k = 0; k < 3; ++k) if (got[4 * i + k] !== want.rgb[3 * i + k]) ++wrong;
                  window.suiteLast = performance.now();
                  return wrong === 0 ? true : `${wrong} colour values differ`;
                }, t.shot),
              30000,
              // Seldom: each look makes a canvas' worth of garbage for the
              // page's collector.
              250
            );
            console.log(`${program}: ${t.shot} same as the native shot`);
          }
        }
        const title = await page.title();
        if (!title.startsWith(program)) throw new Error(`${program}: title "${title}"`);
        const worst = await page.evaluate(() => Math.max(0, ...window.suiteGaps));
        console.log(`${program}: the longest gap between timer turns was ${worst.toFixed(0)} ms`);
        if (worst > 50) throw new Error(`${program}: the page did not answer for ${worst.toFixed(0)} ms`);
        if (ended) continue;
        // A second tab of the suite takes nothing over while this one is open.
        const second = await context.newPage();
        await second.goto(`http://127.0.0.1:${port}/plinsk.html`);
        await wait_until(`${program}: a second tab is refused`, () => second.evaluate(() => !!document.getElementById("refused")), 5000);
        const line = await second.evaluate(() => document.getElementById("refused").textContent);
        if (!/open in another tab/.test(line)) throw new Error(`${program}: the second tab says "${line}"`);
        await second.close();
        console.log(`${program}: a second tab says: ${line}`);
      } catch (e) {
        console.log(`FAIL: ${e.message}`);
        failed = 1;
      } finally {
        await context.close();
        fs.rmSync(scratch, { recursive: true, force: true });
        fs.rmSync(downloads, { recursive: true, force: true });
      }
    }
  } finally {
    await browser.close();
    server.kill();
  }
  console.log(failed ? "some pages differ from the native shots" : "every page shows the native shots");
  process.exit(failed);
}

main().catch((e) => {
  console.log(`FAIL: ${e.stack}`);
  process.exit(1);
});
