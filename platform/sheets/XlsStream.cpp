#include "platform/sheets/XlsStream.h"

#include <algorithm>

namespace tavo::sheets::xlsstream {

namespace {

constexpr std::size_t kMaxDetail = 1024;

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
    const QByteArray utf8 = text.toUtf8();
    out->push_back('C');
    putU32(out, static_cast<std::uint32_t>(8 + utf8.size()));
    putU32(out, static_cast<std::uint32_t>(row));
    putU32(out, static_cast<std::uint32_t>(column));
    out->append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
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
