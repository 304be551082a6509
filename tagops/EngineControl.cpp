#include "tagops/EngineControl.h"

namespace tagops {

const char* describe(Step step)
{
    switch (step) {
    case Step::ReadInformation:
        return "reading the system information";
    case Step::ReadBlocks:
        return "reading blocks";
    case Step::WriteBlocks:
        return "writing blocks";
    case Step::WriteAfi:
        return "writing the AFI";
    case Step::WriteDsfid:
        return "writing the DSFID";
    }
    return "working";
}

void EngineControl::report(Step step, int done, int total) const
{
    if (m_progress)
        m_progress(step, done, total);
}

bool EngineControl::stopRequested() const
{
    return m_stop && m_stop->load();
}

} // namespace tagops
