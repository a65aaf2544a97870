"""tapewright on one file system of the list: each case of the table that
applies to it, in a folder of its own. Every case also checks that nothing
but what it names is left in the folders it used: no temporary file.

usage: tapewright_on.py FILE_SYSTEM TAPEWRIGHT"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import filesystems  # noqa: E402

TAPEWRIGHT = None
DUMP = "1, 2, 3\n255\n\n"
RAW = bytes([1, 2, 3, 255, 255])


def convert(cwd, typed):
    p = subprocess.run([TAPEWRIGHT, str(typed)], cwd=cwd, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=60)
    return p.returncode, p.stderr.strip()


def listing(folder):
    return sorted(os.listdir(folder))


def check(problems, what, got, wanted):
    if got != wanted:
        problems.append(f"{what}: {got!r}, not {wanted!r}")


def outputs_hold_the_dump(problems, tape, raw):
    """The dump DUMP as a tape image and a raw image."""
    try:
        check(problems, raw.name, raw.read_bytes(), RAW)
        data = tape.read_bytes()
        check(problems, f"{tape.name} size", len(data), 23 + len(RAW))
        check(problems, f"{tape.name}'s data", data[24:], RAW[:-1])
    except OSError as e:
        problems.append(str(e))


def refused(problems, cwd, typed, output):
    status, err = convert(cwd, typed)
    check(problems, "status", status, 1)
    check(problems, "message", err,
          f"tapewright: cannot write '{output}': it is the dump itself; rename the dump")


def acl(path):
    p = subprocess.run(["getfacl", "--omit-header", "--absolute-names", str(path)],
                       capture_output=True, text=True)
    return p.stdout if p.returncode == 0 else "(none)"


def attributes(path):
    try:
        return sorted(os.listxattr(path, follow_symlinks=False))
    except OSError:
        return []


def made_like_any_new_file(problems, folder, outputs):
    """Each output has what a file newly made in `folder` gets there: its
    owner, group, mode, access list and attributes, and one name."""
    reference = folder / "reference"
    reference.write_bytes(b"")
    st = reference.stat()
    wanted = (st.st_uid, st.st_gid, oct(st.st_mode), acl(reference), attributes(reference), 1)
    reference.unlink()
    for output in outputs:
        o = output.stat()
        check(problems, f"{output.name}'s owner, group, mode, access list, attributes, names",
              (o.st_uid, o.st_gid, oct(o.st_mode), acl(output), attributes(output), o.st_nlink),
              wanted)


# The cases. Each gets its own empty folder `d` on the file system (and `o`,
# the same folder seen from the origin, where there is one); it returns the
# problems it found.

def converts(fs, d, o):
    p = []
    (d / "game").mkdir()
    (d / "work").mkdir()
    (d / "game" / "level1.txt").write_text(DUMP)
    status, err = convert(d / "work", "../game/level1.txt")
    check(p, "status and message", (status, err), (0, ""))
    check(p, "work folder", listing(d / "work"), ["level1.BIN", "level1.TAP"])
    check(p, "dump's folder", listing(d / "game"), ["level1.txt"])
    outputs_hold_the_dump(p, d / "work" / "level1.TAP", d / "work" / "level1.BIN")
    made_like_any_new_file(p, d / "work", [d / "work" / "level1.TAP", d / "work" / "level1.BIN"])
    return p


def replaces_longer_outputs(fs, d, o):
    p = []
    (d / "LEVEL1.TAP").write_bytes(b"x" * 5000)
    (d / "LEVEL1.BIN").write_bytes(b"y" * 3000)
    (d / "LEVEL1.txt").write_text(DUMP)
    check(p, "status and message", convert(d, "LEVEL1.txt"), (0, ""))
    outputs_hold_the_dump(p, d / "LEVEL1.TAP", d / "LEVEL1.BIN")
    check(p, "folder", listing(d), ["LEVEL1.BIN", "LEVEL1.TAP", "LEVEL1.txt"])
    return p


def outputs_spelled_otherwise(fs, d, o):
    """Older outputs in other letter case are the outputs where case does
    not tell names apart, and other files where it does."""
    p = []
    (d / "LEVEL1.TAP").write_bytes(b"old tape")
    (d / "LEVEL1.BIN").write_bytes(b"old raw")
    (d / "level1.txt").write_text(DUMP)
    check(p, "status and message", convert(d, "level1.txt"), (0, ""))
    outputs_hold_the_dump(p, d / "level1.TAP", d / "level1.BIN")
    if fs.case_insensitive:
        check(p, "entries", len(listing(d)), 3)
    else:
        check(p, "older outputs", ((d / "LEVEL1.TAP").read_bytes(), (d / "LEVEL1.BIN").read_bytes()),
              (b"old tape", b"old raw"))
        check(p, "entries", len(listing(d)), 5)
    return p


def refuses_the_dump(dump, typed, output):
    def case(fs, d, o):
        p = []
        (d / dump).write_text("1, 2, 3\n")
        refused(p, d, typed, output)
        check(p, "dump", (d / dump).read_bytes(), "1, 2, 3\n".encode())
        check(p, "folder", listing(d), [dump])
        return p
    return case


def refuses_through_folder_in_other_case(fs, d, o):
    p = []
    (d / "M" / "Sub").mkdir(parents=True)
    (d / "M" / "Sub" / "LEVEL1.TAP").write_text("1, 2, 3\n")
    refused(p, d / "M" / "Sub", "../SUB/LEVEL1.TAP", "LEVEL1.TAP")
    check(p, "dump", (d / "M" / "Sub" / "LEVEL1.TAP").read_bytes(), "1, 2, 3\n".encode())
    check(p, "folder", listing(d / "M" / "Sub"), ["LEVEL1.TAP"])
    return p


def refuses_through_link_in_other_non_ascii_case(fs, d, o):
    """A link elsewhere named é.tap leads to the dump É.TAP: the output
    é.TAP is the dump's own entry where é and É are one letter."""
    p = []
    (d / "\u00c9.TAP").write_text("1, 2, 3\n")
    with tempfile.TemporaryDirectory() as elsewhere:
        link = Path(elsewhere) / "\u00e9.tap"
        link.symlink_to(d / "\u00c9.TAP")
        refused(p, d, link, "\u00e9.TAP")
    check(p, "dump", (d / "\u00c9.TAP").read_bytes(), "1, 2, 3\n".encode())
    check(p, "folder", listing(d), ["\u00c9.TAP"])
    return p


def refuses_through_the_other_view(fs, d, o):
    p = []
    (d / "LEVEL1.TAP").write_text("1, 2, 3\n")
    for cwd, typed in ((o, d / "LEVEL1.TAP"), (d, o / "LEVEL1.TAP")):
        refused(p, cwd, typed, "LEVEL1.TAP")
    check(p, "dump", (d / "LEVEL1.TAP").read_bytes(), "1, 2, 3\n".encode())
    check(p, "folder", listing(d), ["LEVEL1.TAP"])
    return p


def hard_link_of_the_dump(fs, d, o):
    """Another name of the dump's file is replaced; the dump is left whole.
    Where the file system shows the two names as two files (sshfs), the
    other name is a copy of the dump's bytes as far as can be told, and is
    refused as a copy is there."""
    p = []
    (d / "game").mkdir()
    (d / "work").mkdir()
    (d / "game" / "LEVEL1.TAP").write_text(DUMP)
    os.link(d / "game" / "LEVEL1.TAP", d / "work" / "LEVEL1.TAP")
    if fs.links_shown:
        check(p, "status and message", convert(d / "work", "../game/LEVEL1.TAP"), (0, ""))
        outputs_hold_the_dump(p, d / "work" / "LEVEL1.TAP", d / "work" / "LEVEL1.BIN")
        check(p, "the dump's names", (d / "game" / "LEVEL1.TAP").stat().st_nlink, 1)
    else:
        refused(p, d / "work", "../game/LEVEL1.TAP", "LEVEL1.TAP")
        check(p, "folder", listing(d / "work"), ["LEVEL1.TAP"])
    check(p, "dump", (d / "game" / "LEVEL1.TAP").read_bytes(), DUMP.encode())
    return p


def copy_of_the_dump(fs, d, o):
    """A copy of the dump named like the tape is another file, replaced; where
    the file system cannot vouch for identities it cannot be told from the
    dump seen through another view, and is refused."""
    p = []
    (d / "game").mkdir()
    (d / "work").mkdir()
    (d / "game" / "LEVEL1.TAP").write_text(DUMP)
    (d / "work" / "LEVEL1.TAP").write_text(DUMP)
    if fs.vouches:
        check(p, "status and message", convert(d / "work", "../game/LEVEL1.TAP"), (0, ""))
        outputs_hold_the_dump(p, d / "work" / "LEVEL1.TAP", d / "work" / "LEVEL1.BIN")
    else:
        refused(p, d / "work", "../game/LEVEL1.TAP", "LEVEL1.TAP")
        check(p, "copy", (d / "work" / "LEVEL1.TAP").read_bytes(), DUMP.encode())
        check(p, "folder", listing(d / "work"), ["LEVEL1.TAP"])
    return p


def symbolic_link_to_the_dump(fs, d, o):
    p = []
    (d / "game").mkdir()
    (d / "work").mkdir()
    (d / "game" / "LEVEL1.TAP").write_text(DUMP)
    (d / "work" / "LEVEL1.TAP").symlink_to("../game/LEVEL1.TAP")
    check(p, "status and message", convert(d / "work", "../game/LEVEL1.TAP"), (0, ""))
    check(p, "a link still", (d / "work" / "LEVEL1.TAP").is_symlink(), False)
    outputs_hold_the_dump(p, d / "work" / "LEVEL1.TAP", d / "work" / "LEVEL1.BIN")
    check(p, "dump", (d / "game" / "LEVEL1.TAP").read_bytes(), DUMP.encode())
    return p


def dump_of_the_outputs_name_elsewhere(fs, d, o):
    p = []
    (d / "sub").mkdir()
    (d / "sub" / "level1.bin").write_text(DUMP)
    check(p, "status and message", convert(d, "sub/level1.bin"), (0, ""))
    outputs_hold_the_dump(p, d / "level1.TAP", d / "level1.BIN")
    check(p, "dump", (d / "sub" / "level1.bin").read_bytes(), DUMP.encode())
    return p


def append_only_folder(fs, d, o):
    """New outputs are made whole; old ones cannot be replaced, which is said
    in one line. Either way nothing else is left, as nothing could be removed."""
    p = []
    (d / "game").mkdir()
    (d / "work").mkdir()
    (d / "game" / "level1.txt").write_text(DUMP)
    filesystems.run(["chattr", "+a", str(d / "work")])
    try:
        check(p, "new outputs: status and message", convert(d / "work", "../game/level1.txt"),
              (0, ""))
        outputs_hold_the_dump(p, d / "work" / "level1.TAP", d / "work" / "level1.BIN")
        check(p, "folder", listing(d / "work"), ["level1.BIN", "level1.TAP"])
        (d / "game" / "level1.txt").write_text("7, 8\n")
        check(p, "old outputs: status and message", convert(d / "work", "../game/level1.txt"),
              (1, "tapewright: cannot write 'level1.TAP': the folder is append-only, so no file "
                  "in it can be replaced"))
        outputs_hold_the_dump(p, d / "work" / "level1.TAP", d / "work" / "level1.BIN")
        check(p, "folder", listing(d / "work"), ["level1.BIN", "level1.TAP"])
    finally:
        filesystems.run(["chattr", "-a", str(d / "work")])
    return p


def full_disk(fs, d, o):
    """Too little room for the tape: said, old outputs whole, nothing left."""
    p = []
    (d / "BIG.TAP").write_bytes(b"old tape")
    (d / "BIG.BIN").write_bytes(b"old raw")
    with tempfile.TemporaryDirectory() as elsewhere:
        dump = Path(elsewhere) / "BIG.TXT"
        dump.write_text("7," * 60000 + "\n")
        filler = d.parent / "filler"
        filesystems.fill(filler)
        try:
            status, err = convert(d, dump)
        finally:
            filler.unlink()
    check(p, "status", status, 1)
    # The reason is the file system's own: fusefat answers a full disk with
    # "Operation not permitted".
    if not err.startswith("tapewright: cannot write 'BIG.TAP': ") or "\n" in err:
        p.append(f"message: {err!r}")
    check(p, "old outputs", ((d / "BIG.TAP").read_bytes(), (d / "BIG.BIN").read_bytes()),
          (b"old tape", b"old raw"))
    check(p, "folder", listing(d), ["BIG.BIN", "BIG.TAP"])
    return p


Case, needs = filesystems.Case, filesystems.needs


CASES = [
    Case("converts a dump from another folder", converts),
    Case("replaces older, longer outputs whole", replaces_longer_outputs),
    Case("older outputs spelled in other letter case", outputs_spelled_otherwise),
    Case("refuses the dump LEVEL1.TAP as its own tape",
         refuses_the_dump("LEVEL1.TAP", "LEVEL1.TAP", "LEVEL1.TAP")),
    Case("refuses the dump level1.bin as level1.BIN",
         refuses_the_dump("level1.bin", "level1.bin", "level1.BIN"),
         needs("case_insensitive", why="letter case tells names apart")),
    Case("refuses the dump level1.tap as level1.TAP",
         refuses_the_dump("level1.tap", "level1.tap", "level1.TAP"),
         needs("case_insensitive", why="letter case tells names apart")),
    Case("refuses the dump LEVEL1.bin typed level1.bin",
         refuses_the_dump("LEVEL1.bin", "level1.bin", "level1.BIN"),
         needs("case_insensitive", why="letter case tells names apart")),
    Case("refuses the dump through its folder typed in other case",
         refuses_through_folder_in_other_case,
         needs("case_insensitive", why="letter case tells names apart")),
    Case("refuses the dump through a link named in other non-ASCII case",
         refuses_through_link_in_other_non_ascii_case,
         needs("folds_non_ascii", why="\u00e9 and \u00c9 are two names here")),
    Case("refuses the dump read through the other view", refuses_through_the_other_view,
         lambda fs: None if fs.origin else "no other view of the folder"),
    Case("replaces another hard link of the dump", hard_link_of_the_dump,
         needs("hard_links", why="no hard links")),
    Case("a copy of the dump named like the tape", copy_of_the_dump),
    Case("replaces a symbolic link to the dump", symbolic_link_to_the_dump,
         needs("symbolic_links", why="no symbolic links")),
    Case("converts a dump of an output's name from a folder below", dump_of_the_outputs_name_elsewhere),
    Case("an append-only folder", append_only_folder,
         needs("append_only", why="no append-only folders (chattr +a)")),
    Case("a full disk", full_disk, needs("sized", why="the room is the build disk's")),
]


def cases_on(mounted):
    return filesystems.run_table(filesystems.Probed(mounted), CASES)


if __name__ == "__main__":
    TAPEWRIGHT = os.path.realpath(sys.argv[2])
    sys.exit(filesystems.main_for(sys.argv[1], cases_on))
