// A production line whose definition lives in its database beside its
// records, so that a station needs only the connection string: the
// template's text and its base image's file, stored by `line init` and read
// back here as the files would be read.
#pragma once

#include "protocol/Expected.h"
#include "tagops/FileError.h"
#include "tagops/LineTemplate.h"
#include "tagops/PgLedger.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tagops {

// The template file at `path` as the database stores it: its text, and its
// base image's text when it names one (relative to the template's folder).
protocol::Expected<StoredLine, FileError> readStoredLine(const std::filesystem::path& path);

// The template a stored line gives: its text read as a template file, its
// image's text as that image file.
protocol::Expected<LineTemplate, FileError> lineTemplateOf(const StoredLine& line);

struct DatabaseLine {
    std::unique_ptr<PgLedger> ledger;
    LineTemplate lineTemplate;
};
// The ledger on the database of `connection`, and the template it holds.
protocol::Expected<DatabaseLine, LedgerFailure> openDatabaseLine(std::string connection);

} // namespace tagops
