// The CSV reader against arbitrary bytes: it must end every input with rows or a CsvError, keep to its bounds,
// and read back exactly what its own writer wrote. Number and date cells are read on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/csv.h"
#include "inventory/iso_date.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

std::vector<std::vector<std::string>> read_all(std::string_view text, bool& failed) {
    std::vector<std::vector<std::string>> rows;
    tarvelo::CsvReader reader(text);
    std::vector<std::string> cells;
    failed = false;
    std::size_t last_line = 0;
    try {
        while (reader.next(cells)) {
            check(reader.row_line() > last_line);
            last_line = reader.row_line();
            check(cells.size() <= tarvelo::CSV_MAX_CELLS);
            for (const auto& c : cells)
                check(c.size() <= tarvelo::CSV_MAX_CELL);
            rows.push_back(cells);
        }
    } catch (const tarvelo::CsvError&) {
        failed = true;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)tarvelo::csv_text_problem(bytes);
    bool failed = false;
    const auto rows = read_all(tarvelo::without_bom(bytes), failed);
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            if (auto n = tarvelo::csv_number(cell))
                check(*n == *n);
            if (tarvelo::is_iso_date(cell))
                check(cell.size() == 10);
        }
        // What the writer makes of a row reads back as the same row.
        bool again_failed = false;
        const auto back = read_all(tarvelo::csv_row(row), again_failed);
        check(!again_failed && back.size() == 1 && back.front() == row);
    }
    return 0;
}
