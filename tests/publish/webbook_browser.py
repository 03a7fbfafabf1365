#!/usr/bin/env python3
"""Opens a web book in headless Chromium over the DevTools pipe and acts as a reader:
clicks titles in the contents, types into the search box, and watches every request the
page makes. Usage: webbook_browser.py BOOK.html PROFILE-DIR SCRIPT.json

SCRIPT.json is a list of steps:
  {"click": TITLE, "expect": [TEXT, ...]}     the article shown holds every TEXT
  {"search": WORDS, "expect": [TITLE, ...]}   the hits are these titles, in this order
  {"title_is": TEXT}                          document.title
Prints what failed and exits 1; exits 0 when every step held and every request the page
made stayed inside the file (file: and data: URLs only)."""
import json
import os
import subprocess
import sys


class Browser:
    def __init__(self, profile):
        to_child, self.out = os.pipe()
        self.inp, from_child = os.pipe()
        # The child reads commands on fd 3 and writes answers on fd 4.
        def fds():
            # Copies first: a pipe end may already be 3 or 4, and dup2 onto itself
            # would leave it closed on exec.
            a, b = os.dup(to_child), os.dup(from_child)
            os.dup2(a, 3)
            os.dup2(b, 4)
        self.proc = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-first-run", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "about:blank"],
            preexec_fn=fds, close_fds=False,
            stdout=subprocess.DEVNULL, stderr=open(profile + ".log", "w"))
        os.close(to_child)
        os.close(from_child)
        self.buf = b""
        self.next_id = 0
        self.events = []

    def _read(self):
        while b"\0" not in self.buf:
            chunk = os.read(self.inp, 65536)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.out, json.dumps(msg).encode() + b"\0")
        while True:
            m = self._read()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(method + ": " + json.dumps(m["error"]))
                return m["result"]
            self.events.append(m)

    def wait_event(self, name):
        for i, m in enumerate(self.events):
            if m.get("method") == name:
                return self.events.pop(i)
        while True:
            m = self._read()
            if m.get("method") == name:
                return m
            self.events.append(m)

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        self.proc.wait()


def run_step(b, session, step, failures):
    def js(expr):
        r = b.call("Runtime.evaluate", {"expression": expr, "awaitPromise": True,
                                        "returnByValue": True}, session=session)
        if "exceptionDetails" in r:
            raise RuntimeError(expr + ": " + r["exceptionDetails"].get("text", ""))
        return r["result"].get("value")

    if "click" in step:
        # Resolved by the page's own hashchange, after its handler has run.
        shown = js("new Promise(function (done) {"
                   " var a = Array.from(document.querySelectorAll('#toc a')).find("
                   "  function (a) { return a.textContent === %s; });"
                   " if (!a) { done(null); return; }"
                   " addEventListener('hashchange', function () {"
                   "  done(document.getElementById('article').innerHTML); }, {once: true});"
                   " a.click(); })" % json.dumps(step["click"]))
        if shown is None:
            failures.append("no title %r in the contents" % step["click"])
            return
        for text in step["expect"]:
            if text not in shown:
                failures.append("%r shows no %r: %s" % (step["click"], text, shown[:500]))
    elif "search" in step:
        js("document.getElementById('q').value = ''; document.getElementById('q').focus()")
        b.call("Input.insertText", {"text": step["search"]}, session=session)
        hits = js("Array.from(document.querySelectorAll('#hits > li > a'))"
                  ".map(function (a) { return a.textContent; })")
        if hits != step["expect"]:
            failures.append("search %r found %r" % (step["search"], hits))
    elif "title_is" in step:
        title = js("document.title")
        if title != step["title_is"]:
            failures.append("document.title is %r" % title)


def main():
    book, profile, steps_file = sys.argv[1:4]
    steps = json.load(open(steps_file, encoding="utf-8"))
    b = Browser(profile)
    failures = []
    try:
        target = b.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        s = b.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Network", "Page", "Runtime"):
            b.call(domain + ".enable", session=s)
        b.call("Page.navigate", {"url": "file://" + os.path.abspath(book)}, session=s)
        b.wait_event("Page.loadEventFired")
        for step in steps:
            try:
                run_step(b, s, step, failures)
            except RuntimeError as e:
                failures.append(str(e)[:500])
        requests = [e["params"]["request"]["url"] for e in b.events
                    if e.get("method") == "Network.requestWillBeSent"]
        outside = [u for u in requests if not u.startswith(("file:", "data:"))]
        if outside:
            failures.append("requests left the file: %r" % outside)
    finally:
        b.close()
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
