// A port the user may not open, met by the console core running as the unprivileged "nobody".
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/Pty.h"

namespace vq371::test {
namespace {

namespace fs = std::filesystem;

std::string runAndRead(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return "cannot run " + command;
    std::string out;
    std::array<char, 4096> chunk{};
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0;)
        out.append(chunk.data(), n);
    return out;
}

TEST(PermissionDenied, DetailsNameTheDeviceItsGroupAndTheFix) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a program as nobody";
    PtyPair pty;
    // Shared with its group, as a serial adapter's node is.
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "no group dialout here";
    ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0660), 0);
    // A copy of the program where nobody may run it, whatever the build folder allows.
    char tmpl[] = "/tmp/vq371-nobody-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::copy_file(CONSOLE_AS_USER, dir / "console_as_user");
    fs::permissions(dir, fs::perms(0755));

    const std::string out =
        runAndRead("setpriv --reuid=nobody --regid=nogroup --clear-groups -- " +
                   (dir / "console_as_user").string() + " " + pty.slavePath() + " 2>&1");
    fs::remove_all(dir);

    EXPECT_EQ(out, "Porta COM incorreta!\n" + pty.slavePath() + ": Permission denied\n" +
                       pty.slavePath() +
                       " belongs to the group dialout. Add your user to it with \"sudo usermod "
                       "-aG dialout $USER\", then log out and in again.\n");
    EXPECT_EQ(pty.slaveDescriptors(), 1);
}

} // namespace
} // namespace vq371::test
