#!/usr/bin/env python3
# Generates printer/CodeTablesData.inc: the upper halves (bytes 80-FF) of the code tables a
# receipt printer selects with ESC t n. Run once by hand; the build uses the committed output.
#
# Table numbers: the ESC/POS code page list as published in escpos-printer-db
# (github.com/receipt-print-hq/escpos-printer-db, data/profile/default.yml), which names each
# number's code page; 42 and 43 (PC1118, PC1119) are IBM's CP774 and CP772 there.
#
# Characters, from the first library that has the table:
#   1. Python's own codecs;
#   2. glibc's iconv (CP851, CP772, CP774), run as the `iconv` program;
#   3. ICU's converters (IBM-1098), run as ICU's `uconv` program (Debian's icu-devtools);
#   4. the npm package @point-of-sale/codepage-encoder (PC853 and the printers' Thai tables),
#      as the ESC/POS fixture generator pins it: run `npm ci` in scripts/gen-escpos-fixtures
#      first;
#   5. hand-written where no library has one, from escpos-printer-db's data/encoding.yml
#      (Katakana, the two TCVN-3 tables).
# 255 is the user-defined page. The printers' manuals call it the space page: bytes 80-FF are
# all blanks until the maker's tools write characters into the printer's flash memory, and no
# command defines them (ESC & takes codes 20-7E only). So it is a hand table of 128 blanks.
# Each table taken from one library alone is checked against a second source before it is
# written (see CROSS_CHECKS): the run stops on a cell the two disagree on that is not explained.
# Not here, for want of any table to take them from: Thai Character Code 17 (25), which no
# library nor published chart maps to Unicode, and the Indic tables (66-82).
#
# Bytes 00-7F are ASCII in every table, as the printers print them; only bytes 80-FF are
# generated. A byte the code page leaves undefined, or maps to a C1 control, is no character.
import json
import os
import subprocess
import sys
import unicodedata

# (ESC t n, name the transcript shows, source, the source's name of the table)
TABLES = [
    (0, "PC437", "python", "cp437"),
    (1, "Katakana", "hand", "KATAKANA"),
    (2, "PC850", "python", "cp850"),
    (3, "PC860", "python", "cp860"),
    (4, "PC863", "python", "cp863"),
    (5, "PC865", "python", "cp865"),
    (11, "PC851", "iconv", "CP851"),
    (12, "PC853", "npm", "cp853"),
    (13, "PC857", "python", "cp857"),
    (14, "PC737", "python", "cp737"),
    (15, "ISO8859-7", "python", "iso8859_7"),
    (16, "WPC1252", "python", "cp1252"),
    (17, "PC866", "python", "cp866"),
    (18, "PC852", "python", "cp852"),
    (19, "PC858", "python", "cp858"),
    # Thai Character Code 42, 11, 13, 14, 16 and 18; 17 (25) has no table anywhere.
    (20, "Thai 42", "npm", "thai42"),
    (21, "Thai 11", "npm", "thai11"),
    (22, "Thai 13", "npm", "thai13"),
    (23, "Thai 14", "npm", "thai14"),
    (24, "Thai 16", "npm", "thai16"),
    (26, "Thai 18", "npm", "thai18"),
    (30, "TCVN-3", "hand", "TCVN3_SMALL"),
    (31, "TCVN-3 capitals", "hand", "TCVN3_CAPITALS"),
    (32, "PC720", "python", "cp720"),
    (33, "WPC775", "python", "cp775"),
    (34, "PC855", "python", "cp855"),
    (35, "PC861", "python", "cp861"),
    (36, "PC862", "python", "cp862"),
    (37, "PC864", "python", "cp864"),
    (38, "PC869", "python", "cp869"),
    (39, "ISO8859-2", "python", "iso8859_2"),
    (40, "ISO8859-15", "python", "iso8859_15"),
    (41, "PC1098", "icu", "ibm-1098"),
    (42, "PC1118", "iconv", "CP774"),
    (43, "PC1119", "iconv", "CP772"),
    (44, "PC1125", "python", "cp1125"),
    (45, "WPC1250", "python", "cp1250"),
    (46, "WPC1251", "python", "cp1251"),
    (47, "WPC1253", "python", "cp1253"),
    (48, "WPC1254", "python", "cp1254"),
    (49, "WPC1255", "python", "cp1255"),
    (50, "WPC1256", "python", "cp1256"),
    (51, "WPC1257", "python", "cp1257"),
    (52, "WPC1258", "python", "cp1258"),
    (53, "KZ1048", "python", "kz1048"),
    (255, "user-defined page", "hand", "SPACE_PAGE"),
]

# Rows of 16 characters for bytes 80-FF; a blank (outside A0 in Katakana) is an undefined byte.
HAND = {
    "KATAKANA": [
        "▁▂▃▄▅▆▇█▏▎▍▌▋▊▉┼",
        "┴┬┤├¯─│▕┌┐└┘╭╮╰╯",
        " ｡｢｣､･ｦｧｨｩｪｫｬｭｮｯ",
        "ｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ",
        "ﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏ",
        "ﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ",
        "═╞╪╡◢◣◥◤♠♥♦♣●○╱╲",
        "╳円年月日時分秒〒市区町村人▓\u00a0",
    ],
    "TCVN3_SMALL": [
        "                ",
        "                ",
        "        ăâêôơưđ ",
        "     àảãáạ ằẳẵắ ",
        "      ặầẩẫấậè ẻẽ",
        "éẹềểễếệìỉ   ĩíịò",
        " ỏõóọồổỗốộờởỡớợù",
        " ủũúụừửữứựỳỷỹýỵ ",
    ],
    "TCVN3_CAPITALS": [
        "                ",
        "                ",
        " ĂÂ    Ð  ÊÔƠƯ  ",
        "     ÀẢÃÁẠ ẰẲẴẮ ",
        "      ẶẦẨẪẤẬÈ ẺẼ",
        "ÉẸỀỂỄẾỆÌỈ   ĨÍỊÒ",
        " ỎÕÓỌỒỔỖỐỘỜỞỠỚỢÙ",
        " ỦŨÚỤỪỬỮỨỰỲỶỸÝỴ ",
    ],
    "SPACE_PAGE": [" " * 16] * 8,
}

# The bytes whose blank is a character of its own: Katakana prints A0 as a space, the
# user-defined page every byte.
HAND_BLANKS = {"KATAKANA": {0xA0}, "SPACE_PAGE": set(range(0x80, 0x100))}

NPM_PACKAGE = "@point-of-sale/codepage-encoder"
NPM_VERSION = "3.0.2"
NPM_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gen-escpos-fixtures")

# Cells a library's table lacks that its second source has, each with that source.
AMENDMENTS = {
    # The library leaves EE undefined; the IBM chart of code page 853 as the encyclopedia's
    # "Code page 853" page and PC-BASIC's codepages/853.ucp give it has the middle dot there,
    # and the code page holds every character of ISO 8859-3, whose B7 it is.
    "cp853": {0xEE: "\u00b7"},
}


def from_python(codec, byte):
    try:
        return bytes([byte]).decode(codec)
    except UnicodeDecodeError:
        return None


def from_iconv(name, byte):
    run = subprocess.run(["iconv", "-f", name, "-t", "UTF-8"], input=bytes([byte]),
                         capture_output=True, check=False)
    return run.stdout.decode("utf-8") if run.returncode == 0 else None


def from_icu(name, byte):
    run = subprocess.run(["uconv", "-f", name, "-t", "UTF-8", "--to-callback", "stop"],
                         input=bytes([byte]), capture_output=True, check=False)
    # A byte the converter has no mapping for fails, or converts to nothing.
    return run.stdout.decode("utf-8") if run.returncode == 0 and run.stdout else None


_npm_tables = {}


def npm_table(name):
    """The library's 256 code points of the table (None where it has none)."""
    if not _npm_tables:
        with open(os.path.join(NPM_DIR, "node_modules", NPM_PACKAGE, "package.json")) as f:
            version = json.load(f)["version"]
        if version != NPM_VERSION:
            raise SystemExit("%s is %s, not %s" % (NPM_PACKAGE, version, NPM_VERSION))
        names = [w for _, _, source, w in TABLES if source == "npm"] + ["cp1098"]
        script = ("import('%s').then(({default: C}) => console.log(JSON.stringify(%s.map("
                  "n => C.getEncoding(n).codepoints))))" % (NPM_PACKAGE, json.dumps(names)))
        run = subprocess.run(["node", "-e", script], cwd=NPM_DIR, capture_output=True,
                             check=True)
        _npm_tables.update(zip(names, json.loads(run.stdout)))
    return _npm_tables[name]


def from_npm(name, byte):
    if byte in AMENDMENTS.get(name, {}):
        return AMENDMENTS[name][byte]
    unit = npm_table(name)[byte]
    # The library marks a cell it cannot map with U+FFFD: no character is known there.
    return None if unit is None or unit == 0xFFFD else chr(unit)


def from_hand(table, byte):
    ch = "".join(HAND[table])[byte - 0x80]
    if ch == " " and byte not in HAND_BLANKS.get(table, set()):
        return None
    return ch


def upper_half(source, which):
    get = {"python": from_python, "iconv": from_iconv, "icu": from_icu, "npm": from_npm,
           "hand": from_hand}[source]
    units = []
    for b in range(0x80, 0x100):
        ch = get(which, b)
        if ch is None or (len(ch) == 1 and 0x80 <= ord(ch) < 0xA0):
            units.append(0)  # undefined, or a C1 control
            continue
        if len(ch) != 1 or ord(ch) > 0xFFFF:
            raise SystemExit("%s byte %02X is not one 16-bit unit" % (which, b))
        units.append(ord(ch))
    return units


def characters_of(codec, first=0xA0):
    """The characters Python's codec decodes bytes first-FF to, by byte."""
    chars = {}
    for b in range(first, 0x100):
        ch = from_python(codec, b)
        if ch is not None:
            chars[b] = ch
    return chars


def pc853_holds_iso8859_3(units):
    """Code page 853 was made to hold ISO 8859-3's repertoire: every character of it."""
    have = {chr(u) for u in units if u}
    return ["ISO 8859-3's %02X (U+%04X) is missing" % (b, ord(ch))
            for b, ch in characters_of("iso8859_3").items() if ch not in have]


def pc1098_as_npm_has_it(units):
    """IBM's table (ICU) against the npm library's: the library gives the plain letter where
    IBM names the isolated form the cell prints, and the Arabic digits where IBM has the
    Persian ones; any other difference is a fault of one of them."""
    faults = []
    for b in range(0x80, 0x100):
        ours = chr(units[b - 0x80]) if units[b - 0x80] else None
        theirs = from_npm("cp1098", b)
        if ours == theirs:
            continue
        if ours and theirs and (unicodedata.normalize("NFKC", ours) == theirs or
                                unicodedata.digit(ours, -1) == unicodedata.digit(theirs, -2)):
            continue
        faults.append("byte %02X: ICU %r, npm %r" % (b, ours, theirs))
    return faults


def thai_as_tis620(known):
    """The Thai tables of 11's layout keep TIS-620's letters at A1-FB; the bytes in known are
    where the library puts another character, a variant shape the printer keeps there (as the
    library reads it: no second chart has those cells)."""
    tis = characters_of("tis_620", 0xA1)

    def check(units):
        faults = []
        for b, ch in tis.items():
            if b <= 0xFB and b not in known and units[b - 0x80] != ord(ch):
                faults.append("byte %02X: U+%04X, TIS-620 U+%04X" % (b, units[b - 0x80],
                                                                     ord(ch)))
        return faults

    return check


# The second source of each table taken from one library alone. Thai 42 has a layout of its
# own that no other table or chart reachable here shows: it rests on the library alone.
CROSS_CHECKS = {
    12: pc853_holds_iso8859_3,
    21: thai_as_tis620({0xFB}),  # 0E4A (mai tri) where TIS-620 has 0E5B
    22: thai_as_tis620(set()),  # and letters again at DB and DE, which TIS-620 leaves free
    23: thai_as_tis620({0xFA, 0xFB}),  # 0E5B at FA, FB free
    24: thai_as_tis620({0xEE, 0xFA, 0xFB}),  # and 0E44 at EE (0E4E in TIS-620)
    26: thai_as_tis620({0xEE, 0xFA, 0xFB}),
    41: pc1098_as_npm_has_it,
}


def main():
    for hand in HAND.values():
        if len(hand) != 8 or any(len(row) != 16 for row in hand):
            raise SystemExit("a hand table is not 8 rows of 16")
    numbers = [n for n, _, _, _ in TABLES]
    if numbers != sorted(set(numbers)):
        raise SystemExit("table numbers out of order")
    out = sys.stdout if len(sys.argv) < 2 else open(sys.argv[1], "w", encoding="utf-8")
    out.write(
        "// Generated by scripts/gen_code_tables.py (Python %s's codecs, glibc's iconv, ICU's\n"
        "// uconv, npm %s %s,\n"
        "// the hand tables named there): do not edit. Bytes 80-FF of each table as UTF-16\n"
        "// units, 0 where the byte is no character.\n" %
        (sys.version.split()[0], NPM_PACKAGE, NPM_VERSION)
    )
    out.write("inline constexpr TableData kTableData[] = {\n")
    for number, name, source, which in TABLES:
        units = upper_half(source, which)
        faults = CROSS_CHECKS.get(number, lambda _: [])(units)
        if faults:
            raise SystemExit("%s disagrees with its second source:\n  %s" %
                             (name, "\n  ".join(faults)))
        out.write("    {%d, \"%s\", {{ // %s %s\n" % (number, name, source, which))
        for row in range(0, 128, 8):
            cells = ", ".join("0x%04X" % u for u in units[row : row + 8])
            out.write("         %s, // %02X-%02X\n" % (cells, 0x80 + row, 0x87 + row))
        out.write("     }}},\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
