// Times FillListFromRecordset over a 5,000-row row set and FillGridFromRecordset over a
// 100,000-row row set, and a plain loop that reads the same cells, and prints both with
// their ratio. Each figure is the median of several runs.

#include "client/widgets/ListHelpers.h"
#include "client/widgets/ListModels.h"
#include "platform/store/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// Reads every cell of the first `rows` rows as text, as a fill at least has to.
qsizetype plainLoop(const Recordset& rs, qsizetype rows) {
    qsizetype chars = 0;
    const int fields = rs.fieldCount();
    for (qsizetype r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) chars += rs.textAt(r, f).size();
    }
    return chars;
}

double medianMs(int runs, const std::function<void()>& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ms, double reference) {
    std::printf("%-44s %9.2f ms   plain loop %8.2f ms   ratio %6.1f\n", what, ms, reference, ms / reference);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    volatile qsizetype sink = 0;

    Recordset listRows = cards(kListRowCap);
    Recordset defs = definitions();
    ListModel list;
    const double listMs = medianMs(9, [&] {
        FillListFromRecordset(&list, &listRows, &defs);
        sink = sink + list.count();
    });
    const double listRef = medianMs(9, [&] { sink = sink + plainLoop(listRows, kListRowCap); });
    report("FillListFromRecordset, 5,000 rows", listMs, listRef);

    Recordset gridRows = cards(100000);
    GridModel grid;
    grid.setCols(6);
    grid.setFixedRows(1);
    const char* keys[] = {"ID", "Name", "CellPhone", "Company", "Note", "State"};
    for (int c = 0; c < 6; ++c) {
        grid.setColKey(c, QString::fromLatin1(keys[c]));
        grid.setTextMatrix(0, c, QString::fromLatin1(keys[c]));
    }
    const double gridMs = medianMs(5, [&] {
        FillGridFromRecordset(&grid, &gridRows);
        sink = sink + grid.rows();
    });
    const double gridRef = medianMs(5, [&] { sink = sink + plainLoop(gridRows, gridRows.recordCount()); });
    report("FillGridFromRecordset, 100,000 rows", gridMs, gridRef);
    return sink > 0 ? 0 : 1;
}
