// The emulator's control language: one command a line, from the script file
// at start and from standard input while it runs (docs/emulator.md).
// Numbers are hexadecimal bytes, with or without "0x".
//
//   tag NAME|CODE              place a catalog tag in the field (it enters last)
//   remove NAME|CODE|all       take a tag, or every tag, out of the field
//   field                      list the tags in the field, in the order they entered
//   rf on|off                  switch the RF field
//   silent / speak             stop answering / answer again
//   damage crc|short|long|noise|address
//                              damage the next answer
//   address XX                 the reader's address
//   version XX YY              the reader's version bytes (major, minor)
//   scantime XX                the inventory scan time, in 100 ms
//   type XX / protocol XX      the type and protocol codes the reader reports
//
// Blank lines and lines starting with '#' are no commands.
#pragma once

#include "emulator/AnswerFaults.h"
#include "emulator/Field.h"
#include "emulator/Reader.h"

#include <string>
#include <string_view>

namespace emulator {

class Control {
public:
    Control(Field& field, Reader& reader, AnswerFaults& faults)
        : m_field(field), m_reader(reader), m_faults(faults)
    {
    }

    // Runs one line; returns its acknowledgement, "ok ..." or "error ...",
    // or an empty text for a line that holds no command.
    std::string run(std::string_view line);

private:
    std::string runWords(const std::vector<std::string>& words);
    std::string placeTag(const std::string& which);
    std::string removeTag(const std::string& which);
    std::string listField() const;
    std::string setByte(const std::vector<std::string>& words);
    Tag* tagNamed(const std::string& which);

    Field& m_field;
    Reader& m_reader;
    AnswerFaults& m_faults;
};

} // namespace emulator
