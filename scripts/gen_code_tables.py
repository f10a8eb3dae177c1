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
#   3. hand-written where no library has one, from escpos-printer-db's data/encoding.yml
#      (Katakana, the two TCVN-3 tables).
# 255 is the user-defined page. The printers' manuals call it the space page: bytes 80-FF are
# all blanks until the maker's tools write characters into the printer's flash memory, and no
# command defines them (ESC & takes codes 20-7E only). So it is a hand table of 128 blanks.
# Not here, for want of any table to take them from: PC853 (12), PC1098 (41), the printers' own
# Thai tables (20-26) and the Indic ones (66-82).
#
# Bytes 00-7F are ASCII in every table, as the printers print them; only bytes 80-FF are
# generated. A byte the code page leaves undefined, or maps to a C1 control, is no character.
import subprocess
import sys

# (ESC t n, name the transcript shows, source, codec or iconv name or hand table)
TABLES = [
    (0, "PC437", "python", "cp437"),
    (1, "Katakana", "hand", "KATAKANA"),
    (2, "PC850", "python", "cp850"),
    (3, "PC860", "python", "cp860"),
    (4, "PC863", "python", "cp863"),
    (5, "PC865", "python", "cp865"),
    (11, "PC851", "iconv", "CP851"),
    (13, "PC857", "python", "cp857"),
    (14, "PC737", "python", "cp737"),
    (15, "ISO8859-7", "python", "iso8859_7"),
    (16, "WPC1252", "python", "cp1252"),
    (17, "PC866", "python", "cp866"),
    (18, "PC852", "python", "cp852"),
    (19, "PC858", "python", "cp858"),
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


def from_python(codec, byte):
    try:
        return bytes([byte]).decode(codec)
    except UnicodeDecodeError:
        return None


def from_iconv(name, byte):
    run = subprocess.run(["iconv", "-f", name, "-t", "UTF-8"], input=bytes([byte]),
                         capture_output=True, check=False)
    return run.stdout.decode("utf-8") if run.returncode == 0 else None


def from_hand(table, byte):
    ch = "".join(HAND[table])[byte - 0x80]
    if ch == " " and byte not in HAND_BLANKS.get(table, set()):
        return None
    return ch


def upper_half(source, which):
    get = {"python": from_python, "iconv": from_iconv, "hand": from_hand}[source]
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


def main():
    for hand in HAND.values():
        if len(hand) != 8 or any(len(row) != 16 for row in hand):
            raise SystemExit("a hand table is not 8 rows of 16")
    numbers = [n for n, _, _, _ in TABLES]
    if numbers != sorted(set(numbers)):
        raise SystemExit("table numbers out of order")
    out = sys.stdout if len(sys.argv) < 2 else open(sys.argv[1], "w", encoding="utf-8")
    out.write(
        "// Generated by scripts/gen_code_tables.py (Python %s's codecs, glibc's iconv, the\n"
        "// hand tables named there): do not edit. Bytes 80-FF of each table as UTF-16 units,\n"
        "// 0 where the byte is no character.\n" % sys.version.split()[0]
    )
    out.write("inline constexpr TableData kTableData[] = {\n")
    for number, name, source, which in TABLES:
        units = upper_half(source, which)
        out.write("    {%d, \"%s\", {{ // %s %s\n" % (number, name, source, which))
        for row in range(0, 128, 8):
            cells = ", ".join("0x%04X" % u for u in units[row : row + 8])
            out.write("         %s, // %02X-%02X\n" % (cells, 0x80 + row, 0x87 + row))
        out.write("     }}},\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
