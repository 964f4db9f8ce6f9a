// The page's side of the browser backend (platform/backend_web.cpp): keys,
// clicks and pointer moves queued for the program, the screen on the canvas
// scaled by whole factors, pictures handed over as downloads, and the
// program's directory: kept in the browser's storage (IndexedDB), seeded with
// the shipped files, written through after every change, and held by one tab
// of the suite at a time.
"use strict";

// Event kinds, as the backend reads them: the kind in the top byte.
const SUITE_CHAR = 1, SUITE_ENTER = 2, SUITE_ESC = 3, SUITE_BACKSPACE = 4, SUITE_SAVE = 5, SUITE_CLICK = 6,
      SUITE_MOVE = 7, SUITE_LEAVE = 8;
// Where the programs keep their files: seeded from /shipped, which the page's
// data package holds.
const SUITE_HOME = "/home/suite";
// Every page of the suite shares the files: one lock for all of them.
const SUITE_LOCK = "fractal-suite-files";

function suitePage(name) {
  const canvas = document.getElementById("screen");
  const events = [];
  const push = (kind, data) => events.push((kind << 24) | data);

  // The largest whole factor that fits the window, at least 1.
  const scale = () => {
    const f = Math.max(1, Math.floor(Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height)));
    canvas.style.width = canvas.width * f + "px";
    canvas.style.height = canvas.height * f + "px";
  };
  window.addEventListener("resize", scale);
  scale();

  window.addEventListener("keydown", (e) => {
    const chars = Array.from(e.key);
    if (e.key === "Enter") push(SUITE_ENTER, 0);
    else if (e.key === "Escape") push(SUITE_ESC, 0);
    else if (e.key === "Backspace") push(SUITE_BACKSPACE, 0);
    else if (e.key === "F12") push(SUITE_SAVE, 0);
    else if (chars.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) push(SUITE_CHAR, chars[0].codePointAt(0));
    else return;
    e.preventDefault();
  });
  // The canvas pixel under the pointer, whatever the scale.
  const pixel = (e) => {
    const r = canvas.getBoundingClientRect();
    const col = Math.floor(((e.clientX - r.left) * canvas.width) / r.width);
    const row = Math.floor(((e.clientY - r.top) * canvas.height) / r.height);
    return col >= 0 && row >= 0 && col < canvas.width && row < canvas.height ? (row << 12) | col : -1;
  };
  canvas.addEventListener("mousedown", (e) => {
    canvas.focus();
    const p = pixel(e);
    if (e.button === 0 && p >= 0) push(SUITE_CLICK, p);
    e.preventDefault();
  });
  canvas.addEventListener("mousemove", (e) => {
    const p = pixel(e);
    push(p >= 0 ? SUITE_MOVE : SUITE_LEAVE, Math.max(p, 0));
  });
  canvas.addEventListener("mouseleave", () => push(SUITE_LEAVE, 0));
  document.getElementById("save").addEventListener("click", () => {
    push(SUITE_SAVE, 0);
    canvas.focus();
  });
  canvas.focus();

  // A line of the page's own under the canvas, or in its place.
  const say = (id, text) => {
    const p = document.createElement("p");
    p.id = id;
    p.style.color = "#ddd";
    p.style.margin = "0.5em";
    p.textContent = text;
    return p;
  };
  // The page that cannot have the files says so and starts nothing.
  const refuse = (why) => {
    canvas.replaceWith(say("refused", why));
    document.getElementById("save").remove();
  };
  let release_lock = () => {};

  return {
    canvas: canvas,
    // Before the program starts: the lock, then the files from storage.
    preRun: [
      () => {
        addRunDependency("suite-files");
        const open = () => {
          FS.mkdirTree(SUITE_HOME);
          FS.mount(IDBFS, {}, SUITE_HOME);
          FS.syncfs(true, (err) => {
            if (err) console.error("the suite's files could not be read from the browser's storage", err);
            removeRunDependency("suite-files");
          });
        };
        if (!navigator.locks) {
          open();
          return;
        }
        navigator.locks.request(SUITE_LOCK, { ifAvailable: true }, (lock) => {
          if (!lock) {
            refuse("The fractal suite is open in another tab of this browser: close it there to use it here.");
            return;
          }
          open();
          // Held while the program runs.
          return new Promise((resolve) => (release_lock = resolve));
        });
      },
    ],
    // The program has ended: its last screen stays, and another tab may
    // have the files now.
    suiteEnded: () => {
      release_lock();
      document.body.style.flexDirection = "column";
      document.body.appendChild(say("ended", "The program has ended: reload the page to start it again."));
    },
    suitePersist: () =>
      new Promise((resolve) =>
        FS.syncfs(false, (err) => {
          if (err) console.error("the suite's files could not be written to the browser's storage", err);
          resolve();
        })
      ),
    suiteEvents: events,
    suiteShow: (rgba, width, height) => {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        scale();
      }
      canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    },
    suiteDownload: (file, bytes) => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
      a.download = file;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    },
    // After the data package and the stored files are in, before the
    // program starts: shipped files the directory does not have yet.
    onRuntimeInitialized: () => {
      for (const file of FS.readdir("/shipped")) {
        if (file === "." || file === ".." || FS.analyzePath(SUITE_HOME + "/" + file).exists) continue;
        FS.writeFile(SUITE_HOME + "/" + file, FS.readFile("/shipped/" + file));
      }
      FS.chdir(SUITE_HOME);
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
}
