// Text and number helpers that take outside text: URL encoding, the number rules, and the
// message splitter. First byte: which one; the rest is UTF-8 text (the splitter takes its
// length limit from one more byte first).
//   0: URL encoding gives only letters, digits, "+" and "%XX", and decodes to the text's
//      code page 936 bytes
//   1: IsAllDigits and IsMobileNumber agree with a plain reading of their rules (blanks and
//      invisible format characters passed over at a number's ends)
//   2: no part of a split message is longer than the limit, and the parts without their
//      numbering and continuation marks give the message back
//   3: StripSeparators removes the payload separators and nothing else

#include "client/common/Ansi.h"
#include "client/common/TextHelpers.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/SplitSM2.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <QRegularExpression>

#include <cstdint>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

QString textOf(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

int hexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool asciiAlnum(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

void urlEncode(const QString& text) {
    const QString encoded = UrlEncode(text);
    QByteArray decoded;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == u'+') {
            decoded += ' ';
        } else if (c == u'%') {
            FUZZ_CHECK_MSG(i + 2 < encoded.size(), encoded.toStdString());
            const int hi = hexValue(encoded[i + 1]), lo = hexValue(encoded[i + 2]);
            FUZZ_CHECK_MSG(hi >= 0 && lo >= 0, encoded.toStdString());
            decoded += char(hi * 16 + lo);
            i += 2;
        } else {
            FUZZ_CHECK_MSG(asciiAlnum(c), encoded.toStdString());
            decoded += char(c.unicode());
        }
    }
    FUZZ_CHECK(decoded == toAnsi(text));
}

void numberRules(const QString& text) {
    bool digits = true;
    for (QChar c : text) digits = digits && c.unicode() >= '0' && c.unicode() <= '9';
    FUZZ_CHECK(IsAllDigits(text) == digits);

    // Blanks and the invisible format characters pass over at the ends.
    const auto padding = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || u == 0xFEFF || (u >= 0x200B && u <= 0x200D) || u == 0x2060;
    };
    qsizetype b = 0, e = text.size();
    while (b < e && padding(text[b])) ++b;
    while (e > b && padding(text[e - 1])) --e;
    const QString core = text.mid(b, e - b);
    const bool mobile = core.size() == 11 && IsAllDigits(core) && core.startsWith(u'1');
    FUZZ_CHECK(IsMobileNumber(text) == mobile);
}

void split(FuzzInput& in) {
    const int limit = in.takeInt(0, 80);
    const QString text = textOf(in.rest());
    QStringList parts;
    const bool ok = SplitSM2(text, parts, limit);
    if (!ok) {
        FUZZ_CHECK(parts.isEmpty());
        FUZZ_CHECK(text.size() > limit);
        return;
    }
    FUZZ_CHECK(!parts.isEmpty());
    if (parts.size() == 1) {
        FUZZ_CHECK(text.size() <= limit);
        FUZZ_CHECK(parts.front() == text);
        return;
    }
    const QString n = QString::number(parts.size());
    QString joined;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        QString p = parts[k];
        FUZZ_CHECK_MSG(p.size() <= limit, QStringLiteral("part %1 of %2 has %3 characters, limit %4")
                                              .arg(k + 1)
                                              .arg(parts.size())
                                              .arg(p.size())
                                              .arg(limit)
                                              .toStdString());
        const QString head = QStringLiteral("(%1/%2)").arg(k + 1).arg(n);
        FUZZ_CHECK(p.startsWith(head));
        p.remove(0, head.size());
        if (k + 1 < parts.size()) {
            FUZZ_CHECK(p.endsWith(QStringLiteral("(待续)")));
            p.chop(4);
        }
        joined += p;
    }
    FUZZ_CHECK(joined == text);
}

void strip(const QString& text) {
    const QString out = StripSeparators(text);
    FUZZ_CHECK(!out.contains(u'\t') && !out.contains(kUS));
    QString expected = text;
    expected.remove(u'\t').remove(kUS);
    FUZZ_CHECK(out == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    switch (in.takeByte() % 4) {
        case 0:
            urlEncode(textOf(in.rest()));
            break;
        case 1:
            numberRules(textOf(in.rest()));
            break;
        case 2:
            split(in);
            break;
        default:
            strip(textOf(in.rest()));
            break;
    }
    return 0;
}
