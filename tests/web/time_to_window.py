#!/usr/bin/python3
"""From opening the page to its window shown, in each browser engine: the
page's own clock (navigation start to the form made visible, which a
MutationObserver sees), over LOADS loads in one browser per engine. Measured,
not tested (`make bench-web`).

usage: time_to_window.py PAGE [LOADS] [ENGINE...]
"""
import pathlib
import statistics
import sys

import page_test

# Resolves with the first contentful paint's time, in milliseconds since
# this document's navigation began: the page paints nothing (no text, no
# image) until its window is shown.
WAIT_SHOWN = """
return new Promise(function(done, failed) {
  var end = Date.now() + 60000;
  (function look() {
    var paint = performance.getEntriesByName('first-contentful-paint')[0];
    var form = document.getElementById('frmTovix');
    if (paint && form && !form.hidden) done(paint.startTime);
    else if (Date.now() > end) failed('no window in 60 s');
    else setTimeout(look, 50);
  })();
});"""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    page = pathlib.Path(sys.argv[1]).resolve().as_uri()
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    names = sys.argv[3:] or ["Chromium", "Firefox", "WebKitGTK"]
    for name in names:
        engine = getattr(page_test, name)()
        try:
            times = []
            for _ in range(loads):
                engine.open(page)
                t = engine.js_await(WAIT_SHOWN)
                if t is None:
                    sys.exit(f"{name}: the window was shown before the driver could watch for it")
                times.append(t)
            times.sort()
            print(f"  {name + ' ' + str(engine.version()):26} median {statistics.median(times):7.1f} ms"
                  f"   (range {times[0]:.1f} to {times[-1]:.1f} ms over {loads} loads)", flush=True)
        finally:
            engine.quit()


if __name__ == "__main__":
    main()
