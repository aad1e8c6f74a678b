// One row's pattern, read like a view of one key: the same reading as the
// view's, so that the current row's line is the one the view would draw.
#include "RowPatternReader.h"

#include "classify/PatternView.h"
#include "platform/db/Database.h"
#include "platform/view/BackgroundReader.h"

#include <vector>

RowPatternReader::RowPatternReader(QObject* parent)
    : QObject(parent), reader_(new BackgroundReader(this)) {}

void RowPatternReader::follow(std::shared_ptr<engine::Database> db, const std::string& table,
                              std::int64_t key, const trace::PatternView& view) {
    if (key_ == key && setKeyword_ == view.setKeyword)
        return;
    key_ = key;
    setKeyword_ = view.setKeyword;
    pattern_.reset();
    error_.clear();
    const trace::NormalisingSet* set = trace::findSet(view.setKeyword);
    if (!db || !set)
        return;
    const trace::PatternKind kind = view.kind;
    reader_->start([this, db, table, key, kind,
                    set](const std::atomic<bool>& cancel) -> BackgroundReader::Finish {
        auto one = std::make_shared<trace::PatternView>();
        QString error;
        try {
            auto own = db->openAnother(true);
            const std::vector<std::int64_t> keys{key};
            if (!trace::readPatterns(*own, table, keys, kind, *set, *one, &cancel))
                return nullptr;
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            one.reset();
        }
        return [this, one, error] {
            pattern_ = one;
            error_ = error;
            emit patternRead();
        };
    });
}

void RowPatternReader::forget() {
    reader_->cancel();
    key_.reset();
    setKeyword_.clear();
    pattern_.reset();
    error_.clear();
}
