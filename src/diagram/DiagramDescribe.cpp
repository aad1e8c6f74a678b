// How the diagram window names a row: in the hover and the status line,
// the sample and what the diagram says of it (its field, the norm's name on
// TAS, why it has no point) or, on a pattern, the ratios of its pattern.
#include "DiagramWindow.h"

#include "DiagramPlot.h"
#include "PatternPlot.h"
#include "RowPatternReader.h"
#include "classify/Diagram.h"
#include "classify/DiscriminationView.h"
#include "classify/PatternView.h"
#include "classify/TasDiagram.h"
#include "norm/CipwNorm.h"
#include "norm/RockName.h"
#include "platform/data/DataControl.h"
#include "platform/view/View.h"
#include "schema/Schema.h"

#include <QStringList>

namespace {

// The ratios of a row's pattern as drawn: "(La/Yb)N 12.3, Eu/Eu* 0.95".
QString ratiosOfRow(const trace::PatternView& v, long row) {
    const trace::NormalisingSet* set = trace::findSet(v.setKeyword);
    if (!set || row < 0 || static_cast<std::size_t>(row) >= v.rows())
        return {};
    trace::Composition n;
    const std::size_t count = v.elements.size();
    for (std::size_t i = 0; i < count; ++i)
        n[static_cast<std::size_t>(v.elements[i])] = {v.value(static_cast<std::size_t>(row), i),
                                                      v.limit(static_cast<std::size_t>(row), i)};
    QStringList out;
    const auto ratios = trace::ratiosOf(n, *set);
    for (std::size_t i = 0; i < ratios.size(); ++i)
        if (ratios[i].why.empty())
            out << QString("%1 %2").arg(trace::kRatioNames[i]).arg(ratios[i].value, 0, 'g', 3);
    return out.isEmpty() ? QString("no ratios") : out.join(", ");
}

} // namespace

QString DiagramWindow::describe(std::size_t plotIndex, long row) const {
    View* rs = data_->view();
    if (patternShown()) {
        const trace::PatternView* v = pattern_->view();
        if (!rs->shown() || !v || row < 0 || static_cast<std::size_t>(row) >= v->rows())
            return {};
        QStringList who;
        try {
            for (schema::Column column : schema::kSampleName) {
                const QString text =
                    QString::fromStdString(rs->valueAt(row, schema::index(column)).storedText())
                        .trimmed();
                if (!text.isEmpty())
                    who << text;
            }
        } catch (const std::exception&) {
        }
        // A streamed view's row: its own pattern, once read.
        const trace::PatternView* one = pattern_->currentPattern();
        const QString ratios = !v->streamed ? ratiosOfRow(*v, row)
                               : one        ? ratiosOfRow(*one, 0)
                               : !rowPattern_->error().isEmpty()
                                   ? "its pattern cannot be read: " + rowPattern_->error()
                                   : QString("reading its pattern...");
        return who.isEmpty() ? ratios : who.join("  ") + ": " + ratios;
    }
    const DiagramPlot* p = plotIndex == 0 ? plot_ : page_[plotIndex - 1];
    const tas::ViewPoints* view = p->view();
    if (!rs->shown() || !view || row < 0 || row >= static_cast<long>(view->points.size()))
        return {};
    const auto& pt = view->points[static_cast<std::size_t>(row)];
    const int field = view->field[static_cast<std::size_t>(row)];
    const chart::Diagram& d = p->diagram();
    QString name = !pt.valid() ? tas::kNoPoint
                   : field < 0
                       ? QString::fromStdString(d.unclassed())
                       : QString::fromStdString(d.classes()[static_cast<std::size_t>(field)]);
    // Sample number and rock name, as far as the row has them.
    QStringList who;
    try {
        // On TAS, the name the norm gives, where the row has a norm.
        if (pt.valid() && (d.keyword() == "tas" || d.keyword() == "tas-plutonic")) {
            const norm::Norm n = norm::computeNorm(
                norm::Analysis::fromCells(rs->fieldCount(), [&](int c) -> const engine::Value& {
                    return rs->valueAt(row, c);
                }));
            if (n.valid)
                name = QString::fromStdString(norm::rockName(
                    n, d.keyword() == "tas" ? norm::Names::ByRockName : norm::Names::Plutonic));
            else
                name += " (no norm: " + QString::fromStdString(n.reason) + ")";
        }
        for (schema::Column column : schema::kSampleName) {
            const QString text =
                QString::fromStdString(rs->valueAt(row, schema::index(column)).storedText())
                    .trimmed();
            if (!text.isEmpty())
                who << text;
        }
    } catch (const std::exception&) {
    }
    if (!pt.valid() && reasons_ && !d.elements().empty()) {
        const std::string why = chart::NoPointReasons::ofRowText(d, *view, row);
        if (!why.empty())
            name += ": " + QString::fromStdString(why);
    }
    if (name.isEmpty()) // a variation diagram: the row's values
        name = QString("%1, %2").arg(pt.silica, 0, 'f', 2).arg(pt.alkali, 0, 'f', 2);
    return who.isEmpty() ? name : who.join("  ") + ": " + name;
}
