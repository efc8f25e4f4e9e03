#include "platform/line/line_settings.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>

namespace korax::platform {

namespace {

bool ReadDescriptorNumber(std::string_view text, int& value) {
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size() && value >= 0;
}

// HOST:PORT, the host possibly an IPv6 address in brackets.
bool SplitAddress(std::string_view text, std::string& host, std::string& port) {
    std::size_t colon = std::string_view::npos;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        host = std::string(text.substr(0, colon));
    }
    port = std::string(text.substr(colon + 1));
    return !host.empty() && !port.empty();
}

// Two descriptors on the same file, socket, pipe or terminal: a board may
// hand the caller's socket on several descriptors at once.
bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::string LineSettingText(int comNumber) {
    const std::string name = "KORAX_COM" + std::to_string(comNumber);
    const char* value = getenv(name.c_str());
    if (value != nullptr && *value != '\0') {
        return value;
    }
    return "serial:/dev/ttyS" + std::to_string(comNumber - 1);
}

std::optional<LineSetting> ParseLineSetting(std::string_view text, std::string& error) {
    LineSetting setting;
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    if (kind == "stdio" && colon == std::string_view::npos) {
        setting.Kind = LineKind::Stdio;
        return setting;
    }
    if (kind == "serial" && !rest.empty()) {
        setting.Kind = LineKind::Serial;
        setting.Device = std::string(rest);
        return setting;
    }
    if (kind == "fd" || kind == "telnet-fd") {
        setting.Kind = kind == "fd" ? LineKind::Descriptor : LineKind::TelnetDescriptor;
        if (ReadDescriptorNumber(rest, setting.Descriptor)) {
            return setting;
        }
        error = "a descriptor number must follow \"" + std::string(kind) + ":\"";
        return std::nullopt;
    }
    if (kind == "connect" || kind == "listen") {
        setting.Kind = kind == "connect" ? LineKind::Connect : LineKind::Listen;
        if (SplitAddress(rest, setting.Host, setting.Port)) {
            return setting;
        }
        error = "HOST:PORT must follow \"" + std::string(kind) + ":\"";
        return std::nullopt;
    }
    error =
        "not a line setting (serial:DEVICE, stdio, fd:N, telnet-fd:N, connect:HOST:PORT, "
        "listen:HOST:PORT)";
    return std::nullopt;
}

bool IsLineDescriptor(int descriptor) {
    for (int com = 1; com <= FossilPortCount; ++com) {
        std::string error;
        const std::optional<LineSetting> setting = ParseLineSetting(LineSettingText(com), error);
        if (!setting) {
            continue;
        }
        if (setting->Kind == LineKind::Stdio &&
            (descriptor == 0 || descriptor == 1 || SameFile(descriptor, 0) ||
             SameFile(descriptor, 1))) {
            return true;
        }
        if ((setting->Kind == LineKind::Descriptor ||
             setting->Kind == LineKind::TelnetDescriptor) &&
            (setting->Descriptor == descriptor || SameFile(descriptor, setting->Descriptor))) {
            return true;
        }
    }
    return false;
}

}  // namespace korax::platform
