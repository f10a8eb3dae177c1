// Bar patterns of the retail codes and CODE128, and QR modules from libqrencode.
#include "emulator/render/Symbols.h"

#include <qrencode.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace vq371::emu {

namespace {

Barcode refuse(std::string why) {
    Barcode b;
    b.error = std::move(why);
    return b;
}

void appendPattern(std::vector<bool>& modules, std::string_view bits) {
    for (char c : bits)
        modules.push_back(c == '1');
}

// Retail codes ----------------------------------------------------------------------------------

// The left-hand odd-parity set; the right-hand set is its complement, the even-parity set the
// right-hand one reversed.
constexpr std::array<std::string_view, 10> kLeftOdd = {"0001101", "0011001", "0010011", "0111101",
                                                       "0100011", "0110001", "0101111", "0111011",
                                                       "0110111", "0001011"};
// Which of the left six digits of an EAN-13 use the even set, by the first digit ('1' = even).
constexpr std::array<std::string_view, 10> kEvenLeft = {"000000", "001011", "001101", "001110",
                                                        "010011", "011001", "011100", "010101",
                                                        "010110", "011010"};

std::string rightSet(int digit) {
    std::string bits(kLeftOdd[static_cast<std::size_t>(digit)]);
    for (char& c : bits)
        c = c == '1' ? '0' : '1';
    return bits;
}

std::string leftEven(int digit) {
    std::string bits = rightSet(digit);
    std::reverse(bits.begin(), bits.end());
    return bits;
}

// Weights 3 and 1 from the right: the same rule for EAN-13, EAN-8 and UPC-A.
char checkDigit(std::string_view digits) {
    int sum = 0, weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, weight = 4 - weight)
        sum += (*it - '0') * weight;
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The digits with their check digit; empty, with the reason in why, when the printer refuses
// them.
std::string withCheckDigit(const char* name, std::string_view data, std::size_t bare,
                           std::string& why) {
    if (data.size() != bare && data.size() != bare + 1) {
        why = std::string(name) + " takes " + std::to_string(bare) + " digits, or " +
              std::to_string(bare + 1) + " with the check digit, not " +
              std::to_string(data.size());
        return {};
    }
    if (!std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        why = std::string(name) + " takes digits only";
        return {};
    }
    const char check = checkDigit(data.substr(0, bare));
    if (data.size() == bare + 1 && data[bare] != check) {
        why = std::string(name) + " check digit " + data[bare] + " is wrong: it is " + check;
        return {};
    }
    return std::string(data.substr(0, bare)) + check;
}

Barcode ean13Modules(std::string_view digits13) {
    Barcode b;
    const std::string_view parity = kEvenLeft[static_cast<std::size_t>(digits13[0] - '0')];
    appendPattern(b.modules, "101");
    for (std::size_t i = 1; i <= 6; ++i) {
        const int d = digits13[i] - '0';
        appendPattern(b.modules,
                      parity[i - 1] == '1' ? leftEven(d) : std::string(kLeftOdd[std::size_t(d)]));
    }
    appendPattern(b.modules, "01010");
    for (std::size_t i = 7; i <= 12; ++i)
        appendPattern(b.modules, rightSet(digits13[i] - '0'));
    appendPattern(b.modules, "101");
    return b;
}

Barcode ean13(std::string_view data) {
    std::string why;
    const std::string digits = withCheckDigit("EAN-13", data, 12, why);
    return digits.empty() ? refuse(why) : ean13Modules(digits);
}

// A UPC-A symbol is the EAN-13 symbol of its digits behind a 0.
Barcode upcA(std::string_view data) {
    std::string why;
    const std::string digits = withCheckDigit("UPC-A", data, 11, why);
    return digits.empty() ? refuse(why) : ean13Modules("0" + digits);
}

Barcode ean8(std::string_view data) {
    std::string why;
    const std::string digits = withCheckDigit("EAN-8", data, 7, why);
    if (digits.empty())
        return refuse(why);
    Barcode b;
    appendPattern(b.modules, "101");
    for (std::size_t i = 0; i < 4; ++i)
        appendPattern(b.modules, kLeftOdd[static_cast<std::size_t>(digits[i] - '0')]);
    appendPattern(b.modules, "01010");
    for (std::size_t i = 4; i < 8; ++i)
        appendPattern(b.modules, rightSet(digits[i] - '0'));
    appendPattern(b.modules, "101");
    return b;
}

// CODE128 ---------------------------------------------------------------------------------------

// Bar and space widths of every code value; 106 is the stop pattern with its final bar.
constexpr std::array<std::string_view, 107> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kShift = 98, kCodeC = 99, kCodeB = 100, kCodeA = 101, kFnc1 = 102, kFnc2 = 97,
              kFnc3 = 96, kStartA = 103, kStop = 106;

enum class Set { A, B, C };

// The value of a data byte in set A or B, or -1 when the set lacks it.
int valueIn(Set set, std::uint8_t byte) {
    if (set == Set::A)
        return byte < 0x20 ? byte + 64 : byte < 0x60 ? byte - 32 : -1;
    return byte >= 0x20 && byte < 0x80 ? byte - 32 : -1;
}

// The printer's CODE128 data: a {A, {B or {C selector, then characters of that set; { codes
// switch sets ({A {B {C), shift one character ({S), give function codes ({1 to {4) or a
// brace ({{).
Barcode code128(std::string_view data) {
    if (data.size() < 2 || data[0] != '{' || data[1] < 'A' || data[1] > 'C')
        return refuse("CODE128 data must start with {A, {B or {C");
    Set set = static_cast<Set>(data[1] - 'A');
    std::vector<int> values = {kStartA + (data[1] - 'A')};
    const auto bad = [](std::size_t at, const std::string& why) {
        return refuse("CODE128 data byte " + std::to_string(at) + ": " + why);
    };
    bool shifted = false;
    for (std::size_t i = 2; i < data.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(data[i]);
        if (byte == '{') {
            if (++i == data.size())
                return bad(i - 1, "the data ends inside a { code");
            const char code = data[i];
            if (shifted && code != '{')
                return bad(i - 1, "a shift takes a character, not a { code");
            const bool ab = set != Set::C;
            if (code >= 'A' && code <= 'C') {
                const Set to = static_cast<Set>(code - 'A');
                if (to != set)
                    values.push_back(to == Set::A ? kCodeA : to == Set::B ? kCodeB : kCodeC);
                set = to;
            } else if (code == 'S' && ab) {
                values.push_back(kShift);
                shifted = true;
                set = set == Set::A ? Set::B : Set::A;
                continue;
            } else if (code == '1') {
                values.push_back(kFnc1);
            } else if (code == '2' && ab) {
                values.push_back(kFnc2);
            } else if (code == '3' && ab) {
                values.push_back(kFnc3);
            } else if (code == '4' && ab) {
                values.push_back(set == Set::A ? kCodeA : kCodeB);
            } else if (code == '{' && set == Set::B) {
                values.push_back(valueIn(set, byte));
            } else {
                return bad(i - 1, std::string("{") + code + " is no code of this set");
            }
        } else if (set == Set::C) {
            if (byte > 99)
                return bad(i, "set C takes digit pairs 0 to 99");
            values.push_back(byte);
        } else {
            const int v = valueIn(set, byte);
            if (v < 0)
                return bad(i, std::string("not in code set ") + (set == Set::A ? 'A' : 'B'));
            values.push_back(v);
        }
        if (shifted) {
            shifted = false;
            set = set == Set::A ? Set::B : Set::A;
        }
    }
    if (shifted)
        return bad(data.size() - 1, "the data ends after a shift");
    int sum = values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        sum += static_cast<int>(i) * values[i];
    values.push_back(sum % 103);
    values.push_back(kStop);
    Barcode b;
    for (int v : values) {
        bool bar = true;
        for (char width : kCode128[static_cast<std::size_t>(v)]) {
            b.modules.insert(b.modules.end(), static_cast<std::size_t>(width - '0'), bar);
            bar = !bar;
        }
    }
    return b;
}

} // namespace

bool hasOwnEncoder(Symbology symbology) {
    return symbology == Symbology::UpcA || symbology == Symbology::Ean13 ||
           symbology == Symbology::Ean8 || symbology == Symbology::Code128;
}

Barcode encodeBarcode(Symbology symbology, std::string_view data) {
    switch (symbology) {
    case Symbology::UpcA:
        return upcA(data);
    case Symbology::Ean13:
        return ean13(data);
    case Symbology::Ean8:
        return ean8(data);
    case Symbology::Code128:
        return code128(data);
    default:
        return refuse("this printer draws EAN-13, EAN-8, UPC-A and CODE128 only");
    }
}

QrCode encodeQr(std::string_view data, QrLevel level) {
    QrCode qr;
    if (data.empty()) {
        qr.error = "no QR data is stored";
        return qr;
    }
    static constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    const QRecLevel ec = kLevels[static_cast<std::size_t>(level)];
    const std::string text(data);
    // Digits and capitals pack tighter in their own modes, as the printer packs them; the
    // string form stops at a 0 byte, so data holding one goes in byte mode whole.
    QRcode* raw =
        text.find('\0') == std::string::npos
            ? QRcode_encodeString(text.c_str(), 0, ec, QR_MODE_8, 1)
            : QRcode_encodeData(static_cast<int>(text.size()),
                                reinterpret_cast<const unsigned char*>(text.data()), 0, ec);
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(raw, QRcode_free);
    if (!code) {
        qr.error = errno == ERANGE ? std::to_string(data.size()) +
                                         " bytes do not fit a QR code at this error correction"
                                   : "libqrencode could not encode the data";
        return qr;
    }
    qr.size = code->width;
    qr.modules.resize(static_cast<std::size_t>(qr.size) * static_cast<std::size_t>(qr.size));
    for (std::size_t i = 0; i < qr.modules.size(); ++i)
        qr.modules[i] = code->data[i] & 1;
    return qr;
}

} // namespace vq371::emu
