/*
 * Finds delivered entries again, by the file they stood for and by DOS name. Both look-ups use
 * open-addressing tables with linear probing, whose slots hold an entry's index plus one, so that
 * 0 means empty. Deliver fills the identity table that DeliveredBefore reads, and keeps the name
 * table current once DeliveredAs has built it. The tables take their size from Entries when first
 * made and do not grow, so Entries must be complete before the first delivery.
 */
#include "platform/dos/search_snapshot.h"

#include <algorithm>
#include <functional>

namespace korax::platform {

namespace {

// The added one leaves an empty slot even for tiny counts, and an empty slot is what ends a probe:
// 0 entries give 1 slot, 1 gives 2, 10 give 16.
std::size_t TableSize(std::size_t entries) {
    return entries * 3 / 2 + 1;  // at most two thirds full
}

std::size_t Next(std::size_t slot, std::size_t size) {
    return slot + 1 == size ? 0 : slot + 1;
}

}  // namespace

std::string_view SearchSnapshot::DosNameOf(const SnapshotEntry& entry) const {
    switch (entry.Kind) {
        case EntryKind::Label:
            return Label.View();
        case EntryKind::Dot:
            return ".";
        case EntryKind::DotDot:
            return "..";
        case EntryKind::Plain:
            break;
    }
    return DosNames[entry.Name].View();
}

// Needs a table that is already allocated, since the slot is a remainder by its size.
std::size_t SearchSnapshot::IdentitySlot(dev_t device, ino_t inode) const {
    const std::uint64_t mixed = static_cast<std::uint64_t>(inode) * 0x9E3779B97F4A7C15ull ^
                                static_cast<std::uint64_t>(device);
    return std::hash<std::uint64_t>()(mixed) % byIdentity_.size();
}

std::optional<std::uint32_t> SearchSnapshot::DeliveredBefore(dev_t device, ino_t inode) const {
    if (byIdentity_.empty()) {
        return std::nullopt;
    }
    for (std::size_t slot = IdentitySlot(device, inode); byIdentity_[slot] != 0;
         slot = Next(slot, byIdentity_.size())) {
        const SnapshotEntry& earlier = Entries[byIdentity_[slot] - 1];
        // Inode numbers repeat across file systems, so the device must match too.
        if (earlier.Inode == inode && devices_[earlier.Device] == device) {
            return byIdentity_[slot] - 1;
        }
    }
    return std::nullopt;
}

void SearchSnapshot::Deliver(std::uint32_t index, dev_t device, ino_t inode, bool first) {
    SnapshotEntry& entry = Entries[index];
    auto known = std::find(devices_.begin(), devices_.end(), device);
    if (known == devices_.end()) {
        devices_.push_back(device);
        known = devices_.end() - 1;
    }
    entry.Device = static_cast<std::uint16_t>(known - devices_.begin());
    entry.Inode = inode;
    entry.Delivered = true;
    // Before the first DeliveredAs there is no name table to update; that call gathers the earlier
    // deliveries itself.
    if (!byName_.empty()) {
        AddByName(index);
    }
    if (!first) {
        return;  // the first entry of a file stays the one it is found by
    }
    if (byIdentity_.empty()) {
        byIdentity_.assign(TableSize(Entries.size()), 0);
    }
    std::size_t slot = IdentitySlot(device, inode);
    while (byIdentity_[slot] != 0) {
        slot = Next(slot, byIdentity_.size());
    }
    byIdentity_[slot] = index + 1;
}

void SearchSnapshot::AddByName(std::uint32_t index) {
    const std::string_view name = DosNameOf(Entries[index]);
    for (std::size_t slot = std::hash<std::string_view>()(name) % byName_.size();;
         slot = Next(slot, byName_.size())) {
        // A repeated DOS name takes over its slot, so the entry added last is the one found: after
        // entries 4 and 7 with one name, the slot holds 8.
        if (byName_[slot] == 0 || DosNameOf(Entries[byName_[slot] - 1]) == name) {
            byName_[slot] = index + 1;
            return;
        }
    }
}

std::optional<std::uint32_t> SearchSnapshot::DeliveredAs(std::string_view dosName) {
    if (byName_.empty()) {
        byName_.assign(TableSize(Entries.size()), 0);
        for (std::uint32_t index = 0; index < Entries.size(); ++index) {
            if (Entries[index].Delivered) {
                AddByName(index);
            }
        }
    }
    for (std::size_t slot = std::hash<std::string_view>()(dosName) % byName_.size();
         byName_[slot] != 0; slot = Next(slot, byName_.size())) {
        if (DosNameOf(Entries[byName_[slot] - 1]) == dosName) {
            return byName_[slot] - 1;
        }
    }
    return std::nullopt;
}

}  // namespace korax::platform
