#include "external/archive_output.h"

#include <vector>

#include "platform/dos/dos_names.h"

namespace korax::external {

namespace {

bool IsBlank(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n' ||
           character == '\f' || character == '\v';
}

// What may come right before a path.
bool OpensPath(char character) {
    switch (character) {
        case '\'':
        case '"':
        case '`':
        case '(':
        case '[':
        case '{':
        case '<':
        case '=':
        case ':':
        case ',':
            return true;
        default:
            return IsBlank(character);
    }
}

// What ends a path.
bool EndsPath(char character) {
    switch (character) {
        case '\'':
        case '"':
        case '`':
        case ')':
        case ']':
        case '}':
        case '>':
            return true;
        default:
            return IsBlank(character);
    }
}

// A sentence's punctuation after a path.
bool Punctuation(char character) {
    return character == '.' || character == ',' || character == ':' || character == ';';
}

// The names of an absolute host path with "." and ".." applied (".." at the
// root stays there, as the host takes it).
std::vector<std::string> NamesOf(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        start = end + 1;
    }
    return names;
}

// The number of names of `names` that `view` takes up, when the path lies
// at or below it.
std::optional<std::size_t> DepthBelow(const std::vector<std::string>& names,
                                      const HostPathView& view) {
    const std::vector<std::string> root = NamesOf(view.Host);
    if (root.size() > names.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (names[i] != root[i]) {
            return std::nullopt;
        }
    }
    return root.size();
}

// A host path taken apart: the view it lies below (none when it lies below
// none) and its names below that view.
struct ViewedPath {
    const HostPathView* View = nullptr;
    std::vector<std::string> Below;

    // The host path where its names are looked up.
    std::string LookedUpAt() const {
        std::string host = View->NamesFrom.empty() ? View->Host : View->NamesFrom;
        for (const std::string& name : Below) {
            host += (host.ends_with('/') ? "" : "/") + name;
        }
        return host;
    }
};

ViewedPath Viewed(std::string_view hostPath, std::span<const HostPathView> views) {
    const std::vector<std::string> names = NamesOf(hostPath);
    ViewedPath viewed;
    std::size_t depth = 0;
    for (const HostPathView& view : views) {
        const std::optional<std::size_t> below = DepthBelow(names, view);
        if (below && (viewed.View == nullptr || *below > depth)) {
            viewed.View = &view;
            depth = *below;
        }
    }
    viewed.Below.assign(names.begin() + static_cast<std::ptrdiff_t>(depth), names.end());
    return viewed;
}

std::string DosForm(const ViewedPath& path, const DosPathLookup& lookup) {
    if (path.View == nullptr || path.View->Hidden) {
        return std::string(UnnamedHostPath);
    }
    std::string dos = path.View->Dos;
    ViewedPath upTo{path.View, {}};
    for (const std::string& name : path.Below) {
        upTo.Below.push_back(name);
        std::string shown = platform::UpperAscii(name);
        if (!platform::IsValid83(shown)) {
            shown = name;
            if (const std::optional<std::string> found =
                    lookup ? lookup(upTo.LookedUpAt()) : std::nullopt) {
                shown = found->substr(found->rfind('\\') + 1);
            }
        }
        dos += (dos.ends_with('\\') ? "" : "\\") + shown;
    }
    return dos;
}

// The path from `at` to `end`, without a sentence's punctuation after it.
std::size_t PathEnd(std::string_view line, std::size_t at, std::size_t end) {
    while (end > at + 1 && Punctuation(line[end - 1])) {
        --end;
    }
    return end;
}

}  // namespace

std::string ShowHostPathsAsDos(std::string_view line, std::span<const HostPathView> views,
                               const DosPathLookup& lookup) {
    std::string shown;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] != '/' || (at > 0 && !OpensPath(line[at - 1]))) {
            shown += line[at++];
            continue;
        }
        // A drive's directory is taken whole, blanks in it included.
        std::size_t end = at;
        for (const HostPathView& view : views) {
            const std::string_view rest = line.substr(at);
            if (view.Host.size() > 1 && rest.starts_with(view.Host) &&
                (rest.size() == view.Host.size() || rest[view.Host.size()] == '/' ||
                 EndsPath(rest[view.Host.size()]) || Punctuation(rest[view.Host.size()]))) {
                end = std::max(end, at + view.Host.size());
            }
        }
        while (end < line.size() && !EndsPath(line[end])) {
            ++end;
        }
        end = PathEnd(line, at, end);
        ViewedPath path = Viewed(line.substr(at, end - at), views);
        // A name with blanks in it: the longest run of words after the path
        // that, joined to it, names an existing entry.
        if (lookup && path.View != nullptr && !path.View->Hidden && end < line.size() &&
            IsBlank(line[end])) {
            for (std::size_t longer = line.size(); longer > end; --longer) {
                if ((longer < line.size() && !EndsPath(line[longer])) ||
                    IsBlank(line[longer - 1])) {
                    continue;
                }
                const std::size_t candidate = PathEnd(line, at, longer);
                ViewedPath joined = Viewed(line.substr(at, candidate - at), views);
                if (joined.View == path.View && lookup(joined.LookedUpAt())) {
                    end = candidate;
                    path = std::move(joined);
                    break;
                }
            }
        }
        const std::string_view text = line.substr(at, end - at);
        if (text.find_first_not_of('/') == std::string_view::npos) {
            shown += text;  // a lone "/" is no path worth showing
        } else {
            shown += DosForm(path, lookup);
        }
        at = end;
    }
    return shown;
}

}  // namespace korax::external
