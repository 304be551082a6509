// The reader's RF field: which catalog tags lie in it, in the order they
// entered. Every catalog tag exists once for the emulator's run, so what is
// written to a tag stays when it leaves the field and comes back.
#pragma once

#include "emulator/Tag.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

class Field {
public:
    explicit Field(const std::vector<TagProfile>& catalog);

    // A tag by its name, or the first catalog tag of a manufacturer code;
    // nullptr when there is none.
    Tag* catalogTag(const std::string& name);
    Tag* catalogTag(std::uint8_t manufacturer);

    bool place(Tag& tag); // false when it is already in the field
    bool remove(Tag& tag);
    void clear() { m_present.clear(); }
    const std::vector<Tag*>& present() const { return m_present; }

    Tag* find(const std::array<std::uint8_t, 8>& uid) const;
    // The tags that answer an inventory with this AFI, in the order they
    // entered the field.
    std::vector<const Tag*> answering(std::uint8_t requestAfi) const;

private:
    std::vector<Tag> m_tags;
    std::vector<Tag*> m_present;
};

} // namespace emulator
