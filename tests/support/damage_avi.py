#!/usr/bin/env python3
"""Damage inside a real writer's AVI file, as a failing card or a bad copy leaves it.

The scripts that damage real clips share it (bench/damage_timing.sh, the comparisons of
quellor-cli.exe under Wine with the Linux build), so a damage of one name is the same
bytes everywhere. Random bytes come from a fixed seed: the same damage every run.

Usage: damage_avi.py SOURCE DAMAGED KIND [ARGUMENT...]
  flipBIT          the size of the video frame a third of the way in, bit BIT flipped
  garbage          96 KiB of random bytes from that frame's header on
  zero             the 512-byte sector holding that frame's header, zeroed
  idx1zero         a 512-byte sector inside idx1, zeroed
  idx1cut          idx1's size cut to a third (whole entries)
  noidx            idx1 and everything after it cut away
  sector STREAM FRAME zero|garbage [STREAM FRAME zero|garbage...]
                   a 4 KiB sector (aligned to the file's start) inside the first frame of
                   STREAM from FRAME on that holds one past its first 600 bytes and
                   before its last 16, zeroed or random: the chunk headers stay whole.
                   Prints the frame each damage hit, "STREAM FRAME" a line.
"""
import random
import struct
import sys

SECTOR = 4096


def u32(data, at):
    return struct.unpack('<I', data[at:at + 4])[0]


def chunks(data):
    """Each data chunk of the first movi list, in the file's order: (offset, id, size)."""
    movi = data.find(b'movi') - 8
    at, end = movi + 12, movi + 8 + u32(data, movi + 4)
    found = []
    while at + 8 <= min(end, len(data)):
        cid, size = bytes(data[at:at + 4]), u32(data, at + 4)
        if cid == b'LIST':
            at += 12
            continue
        found.append((at, cid, size))
        at += 8 + size + (size & 1)
    return found


def of_stream(found, stream):
    return [c for c in found if c[1][:2].isdigit() and int(c[1][:2]) == stream and c[1][2:] != b'ix']


def video_frame(data):
    frames = [c for c in chunks(data) if c[1][2:] in (b'dc', b'db')]
    return frames[len(frames) // 3]


def sectors(data, rng, args):
    found = chunks(data)
    for i in range(0, len(args), 3):
        stream, first, kind = int(args[i]), int(args[i + 1]), args[i + 2]
        frames = of_stream(found, stream)
        for number in range(first, len(frames)):
            offset, _, size = frames[number]
            payload = offset + 8
            sector = (payload + 600 + SECTOR - 1) // SECTOR * SECTOR
            if sector + SECTOR + 16 > payload + size:
                continue
            data[sector:sector + SECTOR] = bytes(rng.randrange(256) for _ in range(SECTOR)) if kind == 'garbage' \
                else bytes(SECTOR)
            print(stream, number)
            break
        else:
            sys.exit('damage_avi: no frame of stream %d from %d holds a whole sector' % (stream, first))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, damaged, kind, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    data = bytearray(open(source, 'rb').read())
    rng = random.Random(7)
    idx1 = data.rfind(b'idx1')
    if kind.startswith('flip'):
        at = video_frame(data)[0]
        data[at + 4:at + 8] = struct.pack('<I', u32(data, at + 4) ^ (1 << int(kind[4:])))
    elif kind == 'garbage':
        at = video_frame(data)[0]
        data[at:at + 98304] = bytes(rng.randrange(256) for _ in range(98304))
    elif kind == 'zero':
        at = video_frame(data)[0] // 512 * 512
        data[at:at + 512] = bytes(512)
    elif kind == 'idx1zero':
        # 4000 bytes in, or half way in an idx1 too short for that: never past its end.
        at = (idx1 + 8 + min(4000, u32(data, idx1 + 4) // 2)) // 512 * 512
        data[at:at + 512] = bytes(512)
    elif kind == 'idx1cut':
        data[idx1 + 4:idx1 + 8] = struct.pack('<I', u32(data, idx1 + 4) // 3 // 16 * 16)
    elif kind == 'noidx':
        data = data[:idx1]
    elif kind == 'sector' and args and len(args) % 3 == 0:
        sectors(data, rng, args)
    else:
        sys.exit('damage_avi: no damage called %s' % ' '.join([kind] + args))
    with open(damaged, 'wb') as out:
        out.write(data)


if __name__ == '__main__':
    main()
