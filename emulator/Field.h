// The reader's RF field: which tags lie in it, in the order they entered.
// A tag is known by its UID and lives for the emulator's run: what is
// written to it stays when it leaves the field, and it comes back with it,
// as a real tag does.
#pragma once

#include "emulator/Tag.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace emulator {

class Field {
public:
    // The most tags one run makes, so that a script cannot take all memory.
    static constexpr std::size_t kMaxTags = 100'000;

    enum class Placing {
        Placed,
        AlreadyInField,
        OtherModel, // the UID belongs to a tag of another model
        TooManyTags,
    };

    // Puts the tag with this UID into the field, last: the tag met before
    // with its memory, or a new one of `profile`, fresh from the factory.
    Placing place(const TagProfile& profile, std::uint64_t uid);
    bool remove(std::uint64_t uid); // false when it is not in the field
    void clear();

    // Any tag of the run, in the field or not; nullptr for a UID never met.
    const Tag* tag(std::uint64_t uid) const;
    Tag* tag(std::uint64_t uid);
    bool inField(std::uint64_t uid) const;
    // The tags in the field, in the order they entered.
    std::vector<Tag*> present() const;
    std::size_t presentCount() const { return m_present.size(); }

    // The tag in the field with this UID (as it travels), nullptr for none.
    Tag* find(const std::array<std::uint8_t, 8>& uid) const;
    // The tags that answer an inventory with this AFI, in the order they
    // entered the field.
    std::vector<const Tag*> answering(std::uint8_t requestAfi) const;

private:
    struct Known {
        Tag tag;
        std::optional<std::uint64_t> entry; // its number in m_present while in the field
    };

    std::map<std::uint64_t, Known> m_tags;   // by UID
    std::map<std::uint64_t, Tag*> m_present; // by entry number: in the order they entered
    std::uint64_t m_entries = 0;
};

} // namespace emulator
