#!/usr/bin/python3
"""Quellor's repair against the remuxes users reach for, on real broken recordings of
every writer here, read by every reader here. See remux_compare.sh, which runs it.

usage: remux_compare.py QUELLOR_CLI WORK_DIR
"""
import concurrent.futures
import hashlib
import json
import mmap
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

CLI, WORK = sys.argv[1], sys.argv[2]
JOBS = int(os.environ.get("QUELLOR_BENCH_JOBS", "4"))
FRAME = 0.04  # every clip runs at 25 frames a second: the tolerance on any time
SECONDS = 8


def run(argv, timeout=120, **kw):
    """Runs a program; its exit status, or None when it did not end in time."""
    try:
        return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout,
                              **kw).returncode
    except subprocess.TimeoutExpired:
        return None


def output(argv, timeout=120, **kw):
    try:
        return subprocess.run(argv, capture_output=True, text=True, errors="replace", timeout=timeout,
                              **kw).stdout
    except subprocess.TimeoutExpired:
        return ""


# The writers, each making a clip of SECONDS seconds (or another length) at OUT.
def lavfi(seconds):
    return ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f",
            "lavfi", "-i", "sine=sample_rate=44100", "-t", str(seconds)]


def ffmpeg_mjpeg(out, seconds):
    return lavfi(seconds) + ["-c:v", "mjpeg", "-c:a", "pcm_s16le", out]


def ffmpeg_mpeg4(out, seconds):
    return lavfi(seconds) + ["-c:v", "mpeg4", "-c:a", "libmp3lame", out]


def gstreamer(out, seconds):
    frames = str(int(seconds * 25))
    return ["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=" + frames, "!",
            "video/x-raw,width=320,height=240,framerate=25/1", "!", "jpegenc", "!", "mux.", "audiotestsrc",
            "num-buffers=" + frames, "samplesperbuffer=1764", "!", "audio/x-raw,rate=44100,channels=2,format=S16LE",
            "!", "mux.", "avimux", "name=mux", "!", "filesink", "location=" + out]


def mencoder(out, seconds):
    # mencoder copies an ffmpeg clip's frames into a file laid out its own way.
    source = out + ".source.avi"
    if not os.path.exists(source):
        subprocess.run(ffmpeg_mjpeg(source, seconds), check=True)
    return ["mencoder", "-really-quiet", source, "-ovc", "copy", "-oac", "copy", "-o", out]


WRITERS = [("ffmpeg MJPEG+PCM", ffmpeg_mjpeg), ("ffmpeg MPEG-4+MP3", ffmpeg_mpeg4),
           ("GStreamer avimux JPEG+PCM", gstreamer), ("mencoder (MJPEG+PCM copied)", mencoder)]


def make(writer, out, seconds):
    argv = writer(out, seconds)
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for left in [out + ".source.avi"]:
        if os.path.exists(left):
            os.remove(left)


def killed(writer, out, size):
    """The writer's recording of a minute, SIGKILLed once its file holds SIZE bytes."""
    argv = writer(out, 60)
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while child.poll() is None and (not os.path.exists(out) or os.path.getsize(out) < size):
        time.sleep(0.002)
    child.send_signal(signal.SIGKILL)
    child.wait()
    if os.path.exists(out + ".source.avi"):
        os.remove(out + ".source.avi")


# Where things stand in a clip: its movi list's chunks, as far as they are whole.
def chunks(data, whole_file=False):
    """(offset, code, size) of each chunk in the first movi list; with WHOLE_FILE, on to
    the last chunk that ends inside the file, whatever the list's size says."""
    at = data.find(b"movi") - 8
    end = len(data) if whole_file else min(len(data), at + 8 + struct.unpack("<I", data[at + 4:at + 8])[0])
    found, p = [], at + 12
    while p + 8 <= end:
        code, size = data[p:p + 4], struct.unpack("<I", data[p + 4:p + 8])[0]
        if code == b"LIST":
            p += 12
            continue
        if code == b"idx1" or p + 8 + size > end:
            break
        found.append((p, code, size))
        p += 8 + size + (size & 1)
    return found


def frame_key(payload):
    """A frame's bytes from its first VOP start code on: VLC rewrites the headers an
    MPEG-4 frame carries before it (ffmpeg's first frame), the picture stays."""
    at = payload.find(b"\x00\x00\x01\xb6")
    return hashlib.md5(payload[at:] if at > 0 else payload).hexdigest()


def frame_hashes(data, whole_file=False):
    """The key of every video frame that holds bytes: the frames of the recording."""
    return {frame_key(data[p + 8:p + 8 + size])
            for p, code, size in chunks(data, whole_file) if code[2:] in (b"dc", b"db") and size > 0}


def frame_third(data):
    frames = [p for p, code, _ in chunks(data) if code[2:] in (b"dc", b"db")]
    return frames[len(frames) // 3]


def garbage(n, seed=7):
    r = random.Random(seed)
    return bytes(r.randrange(256) for _ in range(n))


# The damages, each from a pristine clip's bytes to the broken file's.
def cut(d):
    return d[:len(d) * 3 // 5 + 3]


def zeroed_start(d):
    return bytes(65536) + d[65536:]


def bad_sectors(d):
    d = bytearray(d)
    for fraction in (0.3, 0.5, 0.7):
        s = int(len(d) * fraction) // 4096 * 4096
        d[s:s + 4096] = bytes(4096)
    return bytes(d)


def garbage_run(d):
    d = bytearray(d)
    at = frame_third(d)
    d[at:at + 98304] = garbage(98304)
    return bytes(d)


def flipped_size(d):
    d = bytearray(d)
    at = frame_third(d)
    d[at + 4:at + 8] = struct.pack("<I", struct.unpack("<I", d[at + 4:at + 8])[0] ^ (1 << 17))
    return bytes(d)


def overwritten_idx1(d):
    d = bytearray(d)
    x = d.rfind(b"idx1")
    d[x + 8:] = garbage(len(d) - x - 8, seed=11)
    return bytes(d)


# Each case: its label, how the broken file comes about, and what it should read as:
# "pristine" (the clip before the damage), "whole chunks" (the chunks the broken file
# holds whole, as ffmpeg -c copy writes them once the rest is cut away), "sum" (the two
# clips joined), "new" (the recording written last).
DAMAGES = [
    ("killed mid-recording (SIGKILL)", "killed", "whole chunks"),
    ("cut at 60 %", cut, "whole chunks"),
    ("first 64 KiB zeroed (rescue, donor of the same writer)", zeroed_start, "pristine"),
    ("three 4 KiB sectors zeroed", bad_sectors, "pristine"),
    ("96 KiB of garbage from a frame", garbage_run, "pristine"),
    ("a frame's size with bit 17 flipped", flipped_size, "pristine"),
    ("idx1 overwritten", overwritten_idx1, "pristine"),
    ("joined copies (cat 8 s 5 s)", "joined", "sum"),
    ("old tail (4 s written over 8 s)", "old tail", "new"),
]


# The readers. Each gives a dict of what it sees: video frames, times in seconds.
def packets(path, frames):
    """ffprobe's packets: video packets that are frames of the recording (their bytes
    one of FRAMES), those that are not (garbage, a frame cut short, another
    recording's), the latest time of the first, and when the audio ends."""
    raw = getattr(frames, "raw", False)
    # A gigabyte's dump would not do: there ffprobe's own MD5 of each packet stands.
    text = output(["ffprobe", "-v", "error"] + (["-show_data_hash", "md5"] if raw else ["-show_data"]) +
                  ["-show_entries", "packet=codec_type,pts_time,duration_time,size,data,data_hash", "-of", "json",
                   path], timeout=600)
    try:
        found = json.loads(text).get("packets", [])
    except ValueError:
        found = []
    real, stray, last, audio = 0, 0, None, None
    for packet in found:
        if "pts_time" not in packet or int(packet.get("size", 0)) <= 0:
            continue
        pts = float(packet["pts_time"])
        if packet.get("codec_type") == "video":
            if raw:
                key = packet.get("data_hash", ":").split(":")[-1]
            else:
                # ffprobe's dump: an offset, then up to eight groups of four hex digits.
                key = frame_key(bytes.fromhex("".join(line[10:49].replace(" ", "")
                                                      for line in packet.get("data", "").splitlines() if line)))
            if key in frames:
                real += 1
                last = pts if last is None else max(last, pts)
            else:
                stray += 1
        elif packet.get("codec_type") == "audio":
            end = pts + float(packet.get("duration_time", 0))
            audio = end if audio is None else max(audio, end)
    return real, stray, last, audio


def ffprobe(path, frames):
    real, stray, last, audio = packets(path, frames)
    return {"ffprobe frames": real, "ffprobe stray": stray, "ffprobe last": last, "ffprobe audio": audio}


def discoverer(path, frames):
    text = output(["gst-discoverer-1.0", path], timeout=60)
    at = text.find("Duration: ")
    seconds = None
    if at >= 0:
        try:
            h, m, s = text[at + 10:].split()[0].split(":")
            seconds = int(h) * 3600 + int(m) * 60 + float(s)
        except ValueError:
            pass
    return {"gst-discoverer s": seconds}


def mediainfo(path, frames):
    def inform(template):
        return output(["mediainfo", "--Inform=" + template, path]).split("\n")[0]

    video = inform("Video;%FrameCount%,%Duration%").split(",")
    audio = inform("Audio;%Duration%")
    number = lambda text, scale=1: float(text) / scale if text.replace(".", "", 1).isdigit() else None
    frames = number(video[0]) if video else None
    return {"mediainfo frames": None if frames is None else int(frames),
            "mediainfo s": number(video[1], 1000) if len(video) > 1 else None,
            "mediainfo audio": number(audio, 1000)}


OPENCV = """
import sys, cv2
c = cv2.VideoCapture(sys.argv[1])
n = 0
while c.read()[0]: n += 1
print(n)
"""


def opencv(path, frames):
    text = output(["/usr/bin/python3", "-c", OPENCV, path], timeout=120).strip()
    return {"OpenCV frames": int(text) if text.isdigit() else None}


def vlc(path, frames):
    # VLC's own AVI demuxer, each stream through its stream output into a Matroska file
    # of its own (one muxer for both holds back the tail of whichever runs ahead); VLC
    # refuses root, so it runs as nobody, reading the file from the standard input.
    out = tempfile.mkdtemp(prefix="vlc-", dir=WORK)
    os.chmod(out, 0o777)
    video, audio = os.path.join(out, "video.mkv"), os.path.join(out, "audio.mkv")
    mux = "std{access=file,mux=avformat{mux=matroska},dst=%s}"
    chain = "#duplicate{dst=%s,select=video,dst=%s,select=audio}" % (mux % video, mux % audio)
    prefix = ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []
    with open(path, "rb") as source:
        run(prefix + ["cvlc", "-I", "dummy", "-q", "--demux=avi", "--play-and-exit", "fd://0", "--sout", chain,
                      "vlc://quit"], timeout=120, stdin=source)
    seen = {"VLC frames": None, "VLC stray": None, "VLC last": None, "VLC audio": None}
    if os.path.exists(video):
        seen["VLC frames"], seen["VLC stray"], seen["VLC last"], _ = packets(video, frames)
    if os.path.exists(audio):
        seen["VLC audio"] = packets(audio, frames)[3]
    shutil.rmtree(out, ignore_errors=True)
    return seen


READERS = [ffprobe, discoverer, mediainfo, opencv, vlc]
COLUMNS = ["ffprobe frames", "ffprobe stray", "ffprobe last", "ffprobe audio", "gst-discoverer s",
           "mediainfo frames", "mediainfo s", "mediainfo audio", "OpenCV frames", "VLC frames", "VLC stray",
           "VLC last", "VLC audio"]


def read(path, frames):
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return {column: None for column in COLUMNS}
    seen = {}
    for reader in READERS:
        seen.update(reader(path, frames))
    return seen


# The results: what each tool makes of the broken file, each from a copy of its own.
def quellor(broken, out, donor, rescue):
    shutil.copyfile(broken, out)
    env = dict(os.environ, XDG_STATE_HOME=out + ".state")
    if rescue:
        status = run([CLI, "rescue", out, "--donors", donor], env=env)
        return "rescue" if status == 0 else "rescue failed (%s)" % status
    status = run([CLI, "repair", out], env=env)
    if status == 0:
        return "repair"
    # The header is gone or cannot be mended alone: a donor of the same writer.
    status = run([CLI, "rescue", out, "--donors", donor], env=env)
    return "rescue" if status == 0 else "rescue failed (%s)" % status


def remuxes(broken, base):
    made = {}
    made["ffmpeg -c copy"] = base + ".ffmpeg.avi"
    run(["ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", broken, "-c", "copy", made["ffmpeg -c copy"]])
    made["mencoder"] = base + ".mencoder.avi"
    run(["mencoder", "-really-quiet", broken, "-ovc", "copy", "-oac", "copy", "-o", made["mencoder"]])
    made["mencoder -forceidx"] = base + ".forceidx.avi"
    run(["mencoder", "-really-quiet", "-forceidx", broken, "-ovc", "copy", "-oac", "copy", "-o",
         made["mencoder -forceidx"]])
    made["GStreamer avidemux ! avimux"] = base + ".gst.avi"
    run(["gst-launch-1.0", "-q", "-e", "filesrc", "location=" + broken, "!", "avidemux", "name=d", "d.video_0", "!",
         "queue", "!", "mux.video_0", "d.audio_0", "!", "queue", "!", "mux.audio_0", "avimux", "name=mux", "!",
         "filesink", "location=" + made["GStreamer avidemux ! avimux"]], timeout=60)
    return made


def joined_reading(a, b):
    """What two clips read as one after the other."""
    both = {}
    for column in COLUMNS:
        if a[column] is None or b[column] is None:
            both[column] = None
        elif column == "VLC frames":
            # VLC holds back the last MJPEG frame of a clip alone (see vlc), not of the
            # first of two joined: every frame of the first, then what it passes of the second.
            both[column] = a["ffprobe frames"] + b[column]
        elif column.endswith("last"):
            # The second's last frame plays after the whole of the first's video.
            both[column] = a["mediainfo s"] + b[column] if a["mediainfo s"] is not None else None
        else:
            both[column] = a[column] + b[column]
    return both


def load(path):
    with open(path, "rb") as f:
        return f.read()


def save(path, data):
    with open(path, "wb") as f:
        f.write(data)


def broken_file(writer, how, folder, broken):
    """Makes the broken file; returns the frames of the recording (their hashes) and
    the files that show what it should read as."""
    pristine = os.path.join(folder, "pristine.avi")
    if how == "killed":
        killed(writer, broken, 2_000_000)
    elif how == "joined":
        first, second = os.path.join(folder, "first.avi"), os.path.join(folder, "second.avi")
        make(writer, first, SECONDS)
        make(writer, second, 5)
        save(broken, load(first) + load(second))
        return frame_hashes(load(first)) | frame_hashes(load(second)), [first, second]
    elif how == "old tail":
        new = os.path.join(folder, "new.avi")
        make(writer, pristine, SECONDS)
        make(writer, new, 4)
        fresh = load(new)
        save(broken, fresh + load(pristine)[len(fresh):])
        return frame_hashes(fresh), [new]
    else:
        make(writer, pristine, SECONDS)
        data = load(pristine)
        save(broken, how(data))
        if how is not cut:
            return frame_hashes(data), [pristine]
    # Killed or cut: nothing but the broken file itself says what it held.
    data = load(broken)
    whole = chunks(data, whole_file=True)
    clean = os.path.join(folder, "whole-chunks.avi")
    save(clean + ".cut", data[:whole[-1][0] + 8 + whole[-1][2] + (whole[-1][2] & 1)])
    run(["ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", clean + ".cut", "-c", "copy", clean])
    return frame_hashes(data, whole_file=True), [clean]


def one_case(writer_index, damage_index):
    wname, writer = WRITERS[writer_index]
    dname, how, kind = DAMAGES[damage_index]
    folder = os.path.join(WORK, "case-%d-%d" % (writer_index, damage_index))
    os.makedirs(folder)
    broken, donor = os.path.join(folder, "broken.avi"), os.path.join(folder, "donor.avi")
    make(writer, donor, 2)
    frames, references = broken_file(writer, how, folder, broken)
    readings = [read(path, frames) for path in references]
    ref = joined_reading(*readings) if kind == "sum" else readings[0]
    results = {"untouched": broken}
    q = os.path.join(folder, "quellor.avi")
    command = quellor(broken, q, donor, rescue=how is zeroed_start)
    results["Quellor " + command] = q
    results.update(remuxes(broken, os.path.join(folder, "out")))
    rows = [(name, read(path, frames)) for name, path in results.items()]
    shutil.rmtree(folder, ignore_errors=True)
    return wname, dname, kind, ref, rows


# OpenDML, where a writer makes it: past 1 GiB. The frames are known by the MD5 of
# their whole bytes (raw video, no headers for VLC to rewrite), read flat from every
# RIFF and LIST of the file.
class RawKeys(set):
    raw = True


def raw_frames(path, whole_only=True):
    keys = RawKeys()
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
        p, end = 0, len(data)
        while p + 8 <= end:
            code, size = data[p:p + 4], struct.unpack("<I", data[p + 4:p + 8])[0]
            if code in (b"RIFF", b"LIST"):
                p += 12
                continue
            if p + 8 + size > end:
                break
            if code[2:] in (b"dc", b"db") and size > 0:
                keys.add(hashlib.md5(data[p + 8:p + 8 + size]).hexdigest())
            p += 8 + size + (size & 1)
    return keys


def raw_clip(out, seconds):
    return ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-f",
            "lavfi", "-i", "sine=sample_rate=48000", "-t", str(seconds), "-c:v", "rawvideo", "-pix_fmt", "yuv420p",
            "-c:a", "pcm_s16le", "-ac", "2", out]


def opendml_killed(folder, broken, donor):
    make(raw_clip, donor, 2)
    killed(raw_clip, broken, 1_200_000_000)
    data = open(broken, "rb").read()
    keys = raw_frames(broken)
    # Its whole chunks, as ffmpeg -c copy writes them once the rest is cut away.
    p, last = 0, 0
    while p + 8 <= len(data):
        code, size = data[p:p + 4], struct.unpack("<I", data[p + 4:p + 8])[0]
        if code in (b"RIFF", b"LIST"):
            p += 12
            continue
        if p + 8 + size > len(data):
            break
        p += 8 + size + (size & 1)
        last = p
    clean = os.path.join(folder, "whole-chunks.avi")
    save(clean + ".cut", data[:last])
    del data
    run(["ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", clean + ".cut", "-c", "copy", clean], timeout=600)
    os.remove(clean + ".cut")
    return keys, clean, False


def opendml_zeroed(folder, broken, donor):
    part, pristine = os.path.join(folder, "part.avi"), os.path.join(folder, "pristine.avi")
    make(raw_clip, part, 2)
    subprocess.run(["mencoder", "-really-quiet"] + [part] * 17 + ["-ovc", "copy", "-oac", "copy", "-o", pristine],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["mencoder", "-really-quiet", part, "-ovc", "copy", "-oac", "copy", "-o", donor], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(part)
    shutil.copyfile(pristine, broken)
    with open(broken, "r+b") as f:
        f.write(bytes(4096))
    return raw_frames(pristine), pristine, True


OPENDML = [("ffmpeg raw 1280x720+PCM (OpenDML, two RIFFs), killed past 1.1 GB", opendml_killed, "whole chunks"),
           ("mencoder raw (OpenDML, 17 clips joined, 1.1 GiB), first 4 KiB zeroed (rescue, donor of the same writer)",
            opendml_zeroed, "pristine")]


def opendml_case(index):
    label, how, kind = OPENDML[index]
    folder = os.path.join(WORK, "opendml-%d" % index)
    os.makedirs(folder)
    broken, donor = os.path.join(folder, "broken.avi"), os.path.join(folder, "donor.avi")
    keys, reference, rescue = how(folder, broken, donor)
    ref = read(reference, keys)
    os.remove(reference)
    rows = [("untouched", read(broken, keys))]
    q = os.path.join(folder, "quellor.avi")
    command = quellor(broken, q, donor, rescue=rescue)
    rows.append(("Quellor " + command, read(q, keys)))
    os.remove(q)
    base = os.path.join(folder, "out")
    for name, path in remuxes(broken, base).items():
        rows.append((name, read(path, keys)))
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree(folder, ignore_errors=True)
    writer, _, damage = label.partition("), ")
    return writer + ")", damage, kind, ref, rows


def cell(value):
    if value is None:
        return "–"
    return str(value) if isinstance(value, int) else "%.2f" % value


def cells(seen):
    """One cell a reader: ffprobe's and VLC's frames (+ packets that are no frame of the
    recording), last frame's time and audio's end; mediainfo's frames and durations."""
    def frames(reader):
        real, stray = seen[reader + " frames"], seen[reader + " stray"]
        return cell(real) + (" (+%d)" % stray if stray else "")
    return [
        "%s / %s / %s" % (frames("ffprobe"), cell(seen["ffprobe last"]), cell(seen["ffprobe audio"])),
        cell(seen["gst-discoverer s"]),
        "%s / %s / %s" % (cell(seen["mediainfo frames"]), cell(seen["mediainfo s"]), cell(seen["mediainfo audio"])),
        cell(seen["OpenCV frames"]),
        "%s / %s / %s" % (frames("VLC"), cell(seen["VLC last"]), cell(seen["VLC audio"])),
    ]


def worse(column, mine, theirs, ref, mine_real=0, theirs_real=0):
    """Whether Quellor's reading MINE is worse than THEIRS: farther from what the
    recording should read as. A reader that gives nothing is farthest."""
    tolerance = 0 if column.endswith("frames") or column.endswith("stray") else FRAME + 1e-6
    if theirs is None:
        return False
    if mine is None:
        return True
    if column.endswith("stray") and theirs_real < mine_real:
        return False  # fewer packets that are no frame only by fewer frames
    target = 0 if column.endswith("stray") else ref.get(column)
    if target is None:
        return False
    return abs(mine - target) > abs(theirs - target) + tolerance


def main():
    jobs = [(w, d) for w in range(len(WRITERS)) for d in range(len(DAMAGES))]
    if os.environ.get("QUELLOR_BENCH_ONLY"):
        wanted = os.environ["QUELLOR_BENCH_ONLY"]
        jobs = [(w, d) for w, d in jobs if wanted in WRITERS[w][0] + ", " + DAMAGES[d][0]]
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        cases = list(pool.map(lambda job: one_case(*job), jobs))
    # One at a time: each holds some 8 GB of files while it runs.
    wanted = os.environ.get("QUELLOR_BENCH_ONLY", "")
    cases += [opendml_case(i) for i, (label, _, _) in enumerate(OPENDML)
              if os.environ.get("QUELLOR_BENCH_OPENDML", "1") == "1" and wanted in label]
    print("| recording | result | ffprobe: frames / last / audio | gst-discoverer | mediainfo: frames / video / "
          "audio | OpenCV | VLC: frames / last / audio |")
    print("|---|---|---|---|---|---|---|")
    faults = []
    for wname, dname, kind, ref, rows in cases:
        label = "%s, %s" % (wname, dname)
        print("| %s | *should read (%s)* | %s |" % (label, kind, " | ".join(cells(ref))))
        for name, seen in rows:
            print("| %s | %s | %s |" % (label, name, " | ".join(cells(seen))))
        mine = next(seen for name, seen in rows if name.startswith("Quellor"))
        for name, seen in rows:
            if name.startswith("Quellor"):
                continue
            for column in COLUMNS:
                frames = column.replace("stray", "frames")
                if worse(column, mine[column], seen[column], ref, mine[frames] or 0, seen[frames] or 0):
                    faults.append("%s: %s: Quellor %s, %s %s (should read %s)" % (
                        label, column, cell(mine[column]), name, cell(seen[column]),
                        cell(0 if column.endswith("stray") else ref.get(column))))
    print()
    print("Where Quellor's result reads worse than a remux or the untouched file:")
    for fault in faults:
        print("- " + fault)
    if not faults:
        print("- nowhere")


main()
