// The 8.3 view of host file names, and the DOS wildcard rule.
//
// Host names are bytes, normally UTF-8; DOS names are code page 437 bytes in
// upper case. A host name that is a valid 8.3 name once converted and
// upper-cased shows as that name. Every other name (long, several dots,
// spaces, characters DOS does not allow, characters code page 437 cannot
// show, or a second name that differs from an earlier one only in case) gets
// an alias BASE~N.EXT, with N assigned in the sorted order of the host names,
// so a directory shows the same aliases every time while its contents stay
// the same. Everything here is pure: no file system is touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korax::platform {

// 'a'..'z' become 'A'..'Z'; every other byte stays.
std::string UpperAscii(std::string_view text);

// The code page 437 form of a host name: each character that code page 437
// cannot show (or a byte that is not UTF-8) becomes '_'.
struct Cp437Name {
    std::string Text;
    bool Showable = true;  // false when any character was replaced
};
Cp437Name HostNameToCp437(std::string_view hostName);
// A name in code page 437 as host (UTF-8) text.
std::string Cp437ToHostName(std::string_view dosName);

// A character DOS allows in a file name (the dot aside).
bool IsDosNameCharacter(unsigned char character);
// A volume label as a sysop sets it (host text, any case): at most 11
// characters that DOS allows in a label (those of a name, and blanks), each
// one code page 437 can show.
bool IsUsableLabel(std::string_view setting);
// An upper-case name of 1-8 characters, optionally a dot and 1-3 more.
bool IsValid83(std::string_view name);
bool HasWildcards(std::string_view name);

// The order in which a directory's host names are sorted: case-blind first,
// then by bytes (so "README.TXT" comes before "readme.txt").
bool HostNameBefore(std::string_view a, std::string_view b);

// A directory's host names, kept compact for directories of hundreds of
// thousands of entries: the bytes of all names in blocks that never move,
// and per name only where it starts and its length.
class HostNameList {
  public:
    void Add(std::string_view name);  // at most 255 bytes, as the host allows
    // Gives back the room grown for names that never came.
    void ShrinkToFit() {
        starts_.shrink_to_fit();
        lengths_.shrink_to_fit();
    }
    std::size_t Size() const { return starts_.size(); }
    std::string_view operator[](std::size_t index) const;

  private:
    static constexpr std::size_t BlockSize = 1 << 16;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = BlockSize;       // in the last block
    std::vector<std::uint32_t> starts_;  // block number * BlockSize + offset
    std::vector<std::uint8_t> lengths_;
};

// The indexes of the names in the order of HostNameBefore.
std::vector<std::uint32_t> SortedOrder(const HostNameList& names);

// A DOS name (at most 12 characters) held in place; empty for an entry that
// has none.
struct DosName {
    std::array<char, 12> Text{};
    std::uint8_t Length = 0;
    std::string_view View() const { return {Text.data(), Length}; }
};
// The name held in place; a longer text is cut at 12 characters.
DosName ToDosName(std::string_view text);

// The DOS names of one directory's entries ("." and ".." not included), one
// for each host name and in its place; `order` is SortedOrder(names).
std::vector<DosName> DirectoryNames(const HostNameList& names,
                                    const std::vector<std::uint32_t>& order);
// The same for names in a vector.
std::vector<std::string> DirectoryView(const std::vector<std::string>& hostNames);

// What a DOS name names in a directory: the entry whose DOS name it is
// (compared case-blind), failing that the entry whose host name it is
// (compared case-blind). Gives the index and that entry's DOS name.
// `views`, when given, is DirectoryView(hostNames) made already.
struct NameMatch {
    std::size_t Index = 0;
    std::string DosName;
};
std::optional<NameMatch> LookUpName(const std::vector<std::string>& hostNames,
                                    std::string_view dosName,
                                    const std::vector<std::string>* views = nullptr);
// The DOS name of entry `index` of a directory (empty when none is left).
std::string DosNameOf(const std::vector<std::string>& hostNames, std::size_t index,
                      const std::vector<std::string>* views = nullptr);

// The host name under which a DOS name that matches nothing is created: the
// name as given (as DOS layers such as Samba and DOSBox keep a DOS program's
// 8.3 names), code page 437 turned into UTF-8. None for a name DOS does not
// allow.
std::optional<std::string> NewHostName(std::string_view dosName);

// The wildcard rule of the FCB: a name is an 8-character base and a
// 3-character extension padded with blanks; '?' matches any character or the
// padding; '*' fills the rest of its field with '?'; a pattern without a dot
// means "no extension", except that a dot-less pattern whose base ends in '*'
// matches any extension.
class WildcardPattern {
  public:
    explicit WildcardPattern(std::string_view pattern);
    bool Matches(std::string_view dosName) const;

  private:
    std::array<char, 11> fields_{};
};

}  // namespace korax::platform
