/*
 * Converts between a board description, a text of [section] titles and Key = Value lines, and the
 * binary configuration, protocol and archiver files. Going in, Reader checks the text line by line
 * and fills a BoardDescription, which the three file functions then encode record by record. Going
 * out, DumpBoardFile decodes such a file and prints it in the same text form. One key table per
 * record type serves both directions. Errors are collected rather than stopping at the first, and
 * a single one means that no description is returned.
 */
#include "startup/board_description.h"

#include <algorithm>
#include <array>

#include "util/text.h"

namespace korax::startup {

namespace {

// One key of a section: a text field of the record, or a yes/no flag.
template <typename Record>
struct KeyEntry {
    std::string_view Key;
    const TextField* Field;  // null for a flag
    // Exactly one of Text and Flag is set: Text together with Field, Flag when Field is null.
    // Apply and ShowRecord look at Field alone to choose, so a wrong pairing would go through a
    // null member pointer.
    std::string Record::*Text;
    bool Record::*Flag;
};

// The order of the entries is the order in which a dump prints the keys and the unknown-key error
// lists them.
constexpr std::array<KeyEntry<HostConfigRecord>, 5> ConfigKeys = {{
    {"DataDir", &HostConfigLayout::DataDir, &HostConfigRecord::DataDir, nullptr},
    {"ArchiverDir", &HostConfigLayout::ArchiverDir, &HostConfigRecord::ArchiverDir, nullptr},
    {"ProtocolDir", &HostConfigLayout::ProtocolDir, &HostConfigRecord::ProtocolDir, nullptr},
    {"BiosVideo", nullptr, nullptr, &HostConfigRecord::BiosVideo},
    {"SnowCheck", nullptr, nullptr, &HostConfigRecord::SnowCheck},
}};

constexpr std::array<KeyEntry<ProtocolRecord>, 3> ProtocolKeys = {{
    {"Name", &ProtocolLayout::Name, &ProtocolRecord::Name, nullptr},
    {"Active", nullptr, nullptr, &ProtocolRecord::Active},
    {"SendCommand", &ProtocolLayout::SendCommand, &ProtocolRecord::SendCommand, nullptr},
}};

constexpr std::array<KeyEntry<ArchiveRecord>, 5> ArchiveKeys = {{
    {"Active", nullptr, nullptr, &ArchiveRecord::Active},
    {"Extension", &ArchiveLayout::Extension, &ArchiveRecord::Extension, nullptr},
    {"AddCommand", &ArchiveLayout::AddCommand, &ArchiveRecord::AddCommand, nullptr},
    {"ExtractCommand", &ArchiveLayout::ExtractCommand, &ArchiveRecord::ExtractCommand, nullptr},
    {"ListCommand", &ArchiveLayout::ListCommand, &ArchiveRecord::ListCommand, nullptr},
}};

struct FlagWord {
    std::string_view Word;
    bool Value;
};

// The words must be in capitals, because Apply compares them with the value after upper-casing it.
constexpr std::array<FlagWord, 8> FlagWords = {{
    {"YES", true},
    {"NO", false},
    {"ON", true},
    {"OFF", false},
    {"TRUE", true},
    {"FALSE", false},
    {"1", true},
    {"0", false},
}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the same characters, not a copy; a text of blanks alone becomes empty.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return util::UpperCase(a) == util::UpperCase(b);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A last line without a line end still counts; a text that ends with one gets no extra empty
    // line.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

enum class SectionKind { None, Config, Protocol, Archive };

// The section that keys now go to. Slot is the index of the protocol or archiver record, and
// KeysGiven holds the keys already met, so that a second one is refused.
struct Section {
    SectionKind Kind = SectionKind::None;
    std::size_t Slot = 0;
    std::string Title;
    std::vector<std::string> KeysGiven;
};

// Takes the lines in order and keeps the open section between them. Errors go straight into the
// caller's list, which is held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(std::vector<DescriptionError>& errors) : errors_(errors) {}

    void ReadLine(std::size_t number, std::string_view raw) {
        // Set before anything else, since errors, warnings and the record of section titles all
        // take their line number from it.
        line_ = number;
        const std::string_view line = TrimBlanks(raw);
        // A comment has to start its line. A ';' or '#' further on is part of the value.
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            return;
        }
        if (line.front() == '[') {
            OpenSection(line);
            return;
        }
        // Only the first '=' divides the line, so "AddCommand = X A=B" gives the value "X A=B".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            Error("expected a [section] or Key = Value, found \"" + std::string(line) + "\"");
            return;
        }
        // The blanks go before the quotes do, which is how a value can keep blanks at its ends:
        // Name = " A " is stored with both of them.
        SetKey(TrimBlanks(line.substr(0, equals)), Unquote(TrimBlanks(line.substr(equals + 1))));
    }

    BoardDescription Board;

private:
    static std::string_view Unquote(std::string_view value) {
        // One pair of quotes is removed at most, and the length test leaves a value that is a
        // single quote character as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value.remove_prefix(1);
            value.remove_suffix(1);
        }
        return value;
    }

    void Error(std::string message) { errors_.push_back({line_, std::move(message)}); }

    void OpenSection(std::string_view line) {
        // The old section is closed first. If the title turns out to be bad, the keys under it are
        // then reported as outside a section instead of changing the previous section's record.
        section_ = Section{};
        // This also stops a line that is just "[", so the line has at least two characters when
        // size() - 2 is taken below.
        if (line.back() != ']') {
            Error("a section title ends with ']'");
            return;
        }
        const std::string_view inside = TrimBlanks(line.substr(1, line.size() - 2));
        // npos is the largest value of its type, so the smaller of the two is the first blank of
        // either kind, or npos when there is none. For "protocol B" it is 8, which leaves the word
        // "protocol" and the slot "B".
        const std::size_t blank = std::min(inside.find(' '), inside.find('\t'));
        const std::string_view word = inside.substr(0, blank);
        const std::string_view slot =
            blank == std::string_view::npos ? "" : TrimBlanks(inside.substr(blank));
        const std::string upperSlot = util::UpperCase(slot);
        Section section;
        if (EqualsIgnoringCase(word, "config") && slot.empty()) {
            section.Kind = SectionKind::Config;
            section.Title = "[config]";
        } else if (EqualsIgnoringCase(word, "protocol") && upperSlot.size() == 1 &&
                   upperSlot[0] >= 'A' && upperSlot[0] <= 'Z') {
            section.Kind = SectionKind::Protocol;
            section.Slot = static_cast<std::size_t>(upperSlot[0] - 'A');
            // The title is built in one fixed spelling, so "[Protocol b]" and "[protocol B]" both
            // become "[protocol B]" and count as the same section below.
            section.Title = "[protocol " + upperSlot + "]";
        } else if (EqualsIgnoringCase(word, "archiver") && slot.size() == 1 && slot[0] >= '0' &&
                   slot[0] <= '9') {
            section.Kind = SectionKind::Archive;
            section.Slot = static_cast<std::size_t>(slot[0] - '0');
            section.Title = "[archiver " + std::string(slot) + "]";
        } else {
            Error("unknown section " + std::string(line) +
                  "; the sections are [config], [protocol A] to [protocol Z] and [archiver 0] to "
                  "[archiver 9]");
            return;
        }
        for (const auto& [title, firstLine] : seen_) {
            if (title == section.Title) {
                Error(section.Title + " is given twice (first on line " +
                      std::to_string(firstLine) + ")");
                return;
            }
        }
        // The title is copied here before the section is moved on the next line; the other way
        // round, an emptied string could be remembered.
        seen_.emplace_back(section.Title, line_);
        section_ = std::move(section);
        if (section_.Kind == SectionKind::Protocol) {
            // The count is the highest slot plus one, not the number of sections. With [protocol
            // C] alone, slot 2 gives 3 records, and A and B are written with their default
            // contents. The title is enough, even with no keys under it.
            Board.ProtocolRecords = std::max(Board.ProtocolRecords, section_.Slot + 1);
        } else if (section_.Kind == SectionKind::Archive) {
            Board.ArchiveRecords = std::max(Board.ArchiveRecords, section_.Slot + 1);
        }
    }

    void SetKey(std::string_view key, std::string_view value) {
        switch (section_.Kind) {
            case SectionKind::None:
                Error("\"" + std::string(key) + "\" is not inside a valid [section]");
                return;
            case SectionKind::Config:
                Apply(ConfigKeys, Board.Config, key, value);
                return;
            case SectionKind::Protocol:
                Apply(ProtocolKeys, Board.Protocols[section_.Slot], key, value);
                return;
            case SectionKind::Archive:
                Apply(ArchiveKeys, Board.Archivers[section_.Slot], key, value);
                return;
        }
    }

    // Finds the key in the table and runs the checks on the value. Each failed check reports and
    // returns, so a line gives one error at most, and the record changes only when the value has
    // passed them all.
    template <typename Record, std::size_t N>
    void Apply(const std::array<KeyEntry<Record>, N>& keys, Record& record, std::string_view key,
               std::string_view value) {
        const KeyEntry<Record>* entry = nullptr;
        std::string known;
        for (const KeyEntry<Record>& candidate : keys) {
            // The list of names is needed only for the unknown-key error, but it is built on the
            // way, so the loop does not stop at a match.
            known += (known.empty() ? "" : ", ") + std::string(candidate.Key);
            if (EqualsIgnoringCase(candidate.Key, key)) {
                entry = &candidate;
            }
        }
        if (entry == nullptr) {
            Error("unknown key \"" + std::string(key) + "\" in " + section_.Title +
                  "; the keys are " + known);
            return;
        }
        // The table's spelling is used from here on, not the typed one. That makes "datadir" and
        // "DATADIR" the same key for the repeat check, and lets the comparison with "DataDir"
        // further down work.
        const std::string name(entry->Key);
        if (std::find(section_.KeysGiven.begin(), section_.KeysGiven.end(), name) !=
            section_.KeysGiven.end()) {
            Error(name + " is given twice in " + section_.Title);
            return;
        }
        // Noted before the value is checked, so a key whose first value was refused cannot be
        // given again in the same section.
        section_.KeysGiven.push_back(name);
        if (entry->Field == nullptr) {
            for (const FlagWord& word : FlagWords) {
                if (word.Word == util::UpperCase(value)) {
                    record.*(entry->Flag) = word.Value;
                    return;
                }
            }
            // An empty value ends up here as well, since no flag word is empty.
            Error(name + " takes yes or no, not \"" + std::string(value) + "\"");
            return;
        }
        for (const char c : value) {
            // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
            // character; as unsigned it is 233 and is let through. A tab is allowed.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
                Error(name + " holds a control character");
                return;
            }
        }
        if (const std::optional<std::string_view> placeholder = UnfilledPlaceholder(value)) {
            Error(name + " still holds the placeholder " + std::string(*placeholder) +
                  "; fill it in");
            return;
        }
        const std::size_t capacity = Capacity(*entry->Field);
        // The size is in bytes, so a letter that the text encodes in two bytes counts as two.
        if (value.size() > capacity) {
            Error(name + " holds at most " + std::to_string(capacity) +
                  " characters; this one has " + std::to_string(value.size()));
            return;
        }
        record.*(entry->Text) = std::string(value);
        // The door puts the file names right after DataDir, so a missing
        // backslash makes it look for files that are not there.
        if (name == "DataDir" && !value.empty() && !util::EndsWithSeparator(value)) {
            // A warning does not hold the description back as an error does. It travels inside
            // Board, so it is lost when errors keep the board from being returned.
            Board.Warnings.push_back(
                {line_, "DataDir " + std::string(value) +
                            " does not end with a backslash: the door will open " +
                            std::string(value) + "PROTOCOL.DAT and " + std::string(value) +
                            "ARCHIVE.DAT"});
        }
    }

    // A template's "@NAME@" left as it was (capitals, digits and '_'
    // between two '@'), or nothing.
    static std::optional<std::string_view> UnfilledPlaceholder(std::string_view value) {
        // The search goes on from the next '@', not from behind the pair just tried, because the
        // '@' that closed one pair may open another. In "a@b@NAME@" the pair around "b" fails, and
        // its second '@' then starts "@NAME@".
        for (std::size_t at = value.find('@'); at != std::string_view::npos;
             at = value.find('@', at + 1)) {
            const std::size_t end = value.find('@', at + 1);
            if (end == std::string_view::npos) {
                break;
            }
            const std::string_view inside = value.substr(at + 1, end - at - 1);
            // all_of is true for an empty range, so without the first test "@@" would be taken for
            // a placeholder.
            if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                })) {
                return value.substr(at, end - at + 1);
            }
        }
        return std::nullopt;
    }

    std::vector<DescriptionError>& errors_;
    std::size_t line_ = 0;
    Section section_;
    std::vector<std::pair<std::string, std::size_t>> seen_;
};

template <std::size_t Size>
void Append(std::vector<std::uint8_t>& file, const std::array<std::uint8_t, Size>& record) {
    file.insert(file.end(), record.begin(), record.end());
}

// A value as the description reader would read it back, where it can.
std::string ShowValue(std::string_view value) {
    std::string shown;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside printable ASCII are shown in hexadecimal, 0x82 as "\x82". ReadLine knows
        // no escapes and would take that as four ordinary characters.
        if (byte < 0x20 || byte >= 0x7F) {
            constexpr std::string_view Hex = "0123456789ABCDEF";
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    // Quotes are added only where reading the value back would change it: a blank at either end
    // would be trimmed, and quotes around the whole value would be removed. A value that is itself
    // "A" in quotes gets a second pair, of which Unquote takes one away.
    const bool quote =
        !shown.empty() && (IsBlank(shown.front()) || IsBlank(shown.back()) ||
                           (shown.size() >= 2 && shown.front() == '"' && shown.back() == '"'));
    return quote ? "\"" + shown + "\"" : shown;
}

std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

// Prints one record as Key = Value lines. Remarks start with ';', so the reader skips them when a
// dump is used as a description.
template <typename Record, std::size_t N>
std::string ShowRecord(const std::array<KeyEntry<Record>, N>& keys, const Record& record,
                       std::span<const std::uint8_t> bytes) {
    // The caller has already printed the section title, so an empty record still counts as a slot
    // when the dump is read back.
    if (record == Record{}) {
        return "; empty and inactive\n";
    }
    std::string text;
    for (const KeyEntry<Record>& entry : keys) {
        if (entry.Field == nullptr) {
            text += std::string(entry.Key) + " = " + YesNo(record.*(entry.Flag)) + "\n";
            continue;
        }
        // Taken from the raw bytes, to compare the length byte as stored with what the field can
        // hold. A 200 in a field for 40 characters gets a remark above the value.
        const std::uint8_t stored = StoredLength(bytes, *entry.Field);
        if (stored > Capacity(*entry.Field)) {
            text += "; " + std::string(entry.Key) + ": the length byte says " +
                    std::to_string(stored) + ", the field holds " +
                    std::to_string(Capacity(*entry.Field)) + "; the door reads " +
                    std::to_string(Capacity(*entry.Field)) + "\n";
        }
        const std::string value = ShowValue(record.*(entry.Text));
        text += std::string(entry.Key) + (value.empty() ? " =\n" : " = " + value + "\n");
    }
    return text;
}

std::string Plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

template <std::size_t RecordSize, typename Show>
std::string DumpRecords(std::span<const std::uint8_t> bytes, std::size_t slots,
                        std::string_view fileName, Show show) {
    // With records of 100 bytes, a file of 250 has 2 whole records and a rest of 50.
    const std::size_t whole = bytes.size() / RecordSize;
    const std::size_t rest = bytes.size() % RecordSize;
    std::string text = "; " + std::string(fileName) + ": " + Plural(bytes.size(), "byte") + ", " +
                       Plural(whole, "whole record") + "\n";
    const std::size_t shown = std::min(whole, slots);
    for (std::size_t slot = 0; slot < shown; ++slot) {
        // A span of fixed size may only be made from exactly that many bytes; this holds because
        // slot stays below the number of whole records.
        text += "\n" + show(slot, std::span<const std::uint8_t, RecordSize>(
                                      bytes.subspan(slot * RecordSize, RecordSize)));
    }
    // Tested before the rest: when there are more records than slots, odd bytes at the end lie
    // behind them and get no remark of their own.
    if (whole > slots) {
        text += "\n; " + Plural(whole - slots, "more record") + " beyond the " +
                std::to_string(slots) + " slots: the door does not read them\n";
    } else if (rest != 0) {
        text += "\n; the last " + Plural(rest, "byte") +
                " are not a whole record: the door reports \"Error reading\" for this file,"
                " keeps the records before them and ends start-up there (the shell still starts)\n";
    }
    return text;
}

}  // namespace

std::optional<BoardDescription> ReadBoardDescription(std::string_view text,
                                                     std::vector<DescriptionError>& errors) {
    // The caller's list may already hold errors from elsewhere, so only the ones added by this
    // call decide the result.
    const std::size_t before = errors.size();
    Reader reader(errors);
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        reader.ReadLine(i + 1, lines[i]);
    }
    if (errors.size() != before) {
        return std::nullopt;
    }
    return reader.Board;
}

// One record is written even if the text had no [config] section; it then holds the default
// values.
std::vector<std::uint8_t> HostConfigFile(const BoardDescription& board) {
    std::vector<std::uint8_t> file;
    Append(file, EncodeHostConfig(board.Config));
    return file;
}

std::vector<std::uint8_t> ProtocolFile(const BoardDescription& board) {
    std::vector<std::uint8_t> file;
    // Writes each slot up to the highest one given, the unset ones in between included, so that a
    // record's place in the file matches its letter. Without a protocol section the file is empty.
    for (std::size_t slot = 0; slot < board.ProtocolRecords && slot < board.Protocols.size();
         ++slot) {
        Append(file, EncodeProtocol(board.Protocols[slot]));
    }
    return file;
}

std::vector<std::uint8_t> ArchiveFile(const BoardDescription& board) {
    std::vector<std::uint8_t> file;
    for (std::size_t slot = 0; slot < board.ArchiveRecords && slot < board.Archivers.size();
         ++slot) {
        Append(file, EncodeArchive(board.Archivers[slot]));
    }
    return file;
}

// A known name decides whatever the size is, so a damaged CONFIG.QX is still dumped as one. The
// size is looked at only for other names.
BoardFileKind KindOfBoardFile(std::string_view fileName, std::size_t size) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string base =
        util::UpperCase(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    if (base == "CONFIG.QX") {
        return BoardFileKind::HostConfig;
    }
    if (base == "PROTOCOL.DAT") {
        return BoardFileKind::Protocols;
    }
    if (base == "ARCHIVE.DAT") {
        return BoardFileKind::Archives;
    }
    if (size == HostConfigLayout::RecordSize) {
        return BoardFileKind::HostConfig;
    }
    // Zero is a multiple of every size, so an empty file is ruled out separately.
    const bool protocols = size != 0 && size % ProtocolLayout::RecordSize == 0;
    const bool archives = size != 0 && size % ArchiveLayout::RecordSize == 0;
    // A size that fits both kinds stays unknown. If the records were 10 and 15 bytes long, 20
    // bytes would mean protocols, but 30 could be either.
    if (protocols != archives) {
        return protocols ? BoardFileKind::Protocols : BoardFileKind::Archives;
    }
    return BoardFileKind::Unknown;
}

std::string DumpBoardFile(BoardFileKind kind, std::span<const std::uint8_t> bytes) {
    switch (kind) {
        case BoardFileKind::HostConfig: {
            std::string text = "; CONFIG.QX: " + Plural(bytes.size(), "byte") + "\n";
            if (bytes.size() < HostConfigLayout::RecordSize) {
                return text + "; fewer than " + std::to_string(HostConfigLayout::RecordSize) +
                       ": the door reports \"Error reading\" and ends\n";
            }
            if (bytes.size() > HostConfigLayout::RecordSize) {
                text += "; the door reads the first " +
                        std::to_string(HostConfigLayout::RecordSize) + " bytes only\n";
            }
            // The fixed-size span needs the length check above: a shorter file has already
            // returned.
            const auto record = std::span<const std::uint8_t, HostConfigLayout::RecordSize>(
                bytes.first(HostConfigLayout::RecordSize));
            return text + "\n[config]\n" + ShowRecord(ConfigKeys, DecodeHostConfig(record), record);
        }
        case BoardFileKind::Protocols:
            return DumpRecords<ProtocolLayout::RecordSize>(
                bytes, ProtocolLayout::Slots, "PROTOCOL.DAT",
                [](std::size_t slot,
                   std::span<const std::uint8_t, ProtocolLayout::RecordSize> record) {
                    // The reverse of OpenSection, which turns the letter into a slot: slot 0 is A,
                    // slot 2 is C.
                    return "[protocol " + std::string(1, static_cast<char>('A' + slot)) + "]\n" +
                           ShowRecord(ProtocolKeys, DecodeProtocol(record), record);
                });
        case BoardFileKind::Archives:
            return DumpRecords<ArchiveLayout::RecordSize>(
                bytes, ArchiveLayout::Slots, "ARCHIVE.DAT",
                [](std::size_t slot,
                   std::span<const std::uint8_t, ArchiveLayout::RecordSize> record) {
                    return "[archiver " + std::to_string(slot) + "]\n" +
                           ShowRecord(ArchiveKeys, DecodeArchive(record), record);
                });
        case BoardFileKind::Unknown:
            break;
    }
    return "; not a board file the door reads (name it CONFIG.QX, PROTOCOL.DAT or ARCHIVE.DAT)\n";
}

}  // namespace korax::startup
