#include "emulator/Field.h"

#include <algorithm>
#include <iterator>

namespace emulator {

Field::Field(const std::vector<TagProfile>& catalog) : m_tags(catalog.begin(), catalog.end()) {}

Tag* Field::catalogTag(const std::string& name)
{
    const auto it = std::find_if(m_tags.begin(), m_tags.end(),
                                 [&](const Tag& tag) { return tag.profile().name == name; });
    return it == m_tags.end() ? nullptr : &*it;
}

Tag* Field::catalogTag(std::uint8_t manufacturer)
{
    const auto it = std::find_if(m_tags.begin(), m_tags.end(), [&](const Tag& tag) {
        return tag.manufacturer() == manufacturer;
    });
    return it == m_tags.end() ? nullptr : &*it;
}

bool Field::place(Tag& tag)
{
    if (std::find(m_present.begin(), m_present.end(), &tag) != m_present.end())
        return false;
    m_present.push_back(&tag);
    return true;
}

bool Field::remove(Tag& tag)
{
    const auto it = std::find(m_present.begin(), m_present.end(), &tag);
    if (it == m_present.end())
        return false;
    m_present.erase(it);
    return true;
}

Tag* Field::find(const std::array<std::uint8_t, 8>& uid) const
{
    const auto it = std::find_if(m_present.begin(), m_present.end(),
                                 [&](const Tag* tag) { return tag->uidBytes() == uid; });
    return it == m_present.end() ? nullptr : *it;
}

std::vector<const Tag*> Field::answering(std::uint8_t requestAfi) const
{
    std::vector<const Tag*> tags;
    std::copy_if(m_present.begin(), m_present.end(), std::back_inserter(tags),
                 [&](const Tag* tag) { return tag->answersInventory(requestAfi); });
    return tags;
}

} // namespace emulator
