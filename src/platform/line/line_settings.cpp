/*
 * Decides which line stands behind each COM port and turns its text into a checked LineSetting.
 * The switch and the drop file leave their texts in file-level variables; LineSettingText weighs
 * those against the configured setting and the default, and ParseLineSetting splits the winner
 * into its kind and parts. Nothing is cached: each query looks again, so the two setters must run
 * before the first query whose answer should reflect them. Refusals are reported only by the
 * functions that are handed a SettingRefusals.
 */
#include "platform/line/line_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "platform/system/setting_refusals.h"

namespace korax::platform {

namespace {

// The whole text must be the number: "5x" stops from_chars early, an empty text fails to parse,
// and "-1" parses but is turned down by the sign check. value may have been overwritten even when
// the result is false.
bool ReadDescriptorNumber(std::string_view text, int& value) {
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size() && value >= 0;
}

// HOST:PORT, the host possibly an IPv6 address in brackets.
bool SplitAddress(std::string_view text, std::string& host, std::string& port) {
    std::size_t colon = std::string_view::npos;
    if (!text.empty() && text.front() == '[') {
        // The brackets keep the address's own colons apart from the one before the port. In
        // "[::1]:23" the bracket closes at index 4, so the host is the three characters "::1" and
        // the port starts after index 5.
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        // The last colon separates the port, so any earlier ones stay in the host.
        colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        host = std::string(text.substr(0, colon));
    }
    port = std::string(text.substr(colon + 1));
    if (host.empty() || port.empty()) {
        return false;
    }
    // A service name is looked up when the line opens; a number must be a port.
    if (std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits alone do not make a port: "0" and "65536" fail the range, and a number too big
        // for int fails in from_chars.
        int number = 0;
        const auto [end, result] = std::from_chars(port.data(), port.data() + port.size(), number);
        return result == std::errc() && number >= 1 && number <= 65535;
    }
    return true;
}

// Two descriptors on the same file, socket, pipe or terminal: a board may
// hand the caller's socket on several descriptors at once.
bool SameFile(int a, int b) {
    // A descriptor that fstat cannot examine, such as a closed one, matches nothing.
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::optional<std::string> lineSwitch;
std::optional<std::string> dropFileLine;
std::string dropFileOrigin;

std::string ComName(int comNumber) { return "KORAX_COM" + std::to_string(comNumber); }

}  // namespace

// The first source present wins even if its text is malformed; there is no falling back to the
// next one.
std::string LineSettingText(int comNumber) {
    if (lineSwitch) {
        return *lineSwitch;
    }
    if (std::optional<std::string> value = SettingValue(ComName(comNumber))) {
        return *value;
    }
    if (comNumber == 1 && dropFileLine) {
        return *dropFileLine;
    }
    // Ports count from 1 here but from 0 in the default, so COM1 gives /dev/ttyS0.
    return DefaultLineSetting(comNumber - 1);
}

void SetLineSwitch(std::string text) { lineSwitch = std::move(text); }

void SetDropFileLine(std::string text, std::string origin) {
    dropFileLine = std::move(text);
    dropFileOrigin = std::move(origin);
}

// The tests below repeat the order of LineSettingText. Change both together, or a message will
// pair one source's text with another's name.
std::string LineSettingSource(int comNumber) {
    const std::string text = LineSettingText(comNumber);
    if (lineSwitch) {
        return "/L:" + text;
    }
    if (SettingValue(ComName(comNumber))) {
        const std::string origin = SettingOrigin(ComName(comNumber));
        return ComName(comNumber) + "=" + text + (origin.empty() ? "" : " in " + origin);
    }
    if (comNumber == 1 && dropFileLine) {
        return text + " from " + dropFileOrigin;
    }
    return text;
}

std::string DefaultLineSetting(int port) {
    return "serial:/dev/ttyS" + std::to_string(port);
}

std::vector<std::string> LineSettingTexts(SettingRefusals& refusals) {
    std::vector<std::string> texts;
    std::string error;
    // The switch stands for every port, so it is checked once here and skipped in the loop;
    // otherwise one bad switch would be refused for each port.
    if (lineSwitch && !ParseLineSetting(*lineSwitch, error)) {
        refusals.RefuseSwitch("/L:" + *lineSwitch, LineSettingForms);
    }
    for (int com = 1; com <= FossilPortCount; ++com) {
        // A refused text still goes into the list, which keeps COMn at index n - 1.
        texts.push_back(LineSettingText(com));
        if (!lineSwitch && !ParseLineSetting(texts.back(), error)) {
            refusals.Refuse(ComName(com), texts.back(), LineSettingForms);
        }
    }
    return texts;
}

std::optional<LineSetting> ParseLineSetting(std::string_view text, std::string& error) {
    LineSetting setting;
    // Only the first colon ends the kind: "connect:host:23" gives "connect" and "host:23", leaving
    // the second colon to SplitAddress.
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    // "stdio:" with a colon is not accepted, and like "serial:" without a device it falls through
    // to the general error at the end.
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
    error = "not a line setting (" + std::string(LineSettingForms) + ")";
    return std::nullopt;
}

std::optional<std::int64_t> LineSpeedSetting(SettingRefusals& refusals) {
    // Far beyond any line, and a size in bytes divided by it stays exact.
    constexpr std::int64_t Highest = 1'000'000'000'000;
    const std::optional<std::string> text = SettingValue("KORAX_LINE_SPEED");
    if (!text) {
        return std::nullopt;
    }
    std::int64_t speed = 0;
    const auto [end, result] = std::from_chars(text->data(), text->data() + text->size(), speed);
    // Trailing characters, as in "9600bps", are refused along with overflow and values out of
    // range.
    if (result != std::errc() || end != text->data() + text->size() || speed < 10 ||
        speed > Highest) {
        refusals.Refuse("KORAX_LINE_SPEED", *text,
                        "a number of bits per second from 10 to 1000000000000");
        return std::nullopt;
    }
    return speed;
}

bool IsLineDescriptor(int descriptor) {
    for (int com = 1; com <= FossilPortCount; ++com) {
        std::string error;
        const std::optional<LineSetting> setting = ParseLineSetting(LineSettingText(com), error);
        // A malformed setting names no descriptor, so it is passed over without a report.
        if (!setting) {
            continue;
        }
        // Comparing files as well as numbers also catches a duplicate, such as descriptor 2 opened
        // on the same terminal as 0.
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
