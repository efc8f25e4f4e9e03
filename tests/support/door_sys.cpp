/*
 * Builds the text from numbered default lines, which the caller's map can override.
 */
#include "support/door_sys.h"

namespace korax::testing {

std::string DoorSysText(const std::map<int, std::string>& lines, const std::string& lineEnd) {
    std::map<int, std::string> all = {{1, "COM1:"}, {2, "9600"}, {3, "8"},
                                      {4, "3"},     {5, "N"},    {10, "Ann Caller"},
                                      {19, "45"},   {20, "GR"},  {27, "Z"}};
    for (const auto& [number, text] : lines) {
        all[number] = text;
    }
    std::string file;
    for (int number = 1; number <= 27; ++number) {
        file += all[number] + lineEnd;
    }
    return file;
}

}  // namespace korax::testing
