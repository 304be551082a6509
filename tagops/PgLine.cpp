/*
 * Carries a line's definition from its files into the form the database stores, and from there
 * back into a template a station can use. readStoredLine takes in the texts, lineTemplateOf parses
 * them again, and openDatabaseLine joins the latter with a connected ledger.
 */
#include "tagops/PgLine.h"

#include "tagops/AnyImageFile.h"
#include "tagops/ImageFile.h"

#include <utility>

namespace tagops {

using protocol::Expected;
using protocol::unexpected;

Expected<StoredLine, FileError> readStoredLine(const std::filesystem::path& path)
{
    Expected<std::string, FileError> text = readImageFileText(path);
    if (!text)
        return unexpected(text.error());
    const std::string name = path.filename().string();
    // Parsed to find the image's path and to refuse a faulty template before it is stored; the
    // text itself is what gets kept.
    Expected<LineTemplateText, FileError> parsed = parseLineTemplate(*text, name);
    if (!parsed)
        return unexpected(parsed.error());
    StoredLine line{std::move(*text), name, parsed->imagePath, std::nullopt};
    if (line.imagePath) {
        // For lines/a.json naming base.bin this reads lines/base.bin, while an absolute path
        // stands by itself. The image is not parsed until lineTemplateOf.
        Expected<std::string, FileError> image =
            readImageFileText(path.parent_path() / *line.imagePath);
        if (!image)
            return unexpected(image.error());
        line.imageText = std::move(*image);
    }
    return line;
}

Expected<LineTemplate, FileError> lineTemplateOf(const StoredLine& line)
{
    Expected<LineTemplateText, FileError> parsed =
        parseLineTemplate(line.templateText, line.templateName);
    if (!parsed)
        return unexpected(parsed.error());
    // The path in the text must match the stored one, and path and image text must be both there
    // or both absent. The code below relies on this when it dereferences imagePath after testing
    // imageText alone.
    if (parsed->imagePath != line.imagePath ||
        line.imagePath.has_value() != line.imageText.has_value())
        return unexpected(FileError{line.templateName + ": its base image is not the one stored"});
    if (line.imageText) {
        Expected<FormatRead, FileError> image = parseAnyImage(*line.imageText, *line.imagePath);
        if (!image)
            return unexpected(image.error());
        parsed->lineTemplate.image = std::move(image->imported.image);
    }
    return std::move(parsed->lineTemplate);
}

Expected<DatabaseLine, LedgerFailure> openDatabaseLine(std::string connection)
{
    Expected<std::unique_ptr<PgLedger>, LedgerFailure> ledger =
        PgLedger::open(std::move(connection));
    if (!ledger)
        return unexpected(ledger.error());
    Expected<StoredLine, LedgerFailure> stored = (*ledger)->storedLine();
    if (!stored)
        return unexpected(stored.error());
    // A template that cannot be read becomes a LedgerFailure, and the ledger's connection goes
    // with its unique_ptr.
    Expected<LineTemplate, FileError> lineTemplate = lineTemplateOf(*stored);
    if (!lineTemplate)
        return unexpected(
            LedgerFailure{LedgerFailure::Kind::Failed,
                          (*ledger)->name() + ": its template: " + lineTemplate.error().message});
    return DatabaseLine{std::move(*ledger), std::move(*lineTemplate)};
}

} // namespace tagops
