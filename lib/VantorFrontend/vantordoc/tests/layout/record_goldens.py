#!/usr/bin/env python3
"""Records Chromium's border boxes for the layout fixtures into golden JSON files.

Usage: record_goldens.py [FIXTURE.html ...]   (default: every fixture next to this script)
Needs Debian's chromium, installed by hand (see README.md). Chromium opens a 1000 x 800 window; the goldens keep the
viewport it gave and list body and every element under it in document order, as vantordoc-layout prints them: border
boxes in the viewport, after the scroll offsets that data-scroll-left and data-scroll-top ask for and through
transforms (the bounding box of the transformed box).
"""
import json
import pathlib
import re
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 1000, 800
HERE = pathlib.Path(__file__).resolve().parent

# Runs after load: reads every box, then writes them into the page for --dump-dom.
PROBE = """
<script>
window.addEventListener('load', () => {
  // Scroll offsets the fixture asks for; the engine's tool applies the same after layout.
  for (const e of document.querySelectorAll('[data-scroll-left], [data-scroll-top]')) {
    e.scrollLeft = Number(e.dataset.scrollLeft || 0);
    e.scrollTop = Number(e.dataset.scrollTop || 0);
  }
  const boxes = [];
  // The window's frame takes part of --window-size; the viewport is what is left.
  const viewport = [window.innerWidth, window.innerHeight];
  for (const e of [document.body, ...document.body.querySelectorAll('*')]) {
    const r = e.getBoundingClientRect();
    boxes.push({tag: e.tagName.toLowerCase(), id: e.id, x: r.x, y: r.y, width: r.width, height: r.height});
  }
  const out = document.createElement('pre');
  out.id = '__boxes';
  out.textContent = JSON.stringify({viewport, boxes});
  document.documentElement.appendChild(out);
});
</script>
"""


def record(fixture: pathlib.Path) -> dict:
    html = fixture.read_text()
    with tempfile.TemporaryDirectory() as folder:
        page = pathlib.Path(folder) / fixture.name
        page.write_text(html.replace("</head>", PROBE + "</head>"))
        dom = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars",
             f"--user-data-dir={folder}/profile", f"--window-size={WIDTH},{HEIGHT}",
             "--force-device-scale-factor=1", "--dump-dom", page.as_uri()],
            check=True, capture_output=True, text=True, timeout=60).stdout
    found = re.search(r'<pre id="__boxes">(.*?)</pre>', dom, re.S)
    if not found:
        raise RuntimeError(f"{fixture.name}: chromium printed no boxes")
    result = json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))
    for box in result["boxes"]:
        for key in ("x", "y", "width", "height"):
            box[key] = round(box[key], 2)
    return result


def main() -> int:
    fixtures = [pathlib.Path(a) for a in sys.argv[1:]] or sorted(HERE.glob("*.html"))
    for fixture in fixtures:
        golden = fixture.with_suffix(".json")
        result = record(fixture)
        lines = ",\n  ".join(json.dumps(b) for b in result["boxes"])
        width, height = result["viewport"]
        golden.write_text(f'{{"viewport": [{width}, {height}], "boxes": [\n  {lines}\n]}}\n')
        print(f"{golden.name}: {len(result['boxes'])} boxes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
