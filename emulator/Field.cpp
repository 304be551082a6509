/*
 * Keeps two maps in step: m_tags owns each tag met, and m_present points into it under rising
 * entry numbers, which gives the order of entry. A tag is in the field exactly when its entry is
 * set and m_present holds that number, so placing, removing and clearing change both. Tags are not
 * erased from m_tags, and std::map nodes stay put, so the pointers hold.
 */
#include "emulator/Field.h"

namespace emulator {

Field::Placing Field::place(const TagProfile& profile, std::uint64_t uid)
{
    auto known = m_tags.find(uid);
    if (known == m_tags.end()) {
        if (m_tags.size() >= kMaxTags)
            return Placing::TooManyTags;
        known = m_tags.try_emplace(uid, Known{Tag(profile, uid), std::nullopt}).first;
    }
    Known& tag = known->second;
    // Models are compared by the profile's address, so a caller must pass the same object for the
    // same model each time.
    if (&tag.tag.profile() != &profile)
        return Placing::OtherModel;
    if (tag.entry)
        return Placing::AlreadyInField;
    // Numbers are not reused: if A has 0 and B has 1, A removed and placed again gets 2 and now
    // follows B.
    tag.entry = m_entries++;
    m_present.emplace(*tag.entry, &tag.tag);
    return Placing::Placed;
}

bool Field::remove(std::uint64_t uid)
{
    const auto known = m_tags.find(uid);
    if (known == m_tags.end() || !known->second.entry)
        return false;
    m_present.erase(*known->second.entry);
    known->second.entry.reset();
    return true;
}

void Field::clear()
{
    for (const auto& [entry, tag] : m_present)
        m_tags.at(tag->uid()).entry.reset();
    m_present.clear();
}

const Tag* Field::tag(std::uint64_t uid) const
{
    const auto known = m_tags.find(uid);
    return known == m_tags.end() ? nullptr : &known->second.tag;
}

Tag* Field::tag(std::uint64_t uid)
{
    const auto known = m_tags.find(uid);
    return known == m_tags.end() ? nullptr : &known->second.tag;
}

bool Field::inField(std::uint64_t uid) const
{
    const auto known = m_tags.find(uid);
    return known != m_tags.end() && known->second.entry;
}

std::vector<Tag*> Field::present() const
{
    std::vector<Tag*> tags;
    for (const auto& [entry, tag] : m_present)
        tags.push_back(tag);
    return tags;
}

Tag* Field::find(const std::array<std::uint8_t, 8>& uid) const
{
    std::uint64_t printed = 0;
    // The lowest byte travels first: 01 00 00 00 00 00 04 E0 becomes 0xE004000000000001, the key
    // in m_tags.
    for (auto byte = uid.rbegin(); byte != uid.rend(); ++byte)
        printed = printed << 8 | *byte;
    const auto known = m_tags.find(printed);
    if (known == m_tags.end() || !known->second.entry)
        return nullptr;
    return m_present.at(*known->second.entry);
}

std::vector<const Tag*> Field::answering(std::uint8_t requestAfi) const
{
    std::vector<const Tag*> tags;
    for (const auto& [entry, tag] : m_present)
        if (tag->answersInventory(requestAfi))
            tags.push_back(tag);
    return tags;
}

} // namespace emulator
