// What to tell the operator when a port cannot be opened: whose it is, and which ports exist.
#include "channels/DeviceHelp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq371 {
namespace {

namespace fs = std::filesystem;

// sysfs attributes are one short line; anything longer is not what we look for.
constexpr std::size_t kMaxAttribute = 256;

std::string readAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.size() > kMaxAttribute)
        return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The USB device above a tty or printer interface holds the maker and product names.
void addUsbNames(const fs::path& classEntry, SerialDeviceInfo& info) {
    std::error_code ec;
    fs::path at = fs::canonical(classEntry / "device", ec);
    for (int up = 0; !ec && up < 5 && at.has_relative_path(); ++up, at = at.parent_path()) {
        if (fs::exists(at / "idVendor", ec)) {
            info.maker = readAttribute(at / "manufacturer");
            info.product = readAttribute(at / "product");
            return;
        }
    }
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A ttyS port the kernel created without finding a UART says type 0.
bool hasUart(const fs::path& classEntry) {
    const std::string type = readAttribute(classEntry / "type");
    return !type.empty() && type != "0";
}

// ttyS2 before ttyS10.
auto sortKey(const std::string& path) {
    const std::size_t digits = path.find_last_not_of("0123456789") + 1;
    const std::string number = path.substr(digits);
    return std::make_tuple(path.substr(0, digits), number.size(), number);
}

void scan(const fs::path& classDir, const std::string& devDir,
          bool (*wanted)(const std::string&, const fs::path&),
          std::vector<SerialDeviceInfo>& found) {
    std::error_code ec;
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!wanted(name, it->path()))
            continue;
        SerialDeviceInfo info{devDir + name, {}, {}};
        addUsbNames(it->path(), info);
        found.push_back(std::move(info));
    }
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* result = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return std::to_string(gid);
    return result->gr_name;
}

std::string userName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return std::to_string(uid);
    return result->pw_name;
}

// Serial devices are usually shared through their group (dialout, lp, uucp): say which one,
// and how to join it.
std::string permissionAdvice(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    const std::string group = groupName(st.st_gid);
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (st.st_gid == 0 || !groupMayUse)
        return "\n" + path + " belongs to the user " + userName(st.st_uid) + " and the group " +
               group +
               ", and only its owner may open it. A udev rule can give it a group such "
               "as dialout, whose members may then use it.";
    return "\n" + path + " belongs to the group " + group +
           ". Add your user to it with \"sudo usermod -aG " + group +
           " $USER\", then log out and in again.";
}

std::string deviceListing(const std::string& sysRoot) {
    const std::vector<SerialDeviceInfo> devices = listSerialDevices(sysRoot);
    if (devices.empty())
        return "\nNo serial or printer device was found on this machine.";
    std::string text = "\nSerial and printer devices on this machine:";
    for (const SerialDeviceInfo& d : devices) {
        text += "\n" + d.path;
        std::string names = d.maker;
        if (!d.product.empty())
            names += (names.empty() ? "" : " ") + d.product;
        if (!names.empty())
            text += " (" + names + ")";
    }
    return text;
}

// The virtual printer links its pseudo-terminal from /tmp/vq371 unless told otherwise; a path of
// that kind that is missing means no virtual printer is running there.
bool looksLikeVirtualPrinter(const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    auto it = p.begin();
    return p.is_absolute() && ++it != p.end() && *it == "tmp" &&
           startsWith(p.filename().string(), "vq371");
}

std::string virtualPrinterAdvice(const std::string& path) {
    return "\nNo virtual printer serves " + path + ". Start one with \"vq371-emulator --pty " +
           path + "\", then try again.";
}

} // namespace

std::vector<SerialDeviceInfo> listSerialDevices(const std::string& sysRoot) {
    std::vector<SerialDeviceInfo> found;
    scan(
        fs::path(sysRoot) / "class/tty", "/dev/",
        [](const std::string& name, const fs::path& entry) {
            return (startsWith(name, "ttyS") && hasUart(entry)) || startsWith(name, "ttyUSB") ||
                   startsWith(name, "ttyACM");
        },
        found);
    scan(
        fs::path(sysRoot) / "class/usbmisc", "/dev/usb/",
        [](const std::string& name, const fs::path&) { return startsWith(name, "lp"); }, found);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return sortKey(a.path) < sortKey(b.path); });
    return found;
}

std::string openFailureReason(const std::string& path, int error, const std::string& sysRoot) {
    std::string reason = std::strerror(error);
    if (error == EACCES || error == EPERM)
        reason += permissionAdvice(path);
    else if (error == ENOENT || error == ENODEV || error == ENXIO) {
        if (error == ENOENT && looksLikeVirtualPrinter(path))
            reason += virtualPrinterAdvice(path);
        reason += deviceListing(sysRoot);
    }
    return reason;
}

} // namespace vq371
