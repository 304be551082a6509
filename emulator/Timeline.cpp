/*
 * Keeps waiting control lines in a map sorted by due time and hands them out one by one. A plain
 * line leaves the map when taken; a serial run stays as one entry, which take() puts back under
 * the time of its next arrival or departure until every tag has left.
 */
#include "emulator/Timeline.h"

#include "emulator/UidText.h"

namespace emulator {

void Timeline::add(TimePoint due, std::string line)
{
    // The counter keeps keys unique, so lines due at the same time do not displace each other.
    m_jobs.emplace(std::pair{due, m_timed++}, std::move(line));
}

void Timeline::add(const SerialRun& run)
{
    const Serial serial{run};
    m_jobs.emplace(std::pair{serial.nextDue(), m_timed++}, serial);
}

std::optional<TimePoint> Timeline::next() const
{
    if (m_jobs.empty())
        return std::nullopt;
    return m_jobs.begin()->first.first;
}

std::optional<TimedLine> Timeline::take(TimePoint now)
{
    if (m_jobs.empty() || m_jobs.begin()->first.first > now)
        return std::nullopt;
    auto job = m_jobs.extract(m_jobs.begin());
    const TimePoint due = job.key().first;
    if (std::string* line = std::get_if<std::string>(&job.mapped()))
        return TimedLine{due, std::move(*line), TimedLine::Source::At};
    Serial& serial = std::get<Serial>(job.mapped());
    TimedLine line{due, serial.step(), TimedLine::Source::Serial};
    if (!serial.done()) {
        // Only the time changes; the run keeps its counter and with it its place among jobs due
        // together.
        job.key().first = serial.nextDue();
        m_jobs.insert(std::move(job));
    }
    return line;
}

// Tag `left` leaves `leave` after it arrived; with leave > 0 it has always
// arrived by then.
bool Timeline::Serial::departureNext() const
{
    if (arrived == run.count)
        return true;
    // With every = 100 and leave = 250, tag 0 leaves at 250, after the arrival at 200 and before
    // the one at 300. A tie goes to the departure.
    return left * run.every + run.leave <= arrived * run.every;
}

TimePoint Timeline::Serial::nextDue() const
{
    if (departureNext())
        return run.start + left * run.every + run.leave;
    return run.start + arrived * run.every;
}

std::string Timeline::Serial::step()
{
    if (departureNext())
        return "remove " + uidText(run.firstUid + left++);
    return "tag " + run.model + " " + uidText(run.firstUid + arrived++);
}

} // namespace emulator
