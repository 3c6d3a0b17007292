#!/usr/bin/env python3
"""Checks what the Windows programs carry without running them: quellor.exe (and
quellor-rescue.exe, when given) a GUI-subsystem PE file for the given machine with the
icon group MAINICON (one 32x32, 256-colour image) and the version record, both in
language 1037; quellor-cli.exe a console program for the same machine; all importing
only DLLs every Windows has. Reads the PE headers and import tables itself and takes
the resources out with wrestool (icoutils). Prints one line per failed check; exit 1
then.

usage: check_pe_resources.py --machine i686|x86_64 quellor.exe quellor-cli.exe [quellor-rescue.exe]
"""

import argparse
import struct
import subprocess
import sys

LANG_HEBREW = 1037

EXPECTED_STRINGS = {
    "Comments": "brannoch@quellor.example ; https://quellor.example",
    "CompanyName": "Brannoch",
    "FileDescription": "",
    "FileVersion": "1.0.0.0",
    "InternalName": "",
    "LegalCopyright": "",
    "LegalTrademarks": "",
    "OriginalFilename": "",
    "ProductName": "",
    "ProductVersion": "1.0.0.0",
}

# (COFF machine, optional header magic) by processor.
MACHINES = {"i686": (0x14C, 0x10B), "x86_64": (0x8664, 0x20B)}
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3
# The C++ runtime and threads are linked in: only DLLs that come with Windows.
# The common controls (the list, the progress and status bars), the shell (dropped
# files, the folder chooser) and COM under it are Windows' own too.
ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "msvcrt.dll", "comctl32.dll",
                "shell32.dll", "ole32.dll"}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def pe_headers(data):
    """(machine, optional-header magic, subsystem, optional-header offset) from the
    PE file's own headers, or None."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        return None
    (machine,) = struct.unpack_from("<H", data, pe_offset + 4)
    optional = pe_offset + 24
    (magic,) = struct.unpack_from("<H", data, optional)
    (subsystem,) = struct.unpack_from("<H", data, optional + 68)
    return machine, magic, subsystem, optional


def imported_dlls(data, optional, magic):
    """The names of the DLLs in the import table, lower case."""
    pe_offset = optional - 24
    sections_count, = struct.unpack_from("<H", data, pe_offset + 6)
    optional_size, = struct.unpack_from("<H", data, pe_offset + 20)
    directories = optional + (96 if magic == 0x10B else 112)
    import_rva, _ = struct.unpack_from("<II", data, directories + 8)
    sections = []
    for i in range(sections_count):
        at = optional + optional_size + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, at + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def offset(rva):
        for address, size, pointer in sections:
            if address <= rva < address + size:
                return pointer + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    names = []
    at = offset(import_rva)
    while True:
        entry = struct.unpack_from("<IIIII", data, at)
        if entry == (0, 0, 0, 0, 0):
            return names
        name_at = offset(entry[3])
        names.append(data[name_at:data.index(b"\0", name_at)].decode("ascii").lower())
        at += 20


def check_program(path, machine_name, subsystem_wanted):
    """The headers and imports of one program; its data, or None when it is no PE file."""
    with open(path, "rb") as f:
        data = f.read()
    headers = pe_headers(data)
    if not check(headers is not None, f"{path}: not a PE file"):
        return None
    machine, magic, subsystem, optional = headers
    want_machine, want_magic = MACHINES[machine_name]
    check(machine == want_machine, f"{path}: machine is {machine:#x}, not {machine_name} ({want_machine:#x})")
    check(magic == want_magic, f"{path}: optional header magic is {magic:#x}, not {want_magic:#x}")
    check(subsystem == subsystem_wanted, f"{path}: subsystem is {subsystem}, not {subsystem_wanted}")
    dlls = imported_dlls(data, optional, magic)
    others = sorted(set(dlls) - ALLOWED_DLLS)
    check(not others, f"{path}: needs {', '.join(others)}, which Windows does not bring")
    return dlls


def wrestool(exe, *selector):
    return subprocess.run(["wrestool", "-x", "--raw", *selector, exe],
                          check=True, capture_output=True).stdout


def resource_list(exe):
    return subprocess.run(["wrestool", "-l", exe], check=True, capture_output=True, text=True).stdout


def parse_block(data, offset):
    """One VS_VERSIONINFO-style node: (key, value bytes, wType, children, end offset)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + value_bytes]
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < end:
        child = parse_block(data, pos)
        children.append(child)
        pos = (child[4] + 3) & ~3
    return key, value, value_type, children, end


def text_value(value):
    text = value.decode("utf-16-le")
    return text[:-1] if text.endswith("\0") else text


def check_version(exe):
    data = wrestool(exe, "--type=16", "--name=1", f"--language={LANG_HEBREW}")
    if not check(len(data) > 0, "no version record (type 16, name 1) in language 1037"):
        return
    key, fixed, _, children, _ = parse_block(data, 0)
    check(key == "VS_VERSION_INFO", f"version record key is {key!r}")
    if not check(len(fixed) == 52, f"fixed part is {len(fixed)} bytes, not 52"):
        return
    (signature, _struc, file_ms, file_ls, prod_ms, prod_ls, flags_mask, flags, file_os,
     file_type, file_subtype, _date_ms, _date_ls) = struct.unpack("<13I", fixed)
    check(signature == 0xFEEF04BD, f"fixed part signature {signature:#x}")
    check((file_ms, file_ls) == (0x00010000, 0), f"FILEVERSION is {file_ms:#x},{file_ls:#x}, not 1,0,0,0")
    check((prod_ms, prod_ls) == (0x00010000, 0), f"PRODUCTVERSION is {prod_ms:#x},{prod_ls:#x}, not 1,0,0,0")
    check(flags_mask == 0x3F, f"FILEFLAGSMASK is {flags_mask:#x}, not 0x3f")
    check(flags == 0, f"FILEFLAGS is {flags:#x}, not 0")
    check(file_os == 0x4, f"FILEOS is {file_os:#x}, not VOS__WINDOWS32 (0x4)")
    check(file_type == 0x1, f"FILETYPE is {file_type:#x}, not VFT_APP (0x1)")
    check(file_subtype == 0, f"FILESUBTYPE is {file_subtype:#x}")

    by_key = {child[0]: child for child in children}
    check(sorted(by_key) == ["StringFileInfo", "VarFileInfo"], f"version blocks are {sorted(by_key)}")
    string_info = by_key.get("StringFileInfo")
    if check(string_info is not None, "no StringFileInfo"):
        tables = string_info[3]
        names = [table[0] for table in tables]
        if check(names == ["040D04E7"], f"string tables are {names}, not one \"040D04E7\""):
            strings = {entry[0]: text_value(entry[1]) for entry in tables[0][3]}
            order = [entry[0] for entry in tables[0][3]]
            check(sorted(order) == sorted(EXPECTED_STRINGS),
                  f"string keys are {order}, not the ten standard keys")
            for name, expected in EXPECTED_STRINGS.items():
                check(strings.get(name) == expected, f"{name} is {strings.get(name)!r}, not {expected!r}")
    var_info = by_key.get("VarFileInfo")
    if check(var_info is not None, "no VarFileInfo"):
        translations = [child for child in var_info[3] if child[0] == "Translation"]
        if check(len(translations) == 1, "no single Translation entry"):
            pairs = struct.unpack(f"<{len(translations[0][1]) // 2}H", translations[0][1])
            check(pairs == (0x040D, 1255), f"Translation is {pairs}, not (0x040D, 1255)")


def check_icon(exe):
    listing = resource_list(exe)
    groups = [line for line in listing.splitlines() if "type=group_icon" in line]
    check(len(groups) == 1 and f"--name='MAINICON' --language={LANG_HEBREW} " in groups[0],
          f"icon groups are {groups}, not one MAINICON in language {LANG_HEBREW}")
    group = wrestool(exe, "--type=14", "--name=MAINICON", f"--language={LANG_HEBREW}")
    if not check(len(group) >= 6 + 14, "MAINICON group is empty"):
        return
    _reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1 and count == 1, f"MAINICON holds {count} images of kind {kind}, not one icon")
    width, height, colours, _res, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
    check((width, height) == (32, 32), f"MAINICON image is {width}x{height}, not 32x32")
    check(bits == 8 and colours == 0,
          f"MAINICON image has {bits} bits per pixel and {colours} colours, not 256 colours")
    image = wrestool(exe, "--type=3", f"--name={icon_id}", f"--language={LANG_HEBREW}")
    check(len(image) == size, f"icon image {icon_id} in language 1037 is {len(image)} bytes, group says {size}")
    if len(image) >= 40:
        header_size, bmp_width, bmp_height, _planes, bmp_bits = struct.unpack_from("<IiiHH", image, 0)
        check(header_size == 40 and (bmp_width, bmp_height, bmp_bits) == (32, 64, 8),
              f"icon bitmap is {bmp_width}x{bmp_height // 2} at {bmp_bits} bits, not 32x32 at 8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--machine", choices=sorted(MACHINES), required=True)
    parser.add_argument("quellor")
    parser.add_argument("quellor_cli")
    parser.add_argument("quellor_rescue", nargs="?")
    args = parser.parse_args()
    gui_dlls = check_program(args.quellor, args.machine, SUBSYSTEM_GUI)
    cli_dlls = check_program(args.quellor_cli, args.machine, SUBSYSTEM_CONSOLE)
    check_version(args.quellor)
    check_icon(args.quellor)
    if args.quellor_rescue:
        gui_dlls = (gui_dlls or []) + (check_program(args.quellor_rescue, args.machine, SUBSYSTEM_GUI) or [])
        check_version(args.quellor_rescue)
        check_icon(args.quellor_rescue)
    for failure in failures:
        print(failure)
    if failures:
        return 1
    rescue = ", quellor-rescue.exe a GUI program" if args.quellor_rescue else ""
    print(f"{args.machine} PE files: quellor.exe a GUI program{rescue}, quellor-cli.exe a console program; "
          f"MAINICON 32x32 256 colours and version 1.0.0.0 in language 1037; imports: "
          f"{' '.join(sorted(set(gui_dlls) | set(cli_dlls)))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
