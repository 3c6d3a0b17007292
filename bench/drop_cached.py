#!/usr/bin/python3
"""Drops a file's pages from the page cache (no root needed), for cold-read timings.

usage: drop_cached.py FILE
"""
import os
import sys

fd = os.open(sys.argv[1], os.O_RDONLY)
os.fsync(fd)
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
os.close(fd)
