#include "platform/core/Utf8Text.h"

#include <QStringDecoder>

namespace tavo {

qsizetype DecodeUtf8Into(QByteArrayView utf8, char16_t* out) {
    const char* s = utf8.data();
    const qsizetype n = utf8.size();
    // Plain ASCII (numbers, dates, codes, most names) needs no decoder.
    qsizetype i = 0;
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) {
        out[i] = char16_t(s[i]);
        ++i;
    }
    if (i == n) return n;
    // Stateless: each text is decoded on its own, a sequence cut off at its end is U+FFFD and
    // a byte-order mark at its start is converted like any other character.
    thread_local QStringDecoder decoder(QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar* start = reinterpret_cast<QChar*>(out + i);
    QChar* end = decoder.appendToBuffer(start, utf8.sliced(i));
    return i + (end - start);
}

QString TextFromUtf8(QByteArrayView utf8) {
    if (utf8.isEmpty()) return {};
    QString out(utf8.size(), Qt::Uninitialized);
    out.truncate(DecodeUtf8Into(utf8, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

}  // namespace tavo
