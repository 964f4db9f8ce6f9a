// The pages of the web build: the gzipped code each loads (its js and wasm,
// suite.js and shipped.js; the shipped files aside) and the time from
// navigation to the first prompt on its canvas (the banner), in headless
// Chromium from a plain local server, each in a fresh profile. Run by hand:
//   NODE_PATH=build-web/node_modules node bench/web_pages.js build-web/site [RUNS]
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");

const site = path.resolve(process.argv[2] || "build-web/site");
const runs = Number(process.argv[3] || 5);
const programs = ["selvar", "quorin", "tamblet", "drovane", "plinsk"];
const gz = (file) => zlib.gzipSync(fs.readFileSync(path.join(site, file)), { level: 9 }).length;

async function main() {
  const port = 30000 + (process.pid % 20000);
  const server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1", "--directory", site], {
    stdio: "ignore",
  });
  for (;;) {
    const up = await new Promise((resolve) =>
      http.get(`http://127.0.0.1:${port}/index.html`, (r) => (r.resume(), resolve(true))).on("error", () => resolve(false))
    );
    if (up) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
  const shared = gz("suite.js") + gz("shipped.js");
  console.log("page      code KB (gzip)   first prompt ms (best / median / worst of " + runs + ")");
  for (const p of programs) {
    const times = [];
    for (let r = 0; r < runs; ++r) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...a) {
          if (!window.firstPrompt) window.firstPrompt = performance.now();
          return put.apply(this, a);
        };
      });
      await page.goto(`http://127.0.0.1:${port}/${p}.html`);
      let t;
      while (!(t = await page.evaluate(() => window.firstPrompt))) await new Promise((r) => setTimeout(r, 10));
      times.push(t);
      await context.close();
    }
    times.sort((a, b) => a - b);
    const kb = (gz(p + ".js") + gz(p + ".wasm") + shared) / 1024;
    console.log(
      `${p.padEnd(9)} ${kb.toFixed(0).padStart(8)}           ` +
        `${times[0].toFixed(0)} / ${times[times.length >> 1].toFixed(0)} / ${times[times.length - 1].toFixed(0)}`
    );
  }
  await browser.close();
  server.kill();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
