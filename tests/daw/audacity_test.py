#!/usr/bin/env python3
"""Morvent in Audacity: Audacity's own plug-in scan must register the LV2 as
valid, and a stereo file imported, run through Morvent and exported, all
through Audacity's scripting pipe, must equal morvent-render's output bit for
bit.

    audacity_test.py MORVENT_RENDER LV2_BUNDLE WORK_DIR

Audacity runs on the display the test is given, with HOME and its temporary
folder under WORK_DIR. Its scan goes through every LV2 on the machine, which
takes a while the first time. Its scripting pipes have one name per user, so
no other Audacity of the user's may run meanwhile.
"""

import os
import random
import select
import shutil
import subprocess
import sys
import time

from float_wav import RATE, read_float_wav, write_float_wav

MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
URI = "https://quelmaraudio.com/plugins/morvent"


def configure(home, temporary):
    """A first start that asks nothing: the version it was last run as, no
    splash screen, the scripting module enabled, float WAV export."""
    folder = os.path.join(home, ".config", "audacity")
    os.makedirs(folder)
    module_time = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(MODULE)))
    with open(os.path.join(folder, "audacity.cfg"), "w") as f:
        f.write("[Version]\nMajor=3\nMinor=2\nMicro=4\n"
                "[GUI]\nShowSplashScreen=0\n"
                "[Directories]\nTempDir=%s\n" % temporary +
                "[Module]\nmod-script-pipe=1\n[ModulePath]\nmod-script-pipe=%s\n[ModuleDateTime]\nmod-script-pipe=%s\n"
                % (MODULE, module_time) +
                # WAV (0x10000), 32-bit float (6).
                "[FileFormats]\nExportFormat_SF1=65536\n[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n")
    return os.path.join(folder, "pluginregistry.cfg")


class ScriptPipe:
    """Audacity's scripting pipe: a command a line, answered by lines that end
    with "BatchCommand finished: ..." and an empty line."""

    def __init__(self, timeout):
        uid = os.getuid()
        self.to_name = "/tmp/audacity_script_pipe.to.%d" % uid
        self.from_name = "/tmp/audacity_script_pipe.from.%d" % uid
        for name in (self.to_name, self.from_name):
            if os.path.exists(name):
                os.remove(name)
        self.timeout = timeout

    def send(self, text):
        self.to_pipe.write(text + "\n")
        self.to_pipe.flush()

    def open(self, audacity):
        deadline = time.monotonic() + self.timeout
        while not (os.path.exists(self.to_name) and os.path.exists(self.from_name)):
            if audacity.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("Audacity opened no scripting pipe")
            time.sleep(0.2)
        self.to_pipe = open(self.to_name, "w")
        self.from_pipe = os.open(self.from_name, os.O_RDONLY | os.O_NONBLOCK)
        self.pending = b""

    def command(self, text):
        deadline = time.monotonic() + self.timeout
        self.send(text)
        while True:
            answer = self.pending.decode(errors="replace")
            # Before its window opens Audacity has no project to run commands
            # in, and answers with an empty line: the command goes again.
            if answer == "\n":
                self.pending = b""
                time.sleep(0.5)
                self.send(text)
                continue
            if "BatchCommand finished" in answer and answer.endswith("\n\n"):
                self.pending = b""
                if "BatchCommand finished: OK" not in answer:
                    raise AssertionError("%s: %s" % (text, answer.strip()))
                return answer
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%s: no answer within %d s" % (text, self.timeout))
            if select.select([self.from_pipe], [], [], left)[0]:
                self.pending += os.read(self.from_pipe, 65536)


def registered(registry):
    """Morvent's entry in Audacity's plug-in registry, as a dictionary."""
    entry, inside = {}, False
    with open(registry) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                if inside:
                    break
                entry = {}
            elif "=" in line:
                key, value = line.split("=", 1)
                entry[key] = value
                inside = inside or (key == "Path" and value == URI)
    return entry if inside else None


def main():
    render, lv2_bundle, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    home, temporary = os.path.join(work, "home"), os.path.join(work, "tmp")
    os.makedirs(os.path.join(home, ".lv2"))
    os.makedirs(temporary)
    os.symlink(os.path.realpath(lv2_bundle), os.path.join(home, ".lv2", os.path.basename(lv2_bundle.rstrip("/"))))
    registry = configure(home, temporary)

    noise = random.Random(2027)
    signal = [[noise.uniform(-0.7, 0.7) for _ in range(RATE)] for _ in range(2)]
    source, exported, expected = (os.path.join(work, name) for name in ("input.wav", "audacity.wav", "expected.wav"))
    write_float_wav(source, signal)
    subprocess.run([render, source, expected], check=True)

    env = dict(os.environ, HOME=home, TMPDIR=temporary, LV2_PATH=os.path.join(home, ".lv2"))
    pipe = ScriptPipe(timeout=240)
    with open(os.path.join(work, "audacity.log"), "w") as log:
        audacity = subprocess.Popen(["audacity"], env=env, stdout=log, stderr=subprocess.STDOUT)
    failures = []
    try:
        pipe.open(audacity)
        # The first answer comes once the start-up scan has finished.
        pipe.command("Help: Command=Help")

        entry = registered(registry)
        if entry is None:
            failures.append("Audacity's scan did not register " + URI)
        elif entry.get("Valid") != "1" or entry.get("Enabled") != "1":
            failures.append("Audacity registered Morvent with Valid=%s Enabled=%s" % (entry.get("Valid"), entry.get("Enabled")))
        else:
            print("  Audacity registered Morvent's LV2, valid and enabled")

        if not failures:
            for command in ("Import2: Filename=" + source, "SelectAll:", "Morvent:",
                            "Export2: Filename=%s NumChannels=2" % exported):
                pipe.command(command)
            actual, wanted = read_float_wav(exported), read_float_wav(expected)
            for c in range(2):
                differing = [i for i in range(RATE) if len(actual) != 2 or actual[c][i] != wanted[c][i]]
                if differing:
                    failures.append("channel %d: %d samples differ from morvent-render's, the first at %d"
                                    % (c, len(differing), differing[0]))
            if not failures:
                print("  Audacity's export: all %d samples of both channels equal morvent-render's" % RATE)
    finally:
        audacity.terminate()
        try:
            audacity.wait(timeout=30)
        except subprocess.TimeoutExpired:
            audacity.kill()

    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
