// Any byte string through the DATE and TIME argument readers: they must
// never crash, and what they accept is a real date (1981 to 2080, a day the
// month has) or a real time of day, which reads back the same from its
// two-digit form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/info/date_time_commands.h"
#include "util/calendar.h"

using namespace korax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view argument(reinterpret_cast<const char*>(data), size);
    if (const std::optional<info::DateSetting> date = info::ReadDateArgument(argument)) {
        if (date->Year < 1981 || date->Year > 2080 || date->Month < 1 || date->Month > 12 ||
            date->Day < 1 || date->Day > util::DaysInMonth(date->Month, date->Year)) {
            std::abort();
        }
        const std::string again = std::to_string(date->Month) + "/" + std::to_string(date->Day) +
                                  "/" + std::to_string(date->Year % 100);
        const std::optional<info::DateSetting> reread = info::ReadDateArgument(again);
        if (!reread || reread->Year != date->Year || reread->Month != date->Month ||
            reread->Day != date->Day) {
            std::abort();
        }
    }
    if (const std::optional<info::TimeSetting> time = info::ReadTimeArgument(argument)) {
        if (time->Hour > 23 || time->Minute > 59 || time->Second > 59) {
            std::abort();
        }
        const std::string again = std::to_string(time->Hour) + ":" + std::to_string(time->Minute) +
                                  ":" + std::to_string(time->Second);
        const std::optional<info::TimeSetting> reread = info::ReadTimeArgument(again);
        if (!reread || reread->Hour != time->Hour || reread->Minute != time->Minute ||
            reread->Second != time->Second) {
            std::abort();
        }
    }
    return 0;
}
