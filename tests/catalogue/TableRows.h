// A catalogue table's rows as the tests compare them.
#pragma once

#include "addon/catalogue/Sqlite.h"
#include "platform/text/Text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantro::test {

// The rows of a table as "column|column|..." lines (SQL NULL as "NULL"); nullopt when there
// is no table.
inline std::optional<std::vector<std::string>> Rows(const std::filesystem::path& db, const char* table)
{
    SqliteDb raw;
    raw.open(platform::WideToLibraryPath(platform::PathToWide(db)).c_str());
    if (!raw.hasTable(table))
        return std::nullopt;
    std::vector<std::string> rows;
    for (SqliteQuery q = raw.runQuery((std::string("select * from ") + table).c_str()); !q.atEnd(); q.advance()) {
        std::string row;
        for (int c = 0; c < q.columnCount(); ++c)
            row += std::string(c ? "|" : "") + (q.columnText(c) ? q.columnText(c) : "NULL");
        rows.push_back(row);
    }
    return rows;
}

} // namespace vantro::test
