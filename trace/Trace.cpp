// Trace rendering: hex and decimal texts of a command and the seven-line trace block.
#include "trace/Trace.h"

#include <cstring>
#include <iterator>

#include "printer/CodePage.h"
#include "printer/Conversion.h"

namespace vq371 {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// " XX" and " <decimal>" of every byte in units of type C, four units an entry, built once:
// rendering a byte is one fixed-size copy and a pointer step of the entry's length.
template <typename C> struct ByteTexts {
    C hex[256][4];
    C dec[256][4];
    std::uint8_t decLen[256];
};

template <typename C> constexpr ByteTexts<C> makeByteTexts() {
    ByteTexts<C> t{};
    for (unsigned b = 0; b < 256; ++b) {
        t.hex[b][0] = C(' ');
        t.hex[b][1] = C(kHexDigits[b >> 4]);
        t.hex[b][2] = C(kHexDigits[b & 0x0F]);
        std::uint8_t n = 0;
        t.dec[b][n++] = C(' ');
        if (b >= 100)
            t.dec[b][n++] = C('0' + b / 100);
        if (b >= 10)
            t.dec[b][n++] = C('0' + b / 10 % 10);
        t.dec[b][n++] = C('0' + b % 10);
        t.decLen[b] = n;
    }
    return t;
}
template <typename C> constexpr ByteTexts<C> kByteTexts = makeByteTexts<C>();

// Writes each byte's entry whole (four units) and steps by its length, then cuts the slack of
// three units past the end. `out` is resized once; nothing is appended unit by unit.
template <typename Str, bool Hex> void appendRendered(Str& out, const CommandString& bytes) {
    using C = typename Str::value_type;
    const ByteTexts<C>& t = kByteTexts<C>;
    std::size_t len = 3 * bytes.size();
    if constexpr (!Hex) {
        len = 0;
        for (const char b : bytes)
            len += t.decLen[static_cast<std::uint8_t>(b)];
    }
    const std::size_t at = out.size();
    out.resize(at + len + 3);
    C* p = out.data() + at;
    for (const char b : bytes) {
        const auto v = static_cast<std::uint8_t>(b);
        std::memcpy(p, Hex ? t.hex[v] : t.dec[v], sizeof t.hex[v]);
        p += Hex ? 3 : t.decLen[v];
    }
    out.resize(at + len);
}

// The hex text of cmd: a blank and two upper-case digits per byte.
template <typename Str> void appendHex(Str& out, const CommandString& cmd) {
    appendRendered<Str, true>(out, cmd);
}

// The decimal text of some bytes: a blank and the value without leading zeros per byte.
template <typename Str> void appendDecimal(Str& out, const CommandString& bytes) {
    appendRendered<Str, false>(out, bytes);
}

Text16 prefixed(const char16_t* prefix, std::size_t prefixLen, std::size_t extra) {
    Text16 line;
    line.reserve(prefixLen + extra);
    line.append(prefix, prefixLen);
    return line;
}

void appendWidened(Text16& out, const CommandString& bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[at + i] = widenByte(static_cast<std::uint8_t>(bytes[i]));
}

} // namespace

CommandString format(const CommandString& cmd) {
    CommandString out;
    out.reserve(cmd.size() * 3 + 3);
    appendHex(out, cmd);
    return out;
}

CommandString HexToInt(const Text16& Hexadecimal) {
    const Text16& s = Hexadecimal;
    std::string values; // the bytes read, then rendered in decimal
    values.reserve(s.size() / 3 + 1);
    // Positions count from 1: the pair at position p is s[p-1], s[p]; p < length
    // keeps both inside s.
    for (std::size_t p = 2; p < s.size(); p += 3) {
        const int hi = hexValue(s[p - 1]);
        const int lo = hexValue(s[p]);
        // format() never yields this; an invalid pair is a conversion error, as with StrToInt.
        if (hi < 0 || lo < 0)
            throw ConversionError(toUtf8(Text16{u'$', s[p - 1], s[p]}));
        values += static_cast<char>(hi * 16 + lo);
    }
    CommandString out;
    appendDecimal(out, values);
    return out;
}

CommandString TBytesToAnsiString(const CommandBytes& cmd) {
    return CommandString(cmd.begin(), cmd.end());
}

TraceBlock traceBlock(const CommandString& func, const CommandString& desc,
                      const CommandString& cmd) {
    static constexpr char16_t kFuncao[] = u"Função - ";
    static constexpr char16_t kDescricao[] = u"Descrição - ";
    static constexpr char16_t kHexa[] = u"Codigo Hexa   : ";
    static constexpr char16_t kDecimal[] = u"Codigo Decimal: ";
    constexpr auto len = [](const auto& lit) { return std::size(lit) - 1; };

    TraceBlock block;
    block[1] = prefixed(kFuncao, len(kFuncao), func.size());
    appendWidened(block[1], func);
    block[2] = prefixed(kDescricao, len(kDescricao), desc.size());
    appendWidened(block[2], desc);
    block[3] = prefixed(kHexa, len(kHexa), cmd.size() * 3 + 3);
    appendHex(block[3], cmd);
    // The decimal line is HexToInt of the widened hex text; both read the same bytes, so it is
    // rendered from them directly (the tests check that the two agree for every byte).
    block[5] = prefixed(kDecimal, len(kDecimal), cmd.size() * 4 + 3);
    appendDecimal(block[5], cmd);
    return block;
}

Text16 separatorLine() {
    return Text16(117, u'-');
}

} // namespace vq371
