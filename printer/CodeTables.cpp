// The ESC t code tables, generated from libraries' tables (scripts/gen_code_tables.py); WPC1252
// is the console's code page.
#include "printer/CodeTables.h"

#include <array>

#include "printer/CodePage.h"

namespace vq371 {
namespace {

struct TableData {
    std::uint8_t number;
    std::string_view name;
    std::array<char16_t, 128> upper; // bytes 80-FF; 0: no character
};

#include "printer/CodeTablesData.inc"

constexpr std::size_t kTableCount = std::size(kTableData);
constexpr std::uint8_t kNone = 0xFF;

// Table numbers to their place in kTableData.
constexpr std::array<std::uint8_t, 256> kIndex = [] {
    std::array<std::uint8_t, 256> index{};
    index.fill(kNone);
    for (std::size_t i = 0; i < kTableCount; ++i)
        index[kTableData[i].number] = static_cast<std::uint8_t>(i);
    return index;
}();

const TableData& data(CodeTable table) {
    return kTableData[kIndex[static_cast<std::uint8_t>(table)]];
}

constexpr std::array<bool, 256> kCp1252Characters = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x100; ++b)
        t[b] = true;
    for (int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        t[b] = false;
    return t;
}();

constexpr std::array<std::array<bool, 256>, kTableCount> kCharacters = [] {
    std::array<std::array<bool, 256>, kTableCount> all{};
    for (std::size_t i = 0; i < kTableCount; ++i) {
        for (int b = 0x20; b < 0x7F; ++b)
            all[i][b] = true;
        for (int b = 0x80; b < 0x100; ++b)
            all[i][b] = kTableData[i].upper[b - 0x80] != 0;
    }
    return all;
}();

} // namespace

const std::array<bool, 256>& characterBytes(CodeTable table) {
    if (table == CodeTable::Wpc1252)
        return kCp1252Characters;
    return kCharacters[kIndex[static_cast<std::uint8_t>(table)]];
}

std::optional<CodeTable> codeTableByNumber(std::uint8_t n) {
    if (kIndex[n] == kNone)
        return std::nullopt;
    return static_cast<CodeTable>(n);
}

std::string_view codeTableName(CodeTable table) {
    return data(table).name;
}

char16_t decodeByte(CodeTable table, std::uint8_t byte) {
    if (table == CodeTable::Wpc1252)
        return widenByte(byte);
    if (byte < 0x80)
        return byte;
    const char16_t unit = data(table).upper[byte - 0x80];
    return unit != 0 ? unit : u'\uFFFD';
}

Text16 decode(CodeTable table, std::string_view bytes) {
    Text16 out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = decodeByte(table, static_cast<std::uint8_t>(bytes[i]));
    return out;
}

} // namespace vq371
