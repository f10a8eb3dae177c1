// A recording stand-in for what the dispatch routine needs of the window: the port text, the
// messages and the trace panel.
#pragma once

#include <string>
#include <vector>

#include "channels/Dispatch.h"
#include "printer/CodePage.h"

namespace vq371::test {

struct Message {
    Text16 text;
    Text16 details;
};

// Records for any operator interface built on ChannelOperator; FakeOperator adds the console's.
template <class Interface> class RecordingOperator : public Interface {
public:
    Text16 port;
    std::vector<Text16> trace;
    std::vector<Message> messages;

    Text16 portName() override { return port; }
    void showMessage(const Text16& text, const Text16& details) override {
        messages.push_back({text, details});
    }
    void appendTraceLine(const Text16& line) override { trace.push_back(line); }

    // The panel's text as UTF-8, one line per trace entry, for readable failure messages.
    std::string traceText() const {
        std::string all;
        for (const Text16& l : trace)
            all += toUtf8(l) + "\n";
        return all;
    }
};

using FakeChannelOperator = RecordingOperator<ChannelOperator>;

} // namespace vq371::test
