// A recording stand-in for the operator's window: trace lines, messages, edits and labels.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/Console.h"
#include "printer/CodePage.h"

namespace vq371::test {

struct Message {
    Text16 text;
    Text16 details;
};

class FakeOperator : public ConsoleOperator {
public:
    Text16 port;
    Text16 altura = u"50";
    Text16 comp = u"2";
    Text16 logo = u"1";
    std::vector<Text16> trace;
    std::vector<Message> messages;
    std::map<StatusLabel, Text16> labels;

    Text16 portName() override { return port; }
    void showMessage(const Text16& text, const Text16& details) override {
        messages.push_back({text, details});
    }
    void appendTraceLine(const Text16& line) override { trace.push_back(line); }
    void clearTrace() override { trace.clear(); }
    Text16 alturaText() override { return altura; }
    Text16 compText() override { return comp; }
    Text16 logoText() override { return logo; }
    void setStatusLabel(StatusLabel label, const Text16& text) override { labels[label] = text; }

    // The panel's text as UTF-8, one line per trace entry, for readable failure messages.
    std::string traceText() const {
        std::string all;
        for (const Text16& l : trace)
            all += toUtf8(l) + "\n";
        return all;
    }
};

} // namespace vq371::test
