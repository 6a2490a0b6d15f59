#!/usr/bin/env python3
"""Vantro's work beside the program a user would pick instead, measured in one run.

For every row both sides run by turns (the first side changes every round) and the medians are
compared: the catalogue import against the sqlite3 shell's ".import" into the same tables, the
product name against xmllint's HTML parser and XPath, the shop lookup of one URL against the
same selections in the sqlite3 shell, and a product page in vantro-browser with the add-on
against the same page without it (bench_overlay). Then how the import and the lookup grow with
the catalogue.

    bench/sidebyside.py BUILD-FOLDER [--rounds N] [--markdown] [--only catalogue|name|browser]
"""

import argparse
import datetime
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

NAME_XPATH = "//h1[@id='producttitle']/text()"
PRODUCT = "blue kettle xl 2000"
SIZES = (1000, 10000, 100000)


def measure(rounds, ours, peer):
    """Both sides by turns; medians of wall seconds and of peak memory (KiB) per side."""
    times = {"ours": [], "peer": []}
    memory = {"ours": [], "peer": []}
    for i in range(rounds):
        order = (("ours", ours), ("peer", peer)) if i % 2 == 0 else (("peer", peer), ("ours", ours))
        for side, action in order:
            wall, rss = action()
            times[side].append(wall)
            memory[side].append(rss)
    return ({k: statistics.median(v) for k, v in times.items()},
            {k: statistics.median(v) for k, v in memory.items()})


def timed(argv, stdin=None, expect=None, prepare=None):
    """An action for measure(): runs the program and reports wall seconds and peak RSS (KiB)."""
    def action():
        if prepare:
            prepare()
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if stdin is not None:
            proc.stdin.write(stdin.encode())
            proc.stdin.close()
        out = proc.stdout.read()
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.exit("bench: %s failed (%d): %s" % (argv[0], code, err.decode(errors="replace")[:400]))
        if expect is not None and expect not in out.decode(errors="replace"):
            sys.exit("bench: %s printed %r, not %r" % (" ".join(argv[:2]), out[:200], expect))
        return wall, usage.ru_maxrss
    return action


# --- inputs ---------------------------------------------------------------------------------

def host(i):
    return "s%d.test" % i


def shop_lines(n):
    # Short rows, so that 100,000 of them stay below the catalogue file's size limit of 4 MiB.
    return "".join("%s|/p/\\d+|//h1||%s|%s\n"
                   % (host(i), "de" if i % 3 else "en", "shopping" if i % 2 else "pangora")
                   for i in range(n))


def coupon_lines(n, visited=False):
    return "".join("%s|%d|%d|%d%s\n" % (host(i), i % 17, i % 5, 100000 + i, "|false" if visited else "")
                   for i in range(n))


def product_page(size):
    """A shop's product page of about SIZE bytes with the product's title half-way down."""
    parts = ["<div id=\"header\"><ul class=\"nav\">"]
    parts += ["<li><a href=\"/category/%d\">category %d</a></li>" % (i, i) for i in range(40)]
    parts.append("</ul></div>\n<div id=\"main\">")
    length = sum(map(len, parts))
    titled = False
    i = 0
    while length < size:
        if not titled and length > size // 2:
            parts.append("<div class=\"product\"><h1 id=\"producttitle\">%s</h1></div>" % PRODUCT)
            titled = True
        item = ("<div class=\"item\" data-sku=\"%d\"><a href=\"/p/%d.html\"><img src=\"/img/%d.jpg\" alt=\"related "
                "product\" width=\"80\" height=\"80\"></a><span class=\"name\">related product %d &amp; accessories"
                "</span><p class=\"price\">eur %d.99</p><table class=\"specs\"><tr><td>colour</td><td>blue</td></tr>"
                "<tr><td>size</td><td>%d l</td></tr></table><p class=\"review\">a good kettle, boils fast; the lid "
                "could be better.</p></div>\n" % (100000 + i, i, i, i, 10 + i % 90, i % 7))
        parts.append(item)
        length += len(item)
        i += 1
    parts.append("</div><div id=\"footer\">&copy; 2009 kettle world</div>")
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body>%s</body></html>\n"
            % (PRODUCT, "".join(parts)))


SHELL_TABLES = ("create table shops(name TEXT, detail TEXT, domposition TEXT, backlink TEXT, country TEXT, "
                "service TEXT);\ncreate table coupons(name TEXT, coupon TEXT, deal TEXT, link_id TEXT, "
                "visited BOOLEAN);\n")


def shell_import(shops, coupons):
    """The same lines into the same tables, each with the index on the host name that the
    catalogue's tables have, one transaction per table."""
    return (SHELL_TABLES + ".mode list\n.separator |\nbegin transaction;\n.import %s shops\n"
            "create index shops_name on shops(name);\ncommit transaction;\n"
            "begin transaction;\n.import %s coupons\ncreate index coupons_name on coupons(name);\n"
            "commit transaction;\n" % (shops, coupons))


def shell_lookup(name, language):
    """The selections the shop lookup makes for a URL of NAME with one leading label more."""
    first = "www." + name
    return ("select count(*) from sqlite_master where type='table' and name='shops';\n"
            "select * from shops where name='%s' and country='%s';\n"
            "select * from shops where name='%s';\n"
            "select * from shops where name='%s' and country='%s';\n" % (first, language, first, name, language))


# --- rows -----------------------------------------------------------------------------------

class Bench:
    def __init__(self, build, rounds, work):
        self.tool = os.path.join(build, "bin", "vantro-catalogue")
        self.overlay = os.path.join(build, "bench", "bench_overlay")
        self.rounds = rounds
        self.work = work
        self.sqlite = shutil.which("sqlite3")
        self.xmllint = shutil.which("xmllint")
        self.rows = []     # (work, ours, peer, ratio, goal, met)
        self.growth = []   # (size, import ms, lookup ms)
        self.notes = []

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def add(self, work, ours, peer, goal, unit="s", limit=1.0):
        ratio = ours / peer if peer else float("inf")
        fmt = {"s": lambda v: "%.3f s" % v, "ms": lambda v: "%.1f ms" % (v * 1000),
               "MiB": lambda v: "%.1f MiB" % v}[unit]
        self.rows.append((work, fmt(ours), fmt(peer), "%.2f" % ratio, goal, "yes" if ratio <= limit else "no"))

    def import_files(self, n):
        shops = self.write("shops-%d.txt" % n, shop_lines(n))
        coupons = self.write("coupons-%d.txt" % n, coupon_lines(n))
        shell_coupons = self.write("coupons-shell-%d.txt" % n, coupon_lines(n, visited=True))
        return shops, coupons, shell_coupons

    def remover(self, path):
        return lambda: os.path.exists(path) and os.remove(path)

    def import_pair(self, n):
        shops, coupons, shell_coupons = self.import_files(n)
        ours_db, peer_db = self.path("ours-%d.db" % n), self.path("peer-%d.db" % n)
        ours = timed([self.tool, "import", "--db", ours_db, "--shops", shops, "--coupons", coupons],
                     expect="shops: %d rows" % n, prepare=self.remover(ours_db))
        peer = timed([self.sqlite, peer_db], stdin=shell_import(shops, shell_coupons), prepare=self.remover(peer_db))
        return measure(self.rounds, ours, peer)

    def lookup_pair(self, n):
        db = self.path("ours-%d.db" % n)
        timed([self.tool, "import", "--db", db, "--shops", self.path("shops-%d.txt" % n), "--coupons",
               self.path("coupons-%d.txt" % n)], prepare=self.remover(db))()
        i = n // 2 + 1 if (n // 2) % 3 == 0 else n // 2  # a shop of the language "de"
        url = "http://www.%s/p/4711" % host(i)
        ours = timed([self.tool, "lookup", "--db", db, "--lang", "de", url], expect="state: ProductPage")
        peer = timed([self.sqlite, db], stdin=shell_lookup(host(i), "de"), expect=host(i))
        return measure(self.rounds, ours, peer)

    def catalogue_rows(self):
        if not self.sqlite:
            self.notes.append("sqlite3 shell not installed (package sqlite3): import and lookup rows skipped")
            return
        lookups = {}
        for n in SIZES:
            times, memory = self.import_pair(n)
            ltimes, _ = self.lookup_pair(n)
            lookups[n] = ltimes
            self.growth.append((n, times["ours"], times["peer"], ltimes["ours"], ltimes["peer"]))
            if n == SIZES[-1]:
                self.add("`vantro-catalogue import`, %s shop + %s coupon lines" % (f"{n:,}", f"{n:,}"),
                         times["ours"], times["peer"], "<= 1.0")
                self.add("  its memory (peak RSS)", memory["ours"] / 1024, memory["peer"] / 1024, "<= 2.0",
                         unit="MiB", limit=2.0)
        for n in SIZES:
            self.add("`vantro-catalogue lookup` per URL, %s shops" % f"{n:,}", lookups[n]["ours"], lookups[n]["peer"],
                     "<= 1.2", unit="ms", limit=1.2)

    def name_rows(self):
        if not self.xmllint:
            self.notes.append("xmllint not installed (package libxml2-utils): product-name rows skipped")
            return
        for mib in (1, 5):
            page = self.write("page-%d.html" % mib, product_page(mib << 20))
            ours = timed([self.tool, "name", "--xpath", NAME_XPATH, page], expect=PRODUCT)
            peer = timed([self.xmllint, "--html", "--xpath", NAME_XPATH, page], expect=PRODUCT)
            times, _ = measure(self.rounds, ours, peer)
            self.add("`vantro-catalogue name`, %d MiB page" % mib, times["ours"], times["peer"], "<= 1.0")

    def browser_rows(self):
        if not os.path.exists(self.overlay):
            self.notes.append("bench_overlay not built: page-load rows skipped")
            return
        out = subprocess.run([self.overlay, "--json", str(self.rounds)], capture_output=True, text=True)
        if out.returncode != 0:
            self.notes.append("bench_overlay failed: " + out.stderr.strip()[-300:])
            return
        result = json.loads(out.stdout.strip().splitlines()[-1])
        for page in result["pages"]:
            label = "1 MiB" if page["bytes"] >= 1 << 20 else "%d KiB" % (page["bytes"] // 1024)
            self.add("Page load with the add-on until the overlay stands, %s" % label, page["with"] / 1000,
                     page["without"] / 1000, "<= 1.10", unit="ms", limit=1.10)
        for title, key in (("Memory (PSS) of browser and children", "pss"),
                           ("  the same once the pages' garbage is collected", "pss_collected"),
                           ("  of it the browser process alone", "pss_own")):
            extra = result[key + "_with_mib"] - result[key + "_without_mib"]
            goal = key == "pss"  # the other two show where the difference lies
            self.rows.append((title, "%.1f MiB" % result[key + "_with_mib"], "%.1f MiB" % result[key + "_without_mib"],
                              "%+.1f MiB" % extra, "<= +10 MiB" if goal else "",
                              ("yes" if extra <= 10 else "no") if goal else ""))
        for page in result["pages"]:
            label = "1 MiB" if page["bytes"] >= 1 << 20 else "%d KiB" % (page["bytes"] // 1024)
            self.notes.append("page load, %s: %.1f ms of the add-on side's %.1f ms from DocumentComplete on"
                              % (label, page["with_handlers"], page["with"]))

    def print(self, markdown):
        when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        print("Measured %s, %d rounds per row (medians; the sides alternate), %d processors, load %.1f" %
              (when, self.rounds, os.cpu_count(), os.getloadavg()[0]))
        print()
        header = ("Work", "Vantro", "Peer", "Ratio", "Goal", "Met")
        table = [header] + self.rows
        if markdown:
            print("| " + " | ".join(header) + " |")
            print("|" + "---|" * len(header))
            for row in self.rows:
                print("| " + " | ".join(row) + " |")
        else:
            widths = [max(len(r[i]) for r in table) for i in range(len(header))]
            for row in table:
                print("  ".join(c.ljust(w) for c, w in zip(row, widths)))
        if self.growth:
            print()
            print("How the catalogue work grows (median wall time of one process run; per 1,000 rows added):")
            print()
            head = ("Rows", "import", "per 1k added", "shell .import", "lookup", "per 1k added", "shell selects")
            lines = [head]
            last = None
            for n, imp, imp_peer, look, look_peer in self.growth:
                per_imp = per_look = "-"
                if last:
                    added = (n - last[0]) / 1000
                    per_imp = "%.2f ms" % ((imp - last[1]) * 1000 / added)
                    per_look = "%.3f ms" % ((look - last[3]) * 1000 / added)
                lines.append((f"{n:,}", "%.1f ms" % (imp * 1000), per_imp, "%.1f ms" % (imp_peer * 1000),
                              "%.1f ms" % (look * 1000), per_look, "%.1f ms" % (look_peer * 1000)))
                last = (n, imp, imp_peer, look, look_peer)
            if markdown:
                print("| " + " | ".join(head) + " |")
                print("|" + "---|" * len(head))
                for row in lines[1:]:
                    print("| " + " | ".join(row) + " |")
            else:
                widths = [max(len(r[i]) for r in lines) for i in range(len(head))]
                for row in lines:
                    print("  ".join(c.ljust(w) for c, w in zip(row, widths)))
            print()
            first, middle, last = self.growth[0], self.growth[1], self.growth[-1]
            for name, column in (("import", 1), ("lookup", 3)):
                # The smallest run stands for the fixed cost (process start, opening the file):
                # the exponent of what is left, from the middle to the largest size.
                a, b = middle[column] - first[column], last[column] - first[column]
                rows = (last[0] - first[0]) / (middle[0] - first[0])
                if a > 0 and b > 0:
                    print("%s grows with the rows to the power %.2f (1 is linear, 2 quadratic)"
                          % (name, math.log(b / a) / math.log(rows)))
                else:
                    print("%s: from %s to %s rows its cost stays within the noise of its fixed cost"
                          % (name, f"{first[0]:,}", f"{middle[0]:,}"))
        for note in self.notes:
            print("note: " + note)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "7")))
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--only", choices=("catalogue", "name", "browser"), help="run the rows of one kind only")
    args = parser.parse_args()
    os.environ["LC_ALL"] = "C.UTF-8"
    with tempfile.TemporaryDirectory(prefix="vantro-bench-") as work:
        bench = Bench(args.build, max(1, args.rounds), work)
        for kind in ("catalogue", "name", "browser"):
            if args.only in (None, kind):
                getattr(bench, kind + "_rows")()
        bench.print(args.markdown)


if __name__ == "__main__":
    main()
