// The test double of the COM ports: passes everything to the real ports and lets a test act
// (or fail an open) between the steps of a job. The one wrapper of ComPorts the tests use.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "channels/Devices.h"

namespace vq371::test {

class SpyPorts : public ComPorts {
public:
    explicit SpyPorts(ComPorts& real) : real_(real) {}

    // Each is told the number of the opening it belongs to, from 1; beforeOpen may throw to
    // fail the open.
    std::function<void(int opening)> beforeOpen;
    std::function<void(int opening)> afterOpen;
    std::function<void(int opening, std::string_view bytes)> beforeWrite;
    std::function<void(int opening, std::string_view bytes)> afterWrite;
    std::function<void(int opening)> beforeClose;
    std::function<void(int opening)> afterClose;
    int opened = 0; // openings that succeeded

    std::unique_ptr<ComDevice> open(const Text16& name) override {
        const int opening = ++tried_;
        if (beforeOpen)
            beforeOpen(opening);
        auto device = std::make_unique<Device>(real_.open(name), *this, opening);
        ++opened;
        if (afterOpen)
            afterOpen(opening);
        return device;
    }

private:
    class Device : public ComDevice {
    public:
        Device(std::unique_ptr<ComDevice> inner, SpyPorts& spy, int opening)
            : inner_(std::move(inner)), spy_(spy), opening_(opening) {}
        void write(std::string_view bytes) override {
            if (spy_.beforeWrite)
                spy_.beforeWrite(opening_, bytes);
            inner_->write(bytes);
            if (spy_.afterWrite)
                spy_.afterWrite(opening_, bytes);
        }
        void close() override {
            if (spy_.beforeClose)
                spy_.beforeClose(opening_);
            inner_->close();
            if (spy_.afterClose)
                spy_.afterClose(opening_);
        }

    private:
        std::unique_ptr<ComDevice> inner_;
        SpyPorts& spy_;
        int opening_;
    };

    ComPorts& real_;
    int tried_ = 0;
};

} // namespace vq371::test
