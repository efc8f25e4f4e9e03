#include "platform/dos/dos_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/console/cp437.h"

namespace korax::platform {

namespace {

constexpr char Replacement = '_';
constexpr std::size_t AliasBaseLength = 6;
constexpr std::size_t ExtensionLength = 3;
constexpr std::size_t BaseLength = 8;
constexpr unsigned LargestAliasNumber = 9999999;
constexpr std::size_t HostNameMax = 255;

char UpperChar(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

// Code page 437 bytes 0x80-0xFF by their Unicode code point.
const std::unordered_map<char32_t, char>& HighGlyphs() {
    static const std::unordered_map<char32_t, char> table = [] {
        std::unordered_map<char32_t, char> glyphs;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            glyphs.emplace(Cp437ToUnicode(static_cast<std::uint8_t>(byte)),
                           static_cast<char>(byte));
        }
        return glyphs;
    }();
    return table;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The upper-case code page 437 form of a host name, without building it
// when the host name is plain ASCII.
bool UpperFormEquals(std::string_view hostName, std::string_view upperDosName) {
    if (IsAscii(hostName)) {
        if (hostName.size() != upperDosName.size()) {
            return false;
        }
        for (std::size_t i = 0; i < hostName.size(); ++i) {
            if (UpperChar(hostName[i]) != upperDosName[i]) {
                return false;
            }
        }
        return true;
    }
    const Cp437Name form = HostNameToCp437(hostName);
    return form.Showable && UpperAscii(form.Text) == upperDosName;
}

bool UpperAsciiEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) {
            return false;
        }
    }
    return true;
}

std::string Sanitised(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (!IsDosNameCharacter(static_cast<unsigned char>(character))) {
            character = Replacement;
        }
    }
    return result;
}

struct AliasParts {
    std::string Base;       // at most six characters
    std::string Extension;  // at most three
};

// Leading dots go; the last dot separates the extension; what DOS does not
// allow becomes '_'.
AliasParts SplitForAlias(std::string_view upperText) {
    while (!upperText.empty() && upperText.front() == '.') {
        upperText.remove_prefix(1);
    }
    AliasParts parts;
    const std::size_t dot = upperText.rfind('.');
    if (dot == std::string_view::npos) {
        parts.Base = Sanitised(upperText);
    } else {
        parts.Base = Sanitised(upperText.substr(0, dot));
        parts.Extension = Sanitised(upperText.substr(dot + 1).substr(0, ExtensionLength));
    }
    if (parts.Base.empty()) {
        parts.Base = std::string(1, Replacement);
    }
    parts.Base.resize(std::min(parts.Base.size(), AliasBaseLength));
    return parts;
}

std::string AliasCandidate(const AliasParts& parts, unsigned number) {
    const std::string digits = "~" + std::to_string(number);
    std::string alias = parts.Base.substr(0, BaseLength - std::min(BaseLength, digits.size()));
    alias += digits;
    if (!parts.Extension.empty()) {
        alias += "." + parts.Extension;
    }
    return alias;
}

// The DOS name of entry `index` when it is valid 8.3 and no other name
// differing only in case sorts before it; none otherwise.
std::optional<std::string> PlainView(const std::vector<std::string>& hostNames, std::size_t index) {
    const Cp437Name form = HostNameToCp437(hostNames[index]);
    std::string upper = UpperAscii(form.Text);
    if (!form.Showable || !IsValid83(upper)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (i != index && hostNames[i] < hostNames[index] && UpperFormEquals(hostNames[i], upper)) {
            return std::nullopt;
        }
    }
    return upper;
}

// An open-addressing table keyed by names of at most 12 characters: a big
// directory's hundred thousand names in one array, without a node each.
// Made for as many keys as it will be given, it never grows; when more come,
// it grows by half.
template <typename Value>
class ShortNameTable {
  public:
    // Room for `expected` keys; 0 for a table that grows as it needs.
    explicit ShortNameTable(std::size_t expected) { Resize(std::max<std::size_t>(expected, 8)); }

    // The value of the key, put in with `initial` when it is new.
    Value& Insert(std::string_view key, Value initial) {
        if ((count_ + 1) * 3 > slots_.size() * 2) {
            Resize(slots_.size());
        }
        Slot& slot = SlotOf(key);
        if (slot.Key.Length == 0) {
            slot.Key = ToDosName(key);
            slot.Data = initial;
            ++count_;
        }
        return slot.Data;
    }

  private:
    struct Slot {
        DosName Key;
        Value Data{};
    };
    Slot& SlotOf(std::string_view key) {
        std::size_t at = std::hash<std::string_view>()(key) % slots_.size();
        while (slots_[at].Key.Length != 0 && slots_[at].Key.View() != key) {
            at = at + 1 == slots_.size() ? 0 : at + 1;
        }
        return slots_[at];
    }
    // Makes room for `keys` keys with the table at most two thirds full.
    void Resize(std::size_t keys) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(keys * 3 / 2 + 1, Slot{});
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.Key.Length != 0) {
                SlotOf(slot.Key.View()) = slot;
                ++count_;
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// The set of names taken in a directory.
// The DOS names a directory's entries have been given so far, each held as
// its entry's place among the names (four bytes a slot, for directories of
// a million entries), at most two thirds full.
class TakenNames {
  public:
    TakenNames(const std::vector<DosName>& views, std::size_t expected)
        : views_(views), slots_(expected * 3 / 2 + 1, 0) {}
    bool Contains(std::string_view name) const { return slots_[SlotOf(name)] != 0; }
    // The name views[index] now holds is taken.
    void Add(std::uint32_t index) { slots_[SlotOf(views_[index].View())] = index + 1; }

  private:
    std::size_t SlotOf(std::string_view name) const {
        std::size_t at = std::hash<std::string_view>()(name) % slots_.size();
        while (slots_[at] != 0 && views_[slots_[at] - 1].View() != name) {
            at = at + 1 == slots_.size() ? 0 : at + 1;
        }
        return at;
    }

    const std::vector<DosName>& views_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace

DosName ToDosName(std::string_view text) {
    DosName name;
    name.Length = static_cast<std::uint8_t>(std::min(text.size(), name.Text.size()));
    std::copy_n(text.data(), name.Length, name.Text.begin());
    return name;
}

std::string UpperAscii(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        character = UpperChar(character);
    }
    return result;
}

Cp437Name HostNameToCp437(std::string_view hostName) {
    Cp437Name name;
    name.Text.reserve(hostName.size());
    std::size_t at = 0;
    while (at < hostName.size()) {
        const auto byte = static_cast<unsigned char>(hostName[at]);
        if (byte < 0x80) {
            name.Text.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        if (!DecodeUtf8(hostName, at, codePoint)) {
            name.Text.push_back(Replacement);
            name.Showable = false;
            ++at;
            continue;
        }
        const auto glyph = HighGlyphs().find(codePoint);
        if (glyph == HighGlyphs().end()) {
            name.Text.push_back(Replacement);
            name.Showable = false;
        } else {
            name.Text.push_back(glyph->second);
        }
    }
    return name;
}

std::string Cp437ToHostName(std::string_view dosName) {
    std::string host;
    host.reserve(dosName.size());
    for (const char character : dosName) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x80) {
            host.push_back(character);
        } else {
            host += Cp437ToUtf8(byte);
        }
    }
    return host;
}

bool IsDosNameCharacter(unsigned char character) {
    constexpr std::string_view Punctuation = "!#$%&'()-@^_`{}~";
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')) {
        return true;
    }
    if (character >= 0x80) {
        return character != 0xFF;  // a blank that looks like nothing
    }
    return Punctuation.find(static_cast<char>(character)) != std::string_view::npos;
}

bool IsUsableLabel(std::string_view setting) {
    const Cp437Name label = HostNameToCp437(setting);
    if (!label.Showable || label.Text.size() > 11) {
        return false;
    }
    const std::string upper = UpperAscii(label.Text);
    return std::all_of(upper.begin(), upper.end(), [](char c) {
        return c == ' ' || IsDosNameCharacter(static_cast<unsigned char>(c));
    });
}

bool IsValid83(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > BaseLength || extension.size() > ExtensionLength) {
        return false;
    }
    if (dot != std::string_view::npos && extension.empty()) {
        return false;
    }
    const auto valid = [](char c) { return IsDosNameCharacter(static_cast<unsigned char>(c)); };
    return std::all_of(base.begin(), base.end(), valid) &&
           std::all_of(extension.begin(), extension.end(), valid);
}

bool HasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool HostNameBefore(std::string_view a, std::string_view b) {
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const char ua = UpperChar(a[i]);
        const char ub = UpperChar(b[i]);
        if (ua != ub) {
            return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub);
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

void HostNameList::Add(std::string_view name) {
    const std::size_t length = std::min(name.size(), HostNameMax);
    if (used_ + length > BlockSize) {
        blocks_.push_back(std::make_unique<char[]>(BlockSize));
        used_ = 0;
    }
    std::copy_n(name.data(), length, blocks_.back().get() + used_);
    starts_.push_back(static_cast<std::uint32_t>((blocks_.size() - 1) * BlockSize + used_));
    lengths_.push_back(static_cast<std::uint8_t>(length));
    used_ += length;
}

std::string_view HostNameList::operator[](std::size_t index) const {
    const std::uint32_t start = starts_[index];
    return {blocks_[start / BlockSize].get() + start % BlockSize, lengths_[index]};
}

namespace {

// Eight bytes of a name from `offset` on, upper-cased, as a number that
// orders as the bytes do; a name that ends before gives 0 bytes (no name
// holds a 0 byte, so a shorter name comes first, as HostNameBefore has it).
std::uint64_t FoldedChunk(std::string_view name, std::size_t offset) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = offset + i;
        key = key << 8 | (at < name.size() ? static_cast<unsigned char>(UpperChar(name[at])) : 0);
    }
    return key;
}

struct SortKey {
    std::uint64_t Chunk;
    std::uint32_t Index;
};

// Sorts order[first, last) by HostNameBefore, eight bytes of the names at a
// time from `offset` on: each name's bytes are upper-cased once for each
// eight the names before them share, not at every comparison.
void SortFrom(const HostNameList& names, std::vector<std::uint32_t>& order, std::size_t first,
              std::size_t last, std::size_t offset, std::vector<SortKey>& keys) {
    keys.clear();
    for (std::size_t i = first; i < last; ++i) {
        keys.push_back(SortKey{FoldedChunk(names[order[i]], offset), order[i]});
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        return a.Chunk < b.Chunk;
    });
    for (std::size_t i = first; i < last; ++i) {
        order[i] = keys[i - first].Index;
    }
    // Runs of names whose chunks are equal: names that end within the chunk
    // are equal but for case, and byte order decides ("README.TXT" before
    // "readme.txt"); the others go on to their next eight bytes.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t start = first; start < last;) {
        std::size_t end = start + 1;
        while (end < last && keys[end - first].Chunk == keys[start - first].Chunk) {
            ++end;
        }
        if (end - start > 1) {
            runs.emplace_back(start, end);
        }
        start = end;
    }
    for (const auto& [start, end] : runs) {
        const bool ended = std::all_of(
            order.begin() + static_cast<std::ptrdiff_t>(start),
            order.begin() + static_cast<std::ptrdiff_t>(end),
            [&](std::uint32_t index) { return names[index].size() <= offset + 8; });
        if (ended) {
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(start),
                      order.begin() + static_cast<std::ptrdiff_t>(end),
                      [&names](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
        } else {
            SortFrom(names, order, start, end, offset + 8, keys);
        }
    }
}

}  // namespace

std::vector<std::uint32_t> SortedOrder(const HostNameList& names) {
    std::vector<std::uint32_t> order(names.Size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    std::vector<SortKey> keys;
    keys.reserve(order.size());
    SortFrom(names, order, 0, order.size(), 0, keys);
    return order;
}

std::vector<DosName> DirectoryNames(const HostNameList& names,
                                    const std::vector<std::uint32_t>& order) {
    std::vector<DosName> views(names.Size());
    TakenNames taken(views, names.Size());
    std::vector<std::uint32_t> needAlias;
    // Names that differ only in case sort next to each other, and the first
    // of them in byte order keeps the plain name ("README.TXT" before
    // "readme.txt").
    std::string previous;
    bool previousValid = false;
    for (const std::uint32_t i : order) {
        const Cp437Name form = HostNameToCp437(names[i]);
        std::string upper = UpperAscii(form.Text);
        const bool valid = form.Showable && IsValid83(upper);
        if (valid && !(previousValid && previous == upper)) {
            views[i] = ToDosName(upper);
            taken.Add(i);
        } else {
            // The alias's parts wait in the name's place (at most 6, a dot
            // and 3 characters; a dot is in neither), so that no name is
            // converted twice.
            const AliasParts parts = SplitForAlias(upper);
            views[i] = ToDosName(parts.Base + "." + parts.Extension);
            needAlias.push_back(i);
        }
        previousValid = valid;
        previous = std::move(upper);
    }
    // The lowest free number per base and extension only grows, so each
    // alias costs a few look-ups however many names share a base.
    ShortNameTable<unsigned> nextNumber(0);
    for (const std::uint32_t i : needAlias) {
        const std::string waiting(views[i].View());  // base, dot, extension
        const std::size_t dot = waiting.find('.');
        const AliasParts parts{waiting.substr(0, dot), waiting.substr(dot + 1)};
        views[i] = DosName{};
        unsigned& number = nextNumber.Insert(waiting, 1);
        while (number <= LargestAliasNumber) {
            const std::string candidate = AliasCandidate(parts, number++);
            if (!taken.Contains(candidate)) {
                views[i] = ToDosName(candidate);
                taken.Add(i);
                break;
            }
        }
        // No number left: the name stays empty, and the entry is not shown.
    }
    return views;
}

std::vector<std::string> DirectoryView(const std::vector<std::string>& hostNames) {
    HostNameList names;
    for (const std::string& name : hostNames) {
        names.Add(name);
    }
    const std::vector<DosName> dosNames = DirectoryNames(names, SortedOrder(names));
    std::vector<std::string> views;
    views.reserve(dosNames.size());
    for (const DosName& name : dosNames) {
        views.emplace_back(name.View());
    }
    return views;
}

std::optional<NameMatch> LookUpName(const std::vector<std::string>& hostNames,
                                    std::string_view dosName,
                                    const std::vector<std::string>* views) {
    std::string wanted = UpperAscii(dosName);
    // "FOO." names FOO, as in DOS.
    while (wanted.size() > 1 && wanted.back() == '.' &&
           wanted.find_first_not_of('.') != std::string::npos) {
        wanted.pop_back();
    }
    if (IsValid83(wanted)) {
        if (wanted.find('~') == std::string::npos) {
            // Only a plain name can be this name: aliases all hold a '~'.
            std::optional<std::size_t> best;
            for (std::size_t i = 0; i < hostNames.size(); ++i) {
                if (UpperFormEquals(hostNames[i], wanted) &&
                    (!best || hostNames[i] < hostNames[*best])) {
                    best = i;
                }
            }
            if (best) {
                return NameMatch{*best, wanted};
            }
        } else {
            const std::vector<std::string> made =
                views != nullptr ? std::vector<std::string>() : DirectoryView(hostNames);
            const std::vector<std::string>& all = views != nullptr ? *views : made;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (all[i] == wanted) {
                    return NameMatch{i, wanted};
                }
            }
        }
    }
    const std::string hostWanted = Cp437ToHostName(dosName);
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (UpperAsciiEquals(hostNames[i], hostWanted) &&
            (!best || hostNames[i] < hostNames[*best])) {
            best = i;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return NameMatch{*best, DosNameOf(hostNames, *best, views)};
}

std::string DosNameOf(const std::vector<std::string>& hostNames, std::size_t index,
                      const std::vector<std::string>* views) {
    if (std::optional<std::string> plain = PlainView(hostNames, index)) {
        return *plain;
    }
    return views != nullptr ? (*views)[index] : DirectoryView(hostNames)[index];
}

std::optional<std::string> NewHostName(std::string_view dosName) {
    while (dosName.size() > 1 && dosName.back() == '.') {
        dosName.remove_suffix(1);
    }
    if (dosName.empty() || dosName.front() == '.') {
        return std::nullopt;
    }
    for (const char character : dosName) {
        if (character != '.' &&
            !IsDosNameCharacter(static_cast<unsigned char>(UpperChar(character)))) {
            return std::nullopt;
        }
    }
    std::string host = Cp437ToHostName(dosName);
    if (host.size() > HostNameMax) {
        return std::nullopt;
    }
    return host;
}

WildcardPattern::WildcardPattern(std::string_view pattern) {
    const std::string text = UpperAscii(pattern);
    const std::size_t dot = text.find('.');
    const std::string_view all(text);
    const std::string_view base = all.substr(0, dot);
    std::string_view extension;
    if (dot != std::string_view::npos) {
        extension = all.substr(dot + 1);
        extension = extension.substr(0, extension.find('.'));
    }
    const auto fill = [this](std::size_t first, std::size_t width, std::string_view source) {
        std::size_t i = 0;
        for (const char character : source) {
            if (i == width) {
                break;
            }
            if (character == '*') {
                while (i < width) {
                    fields_[first + i++] = '?';
                }
                break;
            }
            fields_[first + i++] = character;
        }
        while (i < width) {
            fields_[first + i++] = ' ';
        }
    };
    fill(0, BaseLength, base);
    if (dot == std::string_view::npos) {
        fill(BaseLength, ExtensionLength, !base.empty() && base.back() == '*' ? "*" : "");
    } else {
        fill(BaseLength, ExtensionLength, extension);
    }
}

bool WildcardPattern::Matches(std::string_view dosName) const {
    std::string_view base = dosName;
    std::string_view extension;
    if (dosName != "." && dosName != "..") {
        const std::size_t dot = dosName.find('.');
        if (dot != std::string_view::npos) {
            base = dosName.substr(0, dot);
            extension = dosName.substr(dot + 1);
        }
    }
    if (base.size() > BaseLength || extension.size() > ExtensionLength) {
        return false;
    }
    const auto field = [&](std::size_t i) {
        if (i < BaseLength) {
            return i < base.size() ? base[i] : ' ';
        }
        const std::size_t e = i - BaseLength;
        return e < extension.size() ? extension[e] : ' ';
    };
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] != '?' && fields_[i] != UpperChar(field(i))) {
            return false;
        }
    }
    return true;
}

}  // namespace korax::platform
