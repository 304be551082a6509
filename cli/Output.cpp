#include "cli/Output.h"

#include "cli/Arguments.h"

namespace cli {
namespace {

std::string lineOf(const Json& object)
{
    // A device path or a file name need not be UTF-8: such bytes are
    // replaced rather than thrown over.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

Output::Output(bool json, std::FILE* out, std::FILE* err) : m_json(json), m_out(out), m_err(err) {}

void Output::result(const Json& object, std::string_view text)
{
    line(m_out, m_json ? lineOf(object) : text);
}

void Output::contents(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), m_out);
    std::fflush(m_out);
}

void Output::problem(const Problem& problem)
{
    if (!m_json) {
        line(m_err, std::string(kProgram) + ": " + problem.message);
        return;
    }
    Json object{
        {"type", "error"}, {"exit", static_cast<int>(problem.code)}, {"message", problem.message}};
    if (problem.details.is_object())
        object.update(problem.details);
    line(m_out, lineOf(object));
}

void Output::line(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace cli
