#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/. Run again after changing it;
the wave seeds are made by the system's libsndfile, so every encoding is a real one."""
import ctypes
import ctypes.util
import math
import os

here = os.path.dirname(os.path.abspath(__file__))


def corpus(target):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    return folder


def write(target, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(corpus(target), name), "wb") as f:
        f.write(data)


# Playlists: the program's own CR LF form, hand-edited forms, and names in other encodings.
write("fuzz_playlist", "crlf.ply", "Welcome.wav\r\nSpecials.wav\r\nClosing.wav\r\n")
write("fuzz_playlist", "lf.ply", "Welcome.wav\nSpecials.wav\n")
write("fuzz_playlist", "cr.ply", "Welcome.wav\rClosing.wav\r")
write("fuzz_playlist", "mixed-no-final-end.ply", "a.wav\r\n\r\nb c, \"d\".wav\n\re.wav")
write("fuzz_playlist", "utf8.ply", "Grüße.wav\r\nÉté à Paris.wav\r\n日本.wav\r\n")
write("fuzz_playlist", "latin1.ply", "Gr\xfc\xdfe.wav\r\n\xc9t\xe9.wav\r\n".encode("latin-1"))
write("fuzz_playlist", "bom.ply", b"\xef\xbb\xbfWelcome.wav\r\n")
write("fuzz_playlist", "nul.ply", b"a\x00b.wav\r\n\xff\xfe\r\n")

# Settings files: as the program writes them, edited by hand, and the forms QSettings gives meaning to.
written = """[Settings]
MainLeft=1000
MainTop=1000
MainWidth=6500
MainHeight=6500.5
ScrollPlayValue=5
LabelTimeCaption=Seconds
OptSeconds=True
OptMinutes=False
MenuTimed=True
MenuAlternate=False
AutoPlay=False
PlayListName=Default.ply
LinDevice=9
MinVol=20
MixerDevice=alsa:hw0
CDDevice=/dev/sr0
"""
write("fuzz_settings", "written.conf", written)
write("fuzz_settings", "crlf.conf", written.replace("\n", "\r\n"))
write("fuzz_settings", "hand-edited.conf",
      "; edited\n[settings]\nmainleft = -1e9\nAUTOPLAY=1\nscrollplayvalue= 99 \nOptSeconds=\"true\"\n"
      "MixerDevice=pulse, alsa\nCDDevice=\"/media/My Disc.cue\"\nLinDevice=0x9\nMinVol=1.5\n"
      "PlayListName=Gr\xfc\xdfe.ply\n[Settings]\nMainTop=inf\nMainWidth=nan\n")
write("fuzz_settings", "variants.conf",
      "[General]\nx=1\n[Settings]\nMainLeft=@Variant(\\0\\0\\0\\x87\\x44\\x7a\\0\\0)\n"
      "MainTop=@ByteArray(1200)\nMainWidth=@Rect(1 2 3 4)\nMainHeight=@Size(5 6)\nMinVol=@Point(7 8)\n"
      "PlayListName=%U00E9\\\\x.ply\nOptSeconds=\\x41\\n\nMenuTimed=a\\\nb\n")
write("fuzz_settings", "forms.txt", "  +4.25e2 ")

# Schedules: a whole shop's day with CR LF, hand-edited forms, and faults of each kind.
write("fuzz_schedule", "shop.ini",
      "; the shop's day\r\n[Hours]\r\nMon=09:00-18:00\r\nFri=09:00-12:00,11:00-13:00,20:00-02:00\r\n"
      "Sat=closed\r\nClosed=2026-12-24,2026-12-31\r\n[Messages]\r\nLunch.wav=Mon-Fri 11:00-14:00\r\n"
      "Xmas.wav=2026-12-01..2026-12-24 Sat-Mon\r\n[Closing]\r\nFile=Closing.wav\r\nTime=17:45,21:45:30\r\n"
      "Days=Mon-Fri\r\nLate=skip 30\r\n[Sound]\r\nLoudness=-18\r\n[Opening]\r\nFile=Welcome.wav\r\n"
      "Time=09:00\r\nFrom=2026-12-01\r\nUntil=2026-12-31\r\nLate=now\r\n")
write("fuzz_schedule", "night.ini", "[hours]\nsun = 22:00-02:00\n[N]\nfile=N.wav\ntime=02:30\nlate=wait 600\n")
write("fuzz_schedule", "faults.ini",
      "orphan=1\n[Hours\nMonday=9\n[Hours]\nMon=09:00-09:00\nClosed=2026-02-30\n[Messages]\nA.wav=weekdays\n"
      "[X]\nTime=12:60\nLate=wait\nVolume=3\n[Y]\nFile=../y.wav\n")

# Cue sheets: they may name disc.bin, the fuzzer's image of 100 sectors beside them.
write("fuzz_cd_image", "one-track.cue", 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
write("fuzz_cd_image", "four-tracks.cue",
      'FILE "disc.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n'
      '    INDEX 00 00:00:30\r\n    INDEX 01 00:00:40\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:01:05\r\n'
      '  TRACK 04 AUDIO\r\n    INDEX 01 00:01:50\r\n')
write("fuzz_cd_image", "enhanced.cue",
      'REM GENRE Pop\nCATALOG 0000000000000\nPERFORMER "Band"\nTITLE "Disc"\nFILE "disc.bin" BINARY\n'
      '  TRACK 01 AUDIO\n    TITLE "One"\n    ISRC ABCDE1234567\n    FLAGS DCP PRE\n    PREGAP 00:00:10\n'
      '    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    POSTGAP 00:00:05\n    INDEX 01 00:00:60\n'
      '  TRACK 03 MODE1/2352\n    INDEX 01 00:01:20\n')
write("fuzz_cd_image", "past-the-end.cue",
      'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n'
      '    INDEX 01 00:30:00\n')
write("fuzz_cd_image", "two-files.cue",
      'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE "missing.bin" BINARY\n'
      '  TRACK 02 AUDIO\n    INDEX 01 00:00:00\nFILE "disc.bin" WAVE\n  TRACK 03 MODE2/2352\n    INDEX 01 00:00:00\n')

# Wave files of every encoding the program plays, written by libsndfile: 0.05 s of a tone.
sndfile = ctypes.CDLL(ctypes.util.find_library("sndfile"))


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


sndfile.sf_open.restype = ctypes.c_void_p
sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
sndfile.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short), ctypes.c_int64]
sndfile.sf_set_string.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
sndfile.sf_close.argtypes = [ctypes.c_void_p]
SFM_WRITE = 0x20
SF_STR_TITLE = 0x01
WAV, WAVEX, RF64 = 0x010000, 0x130000, 0x220000
encodings = {"pcm-u8": 0x0005, "pcm-16": 0x0002, "pcm-24": 0x0003, "pcm-32": 0x0004, "float": 0x0006,
             "double": 0x0007, "ulaw": 0x0010, "alaw": 0x0011, "ima-adpcm": 0x0012, "ms-adpcm": 0x0013,
             "gsm": 0x0020}


def tone(name, container, encoding, rate=8000, channels=2, seconds=0.05, title=None):
    path = os.path.join(corpus("fuzz_wave"), name)
    info = SfInfo(0, rate, channels, container | encoding, 0, 0)
    handle = sndfile.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        raise SystemExit(f"libsndfile cannot write {name}")
    if title:
        sndfile.sf_set_string(handle, SF_STR_TITLE, title.encode())
    frames = int(rate * seconds)
    samples = (ctypes.c_short * (frames * channels))()
    for i in range(frames):
        value = int(12000 * math.sin(2 * math.pi * 440 * i / rate))
        for c in range(channels):
            samples[i * channels + c] = value
    sndfile.sf_writef_short(handle, samples, frames)
    sndfile.sf_close(handle)


for name, encoding in encodings.items():
    mono = name == "gsm"  # GSM 6.10 is mono only
    tone(f"{name}.wav", WAV, encoding, channels=1 if mono else 2)
tone("wavex-float-6ch.wav", WAVEX, encodings["float"], channels=6, seconds=0.02)
tone("rf64-pcm-16.wav", RF64, encodings["pcm-16"], channels=1)
tone("titled-44k.wav", WAV, encodings["pcm-16"], rate=44100, channels=1, seconds=0.02, title="Welcome")

# A copy that broke off: the header announces more than follows.
with open(os.path.join(corpus("fuzz_wave"), "pcm-16.wav"), "rb") as f:
    whole = f.read()
write("fuzz_wave", "truncated.wav", whole[: len(whole) // 3])
