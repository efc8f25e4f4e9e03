// What a search of a directory found at find-first, kept compact, and what
// it has delivered since.
//
// The entries are small fixed records in the order they are delivered in
// (host-name order); the host names lie once in a HostNameList, their DOS
// names once beside them, and an entry holds only its name's place. A delivered
// entry keeps the identity of the file it delivered, so that no file comes
// twice, and its DOS name keeps naming that file until the directory is
// searched again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/dos_names.h"

namespace korax::platform {

enum class EntryKind : std::uint8_t { Label, Dot, DotDot, Plain };

struct SnapshotEntry {
    std::uint32_t Name = 0;  // in the snapshot's names (and DOS names), for a plain entry
    EntryKind Kind = EntryKind::Plain;
    bool Delivered = false;
    std::uint16_t Device = 0;  // once delivered: of the file, among the snapshot's devices
    ino_t Inode = 0;           // once delivered
};

class SearchSnapshot {
  public:
    HostNameList Names;
    std::vector<DosName> DosNames;  // of each of Names, in its place
    DosName Label;                  // the volume label's entry, if any
    std::vector<SnapshotEntry> Entries;

    std::string_view HostName(const SnapshotEntry& entry) const { return Names[entry.Name]; }
    std::string_view DosNameOf(const SnapshotEntry& entry) const;
    // The entry that delivered the file (device, inode) already, if any.
    std::optional<std::uint32_t> DeliveredBefore(dev_t device, ino_t inode) const;
    // Marks an entry delivered as the file (device, inode); `first` when no
    // entry delivered that file before, as DeliveredBefore has just told.
    void Deliver(std::uint32_t index, dev_t device, ino_t inode, bool first);
    // The delivered entry whose DOS name this is (upper case), if any.
    std::optional<std::uint32_t> DeliveredAs(std::string_view dosName);

  private:
    // Open-addressing tables of entry index + 1 (0 for an empty slot), as
    // big as needed for every entry.
    void AddByName(std::uint32_t index);
    std::size_t IdentitySlot(dev_t device, ino_t inode) const;

    std::vector<dev_t> devices_;
    std::vector<std::uint32_t> byIdentity_;
    std::vector<std::uint32_t> byName_;  // made on the first look-up
};

}  // namespace korax::platform
