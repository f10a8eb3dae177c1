// The ESC t code tables, generated from Python's codecs; WPC1252 is the console's code page.
#include "printer/CodeTables.h"

#include <array>

#include "printer/CodePage.h"

namespace vq371 {
namespace {

#include "printer/CodeTablesData.inc"

const std::array<char16_t, 128>* upperHalf(CodeTable table) {
    switch (table) {
    case CodeTable::Pc437:
        return &kPc437;
    case CodeTable::Pc850:
        return &kPc850;
    case CodeTable::Pc852:
        return &kPc852;
    case CodeTable::Pc858:
        return &kPc858;
    case CodeTable::Pc860:
        return &kPc860;
    case CodeTable::Pc863:
        return &kPc863;
    case CodeTable::Pc865:
        return &kPc865;
    case CodeTable::Pc866:
        return &kPc866;
    case CodeTable::Wpc1252:
        return nullptr;
    }
    return nullptr;
}

constexpr CodeTable kAll[] = {CodeTable::Pc437, CodeTable::Pc850, CodeTable::Pc860,
                              CodeTable::Pc863, CodeTable::Pc865, CodeTable::Wpc1252,
                              CodeTable::Pc866, CodeTable::Pc852, CodeTable::Pc858};

constexpr std::array<bool, 256> kCp1252Characters = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x100; ++b)
        t[b] = true;
    for (int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        t[b] = false;
    return t;
}();

// The DOS tables give every byte from blank up a character.
constexpr std::array<bool, 256> kDosCharacters = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x100; ++b)
        t[b] = b != 0x7F;
    return t;
}();

} // namespace

const std::array<bool, 256>& characterBytes(CodeTable table) {
    return table == CodeTable::Wpc1252 ? kCp1252Characters : kDosCharacters;
}

std::optional<CodeTable> codeTableByNumber(std::uint8_t n) {
    for (CodeTable t : kAll)
        if (static_cast<std::uint8_t>(t) == n)
            return t;
    return std::nullopt;
}

std::string_view codeTableName(CodeTable table) {
    switch (table) {
    case CodeTable::Pc437:
        return "PC437";
    case CodeTable::Pc850:
        return "PC850";
    case CodeTable::Pc852:
        return "PC852";
    case CodeTable::Pc858:
        return "PC858";
    case CodeTable::Pc860:
        return "PC860";
    case CodeTable::Pc863:
        return "PC863";
    case CodeTable::Pc865:
        return "PC865";
    case CodeTable::Pc866:
        return "PC866";
    case CodeTable::Wpc1252:
        return "WPC1252";
    }
    return "?";
}

char16_t decodeByte(CodeTable table, std::uint8_t byte) {
    if (table == CodeTable::Wpc1252)
        return widenByte(byte);
    if (byte < 0x80)
        return byte;
    return (*upperHalf(table))[byte - 0x80];
}

Text16 decode(CodeTable table, std::string_view bytes) {
    Text16 out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = decodeByte(table, static_cast<std::uint8_t>(bytes[i]));
    return out;
}

} // namespace vq371
