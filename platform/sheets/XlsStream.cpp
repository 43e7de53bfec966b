#include "platform/sheets/XlsStream.h"

#include <algorithm>
#include <cstdint>

namespace tavo::sheets::xlsstream {

namespace {

void setU32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putU32(std::string* out, std::uint32_t v) {
    char b[4];
    setU32(b, v);
    out->append(b, 4);
}

void putRecord(std::string* out, Record type, std::string_view payload) {
    out->push_back(static_cast<char>(type));
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out->append(payload);
}

}  // namespace

void putName(std::string* out, std::string_view utf8) {
    putRecord(out, Record::Name, utf8);
}

void putNamesEnd(std::string* out) {
    putRecord(out, Record::NamesEnd, {});
}

void putCell(std::string* out, std::uint32_t row, std::uint32_t column, std::string_view utf8) {
    // Written in place: a cell is the most common record by far.
    const std::size_t at = out->size();
    out->resize(at + kHeaderBytes + kCellPlaceBytes + utf8.size());
    char* record = out->data() + at;
    record[0] = static_cast<char>(Record::Cell);
    setU32(record + 1, static_cast<std::uint32_t>(kCellPlaceBytes + utf8.size()));
    setU32(record + 5, row);
    setU32(record + 9, column);
    std::copy(utf8.begin(), utf8.end(), record + kHeaderBytes + kCellPlaceBytes);
}

void putSheetSize(std::string* out, std::size_t rows, std::size_t cells, std::size_t chars) {
    const auto u32 = [](std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); };
    out->push_back(static_cast<char>(Record::SheetSize));
    putU32(out, 12);
    putU32(out, u32(rows));
    putU32(out, u32(cells));
    putU32(out, u32(chars));
}

void putProgress(std::string* out, double done) {
    out->push_back(static_cast<char>(Record::Progress));
    putU32(out, 4);
    putU32(out, static_cast<std::uint32_t>(std::clamp(done, 0.0, 1.0) * kProgressScale));
}

void putSheetEnd(std::string* out) {
    putRecord(out, Record::SheetEnd, {});
}

void putFailure(std::string* out, SheetError kind, std::string_view detail) {
    std::string payload(1, static_cast<char>(kind));
    payload.append(detail.substr(0, kMaxDetailBytes));
    putRecord(out, Record::Failure, payload);
}

std::string sheetRequest(int index) {
    std::string out;
    putU32(&out, static_cast<std::uint32_t>(index));
    return out;
}

}  // namespace tavo::sheets::xlsstream
