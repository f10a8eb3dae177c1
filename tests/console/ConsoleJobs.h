// Every job the console's buttons send on the COM channel, taken from the console's table of
// button cases, for the virtual printer's tests and benchmarks.
#pragma once

#include <string>
#include <vector>

#include "ButtonCases.h"
#include "console/Samples.h"

namespace vq371::emu::samples {

struct ConsoleJob {
    std::string name;
    std::string bytes;
};

inline std::string str(const CommandBytes& b) {
    return std::string(b.begin(), b.end());
}
inline std::string feed() {
    return std::string(13, '\n');
}

inline const std::string kAccessKey = vq371::samples::kCouponAccessKey;
inline std::string satPayload() {
    return vq371::samples::satPayload();
}
inline std::string nfcePayload() {
    return vq371::samples::nfcePayload();
}

// One job per button, centred, with the default barcode sizes.
inline std::vector<ConsoleJob> consoleJobs() {
    std::vector<ConsoleJob> jobs;
    for (const vq371::test::ButtonCase& c : vq371::test::buttonCases()) {
        const bool documentOrCentred =
            c.opJustify == 49 || c.objectName == "Button2" || c.objectName == "Button3";
        if (c.channel == vq371::test::Channel::Com && documentOrCentred && c.altura == u"50")
            jobs.push_back({c.name, c.com.bytes()});
    }
    // "Ler Status": the first job, the four queries, the summary.
    jobs.push_back({"Ler Status", str(TVQ371::justify(49)) + "\r\nLendo Status...\r\n" +
                                      TVQ371::getStatusDrawer() + TVQ371::getStatusBotaoFeed() +
                                      TVQ371::getStatusTampa() + TVQ371::getStatusPapel() +
                                      "Pulso/Gaveta: Fechada/Sem\r\nBotao Feed: OFF\r\n"
                                      "Tampa: Fechada\r\nPapel: Com Papel\r\n" +
                                      std::string(10, '\n') + "\r\n"});
    return jobs;
}

} // namespace vq371::emu::samples
