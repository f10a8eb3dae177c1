// Every console button on both channels, with the bytes the printer must receive and the trace
// panel's text, written out row by row so that a mismatch names the row.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"

namespace vq371::test {

enum class Channel { Com, Spooler };

// A byte stream as labelled rows; the stream is the rows joined.
struct ExpectedStream {
    std::vector<std::pair<std::string, std::string>> rows;
    std::string bytes() const;
    ExpectedStream& add(std::string label, std::string rowBytes);
};

struct ButtonCase {
    std::string name;       // caption, e.g. "Negrito"
    std::string objectName; // the button's object name, e.g. "btTextoNegrito"
    void (Console::*action)();
    Channel channel;
    std::int32_t opJustify; // 0 right after start, 49 after "Centralizado"
    Text16 altura = u"50";
    Text16 comp = u"2";
    ExpectedStream com;                    // what the port receives (also on the spooler channel
                                           // for "Invertido", which always writes the port)
    std::vector<ExpectedStream> documents; // one per spooler document
    std::vector<Text16> trace;             // the panel's lines after the press

    std::string label() const; // "Negrito / COM / justify 49"
};

// Test names and failure messages show the case's label, not its bytes.
inline void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.label();
}

std::vector<ButtonCase> buttonCases();

// Empty when equal; otherwise names the row, its label and the first differing byte.
std::string describeMismatch(const ExpectedStream& expected, const std::string& actual);

} // namespace vq371::test
