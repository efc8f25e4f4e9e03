// The DOS services on a real temporary tree mapped as drive C.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "support/temp_tree.h"

namespace korax::testing {

// Gives tests a DOS service whose drive C is a directory in a real temporary tree. Start makes the
// service and must run before Search, Names or ReadAll, which all call through it. Search gathers
// each entry as a Found, which compares and prints as a whole, and Names keeps only the names from
// that result.
struct Found {
    std::string Name;
    std::uint8_t Attribute;
    bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& found) {
    // Without the cast the attribute would print as a character, not a number.
    return out << found.Name << "/" << int(found.Attribute);
}

class DosTest : public ::testing::Test {
  protected:
    // Drive C is `driveDirectory` below the tree (the tree itself when empty).
    void Start(const std::string& driveDirectory = "", bool allowOpenat2 = true,
               const std::string& label = "") {
        platform::DosSettings settings;
        // Drives are indexed from A as 0, so C is 2.
        settings.DriveRoots[2] = driveDirectory.empty() ? tree.Root() : tree.Path(driveDirectory);
        settings.Labels[2] = label;
        settings.WorkingDirectory = settings.DriveRoots[2];
        settings.AllowOpenat2 = allowOpenat2;
        dos = platform::MakePosixDos(settings);
    }

    // Every entry a search delivers, in its order.
    std::vector<Found> Search(const std::string& pattern, std::uint16_t attributes = 63) {
        std::vector<Found> found;
        platform::SearchRecord record;
        // The same record carries the search from one call to the next. Any nonzero result ends
        // the loop, so a failed search and one without matches both give an empty list.
        for (platform::DosResult result = dos->FindFirst(pattern, attributes, record); result == 0;
             result = dos->FindNext(record)) {
            found.push_back({record.Name, record.Attribute});
        }
        return found;
    }

    std::vector<std::string> Names(const std::string& pattern, std::uint16_t attributes = 63) {
        std::vector<std::string> names;
        for (const Found& found : Search(pattern, attributes)) {
            names.push_back(found.Name);
        }
        return names;
    }

    std::string ReadAll(const std::string& path) {
        platform::FileHandle handle = -1;
        if (dos->OpenFile(path, platform::OpenMode::Read, handle) != 0) {
            // Tells a failed open from an empty file, which gives "".
            return "<not opened>";
        }
        std::string content;
        std::uint8_t buffer[256];
        std::size_t count = 0;
        while (dos->ReadFile(handle, buffer, count) == 0 && count > 0) {
            content.append(reinterpret_cast<const char*>(buffer), count);
        }
        dos->CloseFile(handle);
        return content;
    }

    // Declared before dos and so destroyed after it: the directory outlives the service using it.
    TempTree tree;
    std::unique_ptr<platform::DosServices> dos;
};

}  // namespace korax::testing
