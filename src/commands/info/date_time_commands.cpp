// Setting the clock changes it for the whole host; the platform's clock
// refuses unless the sysop allows it, and a refusal is "Access denied",
// after every validation message and the careful-mode question.
#include "commands/info/date_time_commands.h"

#include <array>
#include <string>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "platform/system/services.h"
#include "util/calendar.h"
#include "util/text.h"

namespace korax::info {

namespace {

namespace Colour = door::Colour;

// Sunday is at index 0, which is the numbering DateCommand assumes for the clock's DayOfWeek.
constexpr std::array<std::string_view, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The largest value a field holds; longer digit strings are refused.
constexpr std::uint32_t FieldLimit = 65535;

// A whole number in decimal: optional leading blanks, then digits only.
std::optional<std::uint16_t> ReadField(std::string_view text) {
    // Leading blanks are skipped so that a field padded to two characters, such as " 5", still
    // reads as 5. A blank after the digits is refused like any other character that is not a
    // digit.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char character : text) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(character - '0');
        // Testing after each digit keeps the sum far from overflow: value is at most 65535 before
        // the next step, so it can reach 655359 at most, which fits 32 bits. It also makes the
        // final cast to 16 bits lossless.
        if (value > FieldLimit) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

// Takes the field before the first separator, which must be the text's 2nd
// or 3rd character, and the separator off the text.
std::optional<std::uint16_t> TakeField(std::string_view& text, char separator) {
    // A missing separator gives npos, which is neither 1 nor 2, so it fails the same test as an
    // empty field or one of three characters.
    const std::size_t at = text.find(separator);
    if (at != 1 && at != 2) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> value = ReadField(text.substr(0, at));
    // The text moves on even when the field did not read as a number; the callers give up at the
    // first empty result, so the remainder is not used then.
    text.remove_prefix(at + 1);
    return value;
}

// Pads with zeros on the left and never shortens: 7 at width 2 gives 07, while 2024 at width 2
// would stay 2024.
std::string Digits(unsigned value, std::size_t width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < width ? width - text.size() : 0, '0') + text;
}

void ShowHelp(std::string_view usage, std::string_view what, std::string_view form,
              std::string_view rest, std::string_view last) {
    files::ShowUsage({usage});
    files::WriteHighlighted({what, form, rest});
    door::Link().WriteLine(last);
}

// The clock refused to change: the sysop does not allow it, or the host
// gives no right to.
void Refused() {
    // The clock's setters are tested here just for success or failure, so the DOS code is filled
    // in by hand; ShowDosError takes its message from LastDosError.
    files::LastDosError = platform::DosError::AccessDenied;
    files::ShowDosError();
}

// The caller's minutes are charged from a reference on the clock; a clock
// that jumps must not charge (or give back) the jump.
void RestartTimeAccounting() {
    door::Link().ReferenceTime = util::CurrentDateTime();
}

}  // namespace

// Month and day are cut off the front by TakeField, and what remains must be the year alone, so
// 12/31/99/ is refused for its trailing slash. The argument is a view passed by value, so cutting
// it leaves the caller's text as it was.
std::optional<DateSetting> ReadDateArgument(std::string_view argument) {
    DateSetting date;
    const std::optional<std::uint16_t> month = TakeField(argument, '/');
    if (!month || *month < 1 || *month > 12) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> day = TakeField(argument, '/');
    if (!day || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> year = ReadField(argument);
    // A year written with its century, such as 2024, is refused here.
    if (!year || *year >= 100) {
        return std::nullopt;
    }
    date.Month = *month;
    date.Day = *day;
    // The pivot is 80: 80 becomes 2080 and 81 becomes 1981.
    date.Year = static_cast<std::uint16_t>(*year <= 80 ? 2000 + *year : 1900 + *year);
    // The length of the month can be tested only now, because February depends on the full year.
    // 2/29/24 passes as a day of 2024, while 2/29/23 gets through the earlier limit of 31 and
    // fails here.
    if (date.Day > util::DaysInMonth(date.Month, date.Year)) {
        return std::nullopt;
    }
    return date;
}

// All three fields are required: in 12:30 the hour is taken, then 30 has no colon left and the
// minute fails. The hour is on the 24-hour clock, so 1 PM is entered as 13:00:00.
std::optional<TimeSetting> ReadTimeArgument(std::string_view argument) {
    const std::optional<std::uint16_t> hour = TakeField(argument, ':');
    if (!hour || *hour > 23) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> minute = TakeField(argument, ':');
    if (!minute || *minute > 59) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> second = ReadField(argument);
    if (!second || *second > 59) {
        return std::nullopt;
    }
    return TimeSetting{*hour, *minute, *second};
}

// Without an argument the date is shown; otherwise it is parsed, confirmed and set, in that order,
// and each step that fails leaves the clock alone.
void DateCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowHelp("DATE [mm/dd/yy]", "Sets system date to ", "mm/dd/yy",
                 ".  If you omit the date, DATE displays today's", "date.");
        return;
    }
    door::DoorLink& link = door::Link();
    if (argument.empty()) {
        const platform::ClockReading now = platform::SystemTime().Now();
        link.SetColour(Colour::LightGreen, Colour::Black);
        link.Write(std::string(DayNames[now.DayOfWeek % 7]) + ", ");
        // Adding 11 modulo 12 turns months 1 to 12 into indexes 0 to 11: January gives 12 % 12 = 0
        // and December 23 % 12 = 11. The remainder also keeps the index inside the table whatever
        // the clock returns.
        link.Write(std::to_string(now.Day) + " " + std::string(MonthNames[(now.Month + 11) % 12]) +
                   " ");
        link.WriteLine(std::to_string(now.Year));
        return;
    }
    const std::optional<DateSetting> date = ReadDateArgument(argument);
    if (!date) {
        files::ShowError("Invalid parameter format");
        return;
    }
    // The question shows the year in full, so the caller sees which century was chosen: 2/9/24 is
    // asked as DATE 02/09/2024.
    if (!files::ConfirmCommand("DATE " + Digits(date->Month, 2) + "/" + Digits(date->Day, 2) + "/" +
                               Digits(date->Year, 4))) {
        return;
    }
    if (!platform::SystemTime().SetDate(date->Year, date->Month, date->Day)) {
        Refused();
        return;
    }
    // Reached only after the clock has really changed; a declined question or a refusal leaves the
    // time reference as it was.
    RestartTimeAccounting();
}

void TimeCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowHelp("TIME [hh:mm:ss]", "Sets system time to ", "hh:mm:ss",
                 ".  If you omit the time, TIME displays current", "time.");
        return;
    }
    door::DoorLink& link = door::Link();
    if (argument.empty()) {
        // One reading supplies hour, minute and second, so the parts belong to the same moment.
        const platform::ClockReading now = platform::SystemTime().Now();
        const bool afternoon = now.Hour >= 12;
        // Converts to the 12-hour clock, with the 0 that results at midnight and noon printed as
        // 12: hour 0 is 12 AM, 12 is 12 PM and 13 is 1 PM.
        const unsigned hour = afternoon ? now.Hour - 12 : now.Hour;
        link.SetColour(Colour::LightGreen, Colour::Black);
        link.WriteLine(std::to_string(hour == 0 ? 12 : hour) + ":" + Digits(now.Minute, 2) + ":" +
                       Digits(now.Second, 2) + (afternoon ? " PM" : " AM"));
        return;
    }
    const std::optional<TimeSetting> time = ReadTimeArgument(argument);
    if (!time) {
        files::ShowError("Invalid parameter format");
        return;
    }
    if (!files::ConfirmCommand("TIME " + Digits(time->Hour, 2) + ":" + Digits(time->Minute, 2) +
                               ":" + Digits(time->Second, 2))) {
        return;
    }
    if (!platform::SystemTime().SetTime(time->Hour, time->Minute, time->Second, 0)) {
        Refused();
        return;
    }
    // As with DATE, the reference is taken again only once the new time is in force.
    RestartTimeAccounting();
}

}  // namespace korax::info
