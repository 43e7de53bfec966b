#include "platform/sheets/XlsStream.h"

#include <QStringEncoder>

#include <algorithm>

namespace tavo::sheets::xlsstream {

namespace {

constexpr std::size_t kMaxDetail = 1024;

void setU32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putU32(std::string* out, std::uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out->append(b, 4);
}

void putRecord(std::string* out, char type, const QByteArray& payload) {
    out->push_back(type);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out->append(payload.constData(), static_cast<std::size_t>(payload.size()));
}

}  // namespace

void putName(std::string* out, const QString& name) {
    putRecord(out, 'N', name.toUtf8());
}

void putNamesEnd(std::string* out) {
    putRecord(out, 'O', {});
}

void putCell(std::string* out, int row, int column, const QString& text) {
    // Encoded straight into the stream: a cell is the most common record by far.
    const std::size_t at = out->size();
    out->resize(at + 13 + 3 * static_cast<std::size_t>(text.size()));
    char* record = out->data() + at;
    QStringEncoder utf8(QStringEncoder::Utf8);
    const char* end = utf8.appendToBuffer(record + 13, text);
    const auto length = static_cast<std::uint32_t>(end - (record + 13));
    record[0] = 'C';
    setU32(record + 1, 8 + length);
    setU32(record + 5, static_cast<std::uint32_t>(row));
    setU32(record + 9, static_cast<std::uint32_t>(column));
    out->resize(at + 13 + length);
}

void putProgress(std::string* out, double done) {
    out->push_back('P');
    putU32(out, 4);
    putU32(out, static_cast<std::uint32_t>(std::clamp(done, 0.0, 1.0) * 1e6));
}

void putSheetEnd(std::string* out) {
    putRecord(out, 'S', {});
}

void putFailure(std::string* out, const SheetStatus& status) {
    QByteArray payload(1, static_cast<char>(status.error));
    payload.append(status.detail.toUtf8().left(static_cast<qsizetype>(kMaxDetail)));
    putRecord(out, 'F', payload);
}

std::string sheetRequest(int index) {
    std::string out;
    putU32(&out, static_cast<std::uint32_t>(index));
    return out;
}

}  // namespace tavo::sheets::xlsstream
