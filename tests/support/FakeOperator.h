// A recording stand-in for the operator's window: trace lines, messages, edits and labels.
#pragma once

#include <map>

#include "console/Console.h"
#include "support/FakeChannelOperator.h"

namespace vq371::test {

class FakeOperator : public RecordingOperator<ConsoleOperator> {
public:
    Text16 altura = u"50";
    Text16 comp = u"2";
    Text16 logo = u"1";
    std::map<StatusLabel, Text16> labels;

    void clearTrace() override { trace.clear(); }
    Text16 alturaText() override { return altura; }
    Text16 compText() override { return comp; }
    Text16 logoText() override { return logo; }
    void setStatusLabel(StatusLabel label, const Text16& text) override { labels[label] = text; }
};

} // namespace vq371::test
