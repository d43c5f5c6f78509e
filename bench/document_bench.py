#!/usr/bin/env python3
"""kvrend print --document beside CUPS's pstops filter and cat, on the same ps2write document.

Makes a multi-page document with Ghostscript's ps2write, then runs, in one go and each several
times (the best run counts): kvrend print --document (the plug-in's fragments included, output to
/dev/null), pstops with the CUPS filter arguments (PPD unset), and cat as the floor. Then the peak
memory of kvrend print --document for a short and a long document.

usage: document_bench.py [BUILD_DIR] [--pages N] [--runs N] [--memory-pages SHORT,LONG]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

PSTOPS = "/usr/lib/cups/filter/pstops"


def make_document(path, pages):
    source = path + ".src.ps"
    with open(source, "w") as f:
        f.write("%!PS\n/Helvetica findfont 24 scalefont setfont\n")
        f.write("1 1 %d {/n exch def 72 700 moveto (Page number ) show n 6 string cvs show\n"
                "100 100 200 200 rectstroke showpage} for\n" % pages)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write",
                    "-sOutputFile=" + path, source], check=True)
    os.remove(source)


def best_time(argv, runs, env=None):
    """The best wall time and the best processor time (user + system) over `runs` runs."""
    best_wall = best_cpu = None
    for _ in range(runs):
        with open(os.devnull, "wb") as null:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(argv, stdout=null, stderr=null, check=True, env=env)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    return best_wall, best_cpu


def peak_kib(argv):
    """Peak resident memory of one run, through a fresh Python child so the figure is its own."""
    probe = ("import resource,subprocess,os,sys\n"
             "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL,"
             "check=True)\n"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe] + argv, check=True,
                         capture_output=True, text=True)
    return int(out.stdout.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--memory-pages", default="200,20000")
    args = parser.parse_args()
    kvrend = os.path.join(args.build, "bin", "kvrend")
    env = dict(os.environ)
    env.pop("PPD", None)
    with tempfile.TemporaryDirectory(prefix="kvrend-bench-") as work:
        doc = os.path.join(work, "doc.ps")
        print("making a %d-page ps2write document..." % args.pages, flush=True)
        make_document(doc, args.pages)
        size = os.path.getsize(doc)
        print("document: %d pages, %.2f MB" % (args.pages, size / 1e6))
        kv = best_time([kvrend, "print", "--document", doc], args.runs)
        ps = None
        if os.access(PSTOPS, os.X_OK):
            ps = best_time([PSTOPS, "1", "bench", "document", "1", "", doc], args.runs, env)
        cat = best_time(["cat", doc], args.runs)
        print("best of %d runs (wall time; processor time, user + system):" % args.runs)

        def line(name, t, note=""):
            print("  %-24s %8.1f ms  %8.1f ms  %s" % (name, t[0] * 1e3, t[1] * 1e3, note))

        line("kvrend print --document", kv)
        if ps is not None:
            line("pstops", ps, "kvrend %.1fx faster (wall), %.1fx (processor)" %
                 (ps[0] / kv[0], ps[1] / max(kv[1], 1e-6)))
        else:
            print("  pstops                   not installed (%s)" % PSTOPS)
        line("cat", cat, "kvrend takes %.1fx cat's time (wall), %.1fx (processor)" %
             (kv[0] / cat[0], kv[1] / max(cat[1], 1e-6)))

        short, long_ = (int(n) for n in args.memory_pages.split(","))
        for pages in (short, long_):
            path = os.path.join(work, "mem%d.ps" % pages)
            print("making a %d-page document..." % pages, flush=True)
            make_document(path, pages)
            print("  peak memory, %6d pages: %d KiB" %
                  (pages, peak_kib([kvrend, "print", "--document", path])), flush=True)


if __name__ == "__main__":
    main()
