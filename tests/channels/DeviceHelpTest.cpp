// What a failed open tells the operator: the serial and printer devices listed from a /sys tree,
// and whose group a refused device belongs to.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "channels/DeviceHelp.h"

namespace vq371 {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh scratch directory that stands in for /sys and is handed to
// openFailureReason as its third argument. TearDown removes the directory and everything under it,
// symlinks included.
class ScratchTree : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in this writable array with a unique suffix and creates the
        // directory. It returns null on failure, and the assertion then ends SetUp before root is
        // set.
        char tmpl[] = "/tmp/vq371-sys-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    // std::filesystem::remove_all deletes the symlinks that usbEntry makes without following them,
    // so only files under root go.
    void TearDown() override { fs::remove_all(root); }

    // Creates any missing parent directories, then writes the line with a newline, the way a sysfs
    // attribute reads. For example, file("class/tty/ttyS0/type", "4") leaves "4\n" in
    // root/class/tty/ttyS0/type. std::ofstream truncates, so a second call on the same path
    // replaces the earlier text.
    void file(const fs::path& relative, const std::string& line) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << line << "\n";
    }
    // A class entry whose device link leads into a USB interface, as the kernel lays it out.
    void usbEntry(const std::string& classDir, const std::string& name, const std::string& usb,
                  const char* maker, const char* product) {
        // For usb "1-1" and name "ttyUSB0" this is root/devices/usb1/1-1/1-1:1.0. The node
        // directory goes under it, while idVendor, manufacturer and product sit one level up, in
        // root/devices/usb1/1-1.
        const fs::path interface = root / "devices/usb1" / usb / (usb + ":1.0");
        fs::create_directories(interface / name);
        file(fs::path("devices/usb1") / usb / "idVendor", "0403");
        // A null maker or product leaves that attribute file out, so a test can show how the
        // listing labels a device that has only one of them or neither.
        if (maker)
            file(fs::path("devices/usb1") / usb / "manufacturer", maker);
        if (product)
            file(fs::path("devices/usb1") / usb / "product", product);
        fs::create_directories(root / "class" / classDir / name);
        // The class entry's "device" link points at the node directory under the USB interface.
        // That link is the only tie from the class entry to the USB attributes.
        fs::create_directory_symlink(interface / name, root / "class" / classDir / name / "device");
    }

    fs::path root;
};

// Expected order puts ttyS2 before ttyS10. ttyS1, whose type is 0, is left out, and so are tty0
// and ptmx, which have no type file, and hiddev0. lp0 from usbmisc is listed as /dev/usb/lp0. The
// label in parentheses holds whichever of manufacturer and product exist, and a device with
// neither gets no parentheses.
TEST_F(ScratchTree, MissingDeviceListsTheSerialAndPrinterDevicesThere) {
    file("class/tty/ttyS0/type", "4");
    file("class/tty/ttyS1/type", "0"); // no UART behind it
    file("class/tty/ttyS10/type", "4");
    file("class/tty/ttyS2/type", "4");
    fs::create_directories(root / "class/tty/tty0");
    fs::create_directories(root / "class/tty/ptmx");
    usbEntry("tty", "ttyUSB0", "1-1", "FTDI", "FT232R USB UART");
    usbEntry("tty", "ttyACM0", "1-2", nullptr, "VQ-371");
    usbEntry("usbmisc", "lp0", "1-3", "Velko", "VQ-371 Printer");
    usbEntry("usbmisc", "hiddev0", "1-4", "Some", "Keyboard");
    file("devices/usb1/1-5/idVendor", "0000");
    usbEntry("tty", "ttyUSB1", "1-5", nullptr, nullptr);

    // The first line is the errno text for ENOENT, and the device listing follows it.
    EXPECT_EQ(openFailureReason("/dev/ttyUSB9", ENOENT, root.string()),
              "No such file or directory\n"
              "Serial and printer devices on this machine:\n"
              "/dev/ttyACM0 (VQ-371)\n"
              "/dev/ttyS0\n"
              "/dev/ttyS2\n"
              "/dev/ttyS10\n"
              "/dev/ttyUSB0 (FTDI FT232R USB UART)\n"
              "/dev/ttyUSB1\n"
              "/dev/usb/lp0 (Velko VQ-371 Printer)");
}

TEST_F(ScratchTree, MissingDeviceOnAMachineWithoutAnySaysSo) {
    // tty0 has no type file, so nothing qualifies. The listing is then replaced by a single
    // sentence saying that no device was found.
    fs::create_directories(root / "class/tty/tty0");
    EXPECT_EQ(openFailureReason("/dev/ttyUSB0", ENOENT, root.string()),
              "No such file or directory\nNo serial or printer device was found on this machine.");
}

// A missing path of the virtual printer's kind says how to start one; the devices still follow.
struct MissingPathCase {
    const char* label;
    const char* path;
    // Whether the expected text carries the virtual-printer advice between the errno line and the
    // device listing.
    bool suggestsEmulator;
};

// gtest prints this label, not the struct's raw bytes, when a row fails.
void PrintTo(const MissingPathCase& c, std::ostream* os) {
    *os << c.label;
}

class MissingPath : public ScratchTree, public testing::WithParamInterface<MissingPathCase> {};

// The rows show that advice comes only for a path under /tmp/ whose last part begins with vq371,
// at any depth. /tmp/printer, /dev/vq371 and /tmpfoo/vq371 get none.
TEST_P(MissingPath, SuggestsTheVirtualPrinterOnlyForItsKindOfPath) {
    const MissingPathCase& c = GetParam();
    fs::create_directories(root / "class/tty/tty0");
    // The advice starts with a newline so that it forms its own line after the errno text, and it
    // names the path twice.
    const std::string advice = std::string("\nNo virtual printer serves ") + c.path +
                               ". Start one with \"vq371-emulator --pty " + c.path +
                               "\", then try again.";
    EXPECT_EQ(openFailureReason(c.path, ENOENT, root.string()),
              "No such file or directory" + (c.suggestsEmulator ? advice : std::string()) +
                  "\nNo serial or printer device was found on this machine.");
}

// The generator's label becomes the test name, so each label must be a valid gtest name, as these
// are.
INSTANTIATE_TEST_SUITE_P(Paths, MissingPath,
                         testing::Values(MissingPathCase{"DefaultPath", "/tmp/vq371", true},
                                         MissingPathCase{"OtherName", "/tmp/vq371-kitchen", true},
                                         MissingPathCase{"Subfolder", "/tmp/tests/vq371b", true},
                                         MissingPathCase{"OtherTmpName", "/tmp/printer", false},
                                         MissingPathCase{"OutsideTmp", "/dev/vq371", false},
                                         MissingPathCase{"TmpLookalike", "/tmpfoo/vq371", false}),
                         [](const auto& row) { return std::string(row.param.label); });

struct GroupCase {
    const char* label;
    const char* group;
    // Permission bits applied to the scratch file with chmod.
    mode_t mode;
    const char* advice; // after the device's path
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.label;
}

class RefusedDevice : public ScratchTree, public testing::WithParamInterface<GroupCase> {};

// getgrnam returns null when the group does not exist on this machine, and the row is then skipped
// rather than failed.
TEST_P(RefusedDevice, NamesItsGroupAndTheFix) {
    const GroupCase& c = GetParam();
    const group* g = ::getgrnam(c.group);
    if (!g)
        GTEST_SKIP() << "no group " << c.group << " here";
    const fs::path device = root / "ttyUSB0";
    file("ttyUSB0", "");
    // Giving the file a group needs the user to be a member of that group, or to be root. If chown
    // or chmod fails, the row is skipped. The test never opens the file; EACCES is passed in
    // directly.
    if (::chown(device.c_str(), ::getuid(), g->gr_gid) != 0 || ::chmod(device.c_str(), c.mode) != 0)
        GTEST_SKIP() << "cannot give " << device << " to the group " << c.group;

    // There is no third argument here, unlike the ENOENT calls above.
    EXPECT_EQ(openFailureReason(device.string(), EACCES),
              "Permission denied\n" + device.string() + c.advice);
}

// The rows cover a group-writable file in dialout, which gets the usermod advice; a
// group-read-only one, 0640; and a file in group root. The last two get the owner-only sentence
// with the udev suggestion.
INSTANTIATE_TEST_SUITE_P(
    Groups, RefusedDevice,
    testing::Values(
        GroupCase{"SharedWithDialout", "dialout", 0660,
                  " belongs to the group dialout. Add your user to it with \"sudo usermod -aG "
                  "dialout $USER\", then log out and in again."},
        GroupCase{"GroupMayOnlyRead", "dialout", 0640,
                  " belongs to the user root and the group dialout, and only its owner may open "
                  "it. A udev rule can give it a group such as dialout, whose members may then "
                  "use it."},
        GroupCase{"RootGroup", "root", 0660,
                  " belongs to the user root and the group root, and only its owner may open it. "
                  "A udev rule can give it a group such as dialout, whose members may then use "
                  "it."}),
    [](const testing::TestParamInfo<GroupCase>& row) { return row.param.label; });

} // namespace
} // namespace vq371
