// Times FillListFromRecordset over a 5,000-row row set and FillGridFromRecordset over a
// 100,000-row row set, each with its view attached and shown (offscreen) and the events that
// follow processed, as a user sees it. The reference, in the same run, is a plain loop that
// builds the same strings (every text the list or grid shows, and the list's item keys and
// tags) into a reserved std::vector. Each figure is the best of several runs.
//
//   bench_lists [runs]

#include "client/widgets/ListHelpers.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "platform/store/Recordset.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

using namespace tavo;

namespace {

Recordset cards(int n) {
    Recordset rs({{"ID", FieldType::Integer},
                  {"Name", FieldType::Text},
                  {"CellPhone", FieldType::Text},
                  {"Company", FieldType::Text},
                  {"Note", FieldType::Text},
                  {"State", FieldType::Integer}});
    rs.reserve(n);
    for (int i = 1; i <= n; ++i) {
        rs.appendRow({i, QStringLiteral("联系人%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                      QStringLiteral("某某有限公司第%1分部").arg(i % 97), QStringLiteral("备注%1").arg(i), i % 3});
    }
    return rs;
}

Recordset definitions() {
    Recordset defs({{"fldName", FieldType::Text},
                    {"fldType", FieldType::Integer},
                    {"isHide", FieldType::Boolean},
                    {"vwName", FieldType::Text},
                    {"vwWidth", FieldType::Integer},
                    {"vwIco", FieldType::Integer}});
    defs.appendRow({"ID", 2, false, "编号", 600, 0});
    defs.appendRow({"Name", 1, false, "姓名", 1200, 1});
    defs.appendRow({"CellPhone", 1, false, "手机", 1500, 0});
    defs.appendRow({"Company", 1, false, "单位", 2000, 0});
    defs.appendRow({"Note", 1, false, "备注", 1500, 0});
    defs.appendRow({"State", 0, false, "状态", 800, 0});
    return defs;
}

// The strings a list fill makes, into a plain vector: per row the item key and tag, the text
// of each shown field (the state as its word) and the row number.
qsizetype listReference(const Recordset& rs, qsizetype rows) {
    std::vector<QString> out;
    out.reserve(size_t(rows) * 8);
    const int fields = rs.fieldCount(), stateField = rs.fieldIndex(u"State");
    for (qsizetype r = 0; r < rows; ++r) {
        const QString id = rs.textAt(r, 0);
        out.push_back(id + QStringLiteral(";Name"));
        out.push_back(id);
        for (int f = 1; f < fields; ++f)
            out.push_back(f == stateField ? CardStateWord(rs.valueAt(r, f)) : rs.textAt(r, f));
        out.push_back(QString::number(r + 1));
    }
    return qsizetype(out.size());
}

// The texts of every cell of the grid's columns, into a plain vector.
qsizetype gridReference(const Recordset& rs) {
    std::vector<QString> out;
    const qsizetype rows = rs.recordCount();
    const int fields = rs.fieldCount();
    out.reserve(size_t(rows) * size_t(fields));
    for (qsizetype r = 0; r < rows; ++r)
        for (int f = 0; f < fields; ++f) out.push_back(rs.textAt(r, f));
    return qsizetype(out.size());
}

// The best of `runs` timed runs after one untimed run, so neither side pays for the first
// touch of its memory.
double bestMs(int runs, const std::function<void()>& f) {
    f();
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void report(const char* what, double ms, double reference, double target) {
    const double ratio = ms / reference;
    std::printf("%-52s %9.2f ms   plain loop %8.2f ms   ratio %5.2f (target <= %.0f)%s\n", what, ms, reference, ratio,
                target, ratio <= target ? "" : "  ** above target **");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    volatile qsizetype sink = 0;

    // ---- The record list: 5,000 rows into a list on screen -------------------------------------
    Recordset listRows = cards(kListRowCap);
    Recordset defs = definitions();
    ListModel list;
    ListView listView;
    listView.setListModel(&list);
    listView.resize(900, 500);
    listView.show();
    app.processEvents();
    const double listMs = bestMs(runs, [&] {
        FillListFromRecordset(&list, &listRows, &defs);
        app.processEvents();
        sink = sink + list.count();
    });
    if (list.count() != kListRowCap) std::printf("unexpected list count %d\n", list.count());
    const double listRef = bestMs(runs, [&] { sink = sink + listReference(listRows, kListRowCap); });
    report("FillListFromRecordset, 5,000 rows, list shown", listMs, listRef, 3);

    // ---- The grid: 100,000 rows into a grid on screen ------------------------------------------
    Recordset gridRows = cards(100000);
    GridModel grid;
    grid.setCols(6);
    grid.setFixedRows(1);
    const char* keys[] = {"ID", "Name", "CellPhone", "Company", "Note", "State"};
    for (int c = 0; c < 6; ++c) {
        grid.setColKey(c, QString::fromLatin1(keys[c]));
        grid.setTextMatrix(0, c, QString::fromLatin1(keys[c]));
    }
    GridView gridView;
    gridView.setGridModel(&grid);
    gridView.resize(900, 500);
    gridView.show();
    app.processEvents();
    const int gridRuns = std::max(1, runs / 2 + 1);
    const double gridMs = bestMs(gridRuns, [&] {
        FillGridFromRecordset(&grid, &gridRows);
        app.processEvents();
        sink = sink + grid.rows();
    });
    if (grid.rows() != 100001) std::printf("unexpected grid rows %d\n", grid.rows());
    const double gridRef = bestMs(gridRuns, [&] { sink = sink + gridReference(gridRows); });
    report("FillGridFromRecordset, 100,000 rows, grid shown", gridMs, gridRef, 2);
    return sink > 0 ? 0 : 1;
}
