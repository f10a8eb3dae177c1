// Writes every console job into a directory, one file each, as seeds of the emulator's fuzzing:
// a first byte that picks the fuzz target's read size, then the job's bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ConsoleJobs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    int n = 0;
    for (const auto& job : vq371::emu::samples::consoleJobs()) {
        const auto file = dir / ("console-job-" + std::to_string(++n));
        std::ofstream out(file, std::ios::binary);
        out << static_cast<char>(n) << job.bytes;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
