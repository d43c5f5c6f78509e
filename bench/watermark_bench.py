#!/usr/bin/env python3
"""A long watermarked job through kvrend print, beside the same job without a watermark.

Runs kvrend print (output to /dev/null) on a job of the default machine whose private settings
carry a watermark, each several times (the best run counts), and the same job without one: the
time per page and what the watermark adds per page. Then the peak memory of a short and a long
watermarked job, which must be the same: a watermark adds a fixed set of definitions per page.

usage: watermark_bench.py [BUILD_DIR] [--pages N] [--runs N] [--memory-pages SHORT,LONG]
"""
import argparse
import json
import os
import tempfile

from document_bench import best_time, peak_kib


def write_job(path, pages, watermark):
    job = {"document": "Watermark benchmark", "datatype": "EMF", "pageCount": pages,
           "pages": [{"lines": ["A page of a long watermarked job.",
                                "Every page carries the watermark."]}],
           "private": {"watermarkEnabled": 1 if watermark else 0,
                       "watermarkText": "CONFIDENTIAL"}}
    with open(path, "w") as f:
        json.dump(job, f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--memory-pages", default="1000,10000")
    args = parser.parse_args()
    kvrend = os.path.join(args.build, "bin", "kvrend")
    with tempfile.TemporaryDirectory(prefix="kvrend-wm-bench-") as work:
        def job(name, pages, watermark):
            path = os.path.join(work, name + ".json")
            write_job(path, pages, watermark)
            return [kvrend, "print", "--job", path, "-o", "-"]

        marked = best_time(job("marked", args.pages, True), args.runs)
        plain = best_time(job("plain", args.pages, False), args.runs)
        print("%d pages, best of %d runs (wall time; processor time, user + system):" %
              (args.pages, args.runs))
        for name, t in (("watermarked", marked), ("without a watermark", plain)):
            print("  %-20s %8.1f ms  %8.1f ms  %6.1f us/page (processor)" %
                  (name, t[0] * 1e3, t[1] * 1e3, t[1] * 1e6 / args.pages))
        print("  the watermark adds %.1f us/page (processor)" %
              ((marked[1] - plain[1]) * 1e6 / args.pages))
        for pages in (int(n) for n in args.memory_pages.split(",")):
            print("  peak memory, watermarked, %6d pages: %d KiB" %
                  (pages, peak_kib(job("mem%d" % pages, pages, True))), flush=True)


if __name__ == "__main__":
    main()
