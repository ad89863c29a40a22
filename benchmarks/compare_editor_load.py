#!/usr/bin/env python3
"""Compares the editor's settled cost between builds, side by side in one run.

For each round, width and display scale, morvent_editor_load runs at once from
every build given and, beside them, with an empty window (what the framework's
window costs: the host's own), each on a virtual display of its own. The
editor's share of the message thread is its run's less the empty window's; the
table gives each build's median share over the rounds and, for the builds
after the first, the median and range of the first build's share over
theirs, round by round. The order of the builds is turned at
every round.

  compare_editor_load.py [--rounds N] [--seconds S] [--warmup W] [--widths 666,800,960]
                         [--scales 1,2] [--input full|silent|unmapped] BUILD...

BUILD is a build folder holding benchmarks/morvent_editor_load, optionally
with variables for its environment: FOLDER@NAME=VALUE[,NAME=VALUE...].
"""

import argparse
import os
import re
import statistics
import subprocess
import sys


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-noreset", "-displayfd", str(write), "-screen", "0", "2400x1600x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    return server, ":" + number


def share(output):
    match = re.search(r"next [0-9.]+ s: [0-9.e-]+ s \(([0-9.e-]+) % of one core\)", output)
    if not match:
        sys.exit("no figure in:\n" + output)
    return float(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--warmup", type=float, default=8, help="seconds before the measurement; a build that prepares its pictures as the animation comes to them needs some 45")
    parser.add_argument("--widths", default="666,800,960")
    parser.add_argument("--scales", default="1,2")
    parser.add_argument("--input", choices=["full", "silent", "unmapped"], default="full")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()

    tools, envs = [], []
    for build in args.builds:
        folder, _, variables = build.partition("@")
        tools.append(os.path.join(folder, "benchmarks", "morvent_editor_load"))
        envs.append(dict(v.split("=", 1) for v in variables.split(",")) if variables else {})
    widths = [int(w) for w in args.widths.split(",")]
    scales = [s for s in args.scales.split(",")]
    mode = {"full": [], "silent": ["silent"], "unmapped": []}[args.input]
    flags = ["--unmapped"] if args.input == "unmapped" else []

    # shares[(width, scale)][build index] = [editor share per round]; ratios alike
    shares, ratios = {}, {}

    for round_index in range(args.rounds):
        for scale in scales:
            for width in widths:
                order = list(range(len(tools)))
                order = order[round_index % len(order):] + order[:round_index % len(order)]
                runs, displays = [], []

                for index in order + [None]:
                    server, display = start_display()
                    displays.append(server)
                    tool = tools[index if index is not None else 0]
                    command = [tool, str(args.seconds), str(width)] + (["empty"] if index is None else mode) + ["--scale", scale, "--warmup", str(args.warmup)] + (flags if index is not None else [])
                    env = dict(os.environ, DISPLAY=display, **(envs[index] if index is not None else {}))
                    runs.append((index, subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)))

                results = {index: share(run.communicate()[0]) for index, run in runs}
                for server in displays:
                    server.terminate()
                    server.wait()

                host = results.pop(None)
                editor = {index: value - host for index, value in results.items()}
                shares.setdefault((width, scale), {i: [] for i in range(len(tools))})
                ratios.setdefault((width, scale), {i: [] for i in range(len(tools))})
                for index, value in editor.items():
                    shares[(width, scale)][index].append(value)
                    ratios[(width, scale)][index].append(editor[0] / value if value > 0 else float("nan"))

                line = ", ".join(f"{args.builds[i]} {editor[i]:.3f} %" for i in range(len(tools)))
                print(f"round {round_index + 1}, {width} wide at scale {scale}: host's own {host:.3f} %; {line}", flush=True)

    print()
    print("| width | scale | " + " | ".join(args.builds) + " |")
    print("|---|---|" + "---|" * len(tools))
    for (width, scale), by_build in shares.items():
        cells = []
        for index in range(len(tools)):
            median = statistics.median(by_build[index])
            if index == 0:
                cells.append(f"{median:.2f} %")
            else:
                r = ratios[(width, scale)][index]
                cells.append(f"{median:.2f} % (first ÷ this {statistics.median(r):.2f}, {min(r):.2f}–{max(r):.2f})")
        print(f"| {width} | {scale} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
