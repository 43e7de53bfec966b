/*
 * Reads an .xlsx archive's shared strings and then its first sheet with minizip and expat,
 * recording cells in flat buffers instead of one object per cell. Floor's static handlers are
 * expat's callbacks over both parts, and readingShared chooses which element names they act on.
 * minizipExpat parses the shared-strings part first, so that sheet cells of type "s" can be
 * checked against the strings already collected. The kept-cell count goes to endMeasure, and
 * stageMs[1] holds this process's CPU time for the whole read.
 */
#pragma once
// The .xlsx floor both sheet benchmarks compare against: minizip and expat alone, walking the
// same cells as the layer with no per-cell objects.

#include "bench/support/ChildMeasure.h"

#include <QFile>

#include <expat.h>
#include <minizip/unzip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tavo::bench {

// The floor: expat over the archive entries. The shared strings are held once, one after
// another; a cell is its column and either a place in the sheet's text or a shared string,
// and a row is where its cells start.
struct Floor {
    struct Cell {
        int column;
        // For a shared cell, at is the index into shared; otherwise at is the byte offset into
        // cellText and length is the byte count.
        int length;  // -1: a shared string
        long long at;
    };
    std::string sharedText;
    // Each entry is (offset into sharedText, byte length) of one si element.
    std::vector<std::pair<long long, int>> shared;
    std::string cellText;
    std::vector<Cell> cells;
    std::vector<std::size_t> rowStart;
    // Collects the character data of the current si or cell; it is cleared when each si or c
    // element starts.
    std::string text;
    int column = 0;
    bool inText = false;
    bool sharedCell = false;
    bool readingShared = false;

    // Strips a namespace prefix, so "x:row" and "row" match alike.
    static const char* local(const char* n) {
        const char* c = std::strrchr(n, ':');
        return c ? c + 1 : n;
    }
    static void start(void* u, const char* name, const char** atts) {
        auto* f = static_cast<Floor*>(u);
        const char* n = local(name);
        if (f->readingShared) {
            if (!std::strcmp(n, "si")) f->text.clear();
            if (!std::strcmp(n, "t")) f->inText = true;
            return;
        }
        if (!std::strcmp(n, "row")) {
            f->rowStart.push_back(f->cells.size());
            f->column = 0;
        } else if (!std::strcmp(n, "c")) {
            f->sharedCell = false;
            f->text.clear();
            // A cell without an r attribute keeps column, which end() advances by one after every
            // c element.
            for (int i = 0; atts[i]; i += 2) {
                if (!std::strcmp(atts[i], "t") && !std::strcmp(atts[i + 1], "s")) f->sharedCell = true;
                if (!std::strcmp(atts[i], "r")) {
                    int c = 0;
                    // Letters of the reference in base 26: "AB12" gives 1, then 1*26+2 = 28, so
                    // column 27.
                    for (const char* p = atts[i + 1]; *p >= 'A' && *p <= 'Z'; ++p) c = c * 26 + (*p - 'A' + 1);
                    f->column = c - 1;
                }
            }
        } else if (!std::strcmp(n, "v") || !std::strcmp(n, "t")) {
            f->inText = true;
        }
    }
    static void end(void* u, const char* name) {
        auto* f = static_cast<Floor*>(u);
        const char* n = local(name);
        if (f->readingShared) {
            if (!std::strcmp(n, "t")) f->inText = false;
            if (!std::strcmp(n, "si")) {
                f->shared.emplace_back(static_cast<long long>(f->sharedText.size()), static_cast<int>(f->text.size()));
                f->sharedText += f->text;
            }
            return;
        }
        if (!std::strcmp(n, "v") || !std::strcmp(n, "t")) {
            f->inText = false;
        } else if (!std::strcmp(n, "c")) {
            if (f->sharedCell) {
                const size_t i = std::strtoul(f->text.c_str(), nullptr, 10);
                // Out-of-range indexes and empty shared strings are not counted; neither are
                // inline cells with empty text.
                if (i < f->shared.size() && f->shared[i].second > 0) f->cells.push_back({f->column, -1, (long long)i});
            } else if (!f->text.empty()) {
                f->cells.push_back({f->column, int(f->text.size()), (long long)f->cellText.size()});
                f->cellText += f->text;
            }
            ++f->column;
        }
    }
    static void chars(void* u, const char* s, int len) {
        auto* f = static_cast<Floor*>(u);
        if (f->inText) f->text.append(s, static_cast<size_t>(len));
    }
    void parse(unzFile zf, const char* part) {
        // A missing or unopenable part leaves the Floor as it was.
        if (unzLocateFile(zf, part, 2) != UNZ_OK || unzOpenCurrentFile(zf) != UNZ_OK) return;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Floor::start, &Floor::end);
        XML_SetCharacterDataHandler(p, &Floor::chars);
        for (;;) {
            void* buf = XML_GetBuffer(p, 65536);
            const int n = unzReadCurrentFile(zf, buf, 65536);
            // Stops on a read error, a parse failure, or the final zero-byte read, which is parsed
            // with isFinal set.
            if (n < 0 || XML_ParseBuffer(p, n, n == 0) != XML_STATUS_OK || n == 0) break;
        }
        XML_ParserFree(p);
        unzCloseCurrentFile(zf);  // checks the entry's CRC, as the layer does
    }
};

inline Figures minizipExpat(const QString& path) {
    beginMeasure();
    const double cpu0 = cpuMs();
    Floor floor;
    unzFile zf = unzOpen64(QFile::encodeName(path).constData());
    if (zf) {
        // Order matters: end() validates shared-cell indexes against shared, so the strings must
        // be read before the sheet.
        floor.readingShared = true;
        floor.parse(zf, "xl/sharedStrings.xml");
        floor.readingShared = false;
        floor.parse(zf, "xl/worksheets/sheet1.xml");
        unzClose(zf);
    }
    Figures f = endMeasure(static_cast<long long>(floor.cells.size()));
    f.stageMs[1] = cpuMs() - cpu0;
    return f;
}

}  // namespace tavo::bench
