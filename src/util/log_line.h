// One line of the session log: a time stamp, then fields key=value, then a
// line feed.
//
// A value is written bare when it is a run of printable ASCII characters
// other than the double quote and '='; otherwise it is put in double quotes,
// inside which a backslash and a quote are escaped with a backslash, tab,
// carriage return and line feed as \t \r \n, and every other control
// character and every byte from 0x80 up as \xHH. So a line holds nothing
// but printable ASCII and ends at its one line feed: no text a caller types
// can start a line of its own or pass for another field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::util {

// A value as the log writes it: bare or quoted and escaped.
std::string LogValue(std::string_view value);

class LogLine {
  public:
    explicit LogLine(std::string_view timestamp) : text_(timestamp) {}
    // Keys are the log's own words (lower case, no blanks), never outside text.
    LogLine& Field(std::string_view key, std::string_view value);
    LogLine& Field(std::string_view key, std::int64_t value);
    // The whole line, line feed included.
    std::string Text() const { return text_ + '\n'; }

  private:
    std::string text_;
};

}  // namespace korax::util
