#pragma once

#include "TracePattern.h"
#include "platform/db/KeySpan.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Database;
}

// The patterns of many rows read from the database: each sample's
// composition from its kept values and its row's oxides, in the order of
// ID; and a view's patterns, normalised, in the view's order, for the
// diagram window. Runs on any thread with a database connection of its
// own. Widget-free.
namespace trace {

struct SampleRow {
    std::int64_t id = 0;
    std::string sample; // Doziro Sample#
    Composition ppm;
};

// Every row a condition selects (empty: every row), in the order of ID,
// with its composition; `each` returns false to stop (then so does this).
// Only the values of the elements named are read when some are (a
// pattern's): the rest of the composition is then unknown.
// Throws engine::EngineError when the table cannot be read.
bool forEachSample(engine::Database& db, const std::string& table, const std::string& where,
                   const std::function<bool(const SampleRow&)>& each,
                   const std::vector<std::string>& elements = {});

// A view's rows on one pattern: the elements along it and, for the rows
// with an amount, their normalised amounts (NaN where unknown) and limit
// flags, in the view's order; the band over all rows, and the rows with no
// element at all. Only rows with an amount keep anything: a view of ten
// million rows of which few have one keeps nothing for the others. Beyond
// rowsKept() rows with an amount the view is `streamed`: it keeps no row's
// amounts (ten million patterns of fifteen elements would be 750 MB), only
// the band, gathered as they are read; a row's own pattern (the current
// row's) is then read by itself.
struct PatternView {
    PatternKind kind = PatternKind::Ree;
    std::string setName;
    std::string setKeyword;
    std::vector<int> elements;
    std::vector<float> values;        // elements.size() per pattern kept
    std::vector<std::uint8_t> limits; // the same, 1 for an upper limit
    // The view's row of each pattern kept, ascending. With kEveryRow as
    // viewRows, every row has one, in the view's order, and this is empty.
    std::vector<std::uint32_t> rowOf;
    static constexpr std::size_t kEveryRow = static_cast<std::size_t>(-1);
    std::size_t viewRows = kEveryRow;
    Band band;
    long empty = 0;
    bool streamed = false;
    // The least and greatest amount above 0 (limits too), when streamed.
    double least = std::nan(""), most = std::nan("");

    std::size_t kept() const { return elements.empty() ? 0 : values.size() / elements.size(); }
    std::size_t rows() const { return viewRows == kEveryRow ? kept() : viewRows; }
    long plotted() const { return static_cast<long>(rows()) - empty; }
    // The view's row of a pattern kept (0 .. kept() - 1), and its amounts
    // and flags, elements.size() of each.
    std::size_t rowAt(std::size_t place) const {
        return viewRows == kEveryRow ? place : rowOf[place];
    }
    const float* valuesAt(std::size_t place) const { return &values[place * elements.size()]; }
    const std::uint8_t* limitsAt(std::size_t place) const {
        return &limits[place * elements.size()];
    }
    // A row's amounts and flags; nullptr when it keeps none.
    const float* valuesOf(std::size_t row) const;
    const std::uint8_t* limitsOf(std::size_t row) const;
    float value(std::size_t row, std::size_t i) const {
        const float* v = valuesOf(row);
        return v ? v[i] : std::nanf("");
    }
    bool limit(std::size_t row, std::size_t i) const {
        const std::uint8_t* l = limitsOf(row);
        return l && l[i];
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t placeOf(std::size_t row) const;
};

// Rows with an amount a view keeps the amounts of: 250,000 patterns of
// the multi-element kind are 36 MB. Tests make it small.
constexpr std::size_t kRowsKept = 250000;
std::size_t rowsKept();
void setRowsKept(std::size_t rows);

// The rows with the given keys (a view's, in its order). Returns false when
// cancelled.
bool readPatterns(engine::Database& db, const std::string& table, engine::KeySpan keys,
                  PatternKind kind, const NormalisingSet& set, PatternView& out,
                  const std::atomic<bool>* cancel = nullptr);

} // namespace trace
