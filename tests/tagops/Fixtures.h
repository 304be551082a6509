// What the tag image tests share: a small sound image, and a scratch folder.
#pragma once

#include "tagops/TagImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

// E004015012345678, an NXP tag (04): blocks 0 to 3 of 4 bytes, block 1 locked.
inline tagops::TagImage smallImage()
{
    tagops::TagImage image;
    image.uid = *reader::parseUid("E004015012345678");
    image.dsfid = 0x00;
    image.afi = 0x07;
    image.icReference = 0x01;
    image.blockSize = 4;
    image.firstBlock = 0;
    image.blocks = {{{0x00, 0x01, 0x02, 0x03}, false},
                    {{0x04, 0x05, 0x06, 0x07}, true},
                    {{0x08, 0x09, 0x0A, 0x0B}, false},
                    {{0x0C, 0x0D, 0x0E, 0x0F}, false}};
    return image;
}

// `count` blocks of `size` bytes from `first` on, each byte its own offset
// in the image, every third block locked.
inline tagops::TagImage patternImage(int size, int first, int count)
{
    tagops::TagImage image = smallImage();
    image.blockSize = size;
    image.firstBlock = first;
    image.blocks.clear();
    for (int block = 0; block < count; ++block) {
        tagops::Block entry{{}, block % 3 == 2};
        for (int i = 0; i < size; ++i)
            entry.data.push_back(static_cast<std::uint8_t>(block * size + i));
        image.blocks.push_back(entry);
    }
    return image;
}

inline std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A new empty folder for one test, removed with what it holds at the end.
class ScratchFolder : public testing::Test {
protected:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ondrik-tagops-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() override { std::filesystem::remove_all(m_folder); }

    // The names in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    std::filesystem::path m_folder;
};

} // namespace fixtures
