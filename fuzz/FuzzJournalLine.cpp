// A batch journal's line reader with any text: it gives nothing, or an entry
// whose line the writer writes as one line that reads back to the same entry.
#include "FuzzCheck.h"

#include "tagops/Journal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::optional<tagops::JournalEntry> entry = tagops::parseJournalLine(line);
    if (!entry)
        return 0;
    const std::string written = tagops::journalLine(*entry);
    FUZZ_CHECK(written.find('\n') == std::string::npos);
    const std::optional<tagops::JournalEntry> again = tagops::parseJournalLine(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *entry);
    FUZZ_CHECK(tagops::journalLine(*again) == written);
    return 0;
}
