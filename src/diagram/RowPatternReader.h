#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class BackgroundReader;
namespace engine {
class Database;
}
namespace trace {
struct PatternView;
}

// The current row's own pattern while the view's patterns are streamed
// (too many to keep each): read by itself off the user-interface thread
// whenever another row becomes current. The row is named by its key; of
// several asked for in a row only the last is read.
class RowPatternReader : public QObject {
    Q_OBJECT
public:
    explicit RowPatternReader(QObject* parent = nullptr);

    // The pattern of the row with `key`, of the kind and set of `view`;
    // nothing is done when it is the one held or being read.
    void follow(std::shared_ptr<engine::Database> db, const std::string& table, std::int64_t key,
                const trace::PatternView& view);
    // What is held or being read is of a view no longer shown.
    void forget();
    // The row's pattern (one row); null while it is read or when it could
    // not be (then error() says why).
    std::shared_ptr<const trace::PatternView> pattern() const { return pattern_; }
    QString error() const { return error_; }

signals:
    void patternRead();

private:
    BackgroundReader* reader_;
    std::optional<std::int64_t> key_;
    std::string setKeyword_;
    std::shared_ptr<const trace::PatternView> pattern_;
    QString error_;
};
