#!/usr/bin/env python3
"""Morvent in a real DAW: a headless Ardour session renders a stereo track
through the plug-in, and the export must equal morvent-render's output bit for
bit, at the default setting and at +6 dB; the saved session must reopen with
the level still at +6 dB, and the controls Ardour shows must hold the values
the plug-in really has.

    ardour_test.py LV2|VST3 MORVENT_RENDER LV2_BUNDLE VST3_BUNDLE WORK_DIR

Everything is written under WORK_DIR, HOME included. The headless tool may
abort while tearing its exporter down after the file is complete, so the
files and the printed values are judged, not its exit status.
"""

import array
import glob
import os
import random
import shutil
import subprocess
import sys

from float_wav import RATE, read_float_wav, write_float_wav

HERE = os.path.dirname(os.path.abspath(__file__))
# BWAV 32-bit float, one of the export formats Ardour ships.
FLOAT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
PRESET_ID = "6a3e8d06-58cd-4b0e-9c5b-4f2c4e1a7e21"


def run(command, log, env):
    with open(log, "a") as out:
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        out.write(result.stdout)
        out.write("[%s exited with status %d]\n" % (os.path.basename(command[0]), result.returncode))
    return result.stdout, result.returncode


def session(mode, work, env, *args):
    output, status = run(["ardour7-lua", os.path.join(HERE, "morvent_session.lua"), mode, os.path.join(work, "session")] + list(args),
                         os.path.join(work, "ardour.log"), env)
    lines = [line for line in output.splitlines() if line.startswith(("REGION", "VALUES", "SAVED", "FAILED"))]
    for line in lines:
        print("  ardour: " + line)
        if line.startswith("FAILED"):
            raise AssertionError(line)
    if mode == "render" and "SAVED" not in lines:
        raise AssertionError("ardour7-lua exited with status %d before saving the session" % status)
    return lines


def values(lines, when):
    for line in lines:
        words = line.split()
        if words[:2] == ["VALUES", when]:
            return dict(word.split("=") for word in words[2:])
    raise AssertionError("Ardour printed no values " + when)


def main():
    fmt, render, lv2_bundle, vst3_bundle, work = sys.argv[1:6]
    lv2_bundle, vst3_bundle = os.path.realpath(lv2_bundle), os.path.realpath(vst3_bundle)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    for folder in (".lv2", ".vst3", ".config/ardour7/export", "tmp"):
        os.makedirs(os.path.join(home, folder))
    os.symlink(os.path.abspath(lv2_bundle), os.path.join(home, ".lv2", os.path.basename(lv2_bundle.rstrip("/"))))
    os.symlink(os.path.abspath(vst3_bundle), os.path.join(home, ".vst3", os.path.basename(vst3_bundle.rstrip("/"))))
    with open(os.path.join(home, ".config/ardour7/export/morvent-float.preset"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<ExportPreset id="%s" name="Float WAV">\n  <ExportFormat id="%s"/>\n'
                '  <ExportFilename>\n    <Folder relative="1" path="export"/>\n'
                '    <Field name="timespan" enabled="1"/>\n  </ExportFilename>\n</ExportPreset>\n' % (PRESET_ID, FLOAT_FORMAT_ID))

    env = dict(os.environ, HOME=home, TMPDIR=os.path.join(home, "tmp"), LV2_PATH=os.path.join(home, ".lv2"))

    if fmt == "VST3":
        # Ardour lists a VST3 only once its scanner has indexed the bundle.
        scanner_env = dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        run(["/usr/lib/ardour7/ardour-vst3-scanner", "-q", os.path.join(home, ".vst3", os.path.basename(vst3_bundle.rstrip("/")))],
            os.path.join(work, "scanner.log"), scanner_env)

    # A recorded region, whose files then take the test signal. Ardour's
    # session tool now and then crashes (SIGSEGV) while recording on its
    # dummy backend, before any plug-in is on the track: that step is tried
    # once more on a fresh session.
    lines = session("record", work, env)
    if not lines:
        shutil.rmtree(os.path.join(work, "session"), ignore_errors=True)
        lines = session("record", work, env)
    position, length = (int(x) for x in lines[0].split()[1:3])
    assert position == 0 and length > RATE, lines[0]

    noise = random.Random(2024)
    signal = [[noise.uniform(-0.7, 0.7) for _ in range(length)] for _ in range(2)]
    signal = [list(array.array("f", channel)) for channel in signal]
    for side, channel in (("L", signal[0]), ("R", signal[1])):
        recorded = glob.glob(os.path.join(work, "session", "interchange", "*", "audiofiles", "*%%%s.wav" % side))
        assert len(recorded) == 1, recorded
        write_float_wav(recorded[0], [channel])
    stereo = os.path.join(work, "input.wav")
    write_float_wav(stereo, signal)

    recorded = os.path.join(work, "session-recorded")
    shutil.copytree(os.path.join(work, "session"), recorded)

    failures = []
    # Ardour 7.3 keeps an LV2 property control's value only from its own
    # changes: it stores no value for it in the session and takes none from
    # the plug-in's patch:Set messages. Its VST3 controls follow the plug-in.
    shows_plugin_values = fmt == "VST3"

    def compare(label, export, level):
        """The export against morvent-render's output of the same input."""
        expected_file = os.path.join(work, "expected-%d.wav" % level)
        if not os.path.exists(expected_file):
            subprocess.run([render, "--level", "%g" % level, stereo, expected_file], check=True)
        expected = read_float_wav(expected_file)
        exported = glob.glob(os.path.join(export, "*.wav"))
        if len(exported) != 1:
            failures.append("%s: Ardour exported %d files" % (label, len(exported)))
            return
        actual = read_float_wav(exported[0])
        if len(actual) != 2 or len(actual[0]) < length:
            failures.append("%s: the export holds %d channels of %d samples" % (label, len(actual), len(actual[0])))
            return
        for c in range(2):
            differing = [i for i in range(length) if actual[c][i] != expected[c][i]]
            if differing:
                i = differing[0]
                failures.append("%s, channel %d: %d samples differ from morvent-render's, the first at %d (%r, expected %r)"
                                % (label, c, len(differing), i, actual[c][i], expected[c][i]))
                return
        print("  %s: all %d samples of both channels equal morvent-render's" % (label, length))

    def check_value(label, shown, name, expected, tolerance):
        if abs(float(shown[name]) - expected) > tolerance:
            failures.append("%s: Ardour shows %s %s, the plug-in has %g" % (label, name, shown[name], expected))

    for level in (0.0, 6.0):
        # Each level renders from the session as recorded.
        shutil.rmtree(os.path.join(work, "session"))
        shutil.copytree(recorded, os.path.join(work, "session"))

        label = "%s at %+.0f dB" % (fmt, level)
        export = os.path.join(work, "export-%d" % level)
        os.makedirs(export)
        lines = session("render", work, env, fmt, "%g" % level, export)
        compare(label, export, level)
        if shows_plugin_values:
            check_value(label + ", inserted", values(lines, "inserted"), "enabled", 1.0, 1e-6)
            check_value(label + ", inserted", values(lines, "inserted"), "level", 0.0, 1e-3)
            check_value(label + ", set", values(lines, "set"), "level", level, 1e-3)

    # The session saved at +6 dB opens with the level still there, in sound and on show.
    export = os.path.join(work, "export-reopened")
    os.makedirs(export)
    lines = session("reopen", work, env, fmt, export)
    compare("%s reopened" % fmt, export, 6.0)
    if shows_plugin_values:
        check_value("%s reopened" % fmt, values(lines, "reopened"), "level", 6.0, 1e-3)
        check_value("%s reopened" % fmt, values(lines, "reopened"), "enabled", 1.0, 1e-6)

    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
